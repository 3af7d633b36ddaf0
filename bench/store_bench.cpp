// BM_UpdateByName: the per-download-report write, an update of one record found by name,
// against a bare prepared SQLite UPDATE of a row of the same kind on a database with the same
// settings. Counter "ratio" = store time / bare time (goal: at most 2).
//
// BM_FindById: a find by id among 10,000 game records against the same find among 10, in
// one run. Counter "ratio" = time among 10,000 / time among 10 (goal: at most 2).
//
// Both report "longest_ms", the longest single call of the store.
//
// BM_MirrorRefresh (below): a parsed copy of 1,000 games brought up to date, against reading
// them all.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// A bare scan of one collection's rows on a memory database holding the same texts: the ids
// alone (what a scan of a revision kept per row would at least read), or the ids and texts,
// each text compared with a kept copy (what the mirror does per row).
struct BareScan {
  sqlite3* db = nullptr;
  sqlite3_stmt* ids = nullptr;
  sqlite3_stmt* texts = nullptr;
  std::vector<std::string> kept;

  explicit BareScan(int64_t games) {
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE documents (id INTEGER PRIMARY KEY, collection TEXT NOT NULL, doc "
                 "TEXT NOT NULL);"
                 "CREATE INDEX documents_collection ON documents (collection, id);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO documents (collection, doc) VALUES ('zurireza/games', ?1)",
                       -1, &insert, nullptr);
    for (int64_t id = 1; id <= games; ++id) {
      kept.push_back(platform::DumpJson(GameRecord(id)));
      sqlite3_bind_text(insert, 1, kept.back().data(), static_cast<int>(kept.back().size()),
                        SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const char* where = " FROM documents WHERE collection = 'zurireza/games' ORDER BY id";
    sqlite3_prepare_v2(db, (std::string("SELECT id") + where).c_str(), -1, &ids, nullptr);
    sqlite3_prepare_v2(db, (std::string("SELECT id, doc") + where).c_str(), -1, &texts, nullptr);
  }
  ~BareScan() {
    sqlite3_finalize(ids);
    sqlite3_finalize(texts);
    sqlite3_close(db);
  }
  int64_t Ids() {
    int64_t sum = 0;
    while (sqlite3_step(ids) == SQLITE_ROW) sum += sqlite3_column_int64(ids, 0);
    sqlite3_reset(ids);
    return sum;
  }
  size_t Texts() {
    size_t same = 0;
    for (size_t i = 0; sqlite3_step(texts) == SQLITE_ROW; ++i) {
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(texts, 1));
      const std::string_view text(data, static_cast<size_t>(sqlite3_column_bytes(texts, 1)));
      if (i < kept.size() && kept[i] == text) ++same;
    }
    sqlite3_reset(texts);
    return same;
  }
};

// BM_MirrorRefresh: the games-list model's read of 1,000 stored games. "full_us" reads them
// all as it did before it kept a mirror (FindAll of the ready games: every record parsed);
// "refresh_us" brings a mirror up to date after one game was updated (the row the store lists
// as written read again and parsed); "other_us" after a write to another collection;
// "ids_us" and "texts_us" the bare scans above ("texts_us" about what a mirror pays when the
// rows written are not known, e.g. after another connection's commit). Counter "ratio" =
// refresh / full.
void BM_MirrorRefresh(benchmark::State& state) {
  constexpr int64_t kGames = 1000;
  platform::Trace quiet([](std::string_view) {});
  DocumentStore store(":memory:", std::string(HUB_ASSET_DIR) + "/store_defaults.json", quiet);
  {
    DocumentStore::Batch batch(store);
    for (int64_t id = 1; id <= kGames; ++id) store.Insert("zurireza/games", GameRecord(id));
  }
  DocumentStore::Mirror mirror(store, "zurireza/games");
  mirror.Refresh();
  BareScan bare(kGames);
  double full = 0, refresh = 0, other = 0, ids = 0, texts = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    const Value all = store.FindAll("zurireza/games", "ready", true);
    auto t1 = Clock::now();
    store.Update("zurireza/games", "id", n % kGames + 1, {{"round", n}});
    auto t2 = Clock::now();
    const bool changed = mirror.Refresh();
    auto t3 = Clock::now();
    store.Update("zurireza/local", "name", "installing_queue", QueueFields(n));
    auto t4 = Clock::now();
    const bool unchanged = !mirror.Refresh();
    auto t5 = Clock::now();
    benchmark::DoNotOptimize(bare.Ids());
    auto t6 = Clock::now();
    const size_t same = bare.Texts();
    auto t7 = Clock::now();
    if (all.size() != static_cast<size_t>(kGames) || mirror.Records().size() != all.size() ||
        !changed || !unchanged || same != static_cast<size_t>(kGames)) {
      state.SkipWithError("the reads disagree");
      return;
    }
    auto seconds = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    full += seconds(t0, t1);
    refresh += seconds(t2, t3);
    other += seconds(t4, t5);
    ids += seconds(t5, t6);
    texts += seconds(t6, t7);
    state.SetIterationTime(seconds(t2, t3));
    ++n;
  }
  const double runs = static_cast<double>(n);
  state.counters["full_us"] = full * 1e6 / runs;
  state.counters["refresh_us"] = refresh * 1e6 / runs;
  state.counters["other_us"] = other * 1e6 / runs;
  state.counters["ids_us"] = ids * 1e6 / runs;
  state.counters["texts_us"] = texts * 1e6 / runs;
  state.counters["ratio"] = full > 0 ? refresh / full : 0;
}
BENCHMARK(BM_MirrorRefresh)->UseManualTime()->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
