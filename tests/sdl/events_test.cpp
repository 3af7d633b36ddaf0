// SDL events into the scene's input and the host's lifecycle hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "headless/test_engine.h"
#include "platform/input.h"
#include "sdl/events.h"

namespace sdl_test {
namespace {

// Feeds hand-made SDL events to an EventTranslator and checks what reaches the scene's input, the
// focused text edit and the host's hooks. The helpers here each build one zeroed event and fill
// just the union member that belongs to its type. The fixture's hooks and the tests' handlers
// append words to one log, so a single comparison shows what fired and in which order. The
// translator remembers earlier events, such as a lost focus, so the order within a sequence
// matters.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

// Makes key-down events only; repeat marks those that a held key goes on sending.
SDL_Event Key(SDL_Keycode key, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event Typed(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the buffer holds; the zeroed event then supplies the final
  // NUL, and longer text is cut.
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  return e;
}

SDL_Event Window(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

struct EventTest : ::testing::Test {
  headless::TestEngine te;
  std::vector<std::string> log;
  // The line break is there for the paste test, where the edit must end up with "xy".
  std::string clipboard = "x\ny";
  // Hooks() runs while the fixture is being built and te.input is passed along, so te has to be
  // declared before the translator.
  platform::EventTranslator translator{te.input, Hooks()};

  platform::EventTranslator::Hooks Hooks() {
    platform::EventTranslator::Hooks h;
    h.quit = [this] { log.push_back("quit"); };
    h.back = [this] { log.push_back("back"); };
    h.resumed = [this] { log.push_back("resumed"); };
    h.unpaused = [this] { log.push_back("unpaused"); };
    // Read at the time of the paste, so a test may change the member after the translator is made.
    h.clipboard = [this] { return clipboard; };
    return h;
  }
  void Feed(std::initializer_list<SDL_Event> events) {
    for (const SDL_Event& e : events) translator.Handle(e);
  }
};

TEST_F(EventTest, LeftButtonIsThePointer) {
  auto* button = te.scene.Create<platform::Layout>("lay_button", &te.scene.HubLevel());
  button->SetSize(100, 100);
  button->SetInputRect({0, 0, 100, 100});
  button->SetPressHandler([this](const platform::PointerEvent& e) {
    log.push_back("press " + std::to_string(int(e.position.x)));
  });
  button->SetReleaseHandler([this](const platform::PointerEvent& e) {
    log.push_back("release " + std::to_string(int(e.position.x)));
  });
  Feed({Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT),
        Mouse(SDL_MOUSEBUTTONUP, 10, 10, SDL_BUTTON_RIGHT)});
  EXPECT_TRUE(log.empty()) << "other buttons are not the pointer";

  // The move while pressed adds nothing to the log, and the release reports its own position, 50,
  // not that of the press.
  Feed({Mouse(SDL_MOUSEBUTTONDOWN, 20, 20), Mouse(SDL_MOUSEMOTION, 30, 40),
        Mouse(SDL_MOUSEBUTTONUP, 50, 50)});
  EXPECT_EQ(log, (std::vector<std::string>{"press 20", "release 50"}));
  EXPECT_DOUBLE_EQ(te.input.PointerX(), 50);

  Feed({Mouse(SDL_MOUSEMOTION, 150, 160)});
  EXPECT_DOUBLE_EQ(te.input.PointerY(), 160) << "moves without a press still track the pointer";
}

TEST_F(EventTest, TypingGoesToTheFocusedEdit) {
  auto* edit = te.scene.Create<platform::TextEdit>("ted_name", &te.scene.HubLevel());
  edit->SetPosition(50, 50);
  // Relative to the edit's position: around (50, 50) it covers x 0..100 and y 30..70, so the click
  // at (50, 50) below gives it focus.
  edit->SetInputRect({-50, -20, 100, 40});
  edit->SetEnterAction([this] { log.push_back("enter"); });

  Feed({Typed("lost")});
  EXPECT_EQ(edit->GetText(), "") << "nothing has focus yet";
  Feed({Mouse(SDL_MOUSEBUTTONDOWN, 50, 50), Mouse(SDL_MOUSEBUTTONUP, 50, 50)});
  ASSERT_EQ(te.input.Focused(), edit);

  struct Step {
    SDL_Event event;
    const char* text;
  };
  // The steps share one edit, and each text is its whole content after that event. The two bytes
  // c3 a9 are one UTF-8 character, which a single backspace must remove whole.
  const Step steps[] = {
      {Typed("ab"), "ab"},         {Typed("\xc3\xa9"), "ab\xc3\xa9"},
      {Key(SDLK_BACKSPACE), "ab"}, {Key(SDLK_v, KMOD_LCTRL), "abxy"},
      {Key(SDLK_v), "abxy"},  // a plain v key is typed as text input, not pasted
  };
  for (const Step& s : steps) {
    translator.Handle(s.event);
    EXPECT_EQ(edit->GetText(), s.text);
  }
  // Three events but two entries: the repeat in the middle is ignored, and the keypad's Enter
  // counts like Return.
  Feed({Key(SDLK_RETURN), Key(SDLK_RETURN, KMOD_NONE, true), Key(SDLK_KP_ENTER)});
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "enter"})) << "a held key enters once";
}

TEST_F(EventTest, WindowEventsReachTheHost) {
  struct Case {
    std::vector<SDL_Event> events;
    std::vector<std::string> log;
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // One translator serves all the cases, so its state carries over from one to the next. A gained
  // focus or a restored window is reported only after the matching loss, and a second gain in a
  // row adds nothing.
  const Case cases[] = {
      {{Window(SDL_WINDOWEVENT_CLOSE)}, {"quit"}},
      {{quit}, {"quit"}},
      {{Key(SDLK_ESCAPE), Key(SDLK_ESCAPE, KMOD_NONE, true)}, {"back"}},
      {{Window(SDL_WINDOWEVENT_FOCUS_GAINED)}, {}},
      {{Window(SDL_WINDOWEVENT_FOCUS_LOST), Window(SDL_WINDOWEVENT_FOCUS_GAINED),
        Window(SDL_WINDOWEVENT_FOCUS_GAINED)},
       {"resumed"}},
      {{Window(SDL_WINDOWEVENT_RESTORED)}, {}},
      {{Window(SDL_WINDOWEVENT_MINIMIZED), Window(SDL_WINDOWEVENT_RESTORED)}, {"unpaused"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    log.clear();
    for (const SDL_Event& e : c.events) translator.Handle(e);
    EXPECT_EQ(log, c.log) << "case " << n++;
  }
}

}  // namespace
}  // namespace sdl_test
