// The desktop stand-in for the system message box: drawn in the scene above everything else,
// so that it never blocks the loop and shows in headless screenshots too.
//
// Box n (counting from 1 in a run) is the layout "lay_runner_msgbox_<n>" on the application
// root, over the whole screen (it takes every press while it is open), with a dimmed backdrop,
// a panel, the title "txt_runner_msgbox_<n>_title", the body "txt_runner_msgbox_<n>_body" and
// one sprite per button "spr_runner_msgbox_<n>_button_<i>" (i from 0) with its label. A tap on
// a button closes the box and replies with the button's index; a box without buttons closes at
// a tap anywhere and replies -1. Boxes answer on the release, so that neither the press nor the
// release reaches what lies beneath. Boxes opened while one is showing lie on top of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {
class Scene;
class Object;
}  // namespace platform

namespace runner {

class MessageBoxOverlay {
 public:
  static constexpr int kBaseDepth = 1000000;

  MessageBoxOverlay(platform::Scene& scene, int screenWidth, int screenHeight);

  void Show(const std::string& title, const std::string& body,
            const std::vector<std::string>& buttons, std::function<void(int)> reply);

  // Boxes open now.
  size_t OpenCount() const;
  static std::string LayoutName(int box);
  static std::string ButtonName(int box, int index);

 private:
  platform::Scene& scene_;
  double w_, h_;
  int next_ = 1;
};

}  // namespace runner
