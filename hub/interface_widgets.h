// What the interface model asks of the shared widgets. The widgets are views and the model
// never includes a view, so each widget that the model calls implements one of these
// contracts besides its module base; the model finds it by its global name in the module
// registry ("v_dialog", "v_waiting", "v_keyboard", "v_terms", "v_interface"). A widget that is
// not loaded (the first 0.2 s after start, or over a game where one is missing) counts as not
// shown and as an empty dialog stack.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/value.h"

namespace hub {

// v_dialog.
class dialog_layer {
 public:
  virtual ~dialog_layer() = default;
  // True while at least one dialog instance is open.
  virtual bool IsDialogShowed() const = 0;
  // The kinds of the open instances, bottom first.
  virtual std::vector<std::string> GetDialogStack() const = 0;
};

// v_waiting.
class waiting_indicator {
 public:
  virtual ~waiting_indicator() = default;
  virtual bool IsWaitingShowed() const = 0;
};

// v_keyboard.
class keyboard_widget {
 public:
  virtual ~keyboard_widget() = default;
  // Binds the keyboard to the text edit `txt_obj`; `deftext` is the starting text (none: the
  // edit's current text); `returnfunc` ends the edit; `cancelfunc` runs on a forced hide.
  virtual void Show(const std::string& txt_obj, const std::optional<std::string>& deftext,
                    std::function<void()> returnfunc, std::function<void()> cancelfunc) = 0;
  // `params`: properties for the bound edit (null: none); `forced` restores the edit as Show
  // found it and runs the cancel action (else the return action).
  virtual void Hide(const platform::Value& params, bool forced) = 0;
  // True from the end of the slide-in to the start of the slide-out.
  virtual bool IsKeyboardShowed() const = 0;
  // 1000 x scale factor + bottom inset, screen pixels.
  virtual double GetKeyboardHeight() const = 0;
};

// v_terms.
class terms_overlay {
 public:
  virtual ~terms_overlay() = default;
  virtual bool IsTermsShowed() const = 0;
};

// v_interface: link bar, page icons and pointer popup.
class interface_links {
 public:
  virtual ~interface_links() = default;
  // The room's link bar, inside the object `attach` when given, else above the footer.
  virtual void CallTermsPanel(const std::string& room,
                              const std::optional<std::string>& attach) = 0;
  virtual void CloseTermsPanel(const std::string& room) = 0;
  // The page icon of `page` put into the object `attach`; `title` makes the copy's names
  // distinct.
  virtual void CreatePageIcon(const std::string& page, const std::string& attach,
                              const std::optional<std::string>& title) = 0;
  // `positions` {x, y} in screen pixels from the top-left; `text` a string id or a text;
  // `width` the wrap width in design units (none: 650); `bHidePoint` the self-hiding notice.
  virtual void ShowPopupPoint(const platform::Value& positions, const std::string& text,
                              std::optional<double> width, bool bHidePoint) = 0;
};

}  // namespace hub
