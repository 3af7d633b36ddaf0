/*
 * Runs one server answer through a real hub and compares the store before and after. Each run
 * deletes the store file, builds a hub on it, ticks it until it asks for the games, takes a
 * snapshot of the rows, delivers the input and takes a second snapshot. The snapshots are read
 * straight from SQLite, past the hub, so the checks see what was stored and not what the models
 * report. A failed check ends the process.
 */
#include "fuzz_hub.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "hub/catalogue/catalogue_servers.h"
#include "hub/vazevev/vazevev.h"
#include "platform/http.h"

namespace fuzzhub {

namespace fs = std::filesystem;

Owned Collections(std::vector<std::string> names) {
  std::set<std::string> set(names.begin(), names.end());
  // The set is captured by value, because the returned predicate outlives this call.
  return [set](const Row& row) { return set.count(row.collection) != 0; };
}

const std::string& StorePath() {
  static const std::string path = [] {
    // A memory file system where there is one: the store syncs every write.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The process id keeps fuzzers running side by side off each other's store.
    return (base / ("hub-fuzz-" + std::to_string(::getpid()) + ".sqlite")).string();
  }();
  return path;
}

void ResetStore() {
  std::error_code ec;
  // The companions go too: a journal or WAL left by an earlier run could otherwise be applied to
  // the new database. Missing files are no error here, as the error code is ignored.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(StorePath() + suffix, ec);
}

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  // Unlike assert, this also stops builds that define NDEBUG.
  std::abort();
}

namespace {

struct Db {
  sqlite3* db = nullptr;
  Db() {
    Require(sqlite3_open(StorePath().c_str(), &db) == SQLITE_OK, "the store file opens");
    // The hub may hold its own connection to the same file, so a locked database is retried for up
    // to a second before a call fails.
    sqlite3_busy_timeout(db, 1000);
  }
  ~Db() { sqlite3_close(db); }
};

}  // namespace

std::vector<Row> Rows() {
  Db d;
  sqlite3_stmt* st = nullptr;
  Require(sqlite3_prepare_v2(d.db, "SELECT collection, doc FROM documents ORDER BY id", -1, &st,
                             nullptr) == SQLITE_OK,
          "the store file holds the documents table");
  std::vector<Row> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto text = [&](int i) {
      // The text is fetched before its byte count, so the count is that of the UTF-8 form. Taking
      // the length from SQLite keeps embedded NULs; a NULL column gives an empty string.
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
    };
    rows.push_back(Row{text(0), text(1)});
  }
  sqlite3_finalize(st);
  return rows;
}

void InsertRaw(const std::string& collection, std::string_view doc) {
  Db d;
  sqlite3_stmt* st = nullptr;
  Require(sqlite3_prepare_v2(d.db, "INSERT INTO documents (collection, doc) VALUES (?1, ?2)", -1,
                             &st, nullptr) == SQLITE_OK,
          "a row can be inserted");
  // Lengths are passed because a string_view need not end in NUL. SQLITE_TRANSIENT makes SQLite
  // take its own copy.
  sqlite3_bind_text(st, 1, collection.data(), static_cast<int>(collection.size()),
                    SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_TRANSIENT);
  Require(sqlite3_step(st) == SQLITE_DONE, "the row is inserted");
  sqlite3_finalize(st);
}

void RequireOthersUnchanged(const std::vector<Row>& before, const std::vector<Row>& after,
                            const Owned& owned) {
  auto others = [&](const std::vector<Row>& rows) {
    std::vector<Row> out;
    for (const Row& row : rows) {
      if (!owned(row)) out.push_back(row);
    }
    return out;
  };
  // Owned rows drop out before the comparison, so they may come, go or move: A, own, B equals A,
  // B, own. A changed, missing, added or reordered foreign row fails.
  Require(others(before) == others(after), "records outside the model's own are unchanged");
}

namespace {

// (game id as text, packet id) of every packet marked installed; a game marked installed
// counts as (id, "").
std::set<std::pair<std::string, std::string>> Installed(const std::vector<Row>& rows) {
  std::set<std::pair<std::string, std::string>> out;
  for (const Row& row : rows) {
    if (row.collection != "zurireza/games") continue;
    auto doc = platform::ParseJson(row.doc);
    if (!doc || !doc->is_object()) continue;
    // The id is kept as JSON text, so the number 3 and the string "3" stay different, and a
    // malformed id can still be compared. Game records use "id", packets "ID".
    const std::string id = doc->contains("id") ? platform::DumpJson((*doc)["id"]) : "";
    if (doc->value("installed", Value()) == true) out.insert({id, ""});
    const Value packets = doc->value("packets", Value());
    if (!packets.is_array()) continue;
    for (const Value& packet : packets) {
      if (!packet.is_object() || packet.value("installed", Value()) != true) continue;
      out.insert({id, packet.contains("ID") ? platform::DumpJson(packet["ID"]) : ""});
    }
  }
  return out;
}

size_t CopiesRecords(const std::vector<Row>& rows) {
  size_t n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const Row& row : rows) n += row.collection == "zurireza/installed";
  return n;
}

}  // namespace

void RequireNothingInstalled(const std::vector<Row>& rows) {
  Require(Installed(rows).empty(), "no game or packet is marked installed");
  Require(CopiesRecords(rows) == 0, "no downloaded copies are recorded");
}

// A packet pair must already be in the earlier snapshot: with main.pak installed before and
// levels.pak not, levels.pak may not appear. Game flags follow a looser rule, because a game may
// become installed once its packets are.
void RequireNoNewInstall(const std::vector<Row>& before, const std::vector<Row>& after) {
  const auto was = Installed(before);
  for (const auto& pair : Installed(after)) {
    if (pair.second.empty()) continue;  // a game's own flag: see below
    Require(was.count(pair) != 0, "no packet becomes installed");
  }
  // A game newly marked installed has packets, every one of them installed.
  for (const Row& row : after) {
    if (row.collection != "zurireza/games") continue;
    auto doc = platform::ParseJson(row.doc);
    if (!doc || !doc->is_object() || doc->value("installed", Value()) != true) continue;
    const std::string id = doc->contains("id") ? platform::DumpJson((*doc)["id"]) : "";
    // A game that was installed before is exempt, so a new packet list with packets still to fetch
    // does not fail here.
    if (was.count({id, ""})) continue;
    const Value packets = doc->value("packets", Value());
    Require(packets.is_array() && !packets.empty(), "a game without packets is not installed");
    for (const Value& packet : packets) {
      Require(packet.is_object() && packet.value("installed", Value()) == true,
              "a game is installed only with all its packets");
    }
  }
  Require(CopiesRecords(after) <= CopiesRecords(before), "no downloaded copies are added");
}

FuzzHub::FuzzHub(bool answerSave)
    : p_(std::make_unique<Platform>(hubtest::PlatformOptions{.storePath = StorePath()})) {
  p_->te.trace.SetSink([](std::string_view) {});
  cattest::AnswerSignInAlways(*p_, answerSave);
  hub_ = hubtest::NewHub(*p_);
}

FuzzHub::~FuzzHub() {
  // The hub was built on the platform, so it must be gone while the platform still exists.
  hub_.reset();
}

namespace {

bool IsPending(const headless::ScriptedHttp& http, const std::string& url) {
  for (const auto* r : http.Pending()) {
    if (r->request.url == url) return true;
  }
  return false;
}

}  // namespace

void FuzzHub::StartOnline() {
  hub_->Toolkit().Start();
  p_->te.Advance(hub::vazevev::kModulesDelay);
  // Ticks of zero time let the sign-in exchange run its course. The limit of 20 makes a hub that
  // never asks fail the check below instead of looping forever.
  for (int i = 0; i < 20 && !IsPending(p_->http, cattest::kGamesUrl); ++i) p_->te.Tick(0);
  Require(IsPending(p_->http, cattest::kGamesUrl), "the hub asks for the games");
}

bool FuzzHub::Answer(const std::string& url, int status, std::string_view body) {
  const bool answered =
      p_->http.RespondTo(url, platform::HttpResponse::FromServer(status, "OK", std::string(body)));
  // The tick runs even when no request was pending, and lets the hub work on the answer before the
  // caller looks.
  Tick();
  return answered;
}

bool FuzzHub::AnswerJson(const std::string& url, const Value& body) {
  return Answer(url, 200, platform::DumpJson(body));
}

void FuzzHub::Tick(int times) {
  for (int i = 0; i < times; ++i) p_->te.Tick(0);
}

// The order matters. The store is removed before the hub opens it, and prepare runs before the
// first snapshot so that its writes are not blamed on the input. It must not install anything,
// since the last check looks at the whole store and not just at changes. The second snapshot
// follows exercise, which puts the effects of reading bad records under the same checks.
int RunFuzzedAnswer(const FuzzedAnswer& c, const uint8_t* data, size_t size) {
  ResetStore();
  FuzzHub h(c.answerSave);
  h.StartOnline();
  if (c.prepare) c.prepare(h);
  const auto before = Rows();
  Require(h.Answer(c.url, 200, std::string_view(reinterpret_cast<const char*>(data), size)),
          "the fuzzed request was asked for");
  h.Tick(2);
  if (c.exercise) c.exercise(h);
  const auto after = Rows();
  RequireOthersUnchanged(before, after, c.owned);
  RequireNothingInstalled(after);
  return 0;
}

Value ValidGames() {
  // A well-formed answer for targets that need known games before their own request.
  Value games = Value::array();
  for (int64_t id : {1, 2, 3}) {
    games.push_back(Value{{"ID", id},
                          {"name", "Game " + std::to_string(id)},
                          {"series", 1},
                          {"categories", Value::array({"popular"})},
                          {"date_of_release", 1690000000}});
  }
  return Value{{"status", true}, {"games", games}};
}

// The packets differ in name, size and hash, so a mix-up between them shows.
Value ValidManifest(int64_t id) {
  return Value{
      {"ID", id},
      {"packets",
       Value::array({Value{{"ID", "main.pak"}, {"size", 10}, {"hash", std::string(64, 'a')}},
                     Value{{"ID", "levels.pak"}, {"size", 20}, {"hash", std::string(64, 'b')}}})}};
}

}  // namespace fuzzhub
