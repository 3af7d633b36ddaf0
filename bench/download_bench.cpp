// A 256 MB packet downloaded by the game host (streamed, hashed, synced and renamed into
// place) against the curl command-line tool fetching the same URL into the same folder,
// both from an in-process loopback server in the same run. The host is pumped once per
// 60 Hz tick, as the hub pumps it.
//
// A download counts as done once its file is on disk: the host syncs the packet before it
// reports success, so curl's time runs until its file is synced too (curl -o, then fsync of
// the file and its folder). Without that, curl's run would end with the file still in the
// page cache and hand its write-back to the host's run that follows.
//
// With "update" 1, from the second download on, the packet of the one before is still in
// place, so each download replaces an older copy, as an update does; with 0 every download
// is a first install. Right after each download the game is launched, as a player who waited
// for it would.
//
// Counters: "ratio" = curl's time / the host's time (1 means as fast as curl; the goal is
// at least 0.9); "host_MBps"; "curl_MBps" (curl with its sync); "ratio_nosync" and
// "curl_nosync_MBps", the same against curl's own run only; "longest_tick_ms", the longest
// Pump during the downloads (goal: at most 20); "start_ms", the longest DownloadPacket call
// (which takes the older copy away); "launch_ms", the longest AcceptLaunch right after a
// download; "delete_ms", the DeleteGame of the downloaded game at the end. A download that does not
// end within its time bound fails the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_loop.h"
#include "platform/bus.h"
#include "platform/clock.h"
#include "platform/game_host.h"
#include "platform/host_fixture.h"
#include "platform/registry.h"
#include "platform/trace.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr size_t kPacketSize = size_t{256} << 20;

using hosttest::Sha256Hex;

class Server {
 public:
  explicit Server(const std::string& body) {
    http_.Routes().Get(
        "/games/1/big.pak", [&body](const httplib::Request&, httplib::Response& res) {
          res.set_content_provider(body.size(), "application/octet-stream",
                                   [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return sink.write(body.data() + offset,
                                                       std::min<size_t>(length, 1 << 20));
                                   });
        });
    http_.Listen();
  }
  std::string Url() const { return http_.Url("/games/1/big.pak"); }

 private:
  hosttest::LoopbackServer http_;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Syncs a file, or a folder, to disk; false when it cannot be opened or synced.
bool SyncPath(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Runs the curl tool without a shell; true when it exited with 0.
bool RunCurl(const std::string& url, const std::string& out) {
  std::vector<std::string> argv = {"curl", "-s", "-f", "-o", out, url};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_PacketDownloadVsCurl(benchmark::State& state) {
  std::string body(kPacketSize, '\0');
  uint64_t x = 88172645463325252ull;
  for (size_t i = 0; i + 8 <= body.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(body.data() + i, &x, 8);
  }
  const std::string hash = Sha256Hex(body);
  Server server(body);

  const hosttest::TempDir temp("download_bench_");
  const fs::path& dir = temp.path;
  platform::Trace trace([](std::string_view) {});
  platform::Bus bus(trace);
  platform::MonotonicClock clock;
  platform::ModuleRegistry registry;
  platform::FileGameHost host(platform::FileGameHost::Options{dir.string()}, bus, trace, clock,
                              registry);
  std::string status;
  bus.Subscribe(platform::kEventContentDownloadProgress, &status,
                [&](const std::string&, const platform::Payload& p) {
                  if (p.value["status"] != "process") status = p.value["status"];
                });

  double hostSeconds = 0;
  double curlSeconds = 0;          // until its file is synced
  double curlUnsyncedSeconds = 0;  // until the tool exits
  double longestStart = 0;
  double longestLaunch = 0;
  const platform::Value packets = platform::Value::array(
      {platform::Value{{"ID", "big.pak"}, {"size", body.size()}, {"hash", hash}}});
  bench::TickLoop loop(bench::TickLoop::kHubRate, std::chrono::seconds(120));
  const bool update = state.range(0) != 0;
  fs::remove_all(dir / "games");
  for (auto _ : state) {
    fs::remove(dir / "curl.bin");
    if (!update) fs::remove_all(dir / "games");

    auto start = std::chrono::steady_clock::now();
    if (!RunCurl(server.Url(), (dir / "curl.bin").string())) {
      state.SkipWithError("the curl tool failed");
      break;
    }
    curlUnsyncedSeconds += Seconds(start);
    if (!SyncPath(dir / "curl.bin") || !SyncPath(dir)) {
      state.SkipWithError("cannot sync curl's file");
      break;
    }
    curlSeconds += Seconds(start);

    status.clear();
    start = std::chrono::steady_clock::now();
    host.DownloadPacket(1, "big.pak", server.Url(), static_cast<int64_t>(body.size()), hash);
    longestStart = std::max(longestStart, Seconds(start));
    if (!loop.Run([&] { host.Pump(); }, [&] { return !status.empty(); })) {
      state.SkipWithError("the host's download ran out of its time bound");
      break;
    }
    hostSeconds += Seconds(start);
    if (status != "success") {
      state.SkipWithError("the host's download failed");
      break;
    }
    const auto launchStart = std::chrono::steady_clock::now();
    if (!host.AcceptLaunch(1, packets)) {
      state.SkipWithError("the host refused to launch the packet it downloaded");
      break;
    }
    longestLaunch = std::max(longestLaunch, Seconds(launchStart));
  }
  if (hostSeconds > 0) {
    state.counters["ratio"] = curlSeconds / hostSeconds;
    state.counters["host_MBps"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                     kPacketSize / 1048576.0 / hostSeconds);
    state.counters["curl_MBps"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                     kPacketSize / 1048576.0 / curlSeconds);
    state.counters["ratio_nosync"] = curlUnsyncedSeconds / hostSeconds;
    state.counters["curl_nosync_MBps"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPacketSize / 1048576.0 / curlUnsyncedSeconds);
    loop.Report(state);
    state.counters["start_ms"] = longestStart * 1000;
    state.counters["launch_ms"] = longestLaunch * 1000;
    const auto deleteStart = std::chrono::steady_clock::now();
    host.DeleteGame(1);
    state.counters["delete_ms"] = Seconds(deleteStart) * 1000;
  }
}

BENCHMARK(BM_PacketDownloadVsCurl)
    ->ArgName("update")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
