// BM_UpdateByName: the per-download-report write, an update of one record found by name,
// against a bare prepared SQLite UPDATE of a row of the same kind on a database with the same
// settings. Counter "ratio" = store time / bare time (goal: at most 2).
//
// BM_FindById: a find by id among 10,000 game records against the same find among 10, in
// one run. Counter "ratio" = time among 10,000 / time among 10 (goal: at most 2).
//
// Both report "longest_ms", the longest single call of the store.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/store.h"
#include "platform/trace.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::DocumentStore;
using platform::Value;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "store_bench_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The queue record as the installer writes it at a packet report.
Value QueueFields(int64_t n) {
  Value queue = Value::array();
  for (int64_t id = 1; id <= 3; ++id) {
    queue.push_back({{"id", id * 1000 + n % 7}, {"status", id == 1 ? "process" : "paused"}});
  }
  return {{"queue", queue}};
}

// A bare database with the store's table and the same rows, settings and durability.
struct Bare {
  sqlite3* db = nullptr;
  sqlite3_stmt* update = nullptr;
  int64_t rowId = 0;

  explicit Bare(const std::string& path, bool file) {
    sqlite3_open(path.c_str(), &db);
    if (file) {
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr,
                   nullptr);
    }
    sqlite3_exec(db,
                 "CREATE TABLE documents (id INTEGER PRIMARY KEY, collection TEXT NOT NULL, doc "
                 "TEXT NOT NULL);"
                 "CREATE INDEX documents_collection ON documents (collection, id);",
                 nullptr, nullptr, nullptr);
    for (const char* name : {"account", "installing_queue", "likes", "notifycation"}) {
      Value doc = {{"name", name}, {"queue", 0}};
      Insert(doc.dump());
      if (std::string(name) == "installing_queue") rowId = sqlite3_last_insert_rowid(db);
    }
    sqlite3_prepare_v2(db, "UPDATE documents SET doc = ?2 WHERE id = ?1", -1, &update, nullptr);
  }
  ~Bare() {
    sqlite3_finalize(update);
    sqlite3_close(db);
  }
  void Insert(const std::string& doc) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO documents (collection, doc) VALUES ('zurireza/local', ?1)",
                       -1, &s, nullptr);
    sqlite3_bind_text(s, 1, doc.data(), static_cast<int>(doc.size()), SQLITE_TRANSIENT);
    sqlite3_step(s);
    sqlite3_finalize(s);
  }
  void Update(const std::string& doc) {
    sqlite3_bind_int64(update, 1, rowId);
    sqlite3_bind_text(update, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(update) != SQLITE_DONE) std::abort();
    sqlite3_reset(update);
  }
};

// range(0): 1 = database files (the real setting), 0 = memory databases (the store's own
// overhead without the disk).
void BM_UpdateByName(benchmark::State& state) {
  const bool file = state.range(0) == 1;
  TempDir dir;
  platform::Trace quiet([](std::string_view) {});
  DocumentStore store(file ? (dir.path / "store.db").string() : ":memory:",
                      std::string(HUB_ASSET_DIR) + "/store_defaults.json", quiet);
  // A few more records in the collection, as the hub keeps there.
  store.Insert("zurireza/local", {{"name", "tutorial_info"}, {"value", true}});
  Bare bare(file ? (dir.path / "bare.db").string() : ":memory:", file);

  double storeSeconds = 0;
  double bareSeconds = 0;
  double longest = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const Value fields = QueueFields(n);
    // The bare side writes the finished record text: what the store would store.
    Value doc = {{"name", "installing_queue"}};
    doc.update(fields);
    const std::string text = doc.dump();

    auto t0 = Clock::now();
    const int touched = store.Update("zurireza/local", "name", "installing_queue", fields);
    auto t1 = Clock::now();
    bare.Update(text);
    auto t2 = Clock::now();
    if (touched != 1) state.SkipWithError("the update touched no record");
    storeSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    longest = std::max(longest, std::chrono::duration<double>(t1 - t0).count());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++n;
  }
  state.counters["longest_ms"] = longest * 1000;
  state.counters["store_us"] = benchmark::Counter(storeSeconds * 1e6 / static_cast<double>(n));
  state.counters["bare_us"] = benchmark::Counter(bareSeconds * 1e6 / static_cast<double>(n));
  state.counters["ratio"] = benchmark::Counter(bareSeconds > 0 ? storeSeconds / bareSeconds : 0);
}
BENCHMARK(BM_UpdateByName)->Arg(1)->Arg(0)->UseManualTime();

// A game record of about the size the catalogue sync stores.
Value GameRecord(int64_t id) {
  Value packets = Value::array();
  for (int p = 0; p < 3; ++p) {
    packets.push_back({{"ID", "p" + std::to_string(p)},
                       {"size", 1000 * (p + 1)},
                       {"hash", std::string(64, static_cast<char>('a' + p))}});
  }
  return {{"id", id},
          {"ready", true},
          {"installed", false},
          {"name", "Game " + std::to_string(id)},
          {"description", std::string(200, 'd')},
          {"screenshots", Value::array({"http://127.0.0.1/s.png"})},
          {"packets", packets}};
}

// Memory databases: a find reads pages the file's cache would hold as well.
void BM_FindById(benchmark::State& state) {
  platform::Trace quiet([](std::string_view) {});
  DocumentStore small(":memory:", "", quiet);
  DocumentStore large(":memory:", "", quiet);
  for (int64_t id = 1; id <= 10; ++id) small.Insert("zurireza/games", GameRecord(id));
  for (int64_t id = 1; id <= 10000; ++id) large.Insert("zurireza/games", GameRecord(id));
  double smallSeconds = 0;
  double largeSeconds = 0;
  double longest = 0;
  int64_t n = 0;
  for (auto _ : state) {
    // The same ids on both sides: the large side's are spread over its whole collection.
    const int64_t smallId = n % 10 + 1;
    const int64_t largeId = (n * 7919) % 10000 + 1;
    auto t0 = Clock::now();
    const Value a = small.Find("zurireza/games", "id", smallId);
    auto t1 = Clock::now();
    const Value b = large.Find("zurireza/games", "id", largeId);
    auto t2 = Clock::now();
    if (a.is_null() || b.is_null()) state.SkipWithError("a find found nothing");
    smallSeconds += std::chrono::duration<double>(t1 - t0).count();
    largeSeconds += std::chrono::duration<double>(t2 - t1).count();
    longest = std::max(longest, std::chrono::duration<double>(t2 - t1).count());
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    ++n;
  }
  state.counters["small_us"] = benchmark::Counter(smallSeconds * 1e6 / static_cast<double>(n));
  state.counters["large_us"] = benchmark::Counter(largeSeconds * 1e6 / static_cast<double>(n));
  state.counters["ratio"] = benchmark::Counter(smallSeconds > 0 ? largeSeconds / smallSeconds : 0);
  state.counters["longest_ms"] = longest * 1000;
}
BENCHMARK(BM_FindById)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
