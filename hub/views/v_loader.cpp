#include "hub/views/v_loader.h"

#include "hub/views/v_vazevev.h"
#include "hub/views/view_util.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

template <class... A>
void v_loader::Trace(const A&... args) const {
  if (auto* view = env_.toolkit.GetViewRoot()) view->Trace(kTag, args...);
}

v_loader::v_loader(HubEnv& env) : env_(env) {
  LoadModuleLayout(env_, kName);
}

void v_loader::Init(m_vazevev& root) {
  root_ = &root;
  platform::Scene& scene = env_.platform.scene;
  const platform::Size app = env_.toolkit.GetAppSize();
  if (platform::Object* loader = scene.Find(kName)) loader->SetPosition(app.w / 2, app.h / 2);
  if (platform::Object* back = scene.Find(kBackground)) {
    back->SetScale(app.w / kBackgroundWidth, app.h / kBackgroundHeight);
  }
  if (platform::Object* content = scene.Find(kContent)) {
    content->SetScale(env_.toolkit.GetScaleFactor());
  }
  // The layout names its texts by string id.
  for (const std::string& name : env_.toolkit.FindAllTexts(kName)) {
    auto* text = scene.Get<platform::Text>(name);
    if (text && text->GetText().rfind("str_", 0) == 0) {
      text->SetText(env_.platform.strings.Get(text->GetText()));
    }
  }
  Trace("Loaded!");
}

}  // namespace hub
