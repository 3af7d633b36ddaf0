// A games answer of N games (the shape the catalogue bench serves, about 5 MB for 10,000)
// decoded as the HTTP client decodes a large body: HttpResponseDecoder, a step per Pump of the
// client's per-Pump amount, against one ParseJson of the whole text in the same run.
// Counters: "ratio" = stepped time / whole time (the cost of taking it apart; goal: small);
// "longest_step_ms" = the longest step, what one tick spends on it; "whole_ms" = the one
// parse, what the tick holding it would spend; "steps" = the ticks it takes; "free_ms" = the
// release of the decoded value at once; "longest_release_step_ms" = the longest step of its
// release a slice per tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/http.h"
#include "platform/value.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Value;

constexpr std::size_t kBytesPerPump = std::size_t{256} << 10;  // as the curl client
constexpr std::size_t kReleasedPerTick = 16384;                // as the server client

std::string GamesAnswer(int count) {
  Value list = Value::array();
  for (int id = 1; id <= count; ++id) {
    list.push_back({{"ID", id},
                    {"name", "Game " + std::to_string(id)},
                    {"series", "S" + std::to_string(id % 10)},
                    {"number_in_series", id / 10},
                    {"sub_title", "sub"},
                    {"description", std::string(200, 'd')},
                    {"date_of_release", 1600000000 + id},
                    {"icon", "http://127.0.0.1/i.png"},
                    {"screenshots", Value::array({"http://127.0.0.1/s.png"})},
                    {"bannerUrl", ""},
                    {"bannerText", ""},
                    {"categories", Value::array({"popular"})}});
  }
  return platform::DumpJson(Value{{"status", true}, {"games", list}});
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_DecodeGamesAnswer(benchmark::State& state) {
  const std::string text = GamesAnswer(static_cast<int>(state.range(0)));
  double whole = 0;
  double stepped = 0;
  double longest = 0;
  double steps = 0;
  double freed = 0;
  double longestRelease = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto parsed = platform::ParseJson(text);
    whole += Seconds(Clock::now() - t0);
    benchmark::DoNotOptimize(parsed);

    platform::HttpResponseDecoder decoder(200, "OK", text);
    steps = 0;
    bool finished = decoder.Finished();
    while (!finished) {
      auto s0 = Clock::now();
      finished = decoder.Step(kBytesPerPump);
      const double took = Seconds(Clock::now() - s0);
      longest = std::max(longest, took);
      stepped += took;
      ++steps;
    }
    platform::HttpResponse response = decoder.Take();
    benchmark::DoNotOptimize(response);
    if (!parsed || response.data != *parsed) state.SkipWithError("the two parses differ");
    // Released a slice per tick as the server client does, and all at once.
    Value copy = response.data;
    platform::ValueReleaser releaser;
    auto r0 = Clock::now();
    bool released = releaser.Drop(std::move(copy), kReleasedPerTick);
    longestRelease = std::max(longestRelease, Seconds(Clock::now() - r0));
    while (!released) {
      auto r1 = Clock::now();
      released = releaser.Step(kReleasedPerTick);
      longestRelease = std::max(longestRelease, Seconds(Clock::now() - r1));
    }
    auto f0 = Clock::now();
    response = platform::HttpResponse();
    freed += Seconds(Clock::now() - f0);
  }
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["ratio"] = whole > 0 ? stepped / whole : 0;
  state.counters["whole_ms"] = whole / n * 1000;
  state.counters["longest_step_ms"] = longest * 1000;
  state.counters["steps"] = steps;
  state.counters["free_ms"] = freed / n * 1000;
  state.counters["longest_release_step_ms"] = longestRelease * 1000;
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeGamesAnswer)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
