// The document store: local collections of JSON records, kept in one SQLite database.
//
// A record is a JSON object. Records are queried by equality of one field: `Find` returns the
// first match, `FindAll` every match (or the whole collection) with an optional projection,
// `Update` sets fields on every match and keeps the others, `Delete` removes the matches and
// `DeleteAll` empties a collection. Records come back in insertion order; an update keeps a
// record's place.
//
// Equality is deep JSON equality: numbers compare by value whatever their representation
// (1 equals 1.0; true is not 1), objects compare by their members regardless of order, arrays
// element by element. A field that is absent reads as null for matching.
//
// Storage: one table documents(id INTEGER PRIMARY KEY, collection TEXT, doc TEXT), every value
// bound as a parameter; a match is pre-selected in SQL with json_extract(doc, ?) where the
// field path is bound as well, and then confirmed in C++ with deep equality. The key fields
// (kKeyFields: "id" and "name") have an index over (collection, the field's value), so a
// lookup by a key costs the same among ten records or ten thousand; a lookup by any other
// field, or by a value the index cannot hold (null, a fraction, an object), reads the whole
// collection.
//
// Durability: the database runs in WAL mode with synchronous=FULL and every write is one
// transaction (BEGIN IMMEDIATE ... COMMIT), or part of a batch's (see Batch below, which
// holds off the sync until its end). When a write call returns, its transaction is in
// the log and synced to disk, so it survives a kill of the process and also a crash of the
// machine; a write cut short by a crash is rolled back at the next open. WAL with
// synchronous=NORMAL would survive a process kill too, but may lose the last commits on a power
// cut; the store's writes are few (a handful per download report at most), so the extra sync
// is worth it.
//
// Opening: the first open of a new database creates the table and inserts the initial contents
// (a JSON file: collection -> list of records) in the same transaction, so a crash during it
// leaves a database that the next open seeds again. An existing database is never re-seeded,
// but a named record of the initial contents (one with a text `name`) that it lacks, or that
// can no longer be read, is inserted again from them (traced); every other record stays.
//
// A file that SQLite reports damaged or not a database, that fails `PRAGMA quick_check`, or
// that is a database of another program is renamed to "<file>.corrupt-<unix time>" (its -wal
// and -shm companions likewise), never deleted, traced as "[ERROR] ...", and the store starts
// fresh from its initial contents. Any other failure (another process holding the file past
// the busy timeout, a full disk, an I/O error, no permission, a store of another version of
// the hub) says nothing about the contents: the file is left exactly as it is, the store runs
// on a memory database for the session (traced; IsPersistent() is false) and the next start
// tries the file again.
//
// The database file and its companions are readable by their owner only (mode 0600): a new
// file is created so, an existing one is narrowed at open.
//
// Batches: the writes made while a DocumentStore::Batch lives form one transaction, synced
// once when the batch commits. Each write in a batch still succeeds or fails as a whole (a
// failed one leaves the batch's other writes in place); a crash before the commit loses the
// whole batch and leaves every record as it was before it.
//
// Pending writes: a DocumentStore::Pending is a batch that one owner keeps open across ticks,
// adding writes to it one at a time (Add) and committing it when it chooses (Commit, or its
// end). The store commits it first whenever a write or a Batch that is not the owner's begins,
// so that no other write joins it: every other write is durable when it returns, as always.
// Reads see the pending writes, and a pending batch that fails to commit is undone like a
// batch (its generations move on). A crash before its commit loses all of it and leaves every
// record as it was before its first write. Only one is open at a time: another owner's Add
// commits the open one first. While one is open, other connections to the file (another
// process) cannot write: their writes wait for its commit, up to their busy timeout.
//
// Generations: Generation(collection) is a number that changes whenever the records of a
// collection may have changed, so that a reader can keep what it parsed while the number stays
// the same. It moves on at every write to the collection (also one that failed, and each write
// inside a batch as it is made, since reads in the batch see it), when a batch that wrote to it
// is undone (its commit failed, or SQLite ended its transaction early), at every Wipe, and when
// another connection to the same file committed anything (PRAGMA data_version; every
// collection then counts as changed). A Mirror is such a reader: a parsed copy of one
// collection. When the generation moved, it reads again the rows that this store wrote since
// (the store lists them per collection, up to kLoggedRows), or, when those are not known (an
// undone batch, DeleteAll, a Wipe, another connection's commit, too many writes), the texts of
// all rows; either way it parses only the rows whose text differs from the one it parsed.
//
// Nothing of a record's contents is ever traced: records may hold tokens.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class Trace;

class DocumentStore {
 public:
  // The fields whose lookups go through an index.
  static constexpr const char* kKeyFields[] = {"id", "name"};
  // Rows written that the store lists per collection for its mirrors; beyond them, a mirror
  // that fell behind reads every row's text.
  static constexpr size_t kLoggedRows = 4096;

  // Groups the writes made while it lives (on any object using this store) into one
  // transaction. Commit() ends it early; the end of the batch commits what is left. Batches
  // nest: only the outermost one commits.
  class Batch {
   public:
    explicit Batch(DocumentStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // False (traced) when the commit failed and the batch's writes were rolled back.
    bool Commit();

   private:
    DocumentStore* store_;
  };

  // See "Pending writes" above. It must not outlive its store.
  class Pending {
   public:
    explicit Pending(DocumentStore& store) : store_(&store) {}
    ~Pending();
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    // Runs `write`, whose writes (and those of the Batches it opens) join this pending batch,
    // opened at its first write. Inside another owner's Batch they join that batch instead.
    template <typename Write>
    decltype(auto) Add(Write&& write) {
      Adding adding(*this);
      return std::forward<Write>(write)();
    }
    // Commits what was added; false (traced) when that, or an earlier commit of its writes by
    // the store, failed and the writes were rolled back since the last Commit. Does nothing
    // (true) inside Add.
    bool Commit();
    // Holds writes not committed yet.
    bool IsOpen() const { return store_->pending_ == this; }

   private:
    friend class DocumentStore;
    struct Adding {
      explicit Adding(Pending& pending);
      ~Adding();
      Adding(const Adding&) = delete;
      Adding& operator=(const Adding&) = delete;
      Pending& pending;
    };
    DocumentStore* store_;
    bool lost_ = false;  // writes rolled back since the last Commit
  };

  // A parsed copy of one collection, kept in step with the store (see "Generations"): nothing
  // is read while the collection is unchanged, and only the changed rows are parsed again.
  class Mirror {
   public:
    Mirror(const DocumentStore& store, std::string collection);
    Mirror(const Mirror&) = delete;
    Mirror& operator=(const Mirror&) = delete;

    // Brings the copy up to date; true when its records changed since the previous call
    // (always on the first). A row whose text is not a JSON object is traced when its
    // text is first met and left out. On a database error (traced) the copy is empty and the
    // next call reads again.
    bool Refresh();
    // True when the collection has not changed since the last Refresh.
    bool Current() const;
    // The records as FindAll gives them, in store order; valid until a Refresh returns true.
    const std::vector<const Value*>& Records() const { return records_; }

   private:
    struct Row {
      int64_t id;
      std::string text;  // as stored
      Value doc;         // null when the text is not a JSON object
    };
    // Row `id` read again (gone when `text` is null); true when it changed.
    bool Reread(int64_t id, const std::string_view* text);
    // Sets a row's text and, when it is new, its record.
    void Take(Row& row, std::string_view text);
    bool ReadAll();
    const DocumentStore& store_;
    std::string collection_;
    int64_t generation_ = -1;
    std::vector<Row> rows_;  // by row id, which is store order
    std::vector<const Value*> records_;
  };

  // Opens the database at `path` (a file, or ":memory:"), seeding a new database from the
  // JSON file at `defaultsPath` (empty: no initial contents). Never throws; failures are traced.
  DocumentStore(std::string path, std::string defaultsPath, Trace& trace);
  ~DocumentStore();
  DocumentStore(const DocumentStore&) = delete;
  DocumentStore& operator=(const DocumentStore&) = delete;

  // The first record of `collection` whose `field` equals `value`; null when none matches.
  Value Find(std::string_view collection, std::string_view field, const Value& value) const;

  // Every record of `collection` (an array, empty when none). With a non-empty `projection`,
  // each record keeps only the listed fields that it has, in its own order.
  Value FindAll(std::string_view collection, const std::vector<std::string>& projection = {}) const;
  // The records of `collection` whose `field` equals `value`, projected as above.
  Value FindAll(std::string_view collection, std::string_view field, const Value& value,
                const std::vector<std::string>& projection = {}) const;

  // How many records `collection` holds (0 also on a database error, traced).
  int64_t Count(std::string_view collection) const;

  // Appends a record; false (traced) when `record` is not an object or the write failed.
  bool Insert(std::string_view collection, const Value& record);

  // Sets every member of `fields` (an object) on each record whose `field` equals `value`;
  // other members are kept, new ones are appended. Returns the number of records updated
  // (0 when the write failed, which is traced, and nothing changed).
  int Update(std::string_view collection, std::string_view field, const Value& value,
             const Value& fields);

  // Removes the records whose `field` equals `value`; returns how many were removed.
  int Delete(std::string_view collection, std::string_view field, const Value& value);
  // Removes every record of `collection`; returns how many were removed.
  int DeleteAll(std::string_view collection);
  // Removes every record of every collection and inserts the initial contents again, in one
  // transaction: the store as a new database starts. False (traced, nothing changed) when the
  // write failed.
  bool Wipe();

  // Deep JSON equality as the store matches records.
  static bool Equals(const Value& a, const Value& b);

  // See "Generations" above: equal numbers from two calls mean that `collection` holds the
  // same records as at the first call.
  int64_t Generation(std::string_view collection) const;

  // Records written (inserted, updated or removed) on this store's database since it opened,
  // also those of writes that were rolled back afterwards.
  int64_t Writes() const;

  const std::string& Path() const { return path_; }
  // False when the store runs on a memory database: asked for (":memory:"), or because its
  // file could not be used.
  bool IsPersistent() const { return persistent_; }
  // True when a file was asked for but could not be used, so that the store runs on memory
  // this session: what the file holds is unknown, not absent.
  bool FellBack() const { return fellBack_; }

 private:
  struct Statements;
  struct Row {
    int64_t id;
    Value doc;
  };

  // Opens (or creates) the database file; on failure `damaged` tells whether SQLite found its
  // contents damaged or not a store database.
  bool OpenFile(const std::string& path, std::string& error, bool& damaged);
  // Makes the database file and its companions readable by their owner only.
  void NarrowModes(const std::string& path);
  // Inserts each named record of the initial contents that the database lacks.
  void RestoreDefaults();
  bool Prepare(std::string& error);
  bool Seed(std::string& error);
  void CloseDb();
  bool MoveAside(const std::string& reason);
  void OpenMemoryFallback();
  Value LoadDefaults();

  // The records of `collection` whose `field` equals `value` (all records when `field` is
  // null), in store order; false on a database error (traced with `what`).
  bool Select(std::string_view collection, const std::string_view* field, const Value* value,
              std::vector<Row>& rows, const char* what) const;
  // One write's transaction; inside a batch, a savepoint within the batch's transaction.
  bool Begin(const char* what);
  bool Commit(const char* what);
  void Rollback();
  void BeginBatch();
  bool EndBatch();
  // Commits the open pending batch (outside every write and batch); false when that failed.
  bool CommitPending();
  // Notices a pending batch whose transaction SQLite ended early.
  void SettlePending();
  void Error(std::string_view what, std::string_view detail) const;
  // Moves the generation of `collection` on (every collection's when empty) and lists `rows`
  // as written, or, unless `known`, forgets which rows were written up to now. Inside a batch
  // the collection is remembered, so that an undone batch moves it on again.
  void Touch(std::string_view collection, const std::vector<int64_t>& rows, bool known);
  void Bump(std::string_view collection, const std::vector<int64_t>& rows, bool known) const;
  // Moves on the generations of what an undone batch wrote, and, after a commit by another
  // connection, every collection's.
  void SettleGenerations() const;
  void UndoBatchGenerations() const;
  // Adds to `rows` the rows of `collection` written after generation `since`; false when
  // they are not known.
  bool WrittenSince(std::string_view collection, int64_t since, std::vector<int64_t>& rows) const;
  // Touches its collection when a write ends, whatever its outcome.
  struct Touching {
    DocumentStore& store;
    std::string_view collection;
    std::vector<int64_t> rows = {};
    bool known = true;
    ~Touching() { store.Touch(collection, rows, known); }
  };
  // One collection's generation and the rows written after `horizon`, in order.
  struct Log {
    int64_t generation = 0;
    int64_t horizon = 0;
    std::vector<std::pair<int64_t, int64_t>> rows;  // generation, row id
  };

  std::string path_;
  std::string defaultsPath_;
  Trace& trace_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> stmts_;
  bool persistent_ = false;
  int batchDepth_ = 0;      // open Batch objects
  bool batchOpen_ = false;  // whether the outermost batch holds a transaction
  bool fellBack_ = false;
  Pending* pending_ = nullptr;  // the owner of the open batch when it is a pending one

  mutable int64_t lastGeneration_ = 0;  // the last generation handed out
  mutable int64_t allGeneration_ = 0;   // of the last change that may have touched everything
  mutable std::map<std::string, Log, std::less<>> logs_;
  mutable std::vector<std::string> batchTouched_;  // written in the open batch ("" for all)
  mutable int64_t dataVersion_ = -1;               // PRAGMA data_version when last asked
};

}  // namespace platform
