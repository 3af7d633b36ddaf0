#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hub/models/m_interface.h"
#include "hub/models/m_net.h"
#include "hub/settings/settings_fixture.h"
#include "platform/input.h"
#include "platform/scene.h"

namespace settingstest {
namespace {

using hub::m_settings;

// ---- Links ------------------------------------------------------------------------------------

TEST_F(SettingsTest, LinkPagesOpenInTheBrowserWithTheMailPercentEncoded) {
  OpenSettings();
  // A subject with characters that mean something in a URL, and the user id in it.
  p.strings.Set("str_support_mail_subject", "Help & more? #%1");
  p.strings.Set("str_links_support_mail", "help+desk@example.org");
  struct Case {
    std::string page;
    std::string url;  // empty: nothing opens
  };
  const Case cases[] = {
      {"email", "mailto:help%2Bdesk%40example.org?subject=Help%20%26%20more%3F%20%237"},
      {"likeus", "https://example.com/community"},
      {"oursite", "https://example.com"},
      {"unknown", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    p.bridge.Clear();
    Settings().OpenUrl(c.page);
    const std::vector<Value> opened = p.bridge.Args("OpenUrl");
    if (c.url.empty()) {
      EXPECT_TRUE(opened.empty());
    } else {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0]["url"], c.url);
    }
  }
}

// The game page's support link reaches the same mail link.
TEST_F(SettingsTest, GamePageSupportLinkOpensTheSupportMail) {
  OpenSettings();
  Root().GameDescription()->OpenUrl(Value("email"));
  ASSERT_EQ(p.bridge.Args("OpenUrl").size(), 1u);
  EXPECT_EQ(p.bridge.Args("OpenUrl")[0]["url"].get<std::string>().rfind("mailto:support%40", 0),
            0u);
}

// ---- Buttons ----------------------------------------------------------------------------------

struct ButtonCase {
  const char* object;
  const char* source;
  const char* infoType;
  const char* call;      // the phone bridge's call it makes, or "" for none
  const char* animated;  // the object of the tap animation
};

class SettingsButtonsTest : public SettingsTest,
                            public ::testing::WithParamInterface<ButtonCase> {};

// Each button logs its ClickButton before its action, does it, and then plays the tap sound
// and the scale animation on its own object.
TEST_P(SettingsButtonsTest, LogsActsAndGivesTapFeedback) {
  const ButtonCase& c = GetParam();
  OpenSettings();
  ASSERT_TRUE(p.te.Tap(c.object));
  ASSERT_FALSE(Clicks().empty());
  EXPECT_EQ(Clicks()[0], Click(c.source, c.infoType));
  if (*c.call) {
    EXPECT_EQ(p.bridge.Args(c.call).size(), 1u) << c.call;
  }
  EXPECT_EQ(p.sound.Effects(), std::vector<std::string>{"assets/shared/audio/09"});
  EXPECT_TRUE(hub->Toolkit().IsTapAnimationRunning(c.animated));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SettingsButtonsTest,
    ::testing::Values(ButtonCase{"obj_v_settings_smallbuttons_oursite", "site", "empty", "OpenUrl",
                                 "obj_v_settings_smallbuttons_oursite"},
                      ButtonCase{"obj_v_settings_smallbuttons_likeus", "like_fb", "empty",
                                 "OpenUrl", "obj_v_settings_smallbuttons_likeus"},
                      ButtonCase{"obj_v_settings_smallbuttons_moregames", "moregames", "empty",
                                 "OpenMoreGames", "obj_v_settings_smallbuttons_moregames"},
                      ButtonCase{"obj_v_settings_smallbuttons_rateus", "rate", "empty",
                                 "OpenRatePage", "obj_v_settings_smallbuttons_rateus"},
                      ButtonCase{"obj_v_settings_buttons_account", "account", "empty", "",
                                 "obj_v_settings_buttons_account"},
                      ButtonCase{"obj_v_settings_buttons_cleardata", "clear", "empty", "",
                                 "obj_v_settings_buttons_cleardata"},
                      ButtonCase{"obj_v_settings_moreinfo", "info", "acc_info", "",
                                 "obj_v_settings_moreinfo"}));

TEST_F(SettingsTest, LinkButtonsOpenTheirPages) {
  OpenSettings();
  p.te.Tap("obj_v_settings_smallbuttons_oursite");
  p.te.Tap("obj_v_settings_smallbuttons_likeus");
  const std::vector<Value> opened = p.bridge.Args("OpenUrl");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0]["url"], "https://example.com");
  EXPECT_EQ(opened[1]["url"], "https://example.com/community");
}

class PhoneSettingsTest : public SettingsTest {
 protected:
  PhoneSettingsTest() { p.facts.platform = "android"; }
};

// Off the desktop the support button opens the mail window with the player's id and the
// build, with the tap feedback; a window that does not open says so at once.
TEST_F(PhoneSettingsTest, SupportOpensTheMailWindow) {
  OpenSettings();
  p.facts.buildVersion = "2.3.4";
  p.te.Tap("obj_v_settings_buttons_support");
  ASSERT_EQ(p.bridge.Args("OpenMailWindow").size(), 1u);
  const Value mail = p.bridge.Args("OpenMailWindow")[0];
  EXPECT_EQ(mail["subject"], "Support request from player 7");
  EXPECT_EQ(mail["reciever"], "support@example.org");
  EXPECT_NE(mail["message"].get<std::string>().find("Version 2.3.4"), std::string::npos);
  EXPECT_TRUE(p.bridge.Args("OpenUrl").empty());
  EXPECT_EQ(Clicks(), std::vector<Value>{Click("support")});
  EXPECT_EQ(p.sound.Effects(), std::vector<std::string>{"assets/shared/audio/09"});
  EXPECT_TRUE(hub->Toolkit().IsTapAnimationRunning("obj_v_settings_buttons_support"));

  p.bridge.SetMailWindowOpens(false);
  CloseDialogs();
  p.te.Tap("obj_v_settings_buttons_support");
  ASSERT_FALSE(Dialogs().empty());
  EXPECT_EQ(Dialogs().back().text, "str_messagebox_support_nomessage");
}

// On the desktop ("pc") the support address opens as a mailto: link, with no tap feedback.
TEST_F(SettingsTest, SupportOnTheDesktopOpensTheMailLinkWithoutTapFeedback) {
  OpenSettings();
  p.te.Tap("obj_v_settings_buttons_support");
  EXPECT_EQ(Clicks(), std::vector<Value>{Click("support")});
  ASSERT_EQ(p.bridge.Args("OpenUrl").size(), 1u);
  EXPECT_EQ(p.bridge.Args("OpenUrl")[0]["url"],
            "mailto:support%40example.org?subject=Support%20request%20from%20player%207");
  EXPECT_TRUE(p.bridge.Args("OpenMailWindow").empty());
  EXPECT_TRUE(p.sound.Effects().empty());
  EXPECT_FALSE(hub->Toolkit().IsTapAnimationRunning("obj_v_settings_buttons_support"));
}

// With a connection the account page opens (the model logs the same event again); without
// one the reconnect dialog shows and the screen stays.
TEST_F(SettingsTest, AccountButtonNeedsAConnection) {
  OpenSettings();
  p.bridge.SetConnectivity(0);
  p.te.Tap("obj_v_settings_buttons_account");
  EXPECT_EQ(Clicks(), std::vector<Value>{Click("account")});
  EXPECT_EQ(Root().SceneGetCurrent(), "v_settings");
  EXPECT_TRUE(Root().Interface()->IsDialogTypeOpened("connection"));

  CloseDialogs();
  p.bridge.Clear();
  p.bridge.SetConnectivity(1);
  p.te.Tap("obj_v_settings_buttons_account");
  EXPECT_EQ(Clicks(), (std::vector<Value>{Click("account"), Click("account")}));
  EXPECT_EQ(Root().SceneGetCurrent(), "v_myaccount");
}

// The copy link acts on release: the id to the clipboard and a popup that fades by itself; it
// logs nothing of its own and has no tap animation.
TEST_F(SettingsTest, CopyPutsThePlayerIdOnTheClipboard) {
  OpenSettings();
  ASSERT_TRUE(p.te.Press("txt_v_settings_uid_copy"));
  EXPECT_TRUE(p.bridge.Args("SetClipboard").empty());
  p.te.Release("txt_v_settings_uid_copy");
  ASSERT_EQ(p.bridge.Args("SetClipboard").size(), 1u);
  EXPECT_EQ(p.bridge.Args("SetClipboard")[0]["text"], "7");
  EXPECT_TRUE(Clicks().empty());
  ASSERT_EQ(Popups().size(), 1u);
  const platform::Size app = hub->Toolkit().GetAppSize();
  EXPECT_EQ(Popups()[0]["text"], "Copied to the clipboard");
  EXPECT_DOUBLE_EQ(Popups()[0]["x"].get<double>(), app.w / 2);
  EXPECT_DOUBLE_EQ(Popups()[0]["y"].get<double>(), app.h - Root().Interface()->GetFooterHeight());
  EXPECT_EQ(Popups()[0]["bHidePoint"], true);
  EXPECT_EQ(p.sound.Effects(), std::vector<std::string>{"assets/shared/audio/09"});
  EXPECT_FALSE(hub->Toolkit().IsTapAnimationRunning("txt_v_settings_uid"));
  EXPECT_EQ(p.te.scene.Get<platform::Text>("txt_v_settings_uid")->GetText(), "Player ID: 7");
}

TEST_F(SettingsTest, MoreInfoShowsItsPopupAtTheLink) {
  OpenSettings();
  p.facts.buildVersion = "2.3.4";
  p.te.Tap("obj_v_settings_moreinfo");
  ASSERT_EQ(Popups().size(), 1u);
  const Value popup = Popups()[0];
  const double s = hub->Toolkit().GetScaleFactor();
  const platform::Size app = hub->Toolkit().GetAppSize();
  EXPECT_EQ(popup["text"], p.strings.Get("str_v_settings_moreinfo_popup", {"2.3.4", "v1.0"}));
  EXPECT_DOUBLE_EQ(popup["x"].get<double>(), app.w / 2 + 554 * s);
  EXPECT_DOUBLE_EQ(popup["y"].get<double>(), (Screen().GetPlaces().info + 195 - 80) * s);
  EXPECT_EQ(popup["width"], 1380);
  EXPECT_EQ(popup["bHidePoint"], false);
  // The popup sits over the link on screen.
  const platform::Point link = p.te.TapPoint("obj_v_settings_moreinfo");
  EXPECT_NEAR(popup["x"].get<double>(), link.x, 1);
  EXPECT_LT(popup["y"].get<double>(), link.y);
}

// The Android back key opens the games list while the screen is open, and not after it closed.
TEST_F(SettingsTest, BackKeyOpensTheGamesList) {
  OpenSettings();
  const size_t depth = Root().SceneQueue().size();
  p.te.bus.Send(hub::m_interface::Event_Interface_SystemBack_Pressed);
  EXPECT_EQ(Root().SceneGetCurrent(), "v_gameslist");
  EXPECT_EQ(Root().SceneQueue().size(), depth + 1) << "a forward switch";
  // Closed, the screen leaves the key to the screen that is open.
  Root().SceneSwitch("v_offers");
  const size_t switches = bus.Count(hub::m_vazevev::Event_Scene_Updated);
  p.te.bus.Send(hub::m_interface::Event_Interface_SystemBack_Pressed);
  EXPECT_LE(bus.Count(hub::m_vazevev::Event_Scene_Updated), switches + 1);
  EXPECT_NE(bus.Payloads(hub::m_vazevev::Event_Scene_Updated).back()["prev"], "v_settings");
}

// ---- The sound slider -------------------------------------------------------------------------

class SliderTest : public SettingsTest {
 protected:
  platform::Object& Knob() { return *p.te.scene.Find(hub::v_settings::kKnob); }
  double Level() {
    const hub::v_settings& v = Screen();
    return (Knob().X() - v.KnobLeft()) / (v.KnobRight() - v.KnobLeft());
  }
  std::vector<std::string> Volumes() {
    std::vector<std::string> out;
    for (const auto& c : p.sound.Calls()) {
      if (c.what == "volume") out.push_back(c.arg);
    }
    return out;
  }
};

// The knob starts at the "sfx" volume; while it is dragged only "sfx" follows (with the
// looping preview, started once), and at the drop all four channels take its level.
TEST_F(SliderTest, DragDrivesSfxAndTheDropEveryChannel) {
  p.sound.SetVolume("sfx", 0.25);
  p.sound.SetVolume("env", 0.9);
  OpenSettings();
  EXPECT_NEAR(Level(), 0.25, 1e-9);
  const hub::v_settings& v = Screen();
  const double span = v.KnobRight() - v.KnobLeft();
  const platform::Point start{Knob().X(), p.te.TapPoint(hub::v_settings::kKnob).y};
  p.te.Press(start);
  p.te.Move({start.x + span * 0.25, start.y});
  p.te.Move({start.x + span * 0.5, start.y});
  EXPECT_NEAR(Level(), 0.75, 1e-9);
  EXPECT_NEAR(*p.sound.Volume("sfx"), 0.75, 1e-9);
  EXPECT_NEAR(*p.sound.Volume("env"), 0.9, 1e-9);
  EXPECT_EQ(p.sound.Effects(), std::vector<std::string>{"assets/shared/audio/aud_temp_sound"});
  EXPECT_TRUE(p.sound.IsPlaying("assets/shared/audio/aud_temp_sound"));
  p.te.Release({start.x + span * 0.5, start.y});
  for (const char* channel : {"sfx", "voice", "soundtrack", "env"}) {
    EXPECT_NEAR(*p.sound.Volume(channel), 0.75, 1e-9) << channel;
  }
  const std::vector<std::string> volumes = Volumes();
  ASSERT_GE(volumes.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(volumes.end() - 4, volumes.end()),
            (std::vector<std::string>{"sfx", "voice", "soundtrack", "env"}));
  EXPECT_EQ(std::count(volumes.begin(), volumes.end() - 4, "env"), 0);
  EXPECT_FALSE(p.sound.IsPlaying("assets/shared/audio/aud_temp_sound"));
}

// The knob moves by the pointer's movement: past an end it stays there, and moving back moves
// it back at once, so that knob and pointer drift apart.
TEST_F(SliderTest, KnobStopsAtTheEndsAndFollowsTheMovement) {
  OpenSettings();  // every volume 1: the knob at the right end
  EXPECT_NEAR(Level(), 1.0, 1e-9);
  const hub::v_settings& v = Screen();
  const double span = v.KnobRight() - v.KnobLeft();
  const platform::Point start{Knob().X(), p.te.TapPoint(hub::v_settings::kKnob).y};
  p.te.Press(start);
  p.te.Move({start.x + span, start.y});
  EXPECT_NEAR(Level(), 1.0, 1e-9);
  p.te.Move({start.x + span * 0.75, start.y});
  EXPECT_NEAR(Level(), 0.75, 1e-9);
  p.te.Move({start.x - span * 2, start.y});
  EXPECT_NEAR(Level(), 0.0, 1e-9);
  p.te.Release({start.x - span * 2, start.y});
  EXPECT_NEAR(*p.sound.Volume("soundtrack"), 0.0, 1e-9);
  // The next opening places the knob from the volume.
  Root().SceneSwitch("v_gameslist");
  p.sound.SetVolume("sfx", 0.5);
  Root().SceneSwitch("v_settings");
  EXPECT_NEAR(Level(), 0.5, 1e-9);
}

// ---- Clearing all data -----------------------------------------------------------------------

class ClearDataTest : public SettingsTest {
 protected:
  // A player with the catalogue's games, journals, packets and a profile on the device.
  void SeedPlayer() {
    Seed(1, 2, 2, Value{{"installed", true}});
    Seed(2, 2, 1);
    Seed(3, 2, 0);  // queued, nothing installed yet
    SetQueue(Value::array({Value{{"id", 3}, {"status", "process"}}}));
    p.host.SetPacketFolders({{1, {"p0.pak"}}, {2, {"p0.pak"}}, {99, {"x.pak"}}});
    Store().Insert("zurireza/analitics",
                   Value{{"id", 1}, {"isDownloaded", true}, {"bundle_size", 10}});
    Store().Insert("zurireza/analitics", Value{{"id", 2},
                                               {"percents", 50},
                                               {"play_last_action", "Pause"},
                                               {"dwnld_time_start", "1.2.24"},
                                               {"bundle_size", 2097152}});
    Store().Insert("zurireza/analitics", Value{{"id", 3}, {"bundle_size", 2097152}});
    Store().Insert("zurireza/user", Value{{"name", "user_name"}, {"value", "Ann"}});
    Store().Update(
        "zurireza/local", "name", "account",
        Value{{"data", Value{{"usertype", "user"}, {"name", "Ann"}, {"birth", "2012-01-01"}}}});
  }
  std::vector<int64_t> HostDeletions() {
    std::vector<int64_t> ids;
    for (const auto& d : p.host.Deletions()) ids.push_back(d.gameId);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
  }
  // The id of the last deletion error dialog shown; 0 when none was.
  int ErrorDialogId() {
    int id = 0;
    for (const hub::dialogParams& d : Dialogs()) {
      if (d.text == "str_settings_delete_error") id = d.dialogId.value_or(0);
    }
    return id;
  }
  bool ErrorDialogOpen() {
    return ErrorDialogId() != 0 && Root().Interface()->IsDialogTypeOpened("choice");
  }
};

TEST_F(ClearDataTest, CancelAtEitherQuestionChangesNothing) {
  OpenSettings();
  SeedPlayer();
  const Value before = Store().FindAll("zurireza/games");
  p.te.Tap("obj_v_settings_buttons_cleardata");
  p.te.Advance(0.5);
  p.te.Tap("obj_v_dialog_choice_button_ok_1");
  p.te.Advance(0.5);
  p.te.Tap("obj_v_dialog_choice_button_cancel_2");  // the first stays open
  p.te.Advance(0.5);
  EXPECT_TRUE(Root().Interface()->IsDialogTypeOpened("choice"));
  p.te.Tap("obj_v_dialog_choice_button_close_1");
  p.te.Advance(0.5);
  EXPECT_FALSE(Root().Interface()->IsDialogTypeOpened("choice"));
  EXPECT_EQ(Clicks(), std::vector<Value>{Click("clear")});  // the screen's only
  EXPECT_EQ(Store().FindAll("zurireza/games"), before);
  EXPECT_TRUE(Bodies(kGetDeleteUrl).empty());
  EXPECT_TRUE(p.host.Deletions().empty());
  EXPECT_FALSE(Settings().IsDeletionPending());
}

// The whole chain: the wipe within the confirming tap, the deletion asked, and the restart
// only once the servers deleted the account.
TEST_F(ClearDataTest, ConfirmedClearingWipesAndRestartsOnceTheAccountIsDeleted) {
  OpenSettings();
  SeedPlayer();
  p.secrets.Set(hub::m_net::kSecretRefreshToken, "ref");
  ConfirmClearData();

  // The screen's "clear", the model's, then each game deletion's own event.
  std::vector<std::string> sources;
  for (const Value& click : Clicks()) sources.push_back(click["button_source"]);
  EXPECT_EQ(sources, (std::vector<std::string>{"clear", "clear", "delete", "delete"}));
  EXPECT_EQ(Clicks()[1], Click("clear"));
  // One DownloadStatus per unfinished journal; a journal without percents has no progress.
  const std::vector<Value> status = Analytics("DownloadStatus");
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status[0], (Value{{"game_id", 2},
                              {"dwnld_progress", 50},
                              {"dwnld_success", false},
                              {"play_last_action", "Pause"},
                              {"dwnld_time_start", "1.2.24"},
                              {"dwnld_time_end", 0},
                              {"dwnld_time", 0},
                              {"bundle_size", 2097152},
                              {"dlt_status", false},
                              {"connect_lost", false}}));
  EXPECT_FALSE(status[1].contains("dwnld_progress"));
  // The installed games went through the games list, every packet folder through the host.
  EXPECT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_DeleteGame), 2u);
  EXPECT_EQ(HostDeletions(), (std::vector<int64_t>{1, 2, 99}));
  // The store holds its initial contents, the account only its role until the answer.
  EXPECT_EQ(Store().Count("zurireza/games"), 0);
  EXPECT_EQ(Store().Count("zurireza/analitics"), 0);
  EXPECT_EQ(Store().Count("zurireza/user"), 0);
  EXPECT_EQ(Store().Find("zurireza/local", "name", "installing_queue")["queue"], 0);
  EXPECT_EQ(Store().Find("zurireza/local", "name", "account")["data"],
            (Value{{"usertype", "user"}}));
  // The reset save went up; the deletion waits with the tokens and the marker kept.
  ASSERT_EQ(Bodies(kSavePutUrl).size(), 1u);
  EXPECT_NE(Bodies(kSavePutUrl)[0].dump().find("unknown"), std::string::npos);
  EXPECT_EQ(Bodies(kGetDeleteUrl).size(), 1u);
  EXPECT_TRUE(Settings().IsDeletionPending());
  EXPECT_EQ(p.secrets.Get(hub::m_net::kSecretRefreshToken), "ref");
  EXPECT_EQ(bus.Count(hub::m_interface::Event_Interface_Waiting_Show), 1u);

  Answer(kGetDeleteUrl, Value{{"status", true}, {"guid", "g-1"}});
  EXPECT_EQ(Restarts(), 0u);
  ASSERT_EQ(Bodies(kDeleteUrl).size(), 1u);
  EXPECT_EQ(Bodies(kDeleteUrl)[0], (Value{{"guid", "g-1"}}));
  Answer(kDeleteUrl, Value{{"status", true}});
  EXPECT_EQ(Restarts(), 1u);
  EXPECT_FALSE(Settings().IsDeletionPending());
  EXPECT_FALSE(p.secrets.Get(hub::m_net::kSecretRefreshToken).has_value());
  EXPECT_FALSE(p.secrets.Get(hub::m_net::kSecretAccessToken).has_value());
  EXPECT_TRUE(p.secrets.Get(m_settings::kSecretWipeAtStart).has_value());
  EXPECT_EQ(Store().Find("zurireza/local", "name", "account")["data"],
            (Value{{"usertype", "guest"}}));
  EXPECT_TRUE(trace.Contains("Cleaning confirmed"));
}

// A refusal at either step or no answer: no restart, the tokens and the marker stay, and an
// error dialog offers to try again, whose retry asks anew and can then succeed.
struct FailureCase {
  const char* name;
  bool atDelete;  // the failure comes at "delete" (else at "get/delete")
  bool noAnswer;  // no answer at all (else a refusal)
};

class DeletionFailureTest : public ClearDataTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DeletionFailureTest, ShowsAnErrorWithRetryAndKeepsTheAccount) {
  const FailureCase& c = GetParam();
  OpenSettings();
  ConfirmClearData();
  auto fail = [&](const std::string& url) {
    if (c.noAnswer) {
      ASSERT_TRUE(p.http.RespondTo(url, std::nullopt));
      p.te.Tick(0);
    } else {
      Answer(url, Value{{"status", false}, {"message", "no"}});
    }
  };
  if (c.atDelete) {
    Answer(kGetDeleteUrl, Value{{"status", true}, {"guid", "g-1"}});
    fail(kDeleteUrl);
  } else {
    fail(kGetDeleteUrl);
  }
  p.te.Advance(0.5);
  EXPECT_EQ(Restarts(), 0u);
  EXPECT_TRUE(Settings().IsDeletionPending());
  EXPECT_TRUE(p.secrets.Get(hub::m_net::kSecretAccessToken).has_value());
  EXPECT_FALSE(trace.Contains("Cleaning confirmed"));
  ASSERT_TRUE(ErrorDialogOpen());
  EXPECT_EQ(bus.Count(hub::m_interface::Event_Interface_Waiting_Hide) > 0, true);

  // Back online (the reconnect dialog's road), the player retries.
  if (c.noAnswer) {
    Root().Interface()->HideDialog("connection");
    Net().Connect();
    for (int i = 0; i < 40 && Net().OnlineState() != true; ++i) {
      if (Pending(cattest::kApi)) {
        ASSERT_TRUE(p.http.RespondTo(cattest::kApi, hubtest::Json(200, Value::object())));
      }
      p.te.Advance(0.1);
    }
    ASSERT_EQ(Net().OnlineState(), true);
  }
  const size_t asked = Bodies(kGetDeleteUrl).size();
  ASSERT_TRUE(p.te.Tap("obj_v_dialog_choice_button_ok_" + std::to_string(ErrorDialogId())));
  p.te.Advance(0.5);
  EXPECT_EQ(Bodies(kGetDeleteUrl).size(), asked + 1);
  Answer(kGetDeleteUrl, Value{{"status", true}, {"guid", "g-2"}});
  Answer(kDeleteUrl, Value{{"status", true}});
  EXPECT_EQ(Restarts(), 1u);
  EXPECT_FALSE(Settings().IsDeletionPending());
}

INSTANTIATE_TEST_SUITE_P(Failures, DeletionFailureTest,
                         ::testing::Values(FailureCase{"GetDeleteRefused", false, false},
                                           FailureCase{"GetDeleteUnanswered", false, true},
                                           FailureCase{"DeleteRefused", true, false},
                                           FailureCase{"DeleteUnanswered", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hub that finds an unanswered deletion at start wipes again and asks once online, without
// a dialog; a marker of another user, or one that cannot be read, is dropped and nothing is
// asked.
struct ResumeCase {
  const char* name;
  const char* marker;
  bool asks;
};

class ResumeTest : public ClearDataTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, UnansweredDeletionIsAskedAgainAtTheNextStart) {
  const ResumeCase& c = GetParam();
  p.secrets.Set(m_settings::kSecretPendingDeletion, c.marker);
  p.secrets.Set(hub::m_net::kSecretRefreshToken, "ref");
  Store().Insert("zurireza/games", Value{{"id", 5}, {"ready", true}});
  StartOnline();
  if (!c.asks) {
    EXPECT_EQ(p.http.CountUrl(kGetDeleteUrl), 0u);
    EXPECT_FALSE(Settings().IsDeletionPending());
    EXPECT_TRUE(trace.Contains("[ERROR]"));
    return;
  }
  // The role came back from the marker, so the stored login was refreshed.
  EXPECT_EQ(p.http.CountUrl(cattest::kAuth + "api/refreshAccessToken"), 1u);
  EXPECT_EQ(Store().Count("zurireza/games"), 0);
  ASSERT_EQ(p.http.CountUrl(kGetDeleteUrl), 1u);
  Answer(kGetDeleteUrl, Value{{"status", true}, {"guid", "g"}});
  Answer(kDeleteUrl, Value{{"status", true}});
  EXPECT_EQ(Restarts(), 1u);
  EXPECT_FALSE(ErrorDialogOpen());
  EXPECT_FALSE(Settings().IsDeletionPending());
}

INSTANTIATE_TEST_SUITE_P(
    Markers, ResumeTest,
    ::testing::Values(ResumeCase{"SameUser", R"({"usertype":"user","userId":7})", true},
                      ResumeCase{"OtherUser", R"({"usertype":"user","userId":8})", false},
                      ResumeCase{"Unreadable", "not json", false}),
    [](const auto& info) { return std::string(info.param.name); });

// After a deletion the next start wipes what the run before may still have written, before
// it sends anything: the stored login is gone, so it logs in by device as a guest.
TEST_F(ClearDataTest, StartAfterADeletionWipesBeforeLoggingIn) {
  p.secrets.Set(m_settings::kSecretWipeAtStart, "1");
  p.secrets.Set(hub::m_net::kSecretRefreshToken, "ref");
  Store().Update("zurireza/local", "name", "account", Value{{"data", Value{{"usertype", "user"}}}});
  Seed(4, 1, 1, Value{{"installed", true}});
  p.host.SetPacketFolders({{4, {"p0.pak"}}});
  StartOnline();
  EXPECT_EQ(Store().Count("zurireza/games"), 0);
  EXPECT_EQ(HostDeletions(), std::vector<int64_t>{4});
  EXPECT_EQ(p.http.CountUrl(cattest::kAuth + "api/refreshAccessToken"), 0u);
  EXPECT_EQ(p.http.CountUrl(cattest::kAuth + "api/login"), 1u);
  EXPECT_FALSE(p.secrets.Get(m_settings::kSecretWipeAtStart).has_value());
  EXPECT_EQ(p.http.CountUrl(kGetDeleteUrl), 0u);
}

}  // namespace
}  // namespace settingstest
