// The catalogue's costs against bare baselines in the same run.
//
// BM_Sync/N: a sync of N games through the hub (the games answer, N manifests one at a time
// over the server client and the HTTP client, the changes written to a file store) against
// the same N + 1 GETs made by a bare libcurl loop on one handle; both sides with TCP_NODELAY
// on the server, the hub ticking back to back. Counters: "ratio" = hub time / bare time of a
// sync over a filled store (goal: at most 2), "ticks" the ticks it took, "message_ratio" the
// same up to the "Event_GamesList_Updated" message (without what the games list screen does
// with it; the sync itself ends when the list shows the new table, the rebuild that follows
// the message spread over ticks), "list_s" the mean time from the message to that end;
// "first_sync_s" and
// "first_ratio" for the first sync, which fills the store (from the start of the hub to the
// games list, opened by the loader, showing the whole table; against the median of three bare
// syncs, "first_bare_s"), split
// into "first_start_s" (up to the games request), "first_games_s" (from it to the first
// manifest request), "first_manifests_s" (to the last manifest request) and "first_end_s"
// (from there to the end of the sync, which includes what the games list does with it);
// "first_list_open_s" when the games list, opened by the loader (in the middle of the first
// sync or after its message), began its first build (from the start of the hub) and
// "first_list_ticks_s" the time of the first sync's ticks in which the list was building (its steps
// and whatever else those ticks did); "longest_tick_ms" over the syncs of a filled store and
// "first_longest_tick_ms" over the first (goal: at most 33), "sync_longest_tick_ms" and
// "first_sync_longest_tick_ms" the same without what follows the message in its tick; for N =
// 10,000, "growth" = its sync time / that of 1,000 (goal: at most 12) and "message_growth" the same
// up to the message. For N = 1,000 also a sync over the filled store at the hub's 60 ticks a
// second: "paced_sync_s", "paced_manifests_per_tick" and "paced_longest_tick_ms". A run that
// reaches its time bound fails.
// With CATALOGUE_BENCH_SHOW_TICKS=MS in the environment every sync tick longer than MS ms is
// printed to stderr (index, start on the steady clock, length), to find it in a profile.
//
// BM_ReportWrite: the store work the installer does per download report (the journal found
// and updated in a file store; each report a second after the one before, so every one
// writes) against one bare prepared SQLite UPDATE of a row of the same
// size on a database with the same settings. Counter "ratio" (goal: at most 2).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bench_games.h"
#include "bench_loop.h"
#include "headless/scripted_host.h"
#include "headless/scripted_http.h"
#include "hub/hub.h"
#include "hub/live_platform.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_vazevev.h"
#include "hub/views/screens/v_gameslist.h"
#include "platform/http.h"
#include "platform/store.h"
#include "platform/value.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::Value;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "catalogue_bench_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string Hash(int id) {
  std::string h = std::to_string(id);
  return h + std::string(64 - h.size(), 'a');
}

// A loopback server with the answers a sync needs.
struct CatalogueServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string games;
  int count;
  // When the last games request and the first and last manifest request of a sync arrived.
  std::atomic<Clock::rep> gamesAt{0}, firstManifestAt{0}, lastManifestAt{0};

  explicit CatalogueServer(int gameCount) : count(gameCount) {
    Value list = Value::array();
    for (int id = 1; id <= count; ++id) {
      list.push_back(bench::AnsweredGame(id));
    }
    games = platform::DumpJson(Value{{"status", true}, {"games", list}});
    auto json = [](httplib::Response& res, const std::string& body) {
      res.set_content(body, "application/json");
    };
    server.Post(".*/api/login", [json](const httplib::Request&, httplib::Response& res) {
      json(res, R"({"status":true,"access_token":"a","refresh_token":"r","userId":1})");
    });
    server.Get(".*/api/games.*", [this, json](const httplib::Request&, httplib::Response& res) {
      gamesAt = Clock::now().time_since_epoch().count();
      json(res, games);
    });
    server.Get(R"(.*/cdn/games/(\d+)/manifest\.json)", [this, json](const httplib::Request& req,
                                                                    httplib::Response& res) {
      int id = std::stoi(req.matches[1]);
      const Clock::rep now = Clock::now().time_since_epoch().count();
      if (id == 1) firstManifestAt = now;
      if (id == count) lastManifestAt = now;
      Value packets = Value::array();
      for (int p = 0; p < 3; ++p) {
        packets.push_back(
            {{"ID", "p" + std::to_string(p)}, {"size", 1000 * (p + 1)}, {"hash", Hash(id)}});
      }
      json(res, platform::DumpJson(Value{{"ID", id}, {"packets", packets}}));
    });
    server.Get(".*/api/getTime", [json](const httplib::Request&, httplib::Response& res) {
      json(res, R"({"status":true,"time":1700000000})");
    });
    server.Get(".*/api/client/min_version.*",
               [json](const httplib::Request&, httplib::Response& res) {
                 json(res, R"({"status":true,"min_version":"1.0.0.0"})");
               });
    auto ok = [json](const httplib::Request&, httplib::Response& res) {
      json(res, R"({"status":true})");
    };
    server.Get(".*", ok);
    server.Post(".*", ok);
    // Without it every small answer waits for the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // A stop() before the accept loop runs would be lost.
    for (int i = 0; i < 10000 && !server.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~CatalogueServer() {
    server.stop();
    thread.join();
  }
  std::string Prefix(const char* host) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + host + "/";
  }
};

// The hub on the headless engine with the given HTTP client, a scripted game host without
// dialogs, no chat pump, and a file store.
template <class Http>
struct BenchHub : hubtest::PlatformOf<Http, headless::ScriptedHost> {
  explicit BenchHub(const std::string& dir)
      : hubtest::PlatformOf<Http, headless::ScriptedHost>(
            hubtest::PlatformOptions{.storePath = dir + "/store.db",
                                     .deviceId = "0123456789abcdef0123456789abcdef",
                                     .hostLoadsDialogs = false,
                                     .pumpChat = false}) {}
  void Start() {
    hubObject = hubtest::NewHub(*this);
    hubObject->Toolkit().Start();
  }
  ~BenchHub() { hubObject.reset(); }
  hub::m_gameslist& Games() { return *hubObject->Toolkit().GetModelRoot()->GamesList(); }
  // True while the games list is still rebuilding on the last table.
  bool ListBuilding() {
    auto list = this->registry.template GlobalAs<hub::v_gameslist>("v_gameslist");
    return list && list->Building();
  }
  // True once the games list is the screen in view and shows the whole of the last table (the
  // loader may open it only after the first sync's message).
  bool ListShowsTable() {
    return hubObject->Toolkit().GetModelRoot()->SceneGetCurrent() == "v_gameslist" &&
           !ListBuilding();
  }

  std::unique_ptr<hub::Hub> hubObject;
};

size_t Discard(char*, size_t size, size_t n, void*) {
  return size * n;
}

// The same requests as one sync, made by a bare libcurl loop on one handle.
void BareSync(CURL* curl, const CatalogueServer& server) {
  auto get = [curl](const std::string& url) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_perform(curl);
  };
  get(server.Prefix("api-host") + "api/games?lang=EN&store=google");
  for (int id = 1; id <= server.count; ++id) {
    get(server.Prefix("cdn") + "games/" + std::to_string(id) + "/manifest.json");
  }
}

// Sync seconds of the 1,000-game run, for the growth of the 10,000-game one.
double g_syncSecondsOf1000 = 0;
double g_messageSecondsOf1000 = 0;

void BM_Sync(benchmark::State& state) {
  const int games = static_cast<int>(state.range(0));
  CatalogueServer server(games);
  TempDir dir;
  BenchHub<platform::CurlHttpClient> live(dir.path.string());
  hubtest::PointAtServers(
      live.config, hubtest::ServerHosts(server.Prefix("api-host"), server.Prefix("auth-host"),
                                        server.Prefix("cdn"), server.Prefix("history")));
  int synced = 0;
  // Subscribed before the hub starts, so this runs before the games list's own handler: the
  // time of the message is the end of the sync proper, before the screen rebuilds on it.
  Clock::time_point updatedAt;
  live.te.bus.Subscribe(hub::m_gameslist::Event_GamesList_Updated, &synced,
                        [&](const std::string&, const platform::Payload&) {
                          ++synced;
                          updatedAt = Clock::now();
                        });
  bench::TickLoop first(0, std::chrono::seconds(games / 10 + 60));
  bench::TickLoop loop(0, std::chrono::seconds(games / 10 + 60));
  int64_t ticks = 0;
  // The longest tick of the sync's own work: in the tick that sends the message, up to it.
  double syncLongest = 0;
  // Of the first sync: when the games list first had a table to build, and the time of the
  // ticks in which it was building (with whatever else the hub did in them).
  std::optional<Clock::time_point> listOpenedAt;
  double buildingSeconds = 0;
  // CATALOGUE_BENCH_SHOW_TICKS=MS prints every tick longer than MS milliseconds to stderr:
  // its index, its start on the steady clock (as "perf record -k mono" stamps samples, for
  // "perf script --time") and its length.
  const char* showTicks = std::getenv("CATALOGUE_BENCH_SHOW_TICKS");
  const double showAbove = showTicks ? std::atof(showTicks) / 1000 : -1;
  auto runUntil = [&](bench::TickLoop& on, int target) {
    return on.Run(
        [&] {
          const int before = synced;
          const bool buildingBefore = live.ListBuilding();
          const auto start = Clock::now();
          live.te.Tick(1.0 / 60);
          const auto now = Clock::now();
          const auto end = synced != before ? updatedAt : now;
          syncLongest = std::max(syncLongest, std::chrono::duration<double>(end - start).count());
          if (&on == &first && (buildingBefore || live.ListBuilding())) {
            if (!listOpenedAt) listOpenedAt = start;
            buildingSeconds += std::chrono::duration<double>(now - start).count();
          }
          if (const double took = std::chrono::duration<double>(now - start).count();
              showAbove >= 0 && took > showAbove) {
            std::fprintf(stderr, "tick %lld at %.6f took %.2f ms%s%s\n",
                         static_cast<long long>(ticks),
                         std::chrono::duration<double>(start.time_since_epoch()).count(),
                         took * 1000, synced != before ? " (message)" : "",
                         live.ListBuilding() ? " (list building)" : "");
          }
          ++ticks;
        },
        [&] { return synced >= target && live.ListShowsTable(); });
  };
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);

  auto t0 = Clock::now();
  live.Start();
  if (!runUntil(first, 1)) {  // the first online sync fills the store
    state.SkipWithError("the first sync ran out of its time bound");
    curl_easy_cleanup(curl);
    return;
  }
  const auto firstEnd = Clock::now();
  const auto firstMessage = updatedAt;
  const double firstSeconds = std::chrono::duration<double>(firstEnd - t0).count();
  // Where the first sync's time went: up to the games request, from it to the first manifest
  // request, the manifests, and from the last manifest request to the end of the sync.
  auto at = [](const std::atomic<Clock::rep>& mark) {
    return Clock::time_point(Clock::duration(mark.load()));
  };
  auto seconds = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  };
  state.counters["first_start_s"] = seconds(t0, at(server.gamesAt));
  state.counters["first_games_s"] = seconds(at(server.gamesAt), at(server.firstManifestAt));
  state.counters["first_manifests_s"] =
      seconds(at(server.firstManifestAt), at(server.lastManifestAt));
  state.counters["first_end_s"] = seconds(at(server.lastManifestAt), firstEnd);
  state.counters["first_list_open_s"] = listOpenedAt ? seconds(t0, *listOpenedAt) : 0;
  state.counters["first_list_ticks_s"] = buildingSeconds;
  // The first sync is measured once; its baseline is the median of three bare syncs, so that
  // one slow or quick bare run does not make the ratio.
  std::array<double, 3> bares{};
  for (double& bare : bares) {
    auto b0 = Clock::now();
    BareSync(curl, server);
    bare = std::chrono::duration<double>(Clock::now() - b0).count();
  }
  std::sort(bares.begin(), bares.end());
  const double firstBare = bares[1];
  state.counters["first_bare_s"] = firstBare;

  const int64_t firstTicks = ticks;
  const double firstSyncLongest = syncLongest;
  ticks = 0;
  syncLongest = 0;
  double hubSeconds = 0;
  double bareSeconds = 0;
  double toMessageSeconds = 0;
  double listSeconds = 0;
  for (auto _ : state) {
    auto t1 = Clock::now();
    const int target = synced + 1;
    live.Games().UpdateGamesList();
    if (!runUntil(loop, target)) {
      state.SkipWithError("the sync ran out of its time bound");
      break;
    }
    auto t2 = Clock::now();
    BareSync(curl, server);
    auto t3 = Clock::now();
    hubSeconds += std::chrono::duration<double>(t2 - t1).count();
    bareSeconds += std::chrono::duration<double>(t3 - t2).count();
    toMessageSeconds += std::chrono::duration<double>(updatedAt - t1).count();
    listSeconds += std::chrono::duration<double>(t2 - updatedAt).count();
  }
  curl_easy_cleanup(curl);
  const int64_t loopTicks = ticks;
  if (games <= 1000) {
    // At the hub's tick rate: how many manifests a tick moves when answers are quick.
    bench::TickLoop paced(bench::TickLoop::kHubRate, std::chrono::seconds(games / 10 + 60));
    const int target = synced + 1;
    ticks = 0;
    auto p0 = Clock::now();
    live.Games().UpdateGamesList();
    if (!paced.Run(
            [&] {
              live.te.Tick(1.0 / bench::TickLoop::kHubRate);
              ++ticks;
            },
            [&] { return synced >= target && live.ListShowsTable(); })) {
      state.SkipWithError("the paced sync ran out of its time bound");
    }
    state.counters["paced_sync_s"] = std::chrono::duration<double>(Clock::now() - p0).count();
    state.counters["paced_manifests_per_tick"] = ticks > 0 ? games / static_cast<double>(ticks) : 0;
    state.counters["paced_longest_tick_ms"] = paced.LongestTickSeconds() * 1000;
  }
  const double iterations = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["ratio"] = bareSeconds > 0 ? hubSeconds / bareSeconds : 0;
  state.counters["hub_s"] = hubSeconds / iterations;
  state.counters["message_ratio"] = bareSeconds > 0 ? toMessageSeconds / bareSeconds : 0;
  state.counters["list_s"] = listSeconds / iterations;
  state.counters["bare_s"] = bareSeconds / iterations;
  state.counters["first_sync_s"] = firstSeconds;
  state.counters["first_ticks"] = static_cast<double>(firstTicks);
  state.counters["ticks"] = static_cast<double>(loopTicks) / iterations;
  state.counters["first_ratio"] = firstBare > 0 ? firstSeconds / firstBare : 0;
  state.counters["first_message_ratio"] =
      firstBare > 0 ? std::chrono::duration<double>(firstMessage - t0).count() / firstBare : 0;
  loop.Report(state);
  state.counters["first_longest_tick_ms"] = first.LongestTickSeconds() * 1000;
  state.counters["sync_longest_tick_ms"] = syncLongest * 1000;
  state.counters["first_sync_longest_tick_ms"] = firstSyncLongest * 1000;
  state.counters["games_stored"] = static_cast<double>(live.store.FindAll("zurireza/games").size());
  if (games == 1000) {
    g_syncSecondsOf1000 = hubSeconds / iterations;
    g_messageSecondsOf1000 = toMessageSeconds / iterations;
  }
  if (games == 10000 && g_syncSecondsOf1000 > 0) {
    state.counters["growth"] = hubSeconds / iterations / g_syncSecondsOf1000;
    state.counters["message_growth"] = toMessageSeconds / iterations / g_messageSecondsOf1000;
  }
}
BENCHMARK(BM_Sync)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_ReportWrite(benchmark::State& state) {
  TempDir dir;
  BenchHub<headless::ScriptedHttp> hubSide(dir.path.string());
  hubSide.config.Set("mobile_hub.cdn_host", "http://127.0.0.1:9/cdn/");
  hubSide.Start();
  hubSide.te.Tick(0.3);
  for (int id = 1; id <= 30; ++id) {
    hubSide.store.Insert(
        "zurireza/games",
        Value{{"id", id},
              {"ready", true},
              {"installed", false},
              {"packets", Value::array({{{"ID", "p"}, {"size", 10}, {"hash", Hash(id)}}})}});
  }
  hubSide.Games().StartDownloadJournal(7);
  hubSide.Games().InstallGame(7);
  const Value report{{"gameID", 7},
                     {"packetID", "p"},
                     {"status", "process"},
                     {"complete_bytes", 5},
                     {"total_bytes", 10}};
  Value journal = hubSide.Games().GetDownloadJournal(7);

  // The bare side: one row of the same size, updated by a prepared statement.
  sqlite3* db = nullptr;
  sqlite3_open((dir.path / "bare.db").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE documents (id INTEGER PRIMARY KEY, collection TEXT, doc TEXT);"
               "INSERT INTO documents (collection, doc) VALUES ('zurireza/analitics', '{}');",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* update = nullptr;
  if (sqlite3_prepare_v2(db, "UPDATE documents SET doc = ?1 WHERE id = 1", -1, &update, nullptr) !=
      SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    return;
  }

  double hubSeconds = 0;
  double bareSeconds = 0;
  for (auto _ : state) {
    // A second later each time, so every report really writes the journal.
    hubSide.deviceClock.Advance(1);
    auto t0 = Clock::now();
    hubSide.te.bus.Send(platform::kEventContentDownloadProgress, report);
    auto t1a = Clock::now();
    // The bare side writes the record text the journal would hold now.
    journal["last_time"] = hubSide.deviceClock.Now();
    journal["dwnld_time"] = journal["dwnld_time"].get<int64_t>() + 1;
    const std::string journalText = platform::DumpJson(journal);
    auto t1 = Clock::now();
    sqlite3_bind_text(update, 1, journalText.c_str(), static_cast<int>(journalText.size()),
                      SQLITE_TRANSIENT);
    if (sqlite3_step(update) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_reset(update);
    auto t2 = Clock::now();
    hubSeconds += std::chrono::duration<double>(t1a - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  sqlite3_finalize(update);
  sqlite3_close(db);
  state.counters["ratio"] = bareSeconds > 0 ? hubSeconds / bareSeconds : 0;
  // Seconds the journal counted: one per report when every report was handled.
  state.counters["journal_seconds"] =
      platform::GetNumber(hubSide.Games().GetDownloadJournal(7), "dwnld_time", -1);
}
BENCHMARK(BM_ReportWrite)->Unit(benchmark::kMicrosecond)->Iterations(300)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
