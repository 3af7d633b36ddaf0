// What the fuzz targets share: a hub per input on the headless platform, signed in through the
// catalogue tests' standing answers, its store in a file of its own (so that every row can be
// read back), and the checks each input must pass. A failed check aborts, which the fuzzer
// reports like a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "headless/scripted_host.h"
#include "headless/scripted_http.h"
#include "hub/hub.h"
#include "hub/live_platform.h"
#include "hub/models/m_vazevev.h"
#include "platform/value.h"

namespace fuzzhub {

using platform::Value;

// One row of the store: its collection and its text as stored.
struct Row {
  std::string collection;
  std::string doc;
  bool operator==(const Row&) const = default;
};

// Whether a row belongs to the records the code under test may write.
using Owned = std::function<bool(const Row&)>;
Owned Collections(std::vector<std::string> names);

// The store file of this process; Reset() removes it (and its companions).
const std::string& StorePath();
void ResetStore();
// Every row of the store file, in store order, read on a connection of its own.
std::vector<Row> Rows();
// Appends a row with `doc` exactly as given (it need not be JSON).
void InsertRaw(const std::string& collection, std::string_view doc);

// Aborts with `what` unless `ok`.
void Require(bool ok, const char* what);
// The rows not owned are the same before and after, in the same order.
void RequireOthersUnchanged(const std::vector<Row>& before, const std::vector<Row>& after,
                            const Owned& owned);
// No game record is installed or has an installed packet, and no downloaded copies exist.
void RequireNothingInstalled(const std::vector<Row>& rows);
// The packets marked installed in `after` were marked so in `before` already, and a game newly
// marked installed has packets, all of them installed.
void RequireNoNewInstall(const std::vector<Row>& before, const std::vector<Row>& after);

class FuzzHub {
 public:
  using Platform = hubtest::PlatformOf<headless::ScriptedHttp, headless::ScriptedHost>;

  // A hub on the store file as it is; `answerSave`: the server save is answered at once.
  explicit FuzzHub(bool answerSave = true);
  ~FuzzHub();

  // Start-up until the server client is online and the games were asked for.
  void StartOnline();
  // Answers a pending request with `body` as the server's bytes; false when none was pending.
  bool Answer(const std::string& url, int status, std::string_view body);
  bool AnswerJson(const std::string& url, const Value& body);
  void Tick(int times = 1);

  Platform& P() { return *p_; }
  hub::m_vazevev& Root() { return *hub_->Toolkit().GetModelRoot(); }

 private:
  std::unique_ptr<Platform> p_;
  std::unique_ptr<hub::Hub> hub_;
};

// One server answer fuzzed: a fresh store and hub, signed in and online; `prepare` brings the
// hub to where it asks for `url`; that request is answered with the input as the server's
// bytes, then `exercise` reads (and acts on) what was kept. Checks that only `owned` rows
// changed and that nothing is installed.
struct FuzzedAnswer {
  std::string url;
  Owned owned;
  std::function<void(FuzzHub&)> prepare = {};
  std::function<void(FuzzHub&)> exercise = {};
  bool answerSave = true;  // false: the server save is the answer fuzzed
};
int RunFuzzedAnswer(const FuzzedAnswer& c, const uint8_t* data, size_t size);

// A games answer listing games 1 to 3, and a manifest of two packets for `id`.
Value ValidGames();
Value ValidManifest(int64_t id);

}  // namespace fuzzhub
