// The footer tab bar and the header bar: the tab each scene selects and the highlight's slide,
// tab presses, showing and hiding, the bar height; the header's look per scene, its back step,
// the options menu with share and manage, and the events both log.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bars_fixture.h"
#include "hub/models/m_gameslist.h"
#include "hub/views/screens/v_interface.h"
#include "hub/views/widgets/v_footer.h"
#include "hub/views/widgets/v_header.h"
#include "platform/scene.h"

namespace {

using itest::BarsTest;
using platform::Value;

class FooterTest : public BarsTest {
 protected:
  FooterTest() {
    // The club's room is empty, so the club does not wait for its first message.
    p.http.Always("http://127.0.0.1:9/history/channelCreate", hubtest::Json(200, Value::object()));
  }
  hub::v_footer& Footer() { return *Global<hub::v_footer>("v_footer"); }
  double HighlightX() { return p.te.scene.Find("obj_v_footer_active")->X(); }
  double TabCentre(size_t tab) { return Toolkit().GetAppSize().w / 2 + Footer().TabX(tab); }
  // The tab whose active icon shows, or -1.
  int Selected() {
    int found = -1;
    for (size_t i = 0; i < hub::v_footer::kTabs.size(); ++i) {
      const std::string name = std::string("spr_v_footer_button_") + hub::v_footer::kTabs[i].name;
      const bool active = p.te.scene.Find(name + "_active")->IsVisible();
      const bool passive = p.te.scene.Find(name + "_passive")->IsVisible();
      EXPECT_NE(active, passive) << name;
      if (active) {
        EXPECT_EQ(found, -1) << "two selected tabs";
        found = static_cast<int>(i);
      }
    }
    return found;
  }
};

TEST_F(FooterTest, EachSceneSelectsItsTabOrNone) {
  struct Case {
    const char* scene;
    std::optional<size_t> tab;
  };
  const Case cases[] = {
      {"v_gameslist", 0},         {"v_offers", 1},           {"v_club", 2},
      {"v_settings", 3},          {"v_gamedescription", {}}, {"v_offerdescription", {}},
      {"v_seriedescription", {}}, {"v_myaccount", {}},       {"v_signin", {}},
      {"v_signup", {}},           {"v_loader", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hub::v_footer::TabOfScene(c.scene), c.tab) << c.scene;
  }
}

TEST_F(FooterTest, HighlightSlidesToTheNewTabInThreeTenthsAndStaysOnOtherScenes) {
  Switch("v_gameslist");
  EXPECT_EQ(Selected(), 0);
  EXPECT_DOUBLE_EQ(HighlightX(), TabCentre(0));

  Interface().SceneSwitch("v_settings");
  p.te.Advance(0.15);
  EXPECT_GT(HighlightX(), TabCentre(0));
  EXPECT_LT(HighlightX(), TabCentre(3));
  p.te.Advance(0.2);
  EXPECT_DOUBLE_EQ(HighlightX(), TabCentre(3));
  EXPECT_EQ(Selected(), 3);
  EXPECT_DOUBLE_EQ(p.te.scene.Find("txt_v_footer_button_settings")->Alpha(), 1);
  EXPECT_DOUBLE_EQ(p.te.scene.Find("txt_v_footer_button_games")->Alpha(), 0.75);

  // Pages without a tab leave the highlight where it is.
  Switch("v_myaccount");
  EXPECT_EQ(Selected(), 3);
  EXPECT_DOUBLE_EQ(HighlightX(), TabCentre(3));

  // A record without a scene, or whose previous scene is the same, changes at once.
  Footer().ChangeSelectedButton(Value{{"prev", "v_settings"}});
  EXPECT_EQ(Selected(), 3);
  Footer().ChangeSelectedButton(Value{{"scene", "v_club"}, {"prev", "v_club"}});
  EXPECT_EQ(Selected(), 2);
  EXPECT_DOUBLE_EQ(HighlightX(), TabCentre(2));
}

TEST_F(FooterTest, TabPressesSwitchForwardExceptOnTheOpenTab) {
  Switch("v_gameslist");
  const size_t before = StackSize();
  p.bridge.Clear();
  p.sound.Clear();

  Tap("obj_v_footer_button_games");
  EXPECT_EQ(Current(), "v_gameslist");
  EXPECT_EQ(StackSize(), before);
  EXPECT_EQ(p.sound.Effects().size(), 1u);

  Tap("obj_v_footer_button_club");
  p.te.Advance(0.5);
  EXPECT_EQ(Current(), "v_club");
  Tap("obj_v_footer_button_settings");
  p.te.Advance(0.5);
  Tap("obj_v_footer_button_club");
  p.te.Advance(0.5);
  EXPECT_EQ(Current(), "v_club");
  EXPECT_EQ(StackSize(), before + 3);
  EXPECT_EQ(Selected(), 2);

  EXPECT_EQ(Clicks(), (std::vector<std::vector<std::string>>{
                          Click("tab", "games", "empty", "gameslist"),
                          Click("tab", "club", "empty", "gameslist"),
                          Click("tab", "settings", "empty", "club"),
                          Click("tab", "club", "empty", "settings"),
                      }));
}

TEST_F(FooterTest, ShowsAndHidesWithTheFooterMessage) {
  platform::Object* root = p.te.scene.Find("v_footer");
  Interface().SetFooterActive(Value{{"active", false}});
  EXPECT_FALSE(root->IsVisible());
  EXPECT_FALSE(root->TakesInput());
  // The input message leaves the bar alone.
  Interface().SetFooterInput(Value{{"active", true}});
  EXPECT_FALSE(root->IsVisible());
  Interface().SetFooterActive(Value{{"active", true}});
  EXPECT_TRUE(root->IsVisible());
  EXPECT_TRUE(root->TakesInput());
}

TEST_F(FooterTest, HeightIsTwoHundredFortyUntilInitThenTheBarAndInset) {
  hub::v_footer fresh(hub->Env());
  EXPECT_EQ(fresh.GetHight(), 240);
  EXPECT_EQ(Footer().GetHight(), 232);
  EXPECT_DOUBLE_EQ(Interface().GetFooterHeight(), 222 * Toolkit().GetScaleFactor());
}

class FooterInsetTest : public BarsTest {
 protected:
  FooterInsetTest() : BarsTest(Insetted()) {}
  static platform::PlatformFacts Insetted() {
    platform::PlatformFacts facts = itest::Facts("ios");
    facts.bottomInset = 40;
    return facts;
  }
};

TEST_F(FooterInsetTest, BarReachesTheBottomEdgeOverTheInset) {
  auto footer = Global<hub::v_footer>("v_footer");
  EXPECT_EQ(footer->GetHight(), 272);
  const double s = Toolkit().GetScaleFactor();
  const double h = Toolkit().GetAppSize().h;
  platform::Object* back = p.te.scene.Find("layout_v_footer_back");
  const platform::Point top = back->ScreenPosition();
  EXPECT_NEAR(top.y + 272 * s, h, 1e-6);
}

class HeaderTest : public BarsTest {
 protected:
  hub::v_header& Header() { return *Global<hub::v_header>("v_header"); }
  // The games list, then the page of game `id`.
  void OpenGamePage(int64_t id) {
    Switch("v_gameslist");
    Switch("v_gamedescription", Value{{"game", Value{{"id", id}}}});
  }
};

TEST_F(HeaderTest, ShowsOnFourScenesWithButtonsOnlyOnTheGamePage) {
  struct Case {
    const char* scene;
    bool bar;
    bool buttons;
  };
  const Case cases[] = {
      {"v_gamedescription", true, true}, {"v_settings", true, false},
      {"v_myaccount", true, false},      {"v_signin", true, false},
      {"v_gameslist", false, false},     {"v_offers", false, false},
      {"v_club", false, false},          {"v_signup", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Switch(c.scene);
    EXPECT_EQ(OnScreen("obj_v_header"), c.bar);
    EXPECT_EQ(p.te.scene.Find("v_header")->TakesInput(), c.bar);
    EXPECT_EQ(OnScreen("spr_v_header_button_back"), c.buttons);
  }
}

TEST_F(HeaderTest, BackPopsTheGamePageAndOpensTheSceneBelow) {
  OpenGamePage(5);
  const size_t depth = StackSize();
  EXPECT_TRUE(Header().IsBackArmed());
  p.sound.Clear();
  Tap("spr_v_header_button_back");
  p.te.Advance(0.5);
  EXPECT_EQ(Current(), "v_gameslist");
  EXPECT_EQ(StackSize(), depth - 1);
  EXPECT_FALSE(OnScreen("obj_v_header"));
  EXPECT_EQ(p.sound.Effects().size(), 1u);
  // No logging for the back button.
  EXPECT_TRUE(Clicks().empty());
}

TEST_F(HeaderTest, AndroidBackStepsBackOnlyFromTheGamePage) {
  Switch("v_gameslist");
  Switch("v_settings");
  const size_t depth = StackSize();
  Back();
  p.te.Advance(0.5);
  // The header does not step back here; the settings screen itself opens the games list.
  EXPECT_EQ(Current(), "v_gameslist");
  EXPECT_EQ(StackSize(), depth + 1);

  // On the game page the header steps back even under a dialog, beside the back routing.
  Switch("v_gamedescription", Value{{"game", Value{{"id", 5}}}});
  Show("info");
  Back();
  p.te.Advance(0.5);
  EXPECT_EQ(Current(), "v_gameslist");
  EXPECT_TRUE(Stack().empty());
}

TEST_F(HeaderTest, OptionsMenuOpensAndClosesByCatcherAndAtOnceByBack) {
  OpenGamePage(5);
  Tap("spr_v_header_button_share");
  p.te.Advance(0.1);
  EXPECT_TRUE(Header().IsOptionsOpen());
  EXPECT_TRUE(OnScreen("obj_v_header_options"));
  EXPECT_DOUBLE_EQ(p.te.scene.Find("obj_v_header_options")->ScaleX(), 1);

  // A press anywhere outside the entries closes it, animated.
  const platform::Point middle{Toolkit().GetAppSize().w / 2, Toolkit().GetAppSize().h / 2};
  p.te.Press(middle);
  p.te.Release(middle);
  EXPECT_FALSE(Header().IsOptionsOpen());
  EXPECT_TRUE(OnScreen("obj_v_header_options"));
  p.te.Advance(0.15);
  EXPECT_FALSE(OnScreen("obj_v_header_options"));
  EXPECT_TRUE(p.te.scene.Find("spr_v_header_button_share")->TakesInput());

  // The catcher covers the back button; the back key closes the menu at once.
  Tap("spr_v_header_button_share");
  p.te.Advance(0.1);
  Back();
  EXPECT_FALSE(Header().IsOptionsOpen());
  EXPECT_FALSE(p.te.scene.Find("obj_v_header_options")->IsVisible());
  p.te.Advance(0.5);
  EXPECT_EQ(Current(), "v_gameslist");
}

TEST_F(HeaderTest, ManageOfAGameNeitherInstalledNorQueuedShowsThePopup) {
  StoreGame(5, false);
  OpenGamePage(5);
  Tap("spr_v_header_button_share");
  p.te.Advance(0.1);
  EXPECT_DOUBLE_EQ(p.te.scene.Find("obj_v_header_options_button_manage")->Alpha(), 0.5);
  Tap("obj_v_header_options_button_manage");
  p.te.Advance(0.2);
  EXPECT_TRUE(Header().IsOptionsOpen());
  EXPECT_TRUE(OnScreen("obj_int_popup"));
  EXPECT_EQ(TextOf("txt_int_popup"), p.strings.Get("str_options_download_game"));
  EXPECT_TRUE(Stack().empty());
  // Only the popup's own event.
  EXPECT_EQ(Clicks(),
            (std::vector<std::vector<std::string>>{Click("info", "empty", "empty", "settings")}));
}

TEST_F(HeaderTest, ManageOfAnInstalledGameDeletesItThroughTheDeleteDialog) {
  StoreGame(7, true);
  OpenGamePage(7);
  headless::BusSpy bus(p.te.bus);
  Tap("spr_v_header_button_share");
  p.te.Advance(0.1);
  EXPECT_DOUBLE_EQ(p.te.scene.Find("obj_v_header_options_button_manage")->Alpha(), 1);
  Tap("obj_v_header_options_button_manage");
  EXPECT_FALSE(Header().IsOptionsOpen());
  ASSERT_EQ(Stack().size(), 1u);
  EXPECT_EQ(Stack()[0].first, "game_info");
  Tap("obj_v_dialog_game_info_button_delete_" + std::to_string(Stack()[0].second));
  ASSERT_EQ(Stack().size(), 2u);
  EXPECT_EQ(Stack()[1].first, "game_delete");
  Tap("obj_v_dialog_game_delete_button_ok_" + std::to_string(Stack()[1].second));
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(bus.Count(hub::m_gameslist::Event_GamesList_DeleteGame), 1u);
  ASSERT_FALSE(Clicks().empty());
  EXPECT_EQ(Clicks().front(), Click("manage", "empty", "7", "gamedescription"));
}

TEST_F(HeaderTest, ShareOnPhonesOpensTheShareSheetAndKeepsTheMenuOpen) {
  OpenGamePage(5);
  Tap("spr_v_header_button_share");
  p.te.Advance(0.1);
  Tap("obj_v_header_options_button_share");
  EXPECT_EQ(p.bridge.Count("Share"), 1u);
  EXPECT_TRUE(Header().IsOptionsOpen());
  EXPECT_EQ(
      Clicks(),
      (std::vector<std::vector<std::string>>{Click("share", "empty", "5", "gamedescription")}));
}

class HeaderPcTest : public HeaderTest {
 protected:
  HeaderPcTest() { p.facts.platform = "pc"; }
};

TEST_F(HeaderPcTest, ShareOnTheDesktopIsDimmedAndSaysSo) {
  OpenGamePage(5);
  Tap("spr_v_header_button_share");
  p.te.Advance(0.1);
  Tap("obj_v_header_options_button_share");
  p.te.Advance(0.2);
  EXPECT_EQ(p.bridge.Count("Share"), 0u);
  EXPECT_EQ(TextOf("txt_int_popup"), "The button is not working.");
  EXPECT_EQ(p.te.scene.Get<platform::Text>("txt_int_popup")->WidthLimit(), 800);
  EXPECT_DOUBLE_EQ(p.te.scene.Find("obj_v_header_options_button_share")->Alpha(), 0.5);
  EXPECT_TRUE(Header().IsOptionsOpen());
}

TEST_F(HeaderTest, TitleFollowsTheSceneAndTheOfferPage) {
  Switch("v_settings");
  EXPECT_EQ(Header().TitleId(), "str_settings_title");
  Switch("v_offerdescription");
  Switch("v_gamedescription", Value{{"game", Value{{"id", 5}}}});
  EXPECT_EQ(Header().TitleId(), "str_gamedescription_from_offer_title");
}

}  // namespace

namespace {

// A launched game has the screen to itself: neither bar is drawn or pressed, the header's
// back action does not step the hub back, and a footer message sent meanwhile (the in-game forms
// send them) waits for the return; back on the hub both bars are as the scene and that message
// leave them.
TEST_F(HeaderTest, BarsStayOffARunningGameAndComeBackOnReturn) {
  struct Case {
    const char* label;
    std::optional<bool> footerDuringGame;  // a footer message while the game runs
    bool footerAfter;
  };
  const Case cases[] = {
      {"no footer message", std::nullopt, true},
      {"footer turned on in game", true, true},
      {"footer turned off in game", false, false},
  };
  StoreGame(5, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Interface().SetFooterActive(Value{{"active", true}});
    OpenGamePage(5);
    ASSERT_TRUE(OnScreen("obj_v_header"));
    ASSERT_TRUE(OnScreen("v_footer"));
    const size_t depth = StackSize();

    ASSERT_TRUE(Root().GamesList()->PlayGame(5));
    p.te.Advance(0.5);
    for (const char* bar : {"v_header", "v_footer"}) {
      EXPECT_FALSE(OnScreen(bar)) << bar;
      EXPECT_FALSE(p.te.scene.Find(bar)->TakesInput()) << bar;
    }
    // Taps where the bars' buttons were reach neither of them.
    EXPECT_FALSE(p.te.Tap("spr_v_header_button_back"));
    EXPECT_FALSE(p.te.Tap("obj_v_footer_button_club"));
    Header().ButtonPress();  // what the back key does in the header
    if (c.footerDuringGame) Interface().SetFooterActive(Value{{"active", *c.footerDuringGame}});
    p.te.Advance(0.5);
    EXPECT_EQ(Current(), "v_gamedescription");
    EXPECT_EQ(StackSize(), depth);
    EXPECT_FALSE(OnScreen("v_footer"));

    p.host.ReturnToHub();
    p.te.Advance(0.5);
    EXPECT_TRUE(OnScreen("obj_v_header"));
    EXPECT_TRUE(OnScreen("spr_v_header_button_back"));
    EXPECT_TRUE(p.te.scene.Find("v_header")->TakesInput());
    EXPECT_EQ(OnScreen("v_footer"), c.footerAfter);
    EXPECT_EQ(p.te.scene.Find("v_footer")->TakesInput(), c.footerAfter);
    // The back key steps the hub back again.
    Back();
    p.te.Advance(0.5);
    EXPECT_EQ(Current(), "v_gameslist");
  }
}

}  // namespace
