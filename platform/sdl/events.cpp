/*
 * Turns each SDL event into one call on the scene's input or one of the host's hooks, ignoring the
 * events it has no use for. Pointer positions are scaled on the way. Two flags remember a lost
 * focus and a minimised window, so that the matching hook runs only on a real return.
 */
#include "sdl/events.h"

#include "platform/input.h"

namespace platform {

EventTranslator::EventTranslator(Input& input, Hooks hooks)
    : input_(input), hooks_(std::move(hooks)) {}

void EventTranslator::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // SDL can send both a window close and a quit event when the last window closes, so the quit
      // hook has to tolerate being run twice.
      Run(hooks_.quit);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT) {
        input_.Press(event.button.x * scaleX_, event.button.y * scaleY_, 0);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) {
        input_.Release(event.button.x * scaleX_, event.button.y * scaleY_, 0);
      }
      break;
    case SDL_MOUSEMOTION:
      input_.Move(event.motion.x * scaleX_, event.motion.y * scaleY_, 0);
      break;
    case SDL_TEXTINPUT:
      input_.TypeText(event.text.text);
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      if (key == SDLK_BACKSPACE) {
        // Key repeats are let through here, so holding the key keeps deleting; Enter and back
        // ignore them and act once per press.
        input_.Backspace();
      } else if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && !event.key.repeat) {
        input_.Enter();
      } else if ((key == SDLK_ESCAPE || key == SDLK_AC_BACK) && !event.key.repeat) {
        Run(hooks_.back);
      } else if (key == SDLK_v && (event.key.keysym.mod & KMOD_CTRL) && hooks_.clipboard) {
        std::string text = hooks_.clipboard();
        // One line only: edits take no line breaks.
        std::string line;
        // Breaks are dropped, not replaced by spaces, so "a\r\nb" is pasted as "ab". A clipboard
        // holding only breaks types nothing.
        for (char c : text) {
          if (c != '\n' && c != '\r') line.push_back(c);
        }
        if (!line.empty()) input_.TypeText(line);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Run(hooks_.quit);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          focusLost_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // A focus gain with no loss before it, such as the first one after the window opens, is
          // not a resume.
          if (focusLost_) Run(hooks_.resumed);
          focusLost_ = false;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          minimised_ = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          // The shown event also arrives for a window that was never minimised, so the flag
          // decides whether this is an unpause.
          if (minimised_) Run(hooks_.unpaused);
          minimised_ = false;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

}  // namespace platform
