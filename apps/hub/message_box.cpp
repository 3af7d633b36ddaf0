/*
 * Draws modal message boxes out of scene objects. Show builds a layout under the application root,
 * measures the two texts, sizes the panel from them and then places the buttons. No record of a
 * box is kept outside the scene: closing and counting both find boxes by layout name. The answer
 * travels through a closure shared by the release handlers, which deletes the box before it
 * replies.
 */
#include "message_box.h"

#include <algorithm>
#include <memory>

#include "platform/scene.h"
#include "sdl/images.h"

namespace runner {

namespace {

// One white pixel, stretched and tinted into the box's rectangles.
std::shared_ptr<const platform::Image> Pixel() {
  static const std::shared_ptr<const platform::Image> pixel =
      platform::SolidImage(1, 1, 255, 255, 255);
  return pixel;
}

// x and y are the centre, not the top-left corner: the backdrop passes w_ / 2, h_ / 2 with the
// full size.
platform::Sprite* Rectangle(platform::Scene& scene, const std::string& name,
                            platform::Object* parent, double x, double y, double w, double h,
                            const platform::Color& color) {
  auto* s = scene.Create<platform::Sprite>(name, parent);
  if (!s) return nullptr;
  s->SetPixels(Pixel());
  s->SetPosition(x, y);
  s->SetSize(w, h);
  s->SetTint(color);
  return s;
}

// A nine-slice grid of the hub's art (its `margin` of shadow lies outside the rectangle);
// without the image file it is a rectangle of its tint.
platform::Grid* Frame(platform::Scene& scene, const std::string& name, platform::Object* parent,
                      const char* image, double inset, double margin, double x, double y, double w,
                      double h, double corner, const platform::Color& color) {
  auto* g = scene.Create<platform::Grid>(name, parent);
  if (!g) return nullptr;
  // The shadow shrinks with the corners, so the grid must grow by the scaled margin for its
  // visible edge to land on the rectangle. For the panel at unit 27 the corner is 32.4, so out =
  // 24 * 32.4 / 64 = 12.15 px on each side.
  const double out = margin * corner / inset;
  g->SetImage(image);
  g->SetInsets(inset, inset, inset, inset);
  g->SetFrame({x - out, y - out, w + 2 * out, h + 2 * out}, corner, corner);
  g->SetTint(color);
  g->SetInput(false);
  return g;
}

platform::Text* Label(platform::Scene& scene, const std::string& name, platform::Object* parent,
                      const std::string& text, double size, double widthLimit,
                      const platform::Color& color) {
  auto* t = scene.Create<platform::Text>(name, parent);
  if (!t) return nullptr;
  t->SetText(text);
  t->SetFontSize(size);
  t->SetWidthLimit(widthLimit);
  t->SetFontColor(color);
  t->SetInput(false);
  return t;
}

}  // namespace

MessageBoxOverlay::MessageBoxOverlay(platform::Scene& scene, int screenWidth, int screenHeight)
    : scene_(scene), w_(screenWidth), h_(screenHeight) {}

std::string MessageBoxOverlay::LayoutName(int box) {
  return "lay_runner_msgbox_" + std::to_string(box);
}

std::string MessageBoxOverlay::ButtonName(int box, int index) {
  return "spr_runner_msgbox_" + std::to_string(box) + "_button_" + std::to_string(index);
}

size_t MessageBoxOverlay::OpenCount() const {
  size_t n = 0;
  // Looks at direct children of the root only. A panel's name starts with the same prefix, but it
  // sits inside its box's layout and so is not counted twice.
  for (const platform::Object* child : scene_.AppRoot().Children()) {
    if (child->Name().rfind("lay_runner_msgbox_", 0) == 0) ++n;
  }
  return n;
}

void MessageBoxOverlay::Show(const std::string& title, const std::string& body,
                             const std::vector<std::string>& buttons,
                             std::function<void(int)> reply) {
  const int n = next_++;
  const std::string id = std::to_string(n);
  const std::string layoutName = LayoutName(n);
  auto* layout = scene_.Create<platform::Layout>(layoutName, &scene_.AppRoot());
  if (!layout) return;
  // Boxes are laid out in window pixels, whatever stage the application root shows.
  const platform::Object& root = scene_.AppRoot();
  // The inverse scale cancels the root's: a root scaled by 2 gives the layout 0.5. A zero scale
  // cannot be inverted, so the layout then keeps its own.
  if (root.ScaleX() != 0 && root.ScaleY() != 0)
    layout->SetScale(1 / root.ScaleX(), 1 / root.ScaleY());
  layout->SetSize(w_, h_);
  // Later boxes get a greater depth: box 2 lies at 1000002, over box 1 at 1000001.
  layout->SetDepth(kBaseDepth + n);
  layout->SetInputRect({0, 0, w_, h_});

  // Each button's handler holds its own copy of close; the shared pointer makes them all use one
  // reply, so that it is given at most once.
  auto shared = std::make_shared<std::function<void(int)>>(std::move(reply));
  // The box goes first and the reply is moved out and cleared before it is called, so a reply may
  // itself open another box, and a second close finds neither box nor reply. An empty reply just
  // closes the box.
  auto close = [this, layoutName, shared](int index) {
    if (platform::Object* box = scene_.Find(layoutName)) scene_.Delete(box);
    if (*shared) {
      auto answer = std::move(*shared);
      *shared = nullptr;
      answer(index);
    }
  };

  Rectangle(scene_, "spr_runner_msgbox_" + id + "_dim", layout, w_ / 2, h_ / 2, w_, h_,
            {0, 0, 0, 0.6});
  if (buttons.empty()) {
    layout->SetReleaseHandler([close](const platform::PointerEvent&) { close(-1); });
  }

  const double unit = std::min(w_, h_) / 20.0;  // 27 px on the default window
  const double panelW = w_ * 0.84, inner = panelW - 2 * unit;
  const platform::Color ink{0.1, 0.1, 0.12, 1};
  auto* panel = scene_.Create<platform::Layout>("lay_runner_msgbox_" + id + "_panel", layout);
  platform::Text* titleText =
      Label(scene_, "txt_runner_msgbox_" + id + "_title", panel, title, unit * 1.1, inner, ink);
  platform::Text* bodyText =
      Label(scene_, "txt_runner_msgbox_" + id + "_body", panel, body, unit * 0.8, inner, ink);
  // The panel's height depends on the wrapped texts, which is why they are created before the
  // frame. With unit 27, a title 30 high, a body 60 high and buttons, panelH = 27 + 30 + 16.2 + 60
  // + 75.6 + 27 = 235.8.
  const double titleH = titleText ? titleText->DrawSize().h : 0;
  const double bodyH = bodyText ? bodyText->DrawSize().h : 0;
  const double buttonH = unit * 1.8;
  const double panelH =
      unit + titleH + unit * 0.6 + bodyH + (buttons.empty() ? 0 : unit + buttonH) + unit;
  const double top = (h_ - panelH) / 2;
  if (panel) panel->SetPosition((w_ - panelW) / 2, top);
  Frame(scene_, "grd_runner_msgbox_" + id + "_panel", panel, "assets/vazevev/resources/ui/panel",
        64, 24, 0, 0, panelW, panelH, unit * 1.2, {0.96, 0.96, 0.97, 1});
  // The panel's rectangle was created after the texts; put the texts back on top.
  if (titleText) {
    scene_.Attach(*titleText, *panel);
    titleText->SetPosition(panelW / 2, unit + titleH / 2);
  }
  if (bodyText) {
    scene_.Attach(*bodyText, *panel);
    bodyText->SetPosition(panelW / 2, unit + titleH + unit * 0.6 + bodyH / 2);
  }

  const double buttonsTop = panelH - unit - buttonH;
  const size_t count = buttons.size();
  const double gap = unit * 0.5;
  // The buttons share the inner width equally. On a 540 px wide window inner is 399.6 and the gap
  // 13.5, so three buttons are (399.6 - 27) / 3 = 124.2 wide with centres at 89.1, 226.8 and
  // 364.5. No buttons means no division.
  const double buttonW = count ? (inner - gap * (count - 1)) / count : 0;
  for (size_t i = 0; i < count; ++i) {
    const int index = static_cast<int>(i);
    double cx = unit + buttonW / 2 + i * (buttonW + gap);
    // The button is a clear sprite (what a tap finds) over its rounded face.
    platform::Sprite* button = Rectangle(scene_, ButtonName(n, index), panel, cx,
                                         buttonsTop + buttonH / 2, buttonW, buttonH, {1, 1, 1, 0});
    if (!button) continue;
    // Coordinates inside the button count from its centre, hence the negative halves here and in
    // the input rectangle.
    Frame(scene_, "grd_runner_msgbox_" + id + "_button_" + std::to_string(index), button,
          "assets/vazevev/resources/ui/button", 48, 12, -buttonW / 2, -buttonH / 2, buttonW,
          buttonH, buttonH / 2, {0.16, 0.42, 0.86, 1});
    button->SetInputRect({-buttonW / 2, -buttonH / 2, buttonW, buttonH});
    button->SetReleaseHandler([close, index](const platform::PointerEvent&) { close(index); });
    Label(scene_, "txt_runner_msgbox_" + id + "_button_" + std::to_string(index), button,
          buttons[i], unit * 0.8, buttonW, {1, 1, 1, 1});
  }
}

}  // namespace runner
