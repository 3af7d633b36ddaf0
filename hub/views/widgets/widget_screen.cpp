/*
 * Sizes the screen for a widget and cancels the interface layer's scale while the widget sits over
 * a game, then stretches a modal's dimming and input rectangles over that screen. LayOutWidgetRoot
 * derives the mode from the platform facts and returns it; FitDimming takes mode and size as
 * arguments and keeps no state. Over a game it ignores the passed size and works from the
 * transforms of the moment, so its result holds only until the layer or widget moves.
 */
#include "hub/views/widgets/widget_screen.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "hub/vazevev/vazevev.h"
#include "platform/facts.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

WidgetScreen LayOutWidgetRoot(HubEnv& env, const std::string& root) {
  const platform::PlatformFacts& facts = env.platform.facts;
  WidgetScreen screen;
  screen.size = env.toolkit.GetAppSize();
  screen.scale = env.toolkit.GetScaleFactor();
  screen.inGame = facts.orientation != "portrait" && facts.platform != "pc";
  if (!screen.inGame) return screen;

  // The longer side becomes the width whichever way round the size is reported: 768 x 1024 gives w
  // = 1024 and h = 768, so kx and ky are both 1 on "ios".
  const double w = std::max(screen.size.w, screen.size.h);
  const double h = std::min(screen.size.w, screen.size.h);
  screen.size = {w, h};
  platform::Scene& scene = env.platform.scene;
  platform::Object& layer = scene.InterfaceLayer();
  double kx = layer.ScaleX();
  double ky = layer.ScaleY();
  if (facts.platform == "ios") {
    kx = w / 1024;
    ky = h / 768;
  }
  // A zero scale counts as 1, since 1 / kx would otherwise be infinite.
  if (kx == 0) kx = 1;
  if (ky == 0) ky = 1;
  const double shift = facts.deviceModel == "iPhone X" ? 58 : 0;
  if (platform::Object* object = scene.Find(root)) {
    scene.Attach(*object, layer);
    object->SetScale(1 / kx, 1 / ky);
    object->SetX(-shift);
  }
  return screen;
}

namespace {

// The whole screen in the own coordinates of `space` (its screen transform undone).
std::optional<platform::Rect> ScreenIn(HubEnv& env, const platform::Object& space) {
  platform::Affine inverse;
  if (!space.ScreenTransform().Invert(inverse)) return std::nullopt;
  const platform::Size app = env.toolkit.GetAppSize();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double left = kInf, top = kInf, right = -kInf, bottom = -kInf;
  // A rotating or mirroring transform can make any corner the extreme one, so all four are mapped
  // and the box around them is returned.
  for (const platform::Point corner :
       {platform::Point{0, 0}, {app.w, 0}, {0, app.h}, {app.w, app.h}}) {
    const platform::Point p = inverse.Apply(corner);
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  return platform::Rect{left, top, right - left, bottom - top};
}

}  // namespace

void FitDimming(HubEnv& env, bool overGame, platform::Size screen, platform::Object* back,
                std::initializer_list<platform::Object*> catchers) {
  if (!overGame) {
    const double w = screen.w;
    const double h = screen.h;
    if (back) {
      const platform::Size own = back->DrawSize();
      back->SetPosition(0, 0);
      if (own.w > 0 && own.h > 0) back->SetScale(w / own.w, h / own.h);
    }
    for (platform::Object* catcher : catchers) {
      if (catcher) catcher->SetInputRect({-w / 2, -h / 2, w, h});
    }
    return;
  }
  // A position is expressed in the parent's coordinates, so the parent's transform is inverted
  // here, while a catcher's input rectangle below uses its own. If the parent only scales by 2, a
  // 1000 x 500 screen gives r = {0, 0, 500, 250}, and a 100 x 50 sprite goes to (250, 125) at
  // scale 5.
  if (back && back->Parent()) {
    const platform::Size own = back->DrawSize();
    if (auto r = ScreenIn(env, *back->Parent()); r && own.w > 0 && own.h > 0) {
      back->SetPosition(r->x + r->w / 2, r->y + r->h / 2);
      back->SetScale(r->w / own.w, r->h / own.h);
    }
  }
  for (platform::Object* catcher : catchers) {
    if (!catcher) continue;
    if (auto r = ScreenIn(env, *catcher)) catcher->SetInputRect(*r);
  }
}

}  // namespace hub
