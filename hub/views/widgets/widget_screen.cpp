#include "hub/views/widgets/widget_screen.h"

#include <algorithm>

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

}  // namespace hub
