// SDL events into the scene's input: the left mouse button and the mouse's moves become
// pointer 0's press, moves and release (touches arrive as mouse events, which SDL makes for
// them); typed text goes to the focused text edit, Backspace removes a character, Enter runs the
// edit's enter action, Ctrl+V pastes. Escape is the back key. Closing the window quits; the
// window coming back into focus, and back from being minimised, are the host's resume and
// unpause.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

namespace platform {

class Input;

class EventTranslator {
 public:
  struct Hooks {
    std::function<void()> quit;
    std::function<void()> back;
    std::function<void()> resumed;
    std::function<void()> unpaused;
    // The clipboard's text (for pasting); empty when there is none.
    std::function<std::string()> clipboard;
  };

  EventTranslator(Input& input, Hooks hooks);

  void Handle(const SDL_Event& event);
  // Window pixels to scene pixels (when the renderer's output differs from the window's size).
  void SetScale(double sx, double sy) {
    scaleX_ = sx;
    scaleY_ = sy;
  }

 private:
  void Run(const std::function<void()>& hook) {
    if (hook) hook();
  }

  Input& input_;
  Hooks hooks_;
  double scaleX_ = 1.0, scaleY_ = 1.0;
  bool focusLost_ = false;
  bool minimised_ = false;
};

}  // namespace platform
