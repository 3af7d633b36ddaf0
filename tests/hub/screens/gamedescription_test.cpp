// The game page: its look per installer state, the action button's cases with their journal
// and analytics, the progress drawing, the installer's messages while open and closed, likes,
// the shortened description, the screenshots and the support mail.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/game_host.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

using hub::v_gamedescription;

// Drives the game page through the root scene and reads back only what is drawn. Open needs the
// game seeded first, because it takes the record from the catalogue by id; the readers then look
// objects up in the scene, so they describe the page as it stands after the last tap, message or
// Advance.
class GamePageTest : public ScreensTest {
 protected:
  static constexpr int64_t kNow = 1700000000;

  // The ASSERT ends only this helper when the page did not open; the calling test runs on and its
  // own checks fail after it.
  void Open(int64_t id) {
    Games().OpenGameDescription(Games().GetGameData(id));
    ASSERT_EQ(Root().SceneGetCurrent(), "v_gamedescription");
  }
  void Close() { Root().SceneSwitch("v_gameslist", true); }
  // Both conditions are needed: with the two parts shown together, or both hidden, PlayLook and
  // DownloadPart are both false, so a mixed button passes for neither look.
  bool PlayLook() {
    return Visible(v_gamedescription::kPlayPart) && !Visible(v_gamedescription::kDownloadPart);
  }
  bool DownloadPart() {
    return Visible(v_gamedescription::kDownloadPart) && !Visible(v_gamedescription::kPlayPart);
  }
  // Reads the download text whenever PlayLook is false, so the text alone does not prove which
  // part shows. Tests that care check PlayLook or DownloadPart as well.
  std::string ButtonText() {
    return Text(PlayLook() ? v_gamedescription::kPlayText : v_gamedescription::kDownloadText);
  }
  std::string ButtonIcon() {
    auto* icon = Scene().Get<platform::Sprite>(PlayLook() ? v_gamedescription::kPlayIcon
                                                          : v_gamedescription::kDownloadIcon);
    return icon ? icon->ImagePath() : "";
  }
  // A hidden value gets its own marker, so that "not shown" can't be mistaken for an empty text or
  // for 0 %.
  std::string Percent() {
    return Visible(v_gamedescription::kValue) ? Text(v_gamedescription::kValue) : "<hidden>";
  }
  std::string PercentText(int percent) {
    return Str("str_gamedescription_download_value", {std::to_string(percent)});
  }
  // The fill grows by its crop, so this width is in the units of ButtonWidth(): a quarter done is
  // a quarter of that width.
  double FillWidth() { return Find(v_gamedescription::kFill)->Crop().w; }
  // Stands for bytes of a packet still in flight. A packet that has landed is played through
  // p.host.ReportSuccess followed by Pump instead.
  void Report(int64_t id, const std::string& packet, int64_t done, int64_t total) {
    p.te.bus.Send(platform::kEventContentDownloadProgress, Value{{"gameID", id},
                                                                 {"packetID", packet},
                                                                 {"status", "progress"},
                                                                 {"complete_bytes", done},
                                                                 {"total_bytes", total}});
  }
};

// Works in two passes: all games are seeded, queued and synced first, and only then is the page
// opened for each. A case's game id is its index plus one in both passes, so the two loops must
// keep the same order.
TEST_F(GamePageTest, LookFollowsTheInstallerState) {
  StartAtList();
  struct Case {
    const char* state;
    bool installed;
    int installedPackets;
    const char* queueStatus;
    bool update;
    bool played;
    bool playLook;
    const char* text;
    const char* icon;
    std::string percent;  // "<hidden>" when not shown
    // A negative share means the width is not checked for this case.
    double fill;          // share of the button width
  };
  const std::string hidden = "<hidden>";
  const Case cases[] = {
      {"installed, never played", true, 4, nullptr, false, false, true,
       "str_gamedescription_play_btn", v_gamedescription::PLAY_ICON, hidden, -1},
      {"installed, played", true, 4, nullptr, false, true, true, "str_gamedescription_continue",
       v_gamedescription::PLAY_ICON, hidden, -1},
      {"needs an update", true, 4, nullptr, true, false, false, "str_gamedescription_update_btn",
       v_gamedescription::DOWNLOAD_ICON, hidden, 1},
      {"available", false, 0, nullptr, false, false, false, "str_gamedescription_play_btn",
       v_gamedescription::DOWNLOAD_ICON, hidden, 1},
      {"queued behind another", false, 0, "process", false, false, false,
       "str_gamedescription_pause", v_gamedescription::PAUSE_ICON, "0", -1},
      {"paused at half", false, 2, "paused", false, false, false, "str_gamedescription_resume",
       v_gamedescription::DOWNLOAD_ICON, "50", 0.5},
  };
  // Game 100 heads the queue so that the queued ones wait behind it.
  Seed(100, 1, 0);
  Value queue = Value::array({Value{{"id", 100}, {"status", "process"}}});
  std::vector<int64_t> changed;
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    const int64_t id = i + 1;
    Value extra{{"installed", c.installed}};
    // The field is left out for a game never played, and its presence is what turns the play text
    // into the continue text.
    if (c.played) extra["date_of_play"] = kNow - 100;
    // Every case has four packets, so the paused one with two installed must read 50.
    Seed(id, 4, c.installedPackets, extra);
    if (c.queueStatus) queue.push_back(Value{{"id", id}, {"status", c.queueStatus}});
    // The sync treats these games as changed on the server. The game stays marked installed, yet
    // it must lose the play look until it is updated.
    if (c.update) changed.push_back(id);
  }
  SetQueue(queue);
  SyncCatalogue(changed);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.state);
    Open(i + 1);
    EXPECT_EQ(PlayLook(), c.playLook);
    EXPECT_EQ(ButtonText(), Str(c.text));
    EXPECT_EQ(ButtonIcon(), c.icon);
    EXPECT_EQ(Percent(), c.percent == hidden ? hidden : PercentText(std::stoi(c.percent)));
    p.te.Advance(0.2);
    if (c.fill >= 0) {
      // The page never draws a fill narrower than one unit, so a share of 0 would expect 1 and not
      // 0.
      EXPECT_NEAR(FillWidth(), std::max(1.0, c.fill * Page().ButtonWidth()), 1e-6);
    }
    if (Visible(v_gamedescription::kLine)) {
      // The progress edge stands inside the button's drawn body, at 0 % too.
      const double half = Page().ButtonWidth() / 2;
      const double x = Find(v_gamedescription::kLine)->X();
      // X counts from the button's centre, so its ends lie at minus and plus half the width, and
      // the inset keeps the edge off both. The tiny tolerance absorbs floating-point rounding.
      EXPECT_GE(x, -half + v_gamedescription::kEdgeInset - 1e-9);
      EXPECT_LE(x, half - v_gamedescription::kEdgeInset + 1e-9);
    }
    Close();
  }
}

// Follows one game of two packets from the first press to its launch. Each stage starts from the
// state the one before it left, so the stages can't be reordered.
TEST_F(GamePageTest, InstallWritesTheJournalAndFollowsTheProgressToTheEnd) {
  StartAtList();
  Seed(1, 2, 0);
  Open(1);
  // Drops what start-up and opening logged, so that the list of keys below holds the tap's events
  // alone.
  p.bridge.Clear();
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonPlay));

  // Analytics in order, the journal, the installing look at 0 with a 1-unit fill.
  std::vector<std::string> keys;
  for (const Value& args : p.bridge.Args("LogAnalytics")) keys.push_back(args["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"ClickButton", "ClickDownload", "DownloadStatus"}));
  const Value start = Analytics("DownloadStatus")[0];
  EXPECT_EQ(start["dwnld_progress"], 0);
  EXPECT_EQ(start["play_last_action"], "Play");
  EXPECT_EQ(start["bundle_size"], 2);
  // A download reports its source as "game_profile" while a launch further down reports "profile";
  // the two texts differ and both are checked as they are sent.
  EXPECT_EQ(Analytics("ClickDownload")[0],
            (Value{{"game_id", 1}, {"play_source", "game_profile"}}));
  const Value journal = Games().GetDownloadJournal(1);
  EXPECT_EQ(journal["dwnld_progress"], 0);
  EXPECT_EQ(journal["isDownloaded"], false);
  EXPECT_EQ(ButtonText(), Str("str_gamedescription_pause"));
  EXPECT_EQ(Percent(), PercentText(0));
  EXPECT_EQ(FillWidth(), 1);
  // Packets are fetched one after the other: the second is not asked for while the first is under
  // way.
  ASSERT_EQ(Downloads(), (std::vector<std::string>{"1/p0.pak"}));

  // Half of the first of two packets: 25; the first landed and a quarter of the second: 63.
  Report(1, "p0.pak", 524288, 1048576);
  p.te.Advance(0.2);
  EXPECT_EQ(Percent(), PercentText(25));
  EXPECT_NEAR(FillWidth(), Page().ButtonWidth() * 0.25, 1e-6);
  p.host.ReportSuccess(1, "p0.pak");
  Pump();
  p.te.Advance(0.2);
  // The half reported earlier for p0 has to be dropped once p0 counts as installed. Added on top
  // it would make 1.5 of 2, which is 75.
  EXPECT_EQ(Percent(), PercentText(50)) << "the finished packet counts once";
  // One whole packet and a quarter of the next make 1.25 / 2 = 62.5 %, which is rounded up to 63.
  Report(1, "p1.pak", 262144, 1048576);
  p.te.Advance(0.2);
  EXPECT_EQ(Percent(), PercentText(63));

  // Completion while open: the play look, the journal's completion and its event.
  p.bridge.Clear();
  // The last missing packet completes the game, so this single report has to change the look,
  // close the journal and log exactly one event.
  p.host.ReportSuccess(1, "p1.pak");
  Pump();
  EXPECT_TRUE(PlayLook());
  EXPECT_EQ(ButtonText(), Str("str_gamedescription_play_btn"));
  EXPECT_EQ(Percent(), "<hidden>");
  const auto done = Analytics("DownloadStatus");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["dwnld_success"], true);
  EXPECT_EQ(done[0]["dwnld_progress"], 100);
  const Value finished = Games().GetDownloadJournal(1);
  EXPECT_EQ(finished["isDownloaded"], true);
  EXPECT_EQ(finished["percents"], 100);

  // Play: ClickPlay with the bound source, the game launched.
  p.bridge.Clear();
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonPlay));
  EXPECT_EQ(Analytics("ClickPlay")[0], (Value{{"game_id", 1}, {"play_source", "profile"}}));
  ASSERT_EQ(p.host.Launches().size(), 1u);
  EXPECT_EQ(p.host.Launches()[0].gameId, 1);
}

TEST_F(GamePageTest, NoFreeSpaceShowsTheSizeAndStartsNothing) {
  StartAtList();
  // One byte over 700 megabytes and exactly 700 must both read "700": the extra byte may not turn
  // into another digit or round the size up.
  Seed(1, 1, 0, Value{{"app_size", 700 * 1048576 + 1}});
  Seed(2, 1, 0, Value{{"app_size", 700 * 1048576}});
  p.host.SetFreeSpace(100);
  for (int64_t id : {1, 2}) {
    Open(id);
    ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonPlay));
    // Takes the dialog off the screen before the next game is tapped. Dialogs() still returns both
    // afterwards, since it lists the dialogs asked for and not those open.
    CloseDialogs();
    Close();
  }
  const auto dialogs = Dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].dialogType, "info");
  EXPECT_TRUE(dialogs[0].autohide);
  EXPECT_EQ(dialogs[0].text, Str("str_messagebox_game_hasfree", {"700", "MByte"}));
  EXPECT_EQ(dialogs[1].text, Str("str_messagebox_game_hasfree", {"700", "MByte"}));
  // The space check comes before the journal and DownloadStatus are written, but after
  // ClickDownload is logged. A refused press therefore counts as a click and leaves no trace of a
  // download.
  EXPECT_TRUE(Games().GetDownloadJournal(1).is_null());
  EXPECT_TRUE(Analytics("DownloadStatus").empty());
  EXPECT_EQ(Analytics("ClickDownload").size(), 2u);
  EXPECT_FALSE(Games().IsGameInstallProcess(1));
  EXPECT_TRUE(Downloads().empty());
}

TEST_F(GamePageTest, DownloadThatDidNotStartKeepsTheDownloadLook) {
  StartAtList();
  Seed(1, 2, 0);
  Open(1);
  // Offline: the installer turns the hub offline and queues nothing.
  p.bridge.SetConnectivity(0);
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonPlay));
  EXPECT_FALSE(Games().IsGameInstallProcess(1));
  // The play text is the same string in both looks, so the visible part has to be checked to tell
  // a game still to be downloaded from an installed one.
  EXPECT_TRUE(DownloadPart());
  EXPECT_EQ(ButtonText(), Str("str_gamedescription_play_btn"));
  EXPECT_EQ(Percent(), "<hidden>");
  // Online again (the reconnect dialog closed), a further press starts it.
  p.bridge.SetConnectivity(1);
  // The dialog must be gone before the second press, which is meant for the page's button.
  CloseDialogs();
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonPlay));
  EXPECT_TRUE(Games().IsGameInstallProcess(1));
  EXPECT_EQ(ButtonText(), Str("str_gamedescription_pause"));
}

TEST_F(GamePageTest, PauseAndResumeRecordTheJournal) {
  StartAtList();
  // One of two packets is installed, which gives the 50 % expected in the text, the journal and
  // the event.
  Seed(1, 2, 1);
  SetQueue(Value::array({Value{{"id", 1}, {"status", "process"}}}));
  // A journal written by hand gives the events known values. The start text is kNow in UTC with
  // the year first, and last_time equals the clock's now, so no seconds are added to the 3725 when
  // the pause is recorded.
  Store().Insert("zurireza/analitics", Value{{"id", 1},
                                             {"dwnld_progress", 0},
                                             {"play_last_action", "Play"},
                                             {"dwnld_time_start", "23.11.14 22:13:20"},
                                             {"last_time", kNow},
                                             {"dwnld_time_end", 0},
                                             {"dwnld_time", 3725},
                                             {"bundle_size", 2097152}});
  Open(1);
  p.bridge.Clear();
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonPlay));
  EXPECT_TRUE(Games().IsGameInstallProcessPaused(1));
  EXPECT_EQ(ButtonText(), Str("str_gamedescription_resume"));
  EXPECT_EQ(Percent(), PercentText(50));
  Value journal = Games().GetDownloadJournal(1);
  EXPECT_EQ(journal["percents"], 50);
  EXPECT_EQ(journal["play_last_action"], "Pause");
  auto status = Analytics("DownloadStatus");
  ASSERT_EQ(status.size(), 1u);
  // Comparing the dumped text checks the order of the fields as well as their values. The
  // journal's bundle_size is in bytes and the event's in megabytes: 2097152 becomes 2.
  EXPECT_EQ(status[0].dump(), Value({{"game_id", 1},
                                     {"dwnld_progress", 50},
                                     {"dwnld_success", false},
                                     {"play_last_action", "Pause"},
                                     {"dwnld_time_start", "23.11.14 22:13:20"},
                                     {"dwnld_time_end", 0},
                                     {"dwnld_time", 3725},
                                     {"bundle_size", 2},
                                     {"dlt_status", false},
                                     {"connect_lost", false}})
                                  .dump());

  p.bridge.Clear();
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonPlay));
  EXPECT_FALSE(Games().IsGameInstallProcessPaused(1));
  EXPECT_EQ(ButtonText(), Str("str_gamedescription_pause"));
  status = Analytics("DownloadStatus");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0]["play_last_action"], "Resume");
  // The resume event carries the time as a text: 3725 s is 1 h (3600), 2 min (120) and 5 s.
  EXPECT_EQ(status[0]["dwnld_time"], "01:02:05");
  EXPECT_EQ(Games().GetDownloadJournal(1)["play_last_action"], "Resume");

  // Without a journal, pausing still pauses and logs no DownloadStatus.
  Store().Delete("zurireza/analitics", "id", 1);
  p.bridge.Clear();
  // The game was resumed above, so this press on the same button pauses it again.
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonPlay));
  EXPECT_TRUE(Games().IsGameInstallProcessPaused(1));
  EXPECT_TRUE(Analytics("DownloadStatus").empty());
}

TEST_F(GamePageTest, UpdateStartsWithoutJournalOrStatus) {
  StartAtList();
  Seed(1, 2, 2, Value{{"installed", true}});
  // The sync leaves packet 0 out of date and packet 1 valid. That is why only p0.pak is fetched
  // below and the page starts at 50 % instead of 0.
  SyncCatalogue({1});
  ASSERT_TRUE(Games().IsGameNeedUpdate(1));
  Open(1);
  p.bridge.Clear();
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonPlay));
  EXPECT_EQ(Analytics("ClickDownload").size(), 1u);
  EXPECT_TRUE(Analytics("DownloadStatus").empty());
  EXPECT_TRUE(Games().GetDownloadJournal(1).is_null());
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"1/p0.pak"}));
  EXPECT_EQ(ButtonText(), Str("str_gamedescription_pause"));
  EXPECT_EQ(Percent(), PercentText(50));
}

TEST_F(GamePageTest, CompletionOfAnotherGameOrWhileClosed) {
  StartAtList();
  Seed(1, 1, 0);
  Seed(2, 1, 0);
  // The installs below call the catalogue directly and skip the page's button, so the journals the
  // button would have started are started here.
  Games().StartDownloadJournal(1);
  Games().StartDownloadJournal(2);
  Games().InstallGame(1);
  Games().InstallGame(2);
  // The page shows game 2 while game 1 completes: game 1's journal is completed, game 2's
  // button stays.
  Open(2);
  p.bridge.Clear();
  p.host.ReportSuccess(1, "p0.pak");
  Pump();
  EXPECT_EQ(Games().GetDownloadJournal(1)["isDownloaded"], true);
  // The bridge is not cleared again in this test, so the same count of one after game 2's
  // completion proves that nothing was added.
  EXPECT_EQ(Analytics("DownloadStatus").size(), 1u);
  EXPECT_EQ(ButtonText(), Str("str_gamedescription_pause"));
  // Game 2 completes while the page is closed: nothing recorded by the page.
  Close();
  p.host.ReportSuccess(2, "p0.pak");
  Pump();
  // The catalogue marks the game installed with or without the page; only the journal's completion
  // and its event depend on the page being open.
  EXPECT_EQ(Games().GetGameData(2)["installed"], true);
  EXPECT_EQ(Games().GetDownloadJournal(2)["isDownloaded"], false);
  EXPECT_EQ(Analytics("DownloadStatus").size(), 1u);
  Open(2);
  EXPECT_TRUE(PlayLook());
}

TEST_F(GamePageTest, EmptyPacketListDrawsNothingAndCountsZero) {
  StartAtList();
  // The number 0 stands for an empty packet list in a stored record. Code that reads the list has
  // to accept a value that is not an array, and a share of zero packets must come out as 0 without
  // a division.
  Seed(1, 0, 0, Value{{"packets", 0}});
  SetQueue(Value::array({Value{{"id", 1}, {"status", "paused"}}}));
  Open(1);
  EXPECT_EQ(Percent(), PercentText(0));
  EXPECT_EQ(FillWidth(), 1);
  // The packet is not in the game's list, so its half-done bytes must not move the value.
  Report(1, "x", 5, 10);
  p.te.Advance(0.2);
  EXPECT_EQ(Percent(), PercentText(0));
}

// A tap changes the sprite at once, while the request waits about a second for further taps. Only
// an odd number of taps differs from the stored state, so only then is something sent.
TEST_F(GamePageTest, LikeTapsSendOneRequestPerOddBurst) {
  StartAtList();
  Seed(1, 1, 0);
  Seed(2, 1, 0);
  const std::string like1 = cattest::kApi + "api/likeTheGame/1";
  const std::string unlike1 = cattest::kApi + "api/unlikeTheGame/1";
  Open(1);
  auto tap = [&] { ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonLike)); };
  // Two taps within a second: nothing goes out, the sprite is as before.
  tap();
  EXPECT_TRUE(Visible(v_gamedescription::kLikeActive));
  tap();
  // Longer than the wait, so a request that was going to be sent would be pending by now.
  p.te.Advance(1.5);
  EXPECT_FALSE(Pending(like1));
  EXPECT_FALSE(Pending(unlike1));
  EXPECT_TRUE(Visible(v_gamedescription::kLikePassive));
  // Three taps: one request with the third tap's state.
  tap();
  tap();
  tap();
  p.te.Advance(1.5);
  ASSERT_TRUE(Pending(like1));
  EXPECT_FALSE(Pending(unlike1));
  Answer(like1, Value{{"status", true}});
  EXPECT_EQ(Games().GetUserLikes(), Value::array({1}));
  EXPECT_TRUE(Visible(v_gamedescription::kLikeActive));
  // Taps on two games within a second each send their own request.
  tap();
  Close();
  Open(2);
  tap();
  p.te.Advance(1.5);
  EXPECT_TRUE(Pending(unlike1));
  EXPECT_TRUE(Pending(cattest::kApi + "api/likeTheGame/2"));
  // A refused answer leaves the tapped state on the page and the stored likes unchanged.
  Answer(cattest::kApi + "api/likeTheGame/2", Value{{"status", false}});
  EXPECT_TRUE(Visible(v_gamedescription::kLikeActive));
  // Game 1's unlike has not been answered yet, so its like is still stored: the stored likes
  // change on an accepted answer, not on the tap.
  EXPECT_EQ(Games().GetUserLikes(), Value::array({1}));
}

TEST_F(GamePageTest, DescriptionIsShortenedAtTheLimitAndExpands) {
  StartAtList();
  std::string longText;
  for (int i = 1; i <= 120; ++i) longText += (i > 1 ? " " : "") + ("word" + std::to_string(i));
  // One word of five lines.
  const std::string hugeWord = "one\ntwo\nthree\nfour\nfive";
  struct Case {
    std::string description;
    bool shortened;
  };
  const Case cases[] = {
      {"", false},          {"One", false},
      {"Two words", false}, {"A short text of a few words.", false},
      {longText, true},     {hugeWord + " second third", true},
  };
  int64_t id = 0;
  // Ids follow the order of the cases. The checks after the loop rely on it: 5 is the long text
  // and 6 the five-line word.
  for (const Case& c : cases) Seed(++id, 1, 0, Value{{"description", c.description}});
  id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description.substr(0, 20));
    Open(++id);
    const std::string shown = Text(v_gamedescription::kDesc);
    EXPECT_EQ(Visible(v_gamedescription::kExpand), c.shortened);
    if (!c.shortened) {
      EXPECT_EQ(shown, c.description);
    } else {
      // Sizes are unsigned, so with fewer than three characters the subtraction below would wrap
      // round and substr would throw.
      ASSERT_GE(shown.size(), 3u);
      EXPECT_EQ(shown.substr(shown.size() - 3), "...");
      // rfind with position 0 can match only at the very start, which makes this a prefix test.
      EXPECT_EQ(c.description.rfind(shown.substr(0, shown.size() - 3), 0), 0u)
          << "the shortened text is the start of the description";
    }
    Close();
  }
  // The first word alone reaches the limit: it is kept.
  Open(6);
  EXPECT_EQ(Text(v_gamedescription::kDesc), hugeWord + "...");
  Close();
  // The shortened text, "..." included, stays under the limit.
  Open(5);
  const std::string shortened = Text(v_gamedescription::kDesc);
  EXPECT_LT(Toolkit().GetObjectDrawSize(v_gamedescription::kDesc).h,
            v_gamedescription::min_desc_height + 1e-9);
  // Kept to show that the controls under the description move down as it grows and return to
  // exactly the same place when it collapses.
  const double restingY = Find(v_gamedescription::kButtonSupport)->Y();
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kExpand));
  EXPECT_TRUE(Page().DescriptionExpanded());
  EXPECT_EQ(Text(v_gamedescription::kDesc), longText);
  EXPECT_TRUE(Visible(v_gamedescription::kExpandActive));
  EXPECT_GT(Find(v_gamedescription::kButtonSupport)->Y(), restingY);
  auto* scroll = Scene().Get<platform::ScrollContainer>(v_gamedescription::kScroll);
  EXPECT_GT(scroll->ContentLength(), scroll->ViewportLength()) << "the expanded page scrolls";
  // Dragging the page and letting go over the expand control is no press on it.
  p.te.Drag(v_gamedescription::kExpand, 0, -20, 4);
  EXPECT_GT(scroll->Position(), 0);
  EXPECT_TRUE(Page().DescriptionExpanded());
  // The drag left the page scrolled; it goes back to the top so that the collapse is tapped and
  // measured from the resting position.
  scroll->SetPosition01(0);
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kExpand));
  EXPECT_EQ(Text(v_gamedescription::kDesc), shortened);
  EXPECT_EQ(Find(v_gamedescription::kButtonSupport)->Y(), restingY);
  EXPECT_LE(scroll->ContentLength(), scroll->ViewportLength() + 1e-9)
      << "the collapsed page does not scroll";
}

TEST_F(GamePageTest, ScreenshotsAtMostFiveOrThreePlaceholders) {
  StartAtList();
  Value seven = Value::array();
  for (int i = 1; i <= 7; ++i) seven.push_back("http://127.0.0.1:9/s" + std::to_string(i) + ".png");
  // Games 1 and 3 share a name on purpose: the screenshot objects are named after the game's name
  // and a position, so the two games meet in the same object names.
  Seed(1, 1, 0, Value{{"screenshots", seven}, {"name", "Same"}});
  Seed(2, 1, 0, Value{{"screenshots", 0}});
  Seed(3, 1, 0,
       Value{{"screenshots", Value::array({"http://127.0.0.1:9/other.png"})}, {"name", "Same"}});
  auto shots = [&] { return Find(v_gamedescription::kScreens)->Children().size(); };
  Open(1);
  EXPECT_EQ(Page().ScreensCount(), 5);
  EXPECT_EQ(shots(), 5u);
  Close();
  Open(2);
  // ScreensCount counts real screenshots only. The three placeholders are seen just as children of
  // the holder, so both numbers are checked.
  EXPECT_EQ(Page().ScreensCount(), 0);
  EXPECT_EQ(shots(), 3u);
  EXPECT_EQ(Scene().Get<platform::Sprite>("spr_v_gamedescription_screens_Game 2_1")->RemoteUrl(),
            "");
  Close();
  // A game of the same name reuses the objects and shows its own address.
  Open(3);
  // Five objects were made for the first game of this name; the four beyond this game's single
  // picture must not stay.
  EXPECT_EQ(shots(), 1u);
  p.te.Advance(0.1);
  EXPECT_EQ(Scene().Get<platform::Sprite>("spr_v_gamedescription_screens_Same_1")->RemoteUrl(),
            "http://127.0.0.1:9/other.png");
}

TEST_F(GamePageTest, BackKeyOpensTheListForward) {
  StartAtList();
  Seed(1, 1, 0);
  Open(1);
  // Read after the page is open, so that going back must add one entry to the queue; a return that
  // took the page off it would make the queue shorter.
  const size_t depth = Root().SceneQueue().size();
  p.te.bus.Send(hub::m_interface::Event_Interface_SystemBack_Pressed);
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist");
  EXPECT_EQ(Root().SceneQueue().size(), depth + 1);
  EXPECT_EQ(Page().GetGameID(), 1) << "the page's game outlives its closing";
}

class GamePageSupportTest : public GamePageTest {
 protected:
  // The platform is set in the constructor, which runs before the test body starts the hub, so the
  // page sees it from the beginning.
  GamePageSupportTest() { p.facts.platform = "android"; }
};

TEST_F(GamePageSupportTest, MailWithTheGameAndItsAnswers) {
  StartAtList();
  Seed(1, 1, 0, Value{{"series_id", "Garden"}, {"name", "Garden 1"}});
  Open(1);
  p.bridge.SetMailWindowOpens(true);
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonSupport));
  const auto mails = p.bridge.Args("OpenMailWindow");
  ASSERT_EQ(mails.size(), 1u);
  // Takes the mail either wrapped in a "mail" field or as the arguments themselves.
  const Value mail = mails[0].contains("mail") ? mails[0]["mail"] : mails[0];
  EXPECT_EQ(mail["subject"], Str("str_support_mail_subject", {"7"}));
  EXPECT_EQ(mail["reciever"], Str("str_links_support_mail"));
  EXPECT_EQ(mail["message"],
            Str("str_support_mail_body_game", {"1.0.0.0", "android", "Garden:Garden 1"}));
  struct Case {
    const char* result;
    // No value means that the result must show no dialog at all.
    std::optional<std::string> text;
  };
  const Case cases[] = {{"DONE", "str_messagebox_support_message"},
                        {"ERROR", "str_messagebox_support_error"},
                        {"CANCELLED", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    CloseDialogs();
    // Dialogs() would otherwise still count the ones from the round before.
    bus.Clear();
    // The first round answers the mail window opened by the tap above the loop. Each later round
    // has to open a window of its own before it can be closed.
    if (std::string(c.result) != "DONE") {
      ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonSupport));
    }
    p.bridge.SendMailWindowClosed(c.result);
    p.te.Tick(0);
    const auto dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), c.text ? 1u : 0u);
    if (c.text) {
      EXPECT_EQ(dialogs[0].text, Str(*c.text));
    }
  }
  // No mail window: the info dialog says so.
  p.bridge.SetMailWindowOpens(false);
  CloseDialogs();
  bus.Clear();
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonSupport));
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].text, Str("str_messagebox_support_nomessage"));
  EXPECT_EQ(Dialogs()[0].title, Str("str_messagebox_title_info"));
}

TEST_F(GamePageTest, SupportOnTheDesktopOpensTheMailLink) {
  StartAtList();
  Seed(1, 1, 0);
  Value opened;
  // The replaced opener records the link in place of opening it, and it has to be set before the
  // tap. The lambda holds a reference to the local value above.
  Root().GameDescription()->SetUrlOpener([&](const Value& v) { opened = v; });
  Open(1);
  // Both recorders are emptied after the opening, so the first ClickButton and any sound found
  // below belong to the support tap.
  p.bridge.Clear();
  p.sound.Clear();
  ASSERT_TRUE(p.te.Tap(v_gamedescription::kButtonSupport));
  EXPECT_EQ(opened, "email");
  EXPECT_EQ(p.bridge.Count("OpenMailWindow"), 0u);
  EXPECT_EQ(Analytics("ClickButton")[0]["button_source"], "support");
  EXPECT_TRUE(p.sound.Effects().empty()) << "no tap sound on the desktop";
}

}  // namespace
}  // namespace screentest
