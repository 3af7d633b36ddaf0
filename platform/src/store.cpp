/*
 * Keeps JSON records as text rows of one SQLite table, grouped by collection name, and turns to a
 * memory database when the file cannot be used. A write runs Begin, its prepared statements and
 * then Commit, or Rollback on failure; while a batch is open the same steps become a savepoint
 * inside the batch's transaction. Lookups let SQL narrow the rows and settle equality in C++.
 * Generation numbers per collection tell a Mirror whether its parsed copy still holds, needs a few
 * rows read again, or must be read whole. The connection, the statements and the batch state are
 * shared by all of these.
 */
#include "platform/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "platform/files.h"
#include "platform/trace.h"

namespace platform {

namespace {

// Seed stores this in the file's user_version and Inspect compares it. It must not be 0, which is
// what SQLite reports for a database where no version was ever set and which Inspect takes as not
// yet seeded.
constexpr int kSchemaVersion = 1;
// A second process holding the write lock is waited for this long before a write fails.
constexpr int kBusyTimeoutMs = 250;

// The store's files are readable by their owner only: records hold the player's account.
constexpr mode_t kFileMode = 0600;

// True for the results by which SQLite says that a file's contents are damaged or are not a
// database at all; every other failure (a lock held too long, a full disk, an I/O error, no
// permission) says nothing about the contents.
bool IsDamage(int rc) {
  // An extended result code carries its primary code in the low byte: SQLITE_CORRUPT_VTAB is 267,
  // and 267 & 0xff gives 11, SQLITE_CORRUPT.
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

const Value& NullValue() {
  // Static because FieldOf hands out a reference to it that must outlive the call.
  static const Value null;
  return null;
}

// The member `field` of a record, null when absent.
const Value& FieldOf(const Value& doc, std::string_view field) {
  auto it = doc.find(field);
  return it == doc.end() ? NullValue() : *it;
}

// The json_extract path of a top-level member, or empty when the name cannot be quoted in a
// path (the match then runs in C++ only).
std::string JsonPath(std::string_view field) {
  if (field.empty() || field.find('"') != std::string_view::npos ||
      field.find('\0') != std::string_view::npos) {
    return {};
  }
  // The quotes keep a name with dots in one piece: a.b becomes $."a.b", the member of that name,
  // and not member b inside member a.
  std::string path = "$.\"";
  path += field;
  path += '"';
  return path;
}

constexpr size_t kKeyCount = std::size(DocumentStore::kKeyFields);

// The position of `field` among the key fields, or kKeyCount when it is none.
size_t KeyIndex(std::string_view field) {
  for (size_t i = 0; i < kKeyCount; ++i) {
    if (field == DocumentStore::kKeyFields[i]) return i;
  }
  return kKeyCount;
}

// The value of key field `field` as its index holds it. A lookup uses the index only when it
// spells the very same expression.
std::string KeyExpression(std::string_view field) {
  // The json_valid test lets an index be built over a table that holds a row of broken text; that
  // row is indexed as NULL. The field name is joined in as it stands, so callers pass names from
  // kKeyFields and nothing else.
  return "(CASE WHEN json_valid(doc) THEN json_extract(doc, '$.\"" + std::string(field) +
         "\"') END)";
}

// Meant for trace lines: quotes inside the text are not doubled, so the result is not an SQL
// literal.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  out += text;
  out += "'";
  return out;
}

// Owns one prepared statement. Copying is off because two owners would finalize it twice;
// finalizing a null pointer does nothing, so a Stmt that was never prepared can be destroyed too.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() { sqlite3_finalize(s); }
};

// Runs one statement with no parameters and no rows wanted.
bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
  error = msg != nullptr ? msg : sqlite3_errmsg(db);
  sqlite3_free(msg);
  return false;
}

// The first column of the first row of a query with no parameters, as text.
bool QueryText(sqlite3* db, const char* sql, std::string& out, std::string& error) {
  Stmt st;
  if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return false;
  }
  int rc = sqlite3_step(st.s);
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st.s, 0);
    // An SQL NULL comes back as a null pointer, which a std::string must not be built from.
    out = t != nullptr ? reinterpret_cast<const char*>(t) : "";
    return true;
  }
  // A query without rows succeeds with empty text, so the caller cannot tell it from an empty
  // value.
  if (rc == SQLITE_DONE) {
    out.clear();
    return true;
  }
  error = sqlite3_errmsg(db);
  return false;
}

// PRAGMA quick_check: it reads through any committed log left by a killed process. A check
// that ran and found faults sets `damaged`.
bool QuickCheck(sqlite3* db, std::string& error, bool& damaged) {
  Stmt st;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st.s, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return false;
  }
  std::string first;
  int rows = 0;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    // A sound database gives the single row "ok", a faulty one gives a row for each fault. The
    // first is kept for the message, while the loop runs on to learn whether the check itself
    // finished.
    if (rows++ == 0) {
      const unsigned char* t = sqlite3_column_text(st.s, 0);
      first = t != nullptr ? reinterpret_cast<const char*>(t) : "";
    }
  }
  // A check that broke off leaves `damaged` alone; OpenFile then judges by the connection's error
  // code.
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db);
    return false;
  }
  if (rows != 1 || first != "ok") {
    error = "integrity check failed: " + first;
    damaged = true;
    return false;
  }
  return true;
}

// What a database holds, as far as the store is concerned.
enum class Kind {
  kStore,         // a store database of this version
  kFresh,         // a new, empty database that still needs its table and initial contents
  kForeign,       // a database, but not a store database
  kOtherVersion,  // a store database of another version of the hub
  kUnreadable,    // it could not be read (SQLite's result is on the connection)
};

// Sorts a database by its version and schema. Seed commits the table, the records and the version
// together, so a first start that was killed midway shows up here as fresh again and not as half
// filled.
Kind Inspect(sqlite3* db, std::string& error) {
  std::string version;
  std::string objects;
  std::string ours;
  if (!QueryText(db, "PRAGMA user_version", version, error) ||
      !QueryText(db, "SELECT count(*) FROM sqlite_master", objects, error) ||
      !QueryText(db,
                 "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'documents'",
                 ours, error)) {
    return Kind::kUnreadable;
  }
  if (version == "0") {
    if (objects != "0") {
      error = "not a document store database";
      return Kind::kForeign;
    }
    return Kind::kFresh;
  }
  // Tested before the table is looked for: a database of another version may lack this table, and
  // calling it foreign would get it moved aside.
  if (version != std::to_string(kSchemaVersion)) {
    error = "unknown store version " + version;
    return Kind::kOtherVersion;
  }
  if (ours != "1") {
    error = "the documents table is missing";
    return Kind::kForeign;
  }
  return Kind::kStore;
}

}  // namespace

// Holds the statements as one object so that resetting stmts_ finalizes them together. stmts_ is
// set after all of them are prepared, so the other methods take a null stmts_ to mean that the
// store is not open.
struct DocumentStore::Statements {
  Stmt selectAll;
  Stmt selectWhere;
  Stmt selectKey[kKeyCount];  // by the indexed value of each key field
  Stmt insert;
  Stmt updateDoc;
  Stmt deleteId;
  Stmt deleteAll;
  Stmt count;
  Stmt begin;
  Stmt commit;
  Stmt rollback;
  Stmt savepoint;
  Stmt release;
  Stmt rollbackTo;
  Stmt dataVersion;
  Stmt selectRow;
};

namespace {

// Resets a statement after use, whatever happened, so that it holds no read lock.
struct Use {
  sqlite3_stmt* s;
  explicit Use(sqlite3_stmt* st) : s(st) {}
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  ~Use() {
    sqlite3_reset(s);
    // Clearing frees the bound copies and keeps a value of this use from reaching the next one,
    // since a reset alone leaves bindings in place.
    sqlite3_clear_bindings(s);
  }
};

void BindText(sqlite3_stmt* s, int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once. Callers bind temporaries such as the
  // result of DumpJson, which are gone before the statement is stepped.
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Binds the SQL form of a value for the json_extract pre-selection; false when the value has
// no SQL form that json_extract can equal without missing a deep-equal match. Numbers are
// pre-selected only as whole numbers within the exact range of a double, whose stored text
// SQLite reads back exactly; any other number is matched in C++ alone.
bool BindMatchValue(sqlite3_stmt* s, int index, const Value& value) {
  // 2^53 is 9007199254740992. Above it a double cannot tell neighbouring whole numbers apart:
  // 9007199254740993 rounds to 9007199254740992.
  constexpr int64_t kExact = int64_t{1} << 53;
  switch (value.type()) {
    case Value::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (text.find('\0') != std::string::npos) return false;
      BindText(s, index, text);
      return true;
    }
    case Value::value_t::boolean:
      // json_extract yields 1 and 0 for true and false; numbers 1 and 0 pass too and are
      // dropped by the deep comparison.
      sqlite3_bind_int(s, index, value.get<bool>() ? 1 : 0);
      return true;
    case Value::value_t::number_integer: {
      const int64_t i = value.get<int64_t>();
      if (i > kExact || i < -kExact) return false;
      sqlite3_bind_int64(s, index, i);
      return true;
    }
    case Value::value_t::number_unsigned: {
      const uint64_t u = value.get<uint64_t>();
      if (u > static_cast<uint64_t>(kExact)) return false;
      sqlite3_bind_int64(s, index, static_cast<int64_t>(u));
      return true;
    }
    case Value::value_t::number_float: {
      const double d = value.get<double>();
      // 3.0 passes and is bound as the integer 3, which SQLite finds equal to a stored 3 or 3.0;
      // 2.5 is left to the C++ comparison. The range test must also come before the cast below,
      // because converting a double that does not fit into int64_t is undefined.
      if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > static_cast<double>(kExact)) {
        return false;
      }
      sqlite3_bind_int64(s, index, static_cast<int64_t>(d));
      return true;
    }
    default:
      // Null, arrays and objects end here. json_extract gives SQL NULL both for an absent member
      // and for a JSON null, and = is never true for NULL, so a pre-selection would lose those
      // matches.
      return false;
  }
}

}  // namespace

bool DocumentStore::Equals(const Value& a, const Value& b) {
  return DeepEquals(a, b);
}

// Ends in one of three ways: with the file in use, with a damaged file moved aside and a new one
// in its place, or on a memory database. The `damaged` flag set by OpenFile decides between the
// last two after a failure, so a file that is merely locked or out of reach is not replaced.
DocumentStore::DocumentStore(std::string path, std::string defaultsPath, Trace& trace)
    : path_(std::move(path)), defaultsPath_(std::move(defaultsPath)), trace_(trace) {
  // Memory was asked for here, so fellBack_ is not set as it is after a failure below.
  if (path_.empty() || path_ == ":memory:") {
    OpenMemoryFallback();
    return;
  }
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path_).parent_path();
  if (!parent.empty() && !std::filesystem::exists(parent, ec)) {
    // An error here is not reported on its own; OpenFile then fails on the missing directory and
    // supplies the reason.
    std::filesystem::create_directories(parent, ec);
  }

  std::string reason;
  bool damaged = false;
  if (OpenFile(path_, reason, damaged)) {
    persistent_ = true;
    // A file may have lost some of its named initial records since it was seeded. After a move
    // aside this step is left out, because OpenFile has just seeded the new file.
    RestoreDefaults();
    return;
  }
  // A failed OpenFile can leave db_ open, and the connection must be gone before its file is
  // renamed.
  CloseDb();
  if (damaged) {
    if (MoveAside(reason)) {
      std::string again;
      // Moving aside is tried once. If the new file fails as well, whatever the cause, the store
      // goes on to the memory database instead of renaming again.
      bool ignored = false;
      if (OpenFile(path_, again, ignored)) {
        persistent_ = true;
        return;
      }
      Error("cannot create the database " + Quoted(path_), again);
      CloseDb();
    }
  } else {
    // Nothing says the file is damaged: it stays as it is for the next start to try again.
    Error("cannot use the database " + Quoted(path_) + " (" + reason +
              "); the file is left as it is and tried again at the next start",
          "");
  }
  trace_.Line("[ERROR] [STORE] running on a memory database: nothing written this session is kept");
  OpenMemoryFallback();
  fellBack_ = true;
}

DocumentStore::~DocumentStore() {
  // A pending batch keeps its transaction open between additions. Closing the connection without
  // this commit would roll its writes back.
  if (pending_ != nullptr && batchDepth_ == 0) CommitPending();
  CloseDb();
}

void DocumentStore::CloseDb() {
  // Statements go first: sqlite3_close_v2 keeps a connection alive behind the scenes for as long
  // as one of its statements is not finalized.
  stmts_.reset();
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void DocumentStore::Error(std::string_view what, std::string_view detail) const {
  std::string line = "[ERROR] [STORE] ";
  line += what;
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  trace_.Line(line);
}

// Checks an existing file on a read-only connection, then opens it for writing, and seeds it if it
// is empty. On failure `error` holds the reason, `damaged` tells whether the file should be
// replaced, and db_ may still be open for the caller to close.
bool DocumentStore::OpenFile(const std::string& path, std::string& error, bool& damaged) {
  namespace fs = std::filesystem;
  damaged = false;
  // Whether the failure that just happened on `db` says that the file is damaged.
  auto failed = [&](sqlite3* db) {
    // Reads the latest error of the connection, so it has to run right after the call that failed
    // and before that connection is used again.
    if (db != nullptr && IsDamage(sqlite3_extended_errcode(db))) damaged = true;
    return false;
  };
  // A database that is not a store database is of no use here; one of another version of
  // the hub is sound and stays for that version.
  auto usable = [&](sqlite3* db, Kind kind) {
    if (kind == Kind::kUnreadable) return failed(db);
    if (kind == Kind::kForeign) damaged = true;
    return kind == Kind::kStore || kind == Kind::kFresh;
  };

  std::error_code ec;
  Kind kind = Kind::kFresh;
  // symlink_status looks at the link itself, so a link whose target is missing counts as an
  // existing path.
  if (fs::exists(fs::symlink_status(path, ec))) {
    // Check an existing file on a read-only connection first: a damaged file must reach its
    // place aside as it was, and a read-write connection would replay or reset its log.
    sqlite3* check = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &check, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                              nullptr) == SQLITE_OK;
    if (!ok) {
      error = check != nullptr ? sqlite3_errmsg(check) : "out of memory";
      failed(check);
    } else {
      sqlite3_busy_timeout(check, kBusyTimeoutMs);
      // When the check reports faults, QuickCheck has set `damaged` already; when it could not run
      // to its end, failed() decides from the error code.
      ok = QuickCheck(check, error, damaged) || failed(check);
      if (ok) {
        kind = Inspect(check, error);
        ok = usable(check, kind);
      }
    }
    sqlite3_close_v2(check);
    if (!ok) return false;
  } else {
    // Made here rather than by SQLite, so that it is private from its first byte; its log and
    // index then take its mode.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    // A failed creation is not an error yet: the open below either succeeds all the same or gives
    // SQLite's own reason.
    if (fd >= 0) ::close(fd);
  }
  // Done before the connection for writing is opened, and covers the log files an earlier run may
  // have left.
  NarrowModes(path);

  // NOMUTEX switches off SQLite's own locking of this connection, so two threads must not use the
  // store at the same time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    error = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    return failed(db_);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Inspected again because a file just created has not been looked at yet, and another process
  // may have changed an existing one since the check. A file of zero bytes has version 0 and no
  // objects, which makes it fresh.
  kind = Inspect(db_, error);
  if (!usable(db_, kind)) return false;

  std::string mode;
  if (!QueryText(db_, "PRAGMA journal_mode=WAL", mode, error)) return failed(db_);
  if (mode != "wal") {
    trace_.Line("[WARNING] [STORE] write-ahead log unavailable for " + Quoted(path) +
                ", journal mode " + mode);
  }
  // With FULL, a commit in WAL mode syncs the log before it returns, so a committed write survives
  // a power cut. It also makes each commit costly, which is what batches save.
  if (!Exec(db_, "PRAGMA synchronous=FULL", error)) return failed(db_);

  if (kind == Kind::kFresh) return Seed(error) || failed(db_);
  return Prepare(error) || failed(db_);
}

void DocumentStore::NarrowModes(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = path + suffix;
    struct stat st {};
    // lstat and the regular-file test leave symbolic links alone; chmod would follow one and
    // change the mode of its target.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if ((st.st_mode & 0777) == kFileMode) continue;
    if (::chmod(file.c_str(), kFileMode) != 0) {
      Error("cannot make " + Quoted(file) + " private", std::strerror(errno));
    }
  }
}

// Puts back initial records whose name is no longer found in their collection. The name alone
// counts: a record that has changed in its other members is kept as it is, and an initial record
// without a text name is passed over because it could not be recognised at the next start.
void DocumentStore::RestoreDefaults() {
  const Value defaults = LoadDefaults();
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    for (const Value& record : it.value()) {
      auto name = record.find("name");
      if (name == record.end() || !name->is_string()) continue;
      if (!Find(it.key(), "name", *name).is_null()) continue;
      const std::string what =
          "record " + Quoted(name->get<std::string>()) + " of " + Quoted(it.key());
      if (Insert(it.key(), record)) {
        trace_.Line("[WARNING] [STORE] " + what +
                    " was missing or unreadable; recreated from the initial contents");
      } else {
        Error("cannot recreate " + what + " from the initial contents", "");
      }
    }
  }
}

bool DocumentStore::Prepare(std::string& error) {
  // The key indexes. Without them every lookup still answers, by reading its collection, so
  // a database that cannot take them now (busy, read-only) stays in use.
  for (const char* field : kKeyFields) {
    const std::string sql = std::string("CREATE INDEX IF NOT EXISTS documents_key_") + field +
                            " ON documents (collection, " + KeyExpression(field) + ")";
    std::string indexError;
    if (!Exec(db_, sql.c_str(), indexError)) {
      Error(std::string("no index on the key '") + field + "'; its lookups read every record",
            indexError);
    }
  }
  // Filled apart from stmts_ and moved there at the end. If one statement does not compile, the
  // local object finalizes those already prepared and stmts_ stays as it was.
  auto stmts = std::make_unique<Statements>();
  // Owns the texts that `items` points into, so it has to live until the loop below has prepared
  // them.
  std::string keySql[kKeyCount];
  for (size_t i = 0; i < kKeyCount; ++i) {
    keySql[i] = "SELECT id, doc FROM documents WHERE collection = ?1 AND " +
                KeyExpression(kKeyFields[i]) + " = ?2 ORDER BY id";
  }
  struct Item {
    Stmt* stmt;
    const char* sql;
  };
  // Preparing needs the documents table to exist, which is why Seed creates it before calling
  // here. BEGIN IMMEDIATE takes the write lock at once, so a lock held by another process shows up
  // in Begin and not after Update or Delete has read its rows.
  std::vector<Item> items = {
      {&stmts->selectAll, "SELECT id, doc FROM documents WHERE collection = ?1 ORDER BY id"},
      // CASE keeps json_extract off a row whose text is not JSON; such a row is reported by
      // the full read instead of failing every query of its collection.
      {&stmts->selectWhere,
       "SELECT id, doc FROM documents WHERE collection = ?1 AND "
       "(CASE WHEN json_valid(doc) THEN json_extract(doc, ?2) END) = ?3 ORDER BY id"},
      {&stmts->insert, "INSERT INTO documents (collection, doc) VALUES (?1, ?2)"},
      {&stmts->updateDoc, "UPDATE documents SET doc = ?2 WHERE id = ?1"},
      {&stmts->deleteId, "DELETE FROM documents WHERE id = ?1"},
      {&stmts->deleteAll, "DELETE FROM documents WHERE collection = ?1"},
      {&stmts->count, "SELECT count(*) FROM documents WHERE collection = ?1"},
      {&stmts->begin, "BEGIN IMMEDIATE"},
      {&stmts->commit, "COMMIT"},
      {&stmts->rollback, "ROLLBACK"},
      {&stmts->savepoint, "SAVEPOINT write"},
      {&stmts->release, "RELEASE write"},
      {&stmts->rollbackTo, "ROLLBACK TO write"},
      {&stmts->dataVersion, "PRAGMA data_version"},
      {&stmts->selectRow, "SELECT doc FROM documents WHERE id = ?1 AND collection = ?2"},
  };
  for (size_t i = 0; i < kKeyCount; ++i) items.push_back({&stmts->selectKey[i], keySql[i].c_str()});
  for (auto& item : items) {
    if (sqlite3_prepare_v3(db_, item.sql, -1, SQLITE_PREPARE_PERSISTENT, &item.stmt->s, nullptr) !=
        SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
  }
  stmts_ = std::move(stmts);
  return true;
}

// Returns an object of arrays of objects whatever the file holds, so callers loop over it without
// checks. Unfit parts are dropped one by one: {"a": [{"x": 1}, 5], "b": 7} gives {"a": [{"x":
// 1}]}. No path means no initial contents and is not an error.
Value DocumentStore::LoadDefaults() {
  Value out = Value::object();
  if (defaultsPath_.empty()) return out;
  const std::optional<std::string> text = ReadFileText(defaultsPath_);
  if (!text) {
    Error("cannot read the initial contents " + Quoted(defaultsPath_), "");
    return out;
  }
  auto parsed = ParseJson(*text);
  if (!parsed || !parsed->is_object()) {
    Error("initial contents " + Quoted(defaultsPath_) + " are not a JSON object of collections",
          "");
    return out;
  }
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    if (!it.value().is_array()) {
      Error("initial contents: collection " + Quoted(it.key()) + " is not a list; skipped", "");
      continue;
    }
    Value records = Value::array();
    for (const auto& record : it.value()) {
      if (record.is_object()) {
        records.push_back(record);
      } else {
        Error("initial contents: a record of " + Quoted(it.key()) + " is not an object; skipped",
              "");
      }
    }
    out[it.key()] = std::move(records);
  }
  return out;
}

// Creates the table, prepares the statements and writes the initial contents in one transaction.
// Missing or unreadable contents do not fail it; the store then starts empty.
bool DocumentStore::Seed(std::string& error) {
  if (!Exec(db_, "BEGIN IMMEDIATE", error)) return false;
  auto fail = [&] {
    std::string ignored;
    stmts_.reset();
    Exec(db_, "ROLLBACK", ignored);
    return false;
  };
  if (!Exec(db_,
            "CREATE TABLE IF NOT EXISTS documents (id INTEGER PRIMARY KEY, collection TEXT NOT "
            "NULL, doc TEXT NOT NULL);"
            "CREATE INDEX IF NOT EXISTS documents_collection ON documents (collection, id);",
            error) ||
      !Prepare(error)) {
    return fail();
  }
  const Value defaults = LoadDefaults();
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    for (const auto& record : it.value()) {
      sqlite3_stmt* s = stmts_->insert.s;
      Use use(s);
      BindText(s, 1, it.key());
      BindText(s, 2, DumpJson(record));
      if (sqlite3_step(s) != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return fail();
      }
    }
  }
  const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  if (!Exec(db_, setVersion.c_str(), error) || !Exec(db_, "COMMIT", error)) return fail();
  return true;
}

// Gives true when the database file and the companions that exist have all been renamed, so that
// path_ is free for a new file.
bool DocumentStore::MoveAside(const std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string stamp = std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string aside = path_ + ".corrupt-" + stamp;
  // A rename would replace an existing file, so a free name is looked for. With the stamp 1000, a
  // second move in the same second goes to .corrupt-1000.2 and a third to .corrupt-1000.3.
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) {
    aside = path_ + ".corrupt-" + stamp + "." + std::to_string(n);
  }
  if (!fs::exists(fs::symlink_status(path_, ec))) {
    Error("cannot open the database " + Quoted(path_), reason);
    return false;
  }
  // The new name only extends path_, so the file stays in its directory and a rename is enough,
  // with no copying between file systems.
  fs::rename(path_, aside, ec);
  if (ec) {
    Error("database " + Quoted(path_) + " is unusable (" + reason + ") and cannot be moved aside",
          ec.message());
    return false;
  }
  // The log and its index belong to the moved file: left in place they would be replayed
  // onto the fresh database.
  for (const char* companion : {"-wal", "-shm", "-journal"}) {
    const std::string from = path_ + companion;
    if (!fs::exists(fs::symlink_status(from, ec))) continue;
    fs::rename(from, aside + companion, ec);
    if (ec) {
      Error("cannot move " + Quoted(from) + " aside", ec.message());
      // A companion that stays behind makes the path unusable for a new database, so the caller
      // goes to memory even though the main file has moved.
      return false;
    }
  }
  Error("database " + Quoted(path_) + " is unusable (" + reason + "); kept as " + Quoted(aside) +
            ", starting fresh from the initial contents",
        "");
  return true;
}

// Opens an empty memory database and seeds it like a new file. If that fails too, db_ and stmts_
// are null, and later reads and writes report that the store is not open.
void DocumentStore::OpenMemoryFallback() {
  CloseDb();
  persistent_ = false;
  std::string error;
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
          SQLITE_OK ||
      !Seed(error)) {
    Error("cannot open a memory database", db_ != nullptr ? sqlite3_errmsg(db_) : error);
    CloseDb();
  }
}

// Appends the matching rows in id order, or the whole collection when `field` is null; `value`
// must be given whenever `field` is. It takes the narrowest statement that can hold the value: the
// key's own index, then json_extract, then a full read. On a failure part of the rows may already
// be in `rows`, so callers drop them.
bool DocumentStore::Select(std::string_view collection, const std::string_view* field,
                           const Value* value, std::vector<Row>& rows, const char* what) const {
  if (!stmts_) {
    Error(std::string(what) + " " + Quoted(collection) + ": the store is not open", "");
    return false;
  }
  sqlite3_stmt* s = stmts_->selectAll.s;
  const size_t key = field != nullptr ? KeyIndex(*field) : kKeyCount;
  if (key < kKeyCount && BindMatchValue(stmts_->selectKey[key].s, 2, *value)) {
    s = stmts_->selectKey[key].s;
  } else if (field != nullptr) {
    const std::string path = JsonPath(*field);
    if (!path.empty()) {
      sqlite3_stmt* w = stmts_->selectWhere.s;
      if (BindMatchValue(w, 3, *value)) {
        BindText(w, 2, path);
        s = w;
      } else {
        sqlite3_clear_bindings(w);
      }
    }
  }
  // Made after the choice of statement, so that the one actually stepped is reset on each way out.
  Use use(s);
  BindText(s, 1, collection);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(s, 0);
    // The text is asked for before its size, because sqlite3_column_bytes then measures that same
    // text. The pointer is good until the next step, so the row is parsed within this turn of the
    // loop.
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    const int size = sqlite3_column_bytes(s, 1);
    auto doc = ParseJson(std::string_view(text != nullptr ? text : "", static_cast<size_t>(size)));
    if (!doc || !doc->is_object()) {
      Error("record " + std::to_string(id) + " of " + Quoted(collection) +
                " is not a JSON object; skipped",
            "");
      continue;
    }
    // SQL may let too much through, so this comparison has the last word. An absent member reads
    // as null here, and a lookup for null therefore finds the records that lack the field.
    if (field != nullptr && !Equals(FieldOf(*doc, *field), *value)) continue;
    rows.push_back(Row{id, std::move(*doc)});
  }
  if (rc != SQLITE_DONE) {
    Error(std::string(what) + " " + Quoted(collection) + " failed", sqlite3_errmsg(db_));
    return false;
  }
  return true;
}

// Opens the transaction of one write. After true, the caller must finish with exactly one Commit
// or Rollback; after false, nothing is open for it.
bool DocumentStore::Begin(const char* what) {
  if (!stmts_) {
    Error(std::string(what) + ": the store is not open", "");
    return false;
  }
  // A write of someone else than the pending batch's owner never joins it.
  if (pending_ != nullptr && batchDepth_ == 0) CommitPending();
  // sqlite3_get_autocommit is nonzero when no transaction is open. With batchOpen_ still set, that
  // means the batch's transaction has gone, and a SAVEPOINT now would start a new one that nothing
  // commits.
  if (batchOpen_ && sqlite3_get_autocommit(db_) != 0) {
    // SQLite ended the batch's transaction after an error: the writes go one by one now.
    Error("batch: its transaction ended early; the writes that follow commit one by one", "");
    if (pending_ != nullptr) std::exchange(pending_, nullptr)->lost_ = true;
    batchOpen_ = false;
    UndoBatchGenerations();
  }
  // SQLite refuses a BEGIN inside a transaction, so a write within a batch is bracketed by a
  // savepoint and can fail without taking the batch's earlier writes with it.
  sqlite3_stmt* s = batchOpen_ ? stmts_->savepoint.s : stmts_->begin.s;
  Use use(s);
  if (sqlite3_step(s) != SQLITE_DONE) {
    Error(std::string(what) + ": cannot start a transaction", sqlite3_errmsg(db_));
    return false;
  }
  return true;
}

// Finishes what Begin opened. Inside a batch this releases the savepoint, so true means that the
// write has joined the batch; it reaches the disk when EndBatch commits.
bool DocumentStore::Commit(const char* what) {
  int rc;
  {
    sqlite3_stmt* s = batchOpen_ ? stmts_->release.s : stmts_->commit.s;
    // The inner block resets this statement before Rollback steps others on the same connection.
    Use use(s);
    rc = sqlite3_step(s);
  }
  if (rc != SQLITE_DONE) {
    Error(std::string(what) + ": commit failed, nothing written", sqlite3_errmsg(db_));
    Rollback();
    return false;
  }
  return true;
}

void DocumentStore::Rollback() {
  if (sqlite3_get_autocommit(db_) != 0) return;  // no transaction left to roll back
  if (batchOpen_) {
    // Only this write: the batch's earlier writes stay.
    {
      Use use(stmts_->rollbackTo.s);
      sqlite3_step(stmts_->rollbackTo.s);
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint standing. Without the release, the
    // next write's savepoint would nest inside it.
    Use use(stmts_->release.s);
    sqlite3_step(stmts_->release.s);
    return;
  }
  Use use(stmts_->rollback.s);
  sqlite3_step(stmts_->rollback.s);
}

// Batches nest by counting, and the outermost one owns the transaction. If it cannot start,
// batchOpen_ stays false and each write inside commits by itself through Begin and Commit.
void DocumentStore::BeginBatch() {
  if (pending_ != nullptr && batchDepth_ == 0) CommitPending();
  // The depth rises before stmts_ is tested, so it also rises on a store that is not open, and the
  // matching EndBatch brings it back to where it was.
  if (batchDepth_++ > 0 || !stmts_) return;
  Use use(stmts_->begin.s);
  batchOpen_ = sqlite3_step(stmts_->begin.s) == SQLITE_DONE;
  if (!batchOpen_) {
    Error("batch: cannot start a transaction; its writes commit one by one", sqlite3_errmsg(db_));
  }
}

// Commits when the outermost batch ends. With two nested batches the inner end takes the depth
// from 2 to 1 and returns true at once; the outer end takes it to 0 and its result tells whether
// the writes were kept.
bool DocumentStore::EndBatch() {
  if (--batchDepth_ > 0 || !batchOpen_) return true;
  // Cleared before Commit is called, because Commit and Rollback choose by this flag: they must
  // now end the whole transaction and not a savepoint.
  batchOpen_ = false;
  if (sqlite3_get_autocommit(db_) != 0) {
    Error("batch: its transaction ended early", "");
    UndoBatchGenerations();
    return false;
  }
  if (!Commit("batch")) {
    UndoBatchGenerations();
    return false;
  }
  // The writes are final, so the generations given out during the batch stand.
  batchTouched_.clear();
  return true;
}

// Ends the batch that pending_ left open, and marks its owner if the writes were lost. Callers
// make sure that pending_ is set and that the depth is 0.
bool DocumentStore::CommitPending() {
  Pending* pending = std::exchange(pending_, nullptr);
  // An idle pending batch sits at depth 0 with its transaction open. Raising the depth to 1 lets
  // EndBatch bring it down to 0 and commit.
  ++batchDepth_;
  if (EndBatch()) return true;
  pending->lost_ = true;
  return false;
}

// Notices, once an addition is over, that SQLite has ended the pending transaction by itself. The
// owner is marked and the batch is given up, so the next addition starts a new one.
void DocumentStore::SettlePending() {
  if (pending_ == nullptr || !batchOpen_ || sqlite3_get_autocommit(db_) == 0) return;
  Error("pending batch: its transaction ended early, its writes are undone", "");
  std::exchange(pending_, nullptr)->lost_ = true;
  batchOpen_ = false;
  UndoBatchGenerations();
}

DocumentStore::Pending::~Pending() {
  // The result is not passed on here; an owner that needs to know of a failure calls Commit first.
  if (IsOpen() && store_->batchDepth_ == 0) store_->CommitPending();
}

bool DocumentStore::Pending::Commit() {
  if (IsOpen()) {
    // An addition or an enclosing batch is still running, so nothing is committed yet and true
    // says no more than that.
    if (store_->batchDepth_ > 0) return true;
    store_->CommitPending();
  }
  // A loss may be older than this call, for instance when a write from elsewhere forced the
  // commit. It is reported once and then forgotten, so that the next batch starts with a clean
  // answer.
  return !std::exchange(lost_, false);
}

// Joins the owner's pending batch if it is open, and otherwise begins a batch that becomes the
// pending one. Inside someone else's batch the writes belong to that batch, and pending_ is not
// set.
DocumentStore::Pending::Adding::Adding(Pending& pending) : pending(pending) {
  DocumentStore& store = *pending.store_;
  if (store.pending_ == &pending) {
    ++store.batchDepth_;
    return;
  }
  if (store.pending_ != nullptr && store.batchDepth_ == 0) store.CommitPending();  // another's
  // Read before BeginBatch, which raises the depth.
  const bool outermost = store.batchDepth_ == 0;
  store.BeginBatch();
  if (outermost && store.batchOpen_) store.pending_ = &pending;
}

DocumentStore::Pending::Adding::~Adding() {
  DocumentStore& store = *pending.store_;
  // Either this addition ran within another batch, or the pending one was given up while it ran.
  // The depth taken in the constructor is returned through EndBatch in both cases.
  if (store.pending_ != &pending) {
    store.EndBatch();
    return;
  }
  // Lowers the depth without committing. Depth 0 with pending_ set is the idle state that Begin,
  // BeginBatch and the store's destructor look for when they commit it.
  --store.batchDepth_;
  store.SettlePending();
}

DocumentStore::Batch::Batch(DocumentStore& store) : store_(&store) {
  store.BeginBatch();
}

DocumentStore::Batch::~Batch() {
  Commit();
}

bool DocumentStore::Batch::Commit() {
  if (store_ == nullptr) return true;
  DocumentStore* store = store_;
  // Cleared first, so that a second Commit or the destructor does not end the same batch twice and
  // upset the depth.
  store_ = nullptr;
  return store->EndBatch();
}

// Counts rows without parsing them, so records that Select skips as broken are included. A failed
// count gives 0, the same as an empty collection.
int64_t DocumentStore::Count(std::string_view collection) const {
  if (!stmts_) {
    Error("count of " + Quoted(collection) + ": the store is not open", "");
    return 0;
  }
  sqlite3_stmt* s = stmts_->count.s;
  Use use(s);
  BindText(s, 1, collection);
  if (sqlite3_step(s) != SQLITE_ROW) {
    Error("count of " + Quoted(collection) + " failed", sqlite3_errmsg(db_));
    return 0;
  }
  return sqlite3_column_int64(s, 0);
}

// Gives a collection a new generation and logs the rows behind it; an empty name stands for all
// collections. Unless `known` is set, the log is emptied and its horizon raised, which makes
// readers with an older generation read the whole collection again.
void DocumentStore::Bump(std::string_view collection, const std::vector<int64_t>& rows,
                         bool known) const {
  // One counter serves all collections, so their numbers can be compared with allGeneration_.
  const int64_t generation = ++lastGeneration_;
  if (collection.empty()) {
    allGeneration_ = generation;
    return;
  }
  auto it = logs_.find(collection);
  if (it == logs_.end()) it = logs_.emplace(std::string(collection), Log()).first;
  Log& log = it->second;
  log.generation = generation;
  if (!known) {
    log.horizon = generation;
    log.rows.clear();
    return;
  }
  for (int64_t row : rows) log.rows.emplace_back(generation, row);
  if (log.rows.size() > kLoggedRows) {
    // Cuts the log to half its limit, so that not each further write has to move entries. With a
    // limit of 8, the ninth entry drops 5 and leaves 4. The horizon becomes the generation of the
    // last one dropped: a reader at that generation has seen it, an older one can no longer be
    // told all it missed.
    const size_t drop = log.rows.size() - kLoggedRows / 2;
    log.horizon = log.rows[drop - 1].first;
    log.rows.erase(log.rows.begin(), log.rows.begin() + static_cast<std::ptrdiff_t>(drop));
  }
}

void DocumentStore::Touch(std::string_view collection, const std::vector<int64_t>& rows,
                          bool known) {
  Bump(collection, rows, known);
  if (!batchOpen_) return;
  // Each collection is noted once, so that undoing the batch can raise its generation again.
  if (std::find(batchTouched_.begin(), batchTouched_.end(), collection) == batchTouched_.end()) {
    batchTouched_.emplace_back(collection);
  }
}

// A reader may have taken in the batch's writes before they were rolled back. A further generation
// makes it read again, where leaving the numbers alone would let the undone records pass as
// current.
void DocumentStore::UndoBatchGenerations() const {
  // Which rows the undoing brought back is not known.
  for (const std::string& collection : batchTouched_) Bump(collection, {}, false);
  batchTouched_.clear();
}

void DocumentStore::SettleGenerations() const {
  if (db_ == nullptr) return;
  // SQLite ends a transaction by itself on some errors (a full disk, RAISE(ROLLBACK)): the
  // batch's writes are gone although the batch still lives.
  if (batchOpen_ && !batchTouched_.empty() && sqlite3_get_autocommit(db_) != 0) {
    // This also empties batchTouched_, so the condition does not hold again until the batch
    // touches something more.
    UndoBatchGenerations();
  }
  if (!stmts_) return;
  // data_version changes when another connection commits to the file, and not through this
  // connection's own commits. Which collections were written cannot be told from it, so all are
  // marked.
  sqlite3_stmt* s = stmts_->dataVersion.s;
  Use use(s);
  if (sqlite3_step(s) != SQLITE_ROW) return;
  const int64_t version = sqlite3_column_int64(s, 0);
  // A negative dataVersion_ means that no reading has been taken yet, so there is nothing to
  // compare the first one with.
  if (dataVersion_ >= 0 && version != dataVersion_) Bump("", {}, false);
  dataVersion_ = version;
}

// The later of the collection's own last write and the last event that touched all: with 5 and 7
// the answer is 7. A collection that nothing has touched is at 0.
int64_t DocumentStore::Generation(std::string_view collection) const {
  SettleGenerations();
  auto it = logs_.find(collection);
  const int64_t own = it != logs_.end() ? it->second.generation : 0;
  return std::max(own, allGeneration_);
}

// Lists the rows logged after `since`, possibly with repeats, or returns false when the log does
// not reach back that far and all must be read. It does not look for outside changes itself, so
// Generation has to be called first.
bool DocumentStore::WrittenSince(std::string_view collection, int64_t since,
                                 std::vector<int64_t>& rows) const {
  if (since < allGeneration_) return false;
  auto it = logs_.find(collection);
  // No log means that this connection has noted no write to the collection, and the test above has
  // ruled out a change to all.
  if (it == logs_.end()) return true;
  const Log& log = it->second;
  if (since < log.horizon) return false;
  // Entries are in order of generation, so the search goes back from the end and stops at the
  // first old one. With generations 4, 6 and 9 and `since` 5, the rows of 6 and 9 are listed.
  auto first = log.rows.end();
  while (first != log.rows.begin() && std::prev(first)->first > since) --first;
  for (; first != log.rows.end(); ++first) rows.push_back(first->second);
  return true;
}

// A parsed copy of one collection: rows_ is sorted by row id and records_ points into it. The
// store is held by reference and must outlive the mirror.
DocumentStore::Mirror::Mirror(const DocumentStore& store, std::string collection)
    : store_(store), collection_(std::move(collection)) {}

bool DocumentStore::Mirror::Current() const {
  // A generation_ of -1 marks a copy that was never read or whose last read failed.
  return generation_ >= 0 && store_.Generation(collection_) == generation_;
}

void DocumentStore::Mirror::Take(Row& row, std::string_view text) {
  row.text.assign(text);
  auto doc = ParseJson(text);
  if (doc && doc->is_object()) {
    row.doc = std::move(*doc);
    return;
  }
  // The row stays with its broken text and a null document. As long as the text is the same, later
  // refreshes neither parse it nor report it again.
  row.doc = Value();
  store_.Error("record " + std::to_string(row.id) + " of " + Quoted(collection_) +
                   " is not a JSON object; skipped",
               "");
}

// Brings the copy up to date with as little reading as it can, and tells whether records_ was
// rebuilt. After true, pointers taken from records_ earlier must not be used. A failed read leaves
// the mirror empty and also returns true.
bool DocumentStore::Mirror::Refresh() {
  // Taken before the rows are read: a change by another process during the read then leads to one
  // more refresh and is not missed.
  const int64_t generation = store_.Generation(collection_);
  if (generation == generation_) return false;
  if (!store_.stmts_) {
    store_.Error("read of " + Quoted(collection_) + ": the store is not open", "");
    generation_ = -1;
    rows_.clear();
    records_.clear();
    return true;
  }
  bool ok = true;
  bool changed = false;
  std::vector<int64_t> written;
  if (generation_ >= 0 && store_.WrittenSince(collection_, generation_, written)) {
    // Only the rows written since: each read again by its id.
    std::sort(written.begin(), written.end());
    // A row written several times since is read once.
    written.erase(std::unique(written.begin(), written.end()), written.end());
    sqlite3_stmt* s = store_.stmts_->selectRow.s;
    for (int64_t id : written) {
      Use use(s);
      sqlite3_bind_int64(s, 1, id);
      BindText(s, 2, collection_);
      const int rc = sqlite3_step(s);
      // No such row any more: it was deleted since it was logged.
      if (rc == SQLITE_DONE) {
        // Reread stands before the ||. The other way round, the first change would keep the rows
        // after it from being read.
        changed = Reread(id, nullptr) || changed;
        continue;
      }
      if (rc != SQLITE_ROW) {
        store_.Error("read of " + Quoted(collection_) + " failed", sqlite3_errmsg(store_.db_));
        rows_.clear();
        ok = false;
        changed = true;
        break;
      }
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      const std::string_view now(text != nullptr ? text : "",
                                 static_cast<size_t>(sqlite3_column_bytes(s, 0)));
      changed = Reread(id, &now) || changed;
    }
  } else {
    ok = ReadAll();
    changed = true;
  }
  // Inserting, erasing or replacing rows_ moves its elements, so the pointers are collected anew.
  // Rows with a null document are left out.
  if (changed) {
    records_.clear();
    records_.reserve(rows_.size());
    for (const Row& row : rows_) {
      if (row.doc.is_object()) records_.push_back(&row.doc);
    }
  }
  // After a failure, -1 makes the next call read the whole collection.
  generation_ = ok ? generation : -1;
  return changed;
}

// Applies one row's present text to rows_, or removes the row when `text` is null, and tells
// whether anything changed. The insertion goes where lower_bound points, which keeps the ids
// sorted for the next search.
bool DocumentStore::Mirror::Reread(int64_t id, const std::string_view* text) {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), id,
                             [](const Row& row, int64_t wanted) { return row.id < wanted; });
  const bool present = it != rows_.end() && it->id == id;
  if (text == nullptr) {
    if (!present) return false;
    rows_.erase(it);
    return true;
  }
  if (present) {
    if (it->text == *text) return false;
    Take(*it, *text);
    return true;
  }
  Take(*rows_.insert(it, Row{id, {}, Value()}), *text);
  return true;
}

// Walks rows_ and the select side by side, both in id order, and takes over rows whose text is
// unchanged without parsing them. With old ids 1, 2, 4 and new ids 2, 4, 5, row 1 falls away, 2
// and 4 are moved across if unchanged, and 5 is parsed.
bool DocumentStore::Mirror::ReadAll() {
  // Rows are moved out of rows_ below, so until the read has ended well the copy must not pass as
  // current.
  generation_ = -1;
  std::vector<Row> rows;
  rows.reserve(rows_.size());
  size_t old = 0;  // rows_ and the select both go by row id
  sqlite3_stmt* s = store_.stmts_->selectAll.s;
  Use use(s);
  BindText(s, 1, collection_);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(s, 0);
    const char* data = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    const std::string_view text(data != nullptr ? data : "",
                                static_cast<size_t>(sqlite3_column_bytes(s, 1)));
    while (old < rows_.size() && rows_[old].id < id) ++old;
    if (old < rows_.size() && rows_[old].id == id && rows_[old].text == text) {
      rows.push_back(std::move(rows_[old++]));
      continue;
    }
    rows.push_back(Row{id, {}, Value()});
    Take(rows.back(), text);
  }
  if (rc != SQLITE_DONE) {
    store_.Error("read of " + Quoted(collection_) + " failed", sqlite3_errmsg(store_.db_));
    rows_.clear();
    return false;
  }
  rows_ = std::move(rows);
  return true;
}

// Counts from the opening of this connection, so seeding is included and writes of other processes
// are not.
int64_t DocumentStore::Writes() const {
  return db_ != nullptr ? sqlite3_total_changes64(db_) : 0;
}

// Gives the match with the lowest row id. Null stands both for no match and for a failed read; the
// latter leaves a line in the trace.
Value DocumentStore::Find(std::string_view collection, std::string_view field,
                          const Value& value) const {
  std::vector<Row> rows;
  if (!Select(collection, &field, &value, rows, "find in") || rows.empty()) return Value();
  return std::move(rows.front().doc);
}

namespace {

// Keeps the named members, or the whole record when no names are given. A name the record lacks
// adds nothing: {"a": 1, "b": 2} with the names b and c gives {"b": 2}.
Value Project(Value doc, const std::vector<std::string>& projection) {
  if (projection.empty()) return doc;
  Value out = Value::object();
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    for (const auto& name : projection) {
      if (name == it.key()) {
        out[it.key()] = std::move(it.value());
        break;
      }
    }
  }
  return out;
}

}  // namespace

Value DocumentStore::FindAll(std::string_view collection,
                             const std::vector<std::string>& projection) const {
  std::vector<Row> rows;
  Value out = Value::array();
  // A failed read gives an empty list, never the rows read up to then.
  if (!Select(collection, nullptr, nullptr, rows, "find all in")) return out;
  for (auto& row : rows) out.push_back(Project(std::move(row.doc), projection));
  return out;
}

Value DocumentStore::FindAll(std::string_view collection, std::string_view field,
                             const Value& value, const std::vector<std::string>& projection) const {
  std::vector<Row> rows;
  Value out = Value::array();
  if (!Select(collection, &field, &value, rows, "find all in")) return out;
  for (auto& row : rows) out.push_back(Project(std::move(row.doc), projection));
  return out;
}

bool DocumentStore::Insert(std::string_view collection, const Value& record) {
  if (!record.is_object()) {
    Error("insert into " + Quoted(collection) + " rejected: the record is " +
              std::string(record.type_name()) + ", not an object",
          "");
    return false;
  }
  if (collection.empty()) {
    Error("insert rejected: no collection named", "");
    return false;
  }
  if (!Begin("insert")) return false;
  Touching touching{*this, collection};
  {
    // The block ends before Commit so that the insert is reset by the time the transaction is
    // closed.
    sqlite3_stmt* s = stmts_->insert.s;
    Use use(s);
    BindText(s, 1, collection);
    BindText(s, 2, DumpJson(record));
    if (sqlite3_step(s) != SQLITE_DONE) {
      Error("insert into " + Quoted(collection) + " failed", sqlite3_errmsg(db_));
      Rollback();
      return false;
    }
    // Read at once, since the next insert on this connection would replace it.
    touching.rows.push_back(sqlite3_last_insert_rowid(db_));
  }
  return Commit("insert");
}

// Sets the given members in each matching record and leaves the others. Nested objects are
// replaced whole, and a null is stored, not taken as a removal: {"a": 1, "b": 2} with {"b": 3,
// "c": null} becomes {"a": 1, "b": 3, "c": null}. The result counts the matches, changed or not; 0
// can also mean a failure.
int DocumentStore::Update(std::string_view collection, std::string_view field, const Value& value,
                          const Value& fields) {
  if (!fields.is_object()) {
    Error("update of " + Quoted(collection) + " rejected: the fields are " +
              std::string(fields.type_name()) + ", not an object",
          "");
    return 0;
  }
  if (!Begin("update")) return 0;
  Touching touching{*this, collection};
  std::vector<Row> rows;
  // Runs inside the transaction Begin opened, so no other process can write between this read and
  // the updates. It ends before the first update, which therefore cannot disturb the scan.
  if (!Select(collection, &field, &value, rows, "update of")) {
    Rollback();
    return 0;
  }
  for (auto& row : rows) {
    touching.rows.push_back(row.id);
    for (auto it = fields.begin(); it != fields.end(); ++it) row.doc[it.key()] = it.value();
    sqlite3_stmt* s = stmts_->updateDoc.s;
    Use use(s);
    sqlite3_bind_int64(s, 1, row.id);
    BindText(s, 2, DumpJson(row.doc));
    if (sqlite3_step(s) != SQLITE_DONE) {
      Error("update of " + Quoted(collection) + " failed, nothing written", sqlite3_errmsg(db_));
      Rollback();
      return 0;
    }
  }
  if (!Commit("update")) return 0;
  return static_cast<int>(rows.size());
}

// Rows are selected first and deleted by id, because equality is settled in C++ and not by the SQL
// condition. One failed delete undoes the ones before it.
int DocumentStore::Delete(std::string_view collection, std::string_view field, const Value& value) {
  if (!Begin("delete")) return 0;
  Touching touching{*this, collection};
  std::vector<Row> rows;
  if (!Select(collection, &field, &value, rows, "delete from")) {
    Rollback();
    return 0;
  }
  for (const auto& row : rows) {
    touching.rows.push_back(row.id);
    sqlite3_stmt* s = stmts_->deleteId.s;
    Use use(s);
    sqlite3_bind_int64(s, 1, row.id);
    if (sqlite3_step(s) != SQLITE_DONE) {
      Error("delete from " + Quoted(collection) + " failed, nothing removed", sqlite3_errmsg(db_));
      Rollback();
      return 0;
    }
  }
  if (!Commit("delete")) return 0;
  return static_cast<int>(rows.size());
}

int DocumentStore::DeleteAll(std::string_view collection) {
  if (!Begin("delete all")) return 0;
  // The removed ids are not gathered, which is what the false is for.
  Touching touching{*this, collection, {}, false};
  int removed;
  {
    sqlite3_stmt* s = stmts_->deleteAll.s;
    Use use(s);
    BindText(s, 1, collection);
    if (sqlite3_step(s) != SQLITE_DONE) {
      Error("delete all of " + Quoted(collection) + " failed, nothing removed",
            sqlite3_errmsg(db_));
      Rollback();
      return 0;
    }
    // Must follow the step directly, as it reports the most recent insert, update or delete of the
    // connection.
    removed = sqlite3_changes(db_);
  }
  if (!Commit("delete all")) return 0;
  return removed;
}

// Replaces everything with the initial contents in one transaction, so a failure on the way leaves
// the old records in place. If the contents cannot be read, the store ends up empty.
bool DocumentStore::Wipe() {
  // Loaded before Begin, so the write lock is not held while the file is read and parsed.
  const Value defaults = LoadDefaults();
  if (!Begin("wipe")) return false;
  // The empty name stands for all collections, as in Bump: the delete also reaches those that the
  // initial contents do not mention.
  Touching touching{*this, ""};
  std::string error;
  if (!Exec(db_, "DELETE FROM documents", error)) {
    Error("wipe failed, nothing removed", error);
    Rollback();
    return false;
  }
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    for (const Value& record : it.value()) {
      sqlite3_stmt* s = stmts_->insert.s;
      Use use(s);
      BindText(s, 1, it.key());
      BindText(s, 2, DumpJson(record));
      if (sqlite3_step(s) != SQLITE_DONE) {
        Error("wipe: the initial contents cannot be written, nothing removed", sqlite3_errmsg(db_));
        Rollback();
        return false;
      }
    }
  }
  return Commit("wipe");
}

}  // namespace platform
