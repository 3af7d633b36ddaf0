// The HTTP client's own cost per request: a chain of 1,000 small GETs, each made by the
// answer of the one before (as the sync asks for manifests), through CurlHttpClient pumped
// back to back, against the same GETs made by a bare libcurl loop on one easy handle, both
// from one in-process loopback server (TCP_NODELAY on; it keeps a connection for five
// requests, so both sides reconnect every fifth).
//
// Counters: "ratio" = the client's time / the bare loop's; "cpu_ratio" the same for the
// calling thread's CPU time; "client_cpu_us" and "bare_cpu_us" that CPU per request, and
// "overhead_cpu_us" their difference: what the client costs its thread beyond what libcurl
// itself needs for the same requests.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/http.h"
#include "platform/trace.h"
#include "platform/value.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequests = 1000;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Answers every GET of /games/<n>/manifest.json with a manifest-sized record.
struct Server {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  Server() {
    server.Get(R"(/cdn/games/(\d+)/manifest\.json)",
               [](const httplib::Request& req, httplib::Response& res) {
                 const std::string id = req.matches[1];
                 platform::Value packets = platform::Value::array();
                 for (int p = 0; p < 3; ++p) {
                   packets.push_back({{"ID", "p" + std::to_string(p)},
                                      {"size", 1000 * (p + 1)},
                                      {"hash", id + std::string(64 - id.size(), 'a')}});
                 }
                 res.set_content(platform::DumpJson({{"ID", std::stoi(id)}, {"packets", packets}}),
                                 "application/json");
               });
    server.set_tcp_nodelay(true);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    for (int i = 0; i < 10000 && !server.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~Server() {
    server.stop();
    thread.join();
  }
  std::string Url(int id) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/cdn/games/" + std::to_string(id) +
           "/manifest.json";
  }
};

size_t Discard(char*, size_t size, size_t n, void*) {
  return size * n;
}

struct Times {
  double wall = 0;
  double cpu = 0;
};

Times BareChain(CURL* curl, const Server& server) {
  const auto w0 = Clock::now();
  const double c0 = ThreadCpuSeconds();
  for (int id = 1; id <= kRequests; ++id) {
    const std::string url = server.Url(id);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_perform(curl);
  }
  return {std::chrono::duration<double>(Clock::now() - w0).count(), ThreadCpuSeconds() - c0};
}

Times ClientChain(platform::CurlHttpClient& client, const Server& server) {
  int answered = 0;
  std::function<void(int)> next = [&](int id) {
    client.Request(platform::HttpRequest::Get(server.Url(id)),
                   [&, id](platform::HttpAnswer answer) {
                     if (!answer || answer->statusCode != 200 || !answer->data.is_object()) {
                       std::abort();
                     }
                     ++answered;
                     if (id < kRequests) next(id + 1);
                   });
  };
  const auto w0 = Clock::now();
  const double c0 = ThreadCpuSeconds();
  next(1);
  // Ticks back to back; each Pump follows the chain while its budget lasts.
  while (answered < kRequests) client.Pump(0);
  return {std::chrono::duration<double>(Clock::now() - w0).count(), ThreadCpuSeconds() - c0};
}

void BM_RequestChain(benchmark::State& state) {
  Server server;
  platform::Trace trace([](std::string_view) {});
  platform::CurlHttpClient client(trace);
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  // An untimed round each, so that neither side pays first-touch costs.
  ClientChain(client, server);
  BareChain(curl, server);
  Times clientTotal, bareTotal;
  for (auto _ : state) {
    const Times c = ClientChain(client, server);
    const Times b = BareChain(curl, server);
    clientTotal.wall += c.wall;
    clientTotal.cpu += c.cpu;
    bareTotal.wall += b.wall;
    bareTotal.cpu += b.cpu;
  }
  curl_easy_cleanup(curl);
  const double perRequest = 1e6 / (static_cast<double>(state.iterations()) * kRequests);
  state.counters["ratio"] = bareTotal.wall > 0 ? clientTotal.wall / bareTotal.wall : 0;
  state.counters["cpu_ratio"] = bareTotal.cpu > 0 ? clientTotal.cpu / bareTotal.cpu : 0;
  state.counters["client_cpu_us"] = clientTotal.cpu * perRequest;
  state.counters["bare_cpu_us"] = bareTotal.cpu * perRequest;
  state.counters["overhead_cpu_us"] = (clientTotal.cpu - bareTotal.cpu) * perRequest;
  state.counters["client_us"] = clientTotal.wall * perRequest;
  state.counters["bare_us"] = bareTotal.wall * perRequest;
}
BENCHMARK(BM_RequestChain)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
