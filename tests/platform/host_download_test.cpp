// Packet downloads of the game host against an in-process HTTP server on 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "headless/spies.h"
#include "host_fixture.h"
#include "platform/bus.h"
#include "platform/clock.h"
#include "platform/game_host.h"
#include "platform/registry.h"
#include "platform/trace.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

using hosttest::PacketBytes;
using hosttest::ReadFile;
using hosttest::Sha256Hex;
using hosttest::WriteFile;

// Serves "/games/<id>/<packet>" with Content-Length and Range support, and faults on demand.
class PacketServer {
 public:
  // kWrongBytes alters one byte, kDropMidway closes after half of the body, kIgnoreRange answers a
  // range with 200 and the whole packet, kWrongStart answers it with 206 from another offset, and
  // the last two answer 404 and 503.
  enum class Mode {
    kNormal,
    kWrongBytes,
    kDropMidway,
    kIgnoreRange,
    kWrongStart,
    kNotFound,
    kUnavailable
  };

  // The route is set before listening starts. Its captures go unused: Serve looks up the whole
  // request path, so Add must be given the same "/games/<id>/<packet>" form.
  PacketServer() {
    http_.Routes().Get(
        R"(/games/(\d+)/([^/]+))",
        [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    http_.Listen();
  }
  ~PacketServer() {
    {
      // Set under the lock and announced before the server stops: a handler asleep on paced_ would
      // have nobody left to release it once the test has stopped ticking.
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    paced_.notify_all();
    http_.Stop();
  }

  // Paced bodies, in lockstep with the client: each Tick() releases one chunk of the body
  // and returns once the server has written it, so every Pump finds at most one new chunk
  // whatever the machine's speed.
  void SetPace(size_t chunk) { pace_ = chunk; }
  // The paced body still being sent goes out at once, and later bodies unpaced.
  void EndPacing() {
    std::lock_guard<std::mutex> lock(mu_);
    // With pace_ at 0 later requests take the unpaced branch of Serve. The largest possible
    // released_ lets each remaining chunk of the current body pass its wait, and a cleared
    // pacedActive_ makes Tick return at once.
    pace_ = 0;
    pacedActive_ = false;
    released_ = std::numeric_limits<size_t>::max();
    paced_.notify_all();
  }
  void Tick() {
    std::unique_lock<std::mutex> lock(mu_);
    // Without a paced body there is nothing to wait for, so RunToEnd can tick on every round,
    // paced or not.
    if (!pacedActive_) return;
    // The first tick raises released_ to 1, which lets chunk 0 out (1 > 0). The handler then
    // raises written_ to 1 and the wait below ends.
    ++released_;
    paced_.notify_all();
    // The bound only keeps a broken server from hanging the test.
    paced_.wait_for(lock, std::chrono::seconds(30),
                    [&] { return stopping_ || !pacedActive_ || written_ >= released_; });
  }

  void Add(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    packets_[path] = std::move(bytes);
  }
  std::string Url(const std::string& path) const { return http_.Url(path); }
  // Takes effect for requests that arrive afterwards; a body already being sent keeps the mode it
  // began with.
  void SetMode(Mode mode) { mode_ = mode; }

  // The Range header of every request, in order ("" for a request without one).
  std::vector<std::string> Ranges() const {
    std::lock_guard<std::mutex> lock(mu_);
    return ranges_;
  }
  // The status given to each request, in the order the answers were decided.
  std::vector<int> Statuses() const {
    std::lock_guard<std::mutex> lock(mu_);
    return statuses_;
  }
  // Clears both logs together, so that a second download in the same test is judged by its own
  // requests alone.
  void ClearLog() {
    std::lock_guard<std::mutex> lock(mu_);
    ranges_.clear();
    statuses_.clear();
  }

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    const std::string range = req.get_header_value("Range");
    // The server answers ranges itself, so that it can also answer them wrongly.
    const_cast<httplib::Request&>(req).ranges.clear();
    std::string body;
    {
      // The body is copied out under the lock and the lock is released before Log, which takes the
      // same mutex. Inside this block the statuses are pushed directly for that reason: calling
      // Log here would deadlock.
      std::lock_guard<std::mutex> lock(mu_);
      ranges_.push_back(range);
      auto it = packets_.find(req.path);
      if (it == packets_.end() || mode_ == Mode::kNotFound) {
        statuses_.push_back(404);
        res.status = 404;
        return;
      }
      if (mode_ == Mode::kUnavailable) {
        statuses_.push_back(503);
        res.status = 503;
        return;
      }
      body = it->second;
    }
    // Read once, so that the steps below agree with each other even if the test switches the mode
    // meanwhile.
    const Mode mode = mode_;
    // One byte in the middle changes and the length does not, so only the hash can give it away.
    if (mode == Mode::kWrongBytes && !body.empty()) body[body.size() / 2] ^= 0x5a;

    size_t start = 0;
    if (!range.empty() && mode != Mode::kIgnoreRange && range.rfind("bytes=", 0) == 0) {
      // For "bytes=300001-" the text after the prefix is "300001-", and stoull stops at the dash:
      // 300001. The end of a range is not looked at; the answer runs to the end of the packet.
      start = std::stoull(range.substr(6));
      // A start at the very end is refused too, since no byte is left to serve.
      if (start >= body.size()) {
        Log(416);
        res.status = 416;
        return;
      }
      // Asked for 300001, kWrongStart serves from 150000 and says so in Content-Range, so a client
      // can notice only by comparing that header with its request.
      size_t served = mode == Mode::kWrongStart ? start / 2 : start;
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(served) + "-" +
                                          std::to_string(body.size() - 1) + "/" +
                                          std::to_string(body.size()));
      body = body.substr(served);
    } else {
      res.status = 200;
    }
    Log(res.status);
    if (mode == Mode::kDropMidway) {
      // Full Content-Length, then the connection closes after half of the body.
      auto shared = std::make_shared<std::string>(std::move(body));
      const size_t half = shared->size() / 2;
      res.set_content_provider(
          shared->size(), "application/octet-stream",
          [shared, half](size_t offset, size_t length, httplib::DataSink& sink) {
            // Returning false ends the transfer short of the announced length. For a body of 1 MiB
            // that happens once 524288 bytes are out.
            if (offset >= half) return false;
            sink.write(shared->data() + offset, std::min(length, half - offset));
            return true;
          });
      return;
    }
    // Each call of the provider sends one chunk, after Tick has released it.
    if (pace_ > 0) {
      auto shared = std::make_shared<std::string>(std::move(body));
      const size_t chunk = pace_;
      res.set_content_provider(
          shared->size(), "application/octet-stream",
          [this, shared, chunk](size_t offset, size_t length, httplib::DataSink& sink) {
            std::unique_lock<std::mutex> lock(mu_);
            // Calls advance by a whole chunk except at the end, so the offset tells the chunk's
            // number: with chunks of 16384, offset 32768 is chunk 2 and needs released_ to be at
            // least 3.
            const size_t index = offset / chunk;
            paced_.wait(lock, [&] { return stopping_ || released_ > index; });
            if (stopping_) return false;
            const size_t n = std::min({length, chunk, shared->size() - offset});
            const bool ok = sink.write(shared->data() + offset, n);
            // Counted even if the write failed, so that a Tick waiting for this chunk still
            // returns at once.
            ++written_;
            // After the last chunk the lockstep is over and further ticks do nothing.
            if (offset + n >= shared->size()) pacedActive_ = false;
            paced_.notify_all();
            return ok;
          });
      // The counters start afresh for each paced body and there is one set of them, so only one
      // paced body can be under way at a time. released_ at 0 holds back even the first chunk
      // until a Tick.
      std::lock_guard<std::mutex> lock(mu_);
      pacedActive_ = true;
      released_ = 0;
      written_ = 0;
      return;
    }
    res.set_content(body, "application/octet-stream");
  }

  // Takes mu_ itself, so it must not be called with the lock held.
  void Log(int status) {
    std::lock_guard<std::mutex> lock(mu_);
    statuses_.push_back(status);
  }

  hosttest::LoopbackServer http_;
  // Mode and pace are set by the test's thread without the lock while handler threads read them,
  // hence atomics; the other state below is guarded by mu_.
  std::atomic<Mode> mode_{Mode::kNormal};
  std::atomic<size_t> pace_{0};
  std::condition_variable paced_;
  bool stopping_ = false;
  bool pacedActive_ = false;
  size_t released_ = 0;  // chunks the client side let out
  size_t written_ = 0;   // chunks written
  mutable std::mutex mu_;
  std::map<std::string, std::string> packets_;
  std::vector<std::string> ranges_;
  std::vector<int> statuses_;
};

// The time is kept beside the payload so that the spacing of reports can be checked on the host's
// own clock.
struct Report {
  double at;  // the host clock's time when the report was sent
  Value value;
};

class DownloadTest : public ::testing::Test {
 protected:
  // The folder name "7" in Final and in some tests is this number written out; they have to change
  // together.
  static constexpr int64_t kGame = 7;

  DownloadTest()
      : trace_([this](std::string_view line) { lines_.emplace_back(line); }), bus_(trace_) {
    // Held by pointer and built in the body so that a test can destroy the host and start another
    // on the same folder, as after a restart.
    host_ = std::make_unique<platform::FileGameHost>(
        platform::FileGameHost::Options{dataDir_.string()}, bus_, trace_, clock_, registry_);
    bus_.Subscribe(platform::kEventContentDownloadProgress, this,
                   [this](const std::string&, const platform::Payload& p) {
                     reports_.push_back({clock_.Now(), p.value});
                   });
  }
  // The host goes first, explicitly: reports_ is declared after host_ and would otherwise be
  // destroyed before it, while the handler of the host's reports writes to it.
  ~DownloadTest() override { host_.reset(); }

  // A packet served at /games/<kGame>/<id>; returns its bytes.
  std::string AddPacket(const std::string& id, size_t size, uint32_t seed = 1) {
    std::string bytes = PacketBytes(size, seed);
    server_.Add(Path(id), bytes);
    return bytes;
  }
  // The key of a packet in the server and the path in its URL both come from here, so they match.
  static std::string Path(const std::string& id) {
    return "/games/" + std::to_string(kGame) + "/" + id;
  }
  fs::path Final(const std::string& id) const { return dataDir_ / "games" / "7" / id; }
  // The host writes to "<packet>.part" beside the final name; tests plant and inspect parts
  // through this path.
  fs::path Part(const std::string& id) const { return Final(id).string() + ".part"; }

  // Requests the packet with its true size and hash. Tests that need a false one call
  // DownloadPacket themselves.
  void Start(const std::string& id, const std::string& bytes) {
    host_->DownloadPacket(kGame, id, server_.Url(Path(id)), static_cast<int64_t>(bytes.size()),
                          Sha256Hex(bytes));
  }

  // Pumps (advancing the clock by `step` each time) until a final report for `id` arrives.
  std::optional<Value> RunToEnd(const std::string& id, double step = 0.01) {
    // A bound on rounds rather than time, as the clock is virtual and may even stand still. It
    // returns nullopt when the bound is reached.
    for (int i = 0; i < 5'000'000; ++i) {
      clock_.Advance(step);
      host_->Pump();
      // Ticked after Pump, so that a paced chunk released here is taken up by a later Pump, after
      // the clock has moved on.
      server_.Tick();
      // Searches all reports kept so far, not just new ones. A test that downloads the same id
      // twice must clear reports_ in between, or it gets the first result again.
      for (const auto& r : reports_) {
        if (r.value["packetID"] == id && r.value["status"] != "process") return r.value;
      }
      // Every 64 rounds the other threads get a turn; this loop would otherwise spin while the
      // transfer needs the processor.
      if (i % 64 == 63) std::this_thread::yield();
    }
    return std::nullopt;
  }

  std::vector<Report> ProcessReports() const {
    std::vector<Report> out;
    for (const auto& r : reports_) {
      if (r.value["status"] == "process") out.push_back(r);
    }
    return out;
  }
  // Counts every report that is not progress, over all packets, so a duplicate final report shows
  // up here.
  size_t FinalReports() const { return reports_.size() - ProcessReports().size(); }

  // Declared before trace_, whose callback appends to it.
  std::vector<std::string> lines_;
  platform::Trace trace_;
  platform::Bus bus_;
  platform::VirtualClock clock_;
  platform::ModuleRegistry registry_;
  // Declared before dataDir_, which is initialised from its path.
  hosttest::TempDir temp_{"host_download_"};
  fs::path dataDir_ = temp_.path;
  PacketServer server_;
  std::unique_ptr<platform::FileGameHost> host_;
  std::vector<Report> reports_;
};

TEST_F(DownloadTest, VerifiedPacketIsPutInPlaceAndReportedOnce) {
  const std::string bytes = AddPacket("level1.pak", 3 << 20);
  Start("level1.pak", bytes);
  EXPECT_TRUE(reports_.empty()) << "reports come from Pump only";

  auto last = RunToEnd("level1.pak");
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["status"], "success");
  EXPECT_EQ((*last)["gameID"], kGame);
  EXPECT_EQ((*last)["complete_bytes"], bytes.size());
  EXPECT_EQ((*last)["total_bytes"], bytes.size());
  EXPECT_EQ(ReadFile(Final("level1.pak")), bytes);
  EXPECT_FALSE(fs::exists(Part("level1.pak")));
  // One request, without a Range header, because no part was there to resume.
  EXPECT_EQ(server_.Ranges(), std::vector<std::string>{""});

  // Starts below zero so that a first report of 0 bytes passes; after that the count may stand
  // still but not fall.
  int64_t previous = -1;
  for (const auto& r : ProcessReports()) {
    EXPECT_EQ(r.value["total_bytes"], bytes.size());
    EXPECT_GE(r.value["complete_bytes"].get<int64_t>(), previous);
    previous = r.value["complete_bytes"].get<int64_t>();
  }
  // Nothing follows the final report.
  for (int i = 0; i < 20; ++i) host_->Pump();
  EXPECT_EQ(FinalReports(), 1u);
  EXPECT_EQ(host_->ActiveDownloads(), 0u);
}

struct FailureCase {
  const char* name;
  PacketServer::Mode mode;
  int64_t sizeDelta;    // added to the true size in the request
  bool partRemains;     // a resumable part stays behind
  const char* failure;  // the report's `failure`
};
// Gives gtest a readable name to print for a case instead of the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class DownloadFailureTest : public DownloadTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailureTest, FailsWithoutFinalFile) {
  const FailureCase& c = GetParam();
  const std::string bytes = AddPacket("p", 1 << 20);
  server_.SetMode(c.mode);
  // The URL and hash are right and only the size may be off: with -10 the host is told 1048566
  // bytes while the server announces 1048576.
  host_->DownloadPacket(kGame, "p", server_.Url(Path("p")),
                        static_cast<int64_t>(bytes.size()) + c.sizeDelta, Sha256Hex(bytes));
  auto last = RunToEnd("p");
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["status"], "failed");
  EXPECT_FALSE(fs::exists(Final("p")));
  // Only the cut connection leaves a part, as those bytes are a true beginning of the packet.
  // After a wrong hash or size they are not worth keeping.
  EXPECT_EQ(fs::exists(Part("p")), c.partRemains);
  // The cases fall into two groups: a 404, a wrong hash or a wrong size is "refused", while a 503
  // or a broken connection is "unavailable".
  EXPECT_EQ((*last)["failure"], c.failure);
  EXPECT_EQ(FinalReports(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadFailureTest,
    ::testing::Values(
        FailureCase{"hash_mismatch", PacketServer::Mode::kWrongBytes, 0, false, "refused"},
        FailureCase{"not_found", PacketServer::Mode::kNotFound, 0, false, "refused"},
        FailureCase{"unavailable", PacketServer::Mode::kUnavailable, 0, false, "unavailable"},
        FailureCase{"dropped_body", PacketServer::Mode::kDropMidway, 0, true, "unavailable"},
        FailureCase{"server_size_larger", PacketServer::Mode::kNormal, -10, false, "refused"},
        FailureCase{"server_size_smaller", PacketServer::Mode::kNormal, 10, false, "refused"}),
    [](const auto& info) { return std::string(info.param.name); });

// A packet many times the size of the host's write buffer goes round the buffer again and
// again, and the transfer waits whenever the disk or the hash is behind; a part left by an
// earlier run is hashed before the bytes that follow it, also when it is larger than the
// buffer, so that the buffer fills while it is read.
constexpr size_t kBuffer = (1 << 20) + 4'099;  // not a multiple of what curl hands over

// leftPart is the number of true bytes already on disk before the download. With rightHash false
// the request carries a hash the packet cannot meet.
struct BufferCase {
  const char* name;
  size_t size;
  size_t leftPart;
  bool rightHash;
};
void PrintTo(const BufferCase& c, std::ostream* os) {
  *os << c.name;
}

class SmallWriteBufferTest : public DownloadTest, public ::testing::WithParamInterface<BufferCase> {
 protected:
  SmallWriteBufferTest() {
    // Destroyed before its successor is built; assigning alone would have two hosts alive on the
    // same folder for a moment.
    host_.reset();
    platform::FileGameHost::Options options{dataDir_.string()};
    options.writeBufferBytes = kBuffer;
    host_ = std::make_unique<platform::FileGameHost>(options, bus_, trace_, clock_, registry_);
  }
};

TEST_P(SmallWriteBufferTest, PacketLargerThanTheBufferArrivesWholeAndChecked) {
  const BufferCase& c = GetParam();
  const std::string bytes = AddPacket("wide", c.size, 5);
  // The part is a true prefix of the packet, so a failure in these cases comes from the requested
  // hash or from the buffer handling, not from a bad part.
  if (c.leftPart > 0) WriteFile(Part("wide"), bytes.substr(0, c.leftPart));
  std::string hash = Sha256Hex(bytes);
  // The hash of the packet plus one more byte: well formed, but wrong for what the server sends.
  if (!c.rightHash) hash = Sha256Hex(bytes + "x");
  host_->DownloadPacket(kGame, "wide", server_.Url(Path("wide")), static_cast<int64_t>(c.size),
                        hash);
  auto last = RunToEnd("wide");
  ASSERT_TRUE(last);
  const std::string range = c.leftPart > 0 ? "bytes=" + std::to_string(c.leftPart) + "-" : "";
  EXPECT_EQ(server_.Ranges(), std::vector<std::string>{range});
  // Holds for both outcomes: a good part has been renamed to the final name and a bad one deleted.
  EXPECT_FALSE(fs::exists(Part("wide")));
  if (c.rightHash) {
    EXPECT_EQ((*last)["status"], "success");
    EXPECT_EQ(ReadFile(Final("wide")), bytes);
  } else {
    EXPECT_EQ((*last)["status"], "failed");
    EXPECT_EQ((*last)["failure"], "refused");
    EXPECT_FALSE(fs::exists(Final("wide")));
  }
}

// With a buffer of 1052675 bytes the large packet of 12595257 fills it eleven times and most of a
// twelfth. kBuffer and kBuffer + 1 sit on the edge where the write position wraps, and a packet of
// kBuffer + 10 with a part of 10 leaves exactly one buffer to fetch.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallWriteBufferTest,
    ::testing::Values(BufferCase{"many_buffers", (12 << 20) + 12'345, 0, true},
                      BufferCase{"many_buffers_after_a_part", (12 << 20) + 12'345, (3 << 20) + 7,
                                 true},
                      BufferCase{"part_larger_than_the_buffer", 6 << 20, (5 << 20) + 3, true},
                      BufferCase{"one_buffer_exactly", kBuffer, 0, true},
                      BufferCase{"one_byte_past_a_buffer", kBuffer + 1, 0, true},
                      BufferCase{"buffer_filled_after_a_part", kBuffer + 10, 10, true},
                      BufferCase{"wrong_hash_many_buffers", (12 << 20) + 12'345, 0, false},
                      BufferCase{"wrong_hash_after_a_part", 6 << 20, (5 << 20) + 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, PacketWhoseNameIsTakenFailsAndLeavesNoPart) {
  const std::string bytes = AddPacket("taken", 1 << 18);
  // Started before the folder is made, because a download clears its packet's name when it begins.
  // A folder that is not empty cannot be replaced by renaming a file onto it.
  Start("taken", bytes);
  // Something else takes the final name while the packet downloads: the rename fails.
  fs::create_directories(Final("taken") / "inside");
  auto last = RunToEnd("taken");
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["status"], "failed");
  EXPECT_EQ((*last)["failure"], "refused");
  EXPECT_FALSE(fs::exists(Part("taken")));
  // The host must not clear away the thing that took the name in order to finish.
  EXPECT_TRUE(fs::exists(Final("taken") / "inside"));
  EXPECT_EQ(FinalReports(), 1u);
}

TEST_F(DownloadTest, DroppedBodyIsResumedWithACheckedRange) {
  const std::string bytes = AddPacket("big", 2 << 20);
  server_.SetMode(PacketServer::Mode::kDropMidway);
  Start("big", bytes);
  auto first = RunToEnd("big");
  ASSERT_TRUE(first);
  ASSERT_EQ((*first)["status"], "failed");
  // Half of the 2 MiB is sent before the cut, but how much of it reached the host is not fixed, so
  // the test asks only for more than nothing and less than everything.
  const auto partSize = static_cast<int64_t>(fs::file_size(Part("big")));
  ASSERT_GT(partSize, 0);
  ASSERT_LT(partSize, static_cast<int64_t>(bytes.size()));
  // The bytes on disk must be an exact beginning of the packet, or resuming at their end would
  // give a broken whole.
  EXPECT_EQ(ReadFile(Part("big")), bytes.substr(0, partSize));

  server_.SetMode(PacketServer::Mode::kNormal);
  server_.ClearLog();
  // Without this RunToEnd would find the failure of the first run and return it.
  reports_.clear();
  Start("big", bytes);
  auto second = RunToEnd("big");
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["status"], "success");
  // The part counts as complete bytes too, so the total is the whole packet and not just what the
  // second request brought.
  EXPECT_EQ((*second)["complete_bytes"], bytes.size());
  EXPECT_EQ(server_.Ranges(), std::vector<std::string>{"bytes=" + std::to_string(partSize) + "-"});
  // A single 206 shows that the rest was appended and the packet not fetched again from the start.
  EXPECT_EQ(server_.Statuses(), std::vector<int>{206});
  EXPECT_EQ(ReadFile(Final("big")), bytes);
  EXPECT_FALSE(fs::exists(Part("big")));
}

// What a .part left by an earlier run turns into, by its content and the server's answer.
struct ResumeCase {
  const char* name;
  // kGoodPrefix and kBadPrefix have the same length but only the first holds the packet's bytes;
  // kComplete is the whole packet, and kOversize is the packet with four bytes too many.
  enum Part { kGoodPrefix, kBadPrefix, kComplete, kOversize } part;
  PacketServer::Mode mode;
  const char* status;
  std::vector<std::string> ranges;  // "N" stands for the part's size
};
void PrintTo(const ResumeCase& c, std::ostream* os) {
  *os << c.name;
}

class DownloadResumeTest : public DownloadTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(DownloadResumeTest, LeftPartIsResumedOrRestarted) {
  const ResumeCase& c = GetParam();
  const std::string bytes = AddPacket("r", 1 << 20, 3);
  const size_t prefix = 300'001;
  std::string part;
  switch (c.part) {
    case ResumeCase::kGoodPrefix:
      part = bytes.substr(0, prefix);
      break;
    case ResumeCase::kBadPrefix:
      // Made from another seed, so the length is plausible and the content wrong.
      part = PacketBytes(prefix, 99);
      break;
    case ResumeCase::kComplete:
      part = bytes;
      break;
    case ResumeCase::kOversize:
      part = bytes + "tail";
      break;
  }
  WriteFile(Part("r"), part);
  server_.SetMode(c.mode);

  Start("r", bytes);
  auto last = RunToEnd("r");
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["status"], c.status);
  std::vector<std::string> expected;
  for (std::string r : c.ranges) {
    // "N" becomes "bytes=300001-" for the prefix cases, while an empty entry stands for a request
    // without a Range header.
    expected.push_back(r == "N" ? "bytes=" + std::to_string(part.size()) + "-" : r);
  }
  // Two requests are expected only for the wrong start: the 206 from 150000 does not fit a part
  // ending at 300001, so the host asks again for the whole packet.
  EXPECT_EQ(server_.Ranges(), expected);
  if (std::string(c.status) == "success") {
    EXPECT_EQ(ReadFile(Final("r")), bytes);
  } else {
    EXPECT_FALSE(fs::exists(Final("r")));
  }
  // No part may survive, even after the failed hash; a corrupt one left in place would be resumed
  // and fail again the next time.
  EXPECT_FALSE(fs::exists(Part("r")));
}

// A server that ignores the range needs no second request, as its 200 already carries the whole
// packet. A corrupt prefix is not noticed on resuming; it fails once the hash covers everything. A
// complete part is checked from disk without asking the server, and one longer than the packet is
// thrown away.
INSTANTIATE_TEST_SUITE_P(Parts, DownloadResumeTest,
                         ::testing::Values(ResumeCase{"good_prefix",
                                                      ResumeCase::kGoodPrefix,
                                                      PacketServer::Mode::kNormal,
                                                      "success",
                                                      {"N"}},
                                           ResumeCase{"server_ignores_range",
                                                      ResumeCase::kGoodPrefix,
                                                      PacketServer::Mode::kIgnoreRange,
                                                      "success",
                                                      {"N"}},
                                           ResumeCase{"server_answers_another_start",
                                                      ResumeCase::kGoodPrefix,
                                                      PacketServer::Mode::kWrongStart,
                                                      "success",
                                                      {"N", ""}},
                                           ResumeCase{"corrupt_prefix_fails_the_hash",
                                                      ResumeCase::kBadPrefix,
                                                      PacketServer::Mode::kNormal,
                                                      "failed",
                                                      {"N"}},
                                           ResumeCase{"complete_part_needs_no_request",
                                                      ResumeCase::kComplete,
                                                      PacketServer::Mode::kNormal,
                                                      "success",
                                                      {}},
                                           ResumeCase{"oversize_part_restarts",
                                                      ResumeCase::kOversize,
                                                      PacketServer::Mode::kNormal,
                                                      "success",
                                                      {""}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, UnsafeIdsAreRejectedWithoutTouchingFiles) {
  struct Case {
    int64_t gameId;
    std::string packetId;
  };
  // Each case breaks one rule for ids. "p.part" would collide with the part of a packet "p", 129
  // characters are too many, and the last is built with an explicit length of 5 because a plain C
  // string would end at the zero byte.
  const std::vector<Case> cases = {{1, ".."},
                                   {1, "."},
                                   {1, "a/b"},
                                   {1, ""},
                                   {0, "p"},
                                   {-1, "p"},
                                   {1, "../../etc"},
                                   {1, "p.part"},
                                   {1, std::string(129, 'a')},
                                   {1, "sp ace"},
                                   {1, std::string("nul\0x", 5)}};
  // URL, size and hash are well formed for all these cases, so a refusal can only come from the
  // ids.
  const std::string hash = Sha256Hex("x");
  for (const auto& c : cases) {
    host_->DownloadPacket(c.gameId, c.packetId, server_.Url("/games/1/p"), 1, hash);
  }
  // Other bad arguments: no http(s) URL, no SHA-256, a negative size.
  host_->DownloadPacket(1, "p", "file:///etc/passwd", 1, hash);
  host_->DownloadPacket(1, "p", server_.Url("/games/1/p"), 1, "abc");
  host_->DownloadPacket(1, "p", server_.Url("/games/1/p"), -1, hash);
  EXPECT_TRUE(reports_.empty());

  // One Pump delivers every refusal: 11 cases and the 3 bad arguments make 14 reports, and none
  // was sent from inside DownloadPacket.
  host_->Pump();
  ASSERT_EQ(reports_.size(), cases.size() + 3);
  for (size_t i = 0; i < reports_.size(); ++i) {
    EXPECT_EQ(reports_[i].value["status"], "failed") << i;
    EXPECT_EQ(reports_[i].value["failure"], "refused") << i;
  }
  // The reports come in the order of the requests and repeat the ids as given, also the bad ones;
  // index 4 is the case with game 0.
  EXPECT_EQ(reports_[0].value["packetID"], "..");
  EXPECT_EQ(reports_[4].value["gameID"], 0);
  // Not even the "games" folder may be created for a refused request.
  EXPECT_TRUE(fs::is_empty(dataDir_));
  EXPECT_TRUE(server_.Ranges().empty());
}

TEST_F(DownloadTest, ProgressIsReportedAtMostTenTimesASecond) {
  const std::string bytes = AddPacket("slow", 2 << 20);
  // 2 MiB in chunks of 16 KiB make 128 chunks, each needing a round of its own. At 0.004 s a round
  // that is 0.512 s, room for about five reports 0.1 s apart.
  server_.SetPace(16 << 10);
  Start("slow", bytes);
  auto last = RunToEnd("slow", 0.004);
  ASSERT_TRUE(last);
  ASSERT_EQ((*last)["status"], "success");
  const auto process = ProcessReports();
  ASSERT_FALSE(process.empty());
  // 128 paced chunks take at least 0.5 s of the host's clock: several reports, spaced.
  EXPECT_GE(process.size(), 4u);
  for (size_t i = 1; i < process.size(); ++i) {
    // The clock is a sum of many small steps, so the tolerance absorbs rounding in the comparison.
    EXPECT_GE(process[i].at - process[i - 1].at, 0.1 - 1e-9) << "reports " << i - 1 << ", " << i;
  }
}

TEST_F(DownloadTest, FrozenClockGivesOneProgressReportAndTheFinal) {
  const std::string bytes = AddPacket("frozen", 1 << 20);
  server_.SetPace(16 << 10);
  Start("frozen", bytes);
  // With a step of 0 no interval ever passes: the first of the 64 chunks brings a progress report
  // and the later ones are held back. The final report is not subject to the limit.
  auto last = RunToEnd("frozen", 0.0);
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["status"], "success");
  EXPECT_EQ(ProcessReports().size(), 1u);
}

TEST_F(DownloadTest, TwoDownloadsRunTogether) {
  const std::string a = AddPacket("a", 1 << 20, 11);
  const std::string b = AddPacket("b", 1 << 19, 12);
  Start("a", a);
  Start("b", b);
  Start("a", a);  // already running: not started twice
  ASSERT_TRUE(RunToEnd("a"));
  // b may well have finished while a was awaited. Its report is still in reports_, so this call
  // finds it either way.
  ASSERT_TRUE(RunToEnd("b"));
  EXPECT_EQ(FinalReports(), 2u);
  EXPECT_EQ(ReadFile(Final("a")), a);
  EXPECT_EQ(ReadFile(Final("b")), b);
  // Three calls of Start but two requests: the repeated one neither reached the server nor
  // produced a report.
  EXPECT_EQ(server_.Ranges().size(), 2u);
}

// A download replaces an older copy of its packet: the copy leaves the packet's name at once,
// so that a failed download never leaves a packet in place, and no trace of it stays,
// including a copy set aside by an earlier run that stopped before removing it.
TEST_F(DownloadTest, OlderCopyGoesWhateverTheDownloadsEnd) {
  struct Case {
    const char* name;
    bool olderCopy;
    bool setAside;  // a copy an earlier run set aside
    PacketServer::Mode mode;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"replaced", true, false, PacketServer::Mode::kNormal, "success"},
      {"replaced_after_an_earlier_run", true, true, PacketServer::Mode::kNormal, "success"},
      {"earlier_run_only", false, true, PacketServer::Mode::kNormal, "success"},
      {"hash_mismatch", true, false, PacketServer::Mode::kWrongBytes, "failed"},
      {"not_found", true, true, PacketServer::Mode::kNotFound, "failed"},
  };
  const std::string bytes = AddPacket("upd", 3 << 20);
  // Larger than the new packet and of other content, so leftovers of the old file would show in
  // the comparison.
  const std::string older = PacketBytes(5 << 20, 77);
  for (const auto& c : cases) {
    // Each case starts from an empty place; what an earlier one left would hide a missing cleanup.
    fs::remove_all(Final("upd").parent_path());
    if (c.olderCopy) WriteFile(Final("upd"), older);
    // "~old" is the suffix of a copy the host has set aside.
    if (c.setAside) WriteFile(Final("upd").string() + "~old", older);
    server_.SetMode(c.mode);
    reports_.clear();
    Start("upd", bytes);
    // Checked before the first Pump: DownloadPacket itself must free the name.
    EXPECT_FALSE(fs::exists(Final("upd"))) << c.name << ": the older copy left its name";
    auto last = RunToEnd("upd");
    ASSERT_TRUE(last) << c.name;
    EXPECT_EQ((*last)["status"], c.status) << c.name;
    std::vector<std::string> files;
    // Lists the whole folder instead of testing single names, so that a forgotten part or a copy
    // set aside fails the test as well.
    for (const auto& f : fs::directory_iterator(Final("upd").parent_path())) {
      files.push_back(f.path().filename().string());
    }
    const bool success = std::string(c.status) == "success";
    EXPECT_EQ(files, success ? std::vector<std::string>{"upd"} : std::vector<std::string>{})
        << c.name;
    if (success) {
      EXPECT_EQ(ReadFile(Final("upd")), bytes) << c.name;
    }
  }
}

// A part keeps what arrived before its host stopped, whether or not the disk had it yet; the
// next host resumes from the part's end.
TEST_F(DownloadTest, HostStoppedMidwayLeavesAPartTheNextResumes) {
  const std::string bytes = AddPacket("stop", 2 << 20);
  // 32 chunks of 64 KiB, let out one at a time, so the host can be stopped with the body certainly
  // unfinished.
  server_.SetPace(64 << 10);
  Start("stop", bytes);
  // Until the host has taken in some of the body (its first progress report).
  for (int i = 0; i < 100'000 && ProcessReports().empty(); ++i) {
    // The same round as in RunToEnd, but ending at the first progress report instead of the final
    // one.
    clock_.Advance(0.01);
    host_->Pump();
    server_.Tick();
  }
  ASSERT_FALSE(ProcessReports().empty());
  // What the host has told its listeners it holds; the part must not be shorter than this.
  const auto taken = ProcessReports().back().value["complete_bytes"].get<size_t>();
  host_.reset();
  // The server may still be waiting to send the next chunk to a client that is gone. This frees
  // it, and lets the second download run unpaced.
  server_.EndPacing();
  const std::string part = ReadFile(Part("stop"));
  // May be more than was reported, as bytes can arrive between the last report and the stop.
  ASSERT_GE(part.size(), taken);
  ASSERT_GT(part.size(), 0u);
  ASSERT_LT(part.size(), bytes.size());
  EXPECT_EQ(part, bytes.substr(0, part.size()));
  EXPECT_FALSE(fs::exists(Final("stop")));

  // A new host knows nothing of the first download, so what it resumes from can only come from the
  // disk.
  host_ = std::make_unique<platform::FileGameHost>(
      platform::FileGameHost::Options{dataDir_.string()}, bus_, trace_, clock_, registry_);
  server_.ClearLog();
  reports_.clear();
  Start("stop", bytes);
  auto last = RunToEnd("stop");
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["status"], "success");
  EXPECT_EQ(server_.Ranges(),
            std::vector<std::string>{"bytes=" + std::to_string(part.size()) + "-"});
  EXPECT_EQ(ReadFile(Final("stop")), bytes);
}

// A launch right after a download trusts the hash the download checked only while the file
// is the one downloaded: any change since, made at once, is found by reading it again.
TEST_F(DownloadTest, LaunchAfterADownloadSeesAnyChangeOfThePacket) {
  const std::string bytes = AddPacket("run", 1 << 20, 21);
  // The same length as the real packet, so a comparison of sizes cannot tell them apart.
  const std::string other = PacketBytes(bytes.size(), 22);
  const Value packets =
      Value::array({Value{{"ID", "run"}, {"size", bytes.size()}, {"hash", Sha256Hex(bytes)}}});
  struct Case {
    const char* name;
    // Applied to the finished packet right after the download, with no Pump in between.
    std::function<void(const fs::path&)> change;
    bool accepted;
  };
  // The pairs show that a change costs a second reading, not the launch: rewritten or copied files
  // with the right bytes are accepted, and those with other bytes are refused.
  const std::vector<Case> cases = {
      {"unchanged", [](const fs::path&) {}, true},
      {"other bytes of the same size", [&](const fs::path& p) { WriteFile(p, other); }, false},
      {"the same bytes written again", [&](const fs::path& p) { WriteFile(p, bytes); }, true},
      {"other bytes, file times set back",
       [&](const fs::path& p) {
         // The times are taken before the write and put back after it, so size, access time and
         // modification time all match the downloaded file. utimensat cannot set the status-change
         // time, which still moves.
         struct stat st {};
         ASSERT_EQ(::stat(p.c_str(), &st), 0);
         WriteFile(p, other);
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
       },
       false},
      {"replaced by another file of the same size",
       [&](const fs::path& p) {
         // The rename puts a different file under the packet's name, without writing to the one
         // that was downloaded.
         WriteFile(p.string() + ".new", other);
         fs::rename(p.string() + ".new", p);
       },
       false},
      {"replaced by a copy",
       [&](const fs::path& p) {
         WriteFile(p.string() + ".new", bytes);
         fs::rename(p.string() + ".new", p);
       },
       true},
  };
  for (const auto& c : cases) {
    // Starts each case with a fresh download, so that no altered file or remembered check carries
    // over.
    fs::remove_all(Final("run").parent_path());
    reports_.clear();
    Start("run", bytes);
    auto last = RunToEnd("run");
    ASSERT_TRUE(last) << c.name;
    ASSERT_EQ((*last)["status"], "success") << c.name;
    c.change(Final("run"));
    EXPECT_EQ(host_->AcceptLaunch(kGame, packets), c.accepted) << c.name;
  }
}

TEST_F(DownloadTest, DeletingTheGameStopsItsDownloadWithAFailure) {
  const std::string bytes = AddPacket("d", 8 << 20);
  server_.SetMode(PacketServer::Mode::kDropMidway);  // keeps the transfer from ending early
  Start("d", bytes);
  host_->Pump();
  EXPECT_TRUE(host_->DeleteGame(kGame));
  // The transfer is off the list as soon as DeleteGame returns, but its failure is reported by the
  // next Pump like any other.
  EXPECT_EQ(host_->ActiveDownloads(), 0u);
  host_->Pump();
  ASSERT_EQ(FinalReports(), 1u);
  EXPECT_EQ(reports_.back().value["status"], "failed");
  // The part of the stopped download has to go along with the game's folder.
  EXPECT_FALSE(fs::exists(dataDir_ / "games" / "7"));
}

TEST_F(DownloadTest, HandlerMayRequestAgainFromItsReport) {
  // The hub asks again at once when a packet fails; that must not recurse or be lost.
  const std::string bytes = AddPacket("again", 1 << 18);
  server_.SetMode(PacketServer::Mode::kNotFound);
  // Counts the failures, and its address is also the owner key of this extra subscription.
  int failures = 0;
  bus_.Subscribe(platform::kEventContentDownloadProgress, &failures,
                 [&](const std::string&, const platform::Payload& p) {
                   if (p.value["status"] != "failed") return;
                   // Only the first failure asks again; a second one would be counted and fail the
                   // last check instead of looping.
                   if (++failures == 1) {
                     server_.SetMode(PacketServer::Mode::kNormal);
                     // Runs inside the Pump that reports the failure. The finished download must
                     // no longer count as running by then, or this request would be dropped as a
                     // repeat.
                     Start("again", bytes);
                   }
                 });
  Start("again", bytes);
  auto first = RunToEnd("again");
  ASSERT_TRUE(first);
  // Drops the failure report, so that the next RunToEnd waits for the end of the second attempt.
  reports_.clear();
  auto second = RunToEnd("again");
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["status"], "success");
  EXPECT_EQ(failures, 1);
}

}  // namespace
