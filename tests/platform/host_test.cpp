// The game host's dialogs, launch acceptance, deletion and free space; the clocks; the
// sound recorder; and the scripted host and chat doubles.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "headless/scripted_chat.h"
#include "headless/scripted_host.h"
#include "headless/spies.h"
#include "host_fixture.h"
#include "platform/bus.h"
#include "platform/clock.h"
#include "platform/game_host.h"
#include "platform/registry.h"
#include "platform/server_clock.h"
#include "platform/sound.h"
#include "platform/trace.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

using hosttest::Sha256Hex;
using hosttest::WriteFile;

// The size and hash are both taken from the same bytes, so the record matches a file written with
// them. A test makes a mismatch by altering one field of the copy afterwards.
Value PacketRecord(const std::string& id, const std::string& bytes) {
  return Value{{"ID", id}, {"size", bytes.size()}, {"hash", Sha256Hex(bytes)}};
}

class HostTest : public ::testing::Test {
 protected:
  // Members initialise in their order of declaration, so the spy gets a trace that already exists.
  // The host is built in the body, once dataDir_ has its value. The trace's own sink drops each
  // line, and tests read lines through spy_.
  HostTest() : trace_([](std::string_view) {}), bus_(trace_), spy_(trace_) {
    host_ = std::make_unique<platform::FileGameHost>(
        platform::FileGameHost::Options{dataDir_.string()}, bus_, trace_, clock_, registry_);
  }
  // The host goes while the bus, trace, clock and registry it was given still exist, and before
  // temp_ removes the folder it works in.
  ~HostTest() override { host_.reset(); }

  platform::Trace trace_;
  platform::Bus bus_;
  headless::TraceSpy spy_;
  platform::VirtualClock clock_;
  platform::ModuleRegistry registry_;
  // Must stay above dataDir_, whose initialiser reads temp_.path.
  hosttest::TempDir temp_{"host_test_"};
  fs::path dataDir_ = temp_.path;
  std::unique_ptr<platform::FileGameHost> host_;
};

// --- In-game dialogs ---

struct DialogLog {
  // Calls in the order they came, with a Show's parameter written as JSON.
  std::vector<std::string> calls;
  int initFailures = 0;  // Init throws this many times before it works
};

// The registry's factory creates the dialog, so a test can't reach the instance directly. It
// writes to a log the test owns instead, which must outlive any call on the dialog.
class FakeDialog : public platform::InGameDialog {
 public:
  explicit FakeDialog(DialogLog& log) : log_(log) {}
  void Init() override {
    // Logged before the throw, so a failed attempt shows up in the log as well.
    log_.calls.push_back("Init");
    if (log_.initFailures > 0) {
      --log_.initFailures;
      throw std::runtime_error("layout missing");
    }
  }
  void Show(const Value& param) override {
    // As JSON a string keeps its quotes and a missing parameter reads as null, so the two can't be
    // confused: Show "policy" against Show null.
    log_.calls.push_back("Show " + platform::DumpJson(param));
  }

 private:
  DialogLog& log_;
};

// A module that loads without trouble but isn't an InGameDialog, for the case where the type is
// what stops the show.
class NotADialog : public platform::Module {};

TEST_F(HostTest, DialogIsLoadedOnceAndInitialisedBeforeItsFirstShow) {
  DialogLog log;
  int loads = 0;
  // Counts how often the registry runs the factory. Two shows with a count of 1 mean the second
  // show reused the first instance.
  registry_.Register("assets/views/mod_v_terms", [&] {
    ++loads;
    return std::make_shared<FakeDialog>(log);
  });
  ASSERT_TRUE(host_->RegisterDialog("v_terms", "assets/views/mod_v_terms"));
  EXPECT_TRUE(log.calls.empty()) << "registration loads nothing";

  EXPECT_TRUE(host_->ShowDialog("v_terms", "policy"));
  EXPECT_TRUE(host_->ShowDialog("v_terms"));
  // One Init for two shows, and ahead of both.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"Init", "Show \"policy\"", "Show null"}));
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(registry_.Global("v_terms")) << "loaded as the global of its name";
}

TEST_F(HostTest, DialogThatCannotBeShownIsTracedAndRefused) {
  DialogLog log;
  // The first Init throws and brings the count to 0, so the second one works.
  log.initFailures = 1;
  registry_.Register("mod_ok", [&] { return std::make_shared<FakeDialog>(log); });
  registry_.Register("mod_plain", [] { return std::make_shared<NotADialog>(); });
  host_->RegisterDialog("v_ok", "mod_ok");
  host_->RegisterDialog("v_plain", "mod_plain");
  host_->RegisterDialog("v_missing", "mod_nowhere");

  // Each of these four calls fails for its own reason: a name not registered, a module that is no
  // dialog, a path with no module behind it, and an empty name at registration.
  EXPECT_FALSE(host_->ShowDialog("v_unregistered"));
  EXPECT_FALSE(host_->ShowDialog("v_plain"));
  EXPECT_FALSE(host_->ShowDialog("v_missing"));
  EXPECT_FALSE(host_->RegisterDialog("", "mod_ok"));
  // A failing Init shows nothing and is tried again at the next request.
  EXPECT_FALSE(host_->ShowDialog("v_ok", 1));
  EXPECT_TRUE(host_->ShowDialog("v_ok", 2));
  // Parameter 1 is missing because its Init threw. The host must not take that dialog as
  // initialised, so the next request runs Init again before Show 2.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"Init", "Init", "Show 2"}));
  // Four refusals above and the failed Init make five. The check is a minimum, so a refusal may
  // trace more than one error.
  EXPECT_GE(spy_.CountContaining("[ERROR]"), 5u);
}

// --- Launch acceptance, deletion, free space ---

TEST_F(HostTest, LaunchIsAcceptedOnlyWhenEveryPacketIsPresentAndVerified) {
  const std::string a = "packet a bytes";
  const std::string b(70'000, 'b');
  const fs::path dir = dataDir_ / "games" / "3";
  // The order matters to the variants below: index 0 is packet a, index 1 is b.bin.
  const Value good = Value::array({PacketRecord("a", a), PacketRecord("b.bin", b)});

  struct Case {
    const char* name;
    std::function<void()> arrange;  // on top of both packets in place
    Value packets;
    bool accepted;
  };
  Value wrongSize = good;
  wrongSize[1]["size"] = b.size() + 1;
  Value upperHash = good;
  std::string upper = upperHash[0]["hash"];
  // toupper is undefined for a negative char, hence the cast through unsigned char. Digits in the
  // hash stay as they are.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upperHash[0]["hash"] = upper;
  // Each refused case breaks one thing. With the same size and other bytes, just the hash can
  // tell. The wrong size is 70001 against 70000 with a correct hash. The ID "../3/a" resolves from
  // games/3 back to the real file a, whose size and hash match, so the refusal has to come from
  // the ID itself.
  const std::vector<Case> cases = {
      {"all verified", [] {}, good, true},
      {"hash in capitals", [] {}, upperHash, true},
      {"one missing", [&] { fs::remove(dir / "b.bin"); }, good, false},
      {"only the part", [&] { fs::rename(dir / "b.bin", dir / "b.bin.part"); }, good, false},
      {"same size, other bytes", [&] { WriteFile(dir / "b.bin", std::string(b.size(), 'c')); },
       good, false},
      {"record with another size", [] {}, wrongSize, false},
      {"empty list", [] {}, Value::array(), false},
      {"not a list", [] {}, Value{{"ID", "a"}}, false},
      {"record without hash", [] {}, Value::array({Value{{"ID", "a"}, {"size", a.size()}}}), false},
      {"traversal id", [] {}, Value::array({PacketRecord("../3/a", a)}), false},
  };
  for (const auto& c : cases) {
    // Cases change the files on disk, so each one starts from a rebuilt folder.
    fs::remove_all(dir);
    WriteFile(dir / "a", a);
    WriteFile(dir / "b.bin", b);
    // Proves the folder is good before the case touches it. It also means the host has just
    // accepted this game: a remembered answer would wrongly pass the cases that then remove or
    // change a file.
    ASSERT_TRUE(host_->AcceptLaunch(3, good)) << c.name << ": baseline";
    c.arrange();
    EXPECT_EQ(host_->AcceptLaunch(3, c.packets), c.accepted) << c.name;
  }
  // Both packets' records are fine here, so the game ID of 0 is what gets refused.
  EXPECT_FALSE(host_->AcceptLaunch(0, good));
}

TEST_F(HostTest, DeleteRemovesTheGamesPacketsAndSavesOnly) {
  WriteFile(dataDir_ / "games" / "5" / "p1", "x");
  WriteFile(dataDir_ / "games" / "5" / "p2.part", "y");
  WriteFile(dataDir_ / "saves" / "5" / "slot1" / "save.dat", "z");
  // 50 begins with the digit 5, so matching folders by prefix instead of by whole name would
  // delete this one too.
  WriteFile(dataDir_ / "games" / "50" / "p1", "other game");
  WriteFile(dataDir_ / "saves" / "6" / "save.dat", "other save");

  // The list names p1 alone, yet p2.part must go as well: the whole folder is removed, not just
  // the listed packets.
  EXPECT_TRUE(host_->DeleteGame(5, Value::array({Value{{"ID", "p1"}}})));
  EXPECT_FALSE(fs::exists(dataDir_ / "games" / "5"));
  EXPECT_FALSE(fs::exists(dataDir_ / "saves" / "5"));
  EXPECT_TRUE(fs::exists(dataDir_ / "games" / "50" / "p1"));
  EXPECT_TRUE(fs::exists(dataDir_ / "saves" / "6" / "save.dat"));

  EXPECT_TRUE(host_->DeleteGame(5)) << "deleting twice is harmless";
  // IDs of zero and below are refused, unlike a positive ID with nothing to delete, which
  // succeeds.
  EXPECT_FALSE(host_->DeleteGame(0));
  EXPECT_FALSE(host_->DeleteGame(-5));
  EXPECT_TRUE(fs::exists(dataDir_ / "games" / "50" / "p1"));
}

TEST_F(HostTest, DeletedPacketsAreRemovedOffTheLoopAndLeftoversByTheNextHost) {
  WriteFile(dataDir_ / "games" / "5" / "p1", std::string(1 << 20, 'x'));
  // Written after the fixture's host was built, so it takes a second host to find it at its start.
  WriteFile(dataDir_ / "removing" / "left-by-a-stopped-run" / "p9", "old");
  // The next host clears what a stopped run left.
  host_ = std::make_unique<platform::FileGameHost>(
      platform::FileGameHost::Options{dataDir_.string()}, bus_, trace_, clock_, registry_);
  EXPECT_TRUE(host_->DeletePackets(5));
  // The folder must be gone from games as soon as the call returns, even if its bytes are still
  // being removed.
  EXPECT_FALSE(fs::exists(dataDir_ / "games" / "5"));
  EXPECT_TRUE(host_->PacketFolders().empty());
  // Without this wait the checks below would race with the removal.
  host_.reset();  // waits for the removals
  // is_empty throws on a path that doesn't exist, so both parent folders must survive with nothing
  // in them.
  EXPECT_TRUE(fs::is_empty(dataDir_ / "removing"));
  EXPECT_TRUE(fs::is_empty(dataDir_ / "games"));
}

TEST_F(HostTest, DeleteSavesKeepsThePackets) {
  WriteFile(dataDir_ / "games" / "5" / "p1", "x");
  WriteFile(dataDir_ / "saves" / "5" / "slot1" / "save.dat", "z");
  WriteFile(dataDir_ / "saves" / "50" / "save.dat", "other save");

  EXPECT_TRUE(host_->DeleteSaves(5));
  EXPECT_FALSE(fs::exists(dataDir_ / "saves" / "5"));
  EXPECT_TRUE(fs::exists(dataDir_ / "games" / "5" / "p1"));
  EXPECT_TRUE(fs::exists(dataDir_ / "saves" / "50" / "save.dat"));
  // Nothing to delete counts as success, while the IDs 0 and -5 below are refused.
  EXPECT_TRUE(host_->DeleteSaves(7)) << "a game without saves";
  EXPECT_FALSE(host_->DeleteSaves(0));
  EXPECT_FALSE(host_->DeleteSaves(-5));
}

TEST_F(HostTest, FreeSpaceFollowsTheFileSystem) {
  EXPECT_TRUE(host_->HasFreeSpace(0));
  EXPECT_TRUE(host_->HasFreeSpace(4096));
  // 2^62 bytes is more than a disk here could offer. The int64_t is needed because shifting a
  // plain int that far is undefined.
  EXPECT_FALSE(host_->HasFreeSpace(int64_t{1} << 62));
  // A negative size is refused outright; compared as a plain number it would fit on any disk.
  EXPECT_FALSE(host_->HasFreeSpace(-1));
}

TEST_F(HostTest, LevelIsRecorded) {
  EXPECT_EQ(host_->Level(), platform::GameLevel::kHub);
  host_->SetLevel(platform::GameLevel::kGame);
  EXPECT_EQ(host_->Level(), platform::GameLevel::kGame);
}

TEST_F(HostTest, TheEndOfAGameIsReportedOnceFromThePump) {
  headless::BusSpy spy(bus_);
  // Events are tied to leaving the game level, so a call on the hub must leave nothing waiting for
  // the next Pump.
  host_->ReturnToHub();  // on the hub level already: nothing to report
  host_->Pump();
  EXPECT_FALSE(spy.Sent(platform::kEventGameHostBackToHub));

  host_->SetLevel(platform::GameLevel::kGame);
  host_->ReturnToHub();
  EXPECT_EQ(host_->Level(), platform::GameLevel::kHub);
  // The level changes at once but the event waits for Pump, so listeners don't run inside the
  // caller's ReturnToHub.
  EXPECT_FALSE(spy.Sent(platform::kEventGameHostBackToHub)) << "not inside the call";
  host_->Pump();
  // A second Pump shows that the report was used up by the first.
  host_->Pump();
  EXPECT_EQ(spy.Count(platform::kEventGameHostBackToHub), 1u);
}

// --- Clocks ---

TEST(ServerClockTest, CountsFromTheServersTimeOnTheEngineClock) {
  platform::VirtualClock engine;
  // The engine clock doesn't start at zero, so the server clock has to count from the moment of
  // Set, not from the engine's total.
  engine.Advance(100.0);
  platform::ServerClock clock(engine);
  // Until a server time is set there is no value at all, rather than a zero or the device's time.
  EXPECT_FALSE(clock.Now());
  EXPECT_FALSE(clock.LocalTime());

  clock.Set(1'700'000'000);
  EXPECT_EQ(clock.Now(), 1'700'000'000);
  engine.Advance(2.6);
  EXPECT_EQ(clock.Now(), 1'700'000'002);
  engine.Advance(0.5);
  // The fractions add up: 2.6 + 0.5 = 3.1 gives 3 whole seconds. Dropping the fraction at each
  // step would give 2.
  EXPECT_EQ(clock.Now(), 1'700'000'003);

  clock.Set(-5);  // ignored
  EXPECT_EQ(clock.Now(), 1'700'000'003);
  // A valid earlier time is taken, so the clock may go back. The 3.1 seconds counted so far no
  // longer apply.
  clock.Set(1'000);
  EXPECT_EQ(clock.Now(), 1'000);

  const std::time_t t = 1'000;
  std::tm expected{};
  // The expected fields come from the same time zone as the machine running the test, so the test
  // holds in any zone.
  localtime_r(&t, &expected);
  auto local = clock.LocalTime();
  ASSERT_TRUE(local);
  EXPECT_EQ(local->tm_year, expected.tm_year);
  EXPECT_EQ(local->tm_yday, expected.tm_yday);
  EXPECT_EQ(local->tm_hour, expected.tm_hour);
  EXPECT_EQ(local->tm_sec, expected.tm_sec);
}

TEST(DeviceClockTest, SettableAndSystemClocks) {
  // Starts at 31536000 seconds; a minute later it must read 31536060.
  platform::SettableDeviceClock fake(86'400 * 365);
  fake.Advance(60);
  EXPECT_EQ(fake.Now(), 86'400 * 365 + 60);
  ASSERT_TRUE(fake.LocalTime());
  platform::SystemDeviceClock system;
  // Real time can't be matched exactly, so a lower bound has to do.
  EXPECT_GT(system.Now(), 1'600'000'000);
}

// --- Sound ---

TEST(RecordingSoundTest, VolumesAreCheckedAndLoopsTracked) {
  platform::Trace trace([](std::string_view) {});
  platform::RecordingSound sound(&trace);
  EXPECT_EQ(sound.Volume("sfx"), 1.0);
  sound.SetVolume("sfx", 0.25);
  // Values outside 0 to 1 end at the nearest limit: 7.0 reads back as 1.0 and -1.0 as 0.0. The NaN
  // below leaves its channel at 1.0, and "music" is no known channel, so it has no volume even
  // after being set.
  sound.SetVolume("voice", 7.0);
  sound.SetVolume("env", -1.0);
  sound.SetVolume("music", 0.5);
  sound.SetVolume("soundtrack", std::nan(""));
  EXPECT_EQ(sound.Volume("sfx"), 0.25);
  EXPECT_EQ(sound.Volume("voice"), 1.0);
  EXPECT_EQ(sound.Volume("env"), 0.0);
  EXPECT_EQ(sound.Volume("soundtrack"), 1.0);
  EXPECT_FALSE(sound.Volume("music"));

  // A one-shot effect doesn't count as playing afterwards. The looped one does until it is
  // stopped, and so does the soundtrack, though it is given no loop flag.
  sound.PlayEffect("assets/shared/audio/01");
  sound.PlayEffect("assets/shared/audio/aud_temp_sound", true);
  sound.PlaySoundtrack("assets/music/theme");
  EXPECT_FALSE(sound.IsPlaying("assets/shared/audio/01"));
  EXPECT_TRUE(sound.IsPlaying("assets/shared/audio/aud_temp_sound"));
  sound.Stop("assets/shared/audio/aud_temp_sound");
  EXPECT_FALSE(sound.IsPlaying("assets/shared/audio/aud_temp_sound"));
  EXPECT_TRUE(sound.IsPlaying("assets/music/theme"));
  sound.StopAll();
  EXPECT_FALSE(sound.IsPlaying("assets/music/theme"));
  // A history of the effects started: stopping doesn't shorten it, and the soundtrack isn't part
  // of it.
  EXPECT_EQ(sound.Effects(), (std::vector<std::string>{"assets/shared/audio/01",
                                                       "assets/shared/audio/aud_temp_sound"}));
}

// --- Doubles ---

TEST(ScriptedHostTest, RecordsCallsAndReportsFromPump) {
  platform::Trace trace([](std::string_view) {});
  platform::Bus bus(trace);
  headless::BusSpy spy(bus);
  headless::ScriptedHost host(bus, trace);

  host.SetFreeSpace(1000);
  // The limit is inclusive: 1000 of 1000 fits, 1001 doesn't. Both questions are recorded, whatever
  // the answer.
  EXPECT_TRUE(host.HasFreeSpace(1000));
  EXPECT_FALSE(host.HasFreeSpace(1001));
  EXPECT_EQ(host.FreeSpaceQueries(), (std::vector<int64_t>{1000, 1001}));

  // With this answer one download yields two reports at the next Pump: half the size in progress
  // (100 of 200), then the full size as success.
  host.SetAutoAnswer(headless::ScriptedHost::AutoAnswer::kSuccess);
  host.DownloadPacket(4, "p1", "http://cdn/games/4/p1", 200, "hash");
  EXPECT_FALSE(spy.Sent(platform::kEventContentDownloadProgress));
  host.Pump();
  auto reports = spy.Payloads(platform::kEventContentDownloadProgress);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["status"], "process");
  EXPECT_EQ(reports[0]["complete_bytes"], 100);
  EXPECT_EQ(reports[1], (Value{{"gameID", 4},
                               {"packetID", "p1"},
                               {"status", "success"},
                               {"complete_bytes", 200},
                               {"total_bytes", 200}}));

  // No automatic answer now, so the outcome comes from ReportFailed. It passes no size: the 50 in
  // the report is from the download call.
  host.SetAutoAnswer(headless::ScriptedHost::AutoAnswer::kNone);
  host.DownloadPacket(4, "p2", "http://cdn/games/4/p2", 50, "hash");
  host.ReportFailed(4, "p2");
  host.Pump();
  reports = spy.Payloads(platform::kEventContentDownloadProgress);
  // The spy keeps earlier payloads, so the failure is the third, at index 2.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2]["status"], "failed");
  EXPECT_EQ(reports[2]["total_bytes"], 50);
  ASSERT_EQ(host.Downloads().size(), 2u);
  EXPECT_EQ(host.Downloads()[1].url, "http://cdn/games/4/p2");

  host.SetAcceptLaunch(false);
  EXPECT_FALSE(host.AcceptLaunch(4, Value::array()));
  host.DeleteGame(4, Value::array({"p1"}));
  ASSERT_EQ(host.Deletions().size(), 1u);
  EXPECT_EQ(host.Deletions()[0].gameId, 4);

  // Sent during the call, with no Pump needed, unlike the download reports.
  host.SendResponseGetSave();
  EXPECT_TRUE(spy.Sent(platform::kEventResponseGetSave));
}

TEST(ScriptedHostTest, ShowsDialogsForRealWithARegistry) {
  platform::Trace trace([](std::string_view) {});
  platform::Bus bus(trace);
  platform::ModuleRegistry registry;
  DialogLog log;
  registry.Register("mod_dialog", [&] { return std::make_shared<FakeDialog>(log); });
  // Given a registry, the double loads the module and calls Init and Show on it.
  headless::ScriptedHost host(bus, trace, &registry);
  host.RegisterDialog("v_ingamedialog", "mod_dialog");
  EXPECT_TRUE(host.ShowDialog("v_ingamedialog", "waiting"));
  EXPECT_FALSE(host.ShowDialog("v_other"));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"Init", "Show \"waiting\""}));
  // Requests are recorded even when refused, so v_other counts here although it reached no dialog.
  ASSERT_EQ(host.Shows().size(), 2u);
  EXPECT_EQ(host.Shows()[0].param, "waiting");
}

TEST(ScriptedChatTest, AnswersInOrderFromPump) {
  platform::Trace trace([](std::string_view) {});
  platform::Bus bus(trace);
  headless::BusSpy spy(bus);
  headless::ScriptedChat chat(bus, trace);
  chat.SetUserId("u42");

  chat.Open("device-1");
  chat.Connect();
  chat.Join("en_general");  // asked before the connection answer: follows it
  chat.Send("en_general", R"({"msg":"hi","sName":"player"})");
  // Four calls have been made and nothing is sent: answers wait for Pump.
  EXPECT_TRUE(spy.All().empty());
  chat.Pump();
  EXPECT_EQ(spy.Names(), (std::vector<std::string>{platform::kEventChatConnected,
                                                   platform::kEventChatRoomConnected,
                                                   platform::kEventChatRoomRecieveMessage}));
  EXPECT_EQ(spy.Payloads(platform::kEventChatConnected)[0], (Value{{"result", true}}));
  EXPECT_EQ(spy.Payloads(platform::kEventChatRoomConnected)[0], (Value{{"result", true}}));
  // The message was sent as JSON text and comes back parsed, under the user ID set above.
  EXPECT_EQ(spy.Payloads(platform::kEventChatRoomRecieveMessage)[0],
            (Value{{"channelName", "en_general"},
                   {"userId", "u42"},
                   {"data", {{"msg", "hi"}, {"sName", "player"}}}}));

  // After leaving, own messages no longer come back; a refused connection answers false.
  spy.Clear();
  chat.Leave("en_general");
  chat.Send("en_general", R"({"msg":"gone"})");
  chat.Disconnect();
  chat.SetConnectResult(false);
  chat.Connect();
  chat.Join("en_other");
  // Stands for a message from another user, and it arrives although the connection was refused.
  chat.Deliver("en_other", "u7", Value{{"msg", "from someone"}});
  chat.Pump();
  EXPECT_EQ(spy.Payloads(platform::kEventChatConnected)[0]["result"], false);
  EXPECT_EQ(spy.Payloads(platform::kEventChatRoomConnected)[0]["result"], false);
  // The one message is the delivered one. An echo of "gone" would make it two.
  EXPECT_EQ(spy.Count(platform::kEventChatRoomRecieveMessage), 1u);
  EXPECT_EQ(chat.DeviceId(), "device-1");
  // The chat's own record of calls isn't touched by spy.Clear(), and it includes the send made
  // after leaving.
  EXPECT_EQ(chat.Count("send"), 2u);
}

}  // namespace
