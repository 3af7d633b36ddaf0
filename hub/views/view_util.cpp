/*
 * Gets a module's root object by name, loading its layout file only when the scene has no such
 * object yet, and traces a failed load or a root whose name differs.
 */
#include "hub/views/view_util.h"

#include "platform/layout_loader.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/trace.h"

namespace hub {

platform::Object* LoadModuleLayout(HubEnv& env, const std::string& module) {
  platform::Scene& scene = env.platform.scene;
  if (platform::Object* existing = scene.Find(module)) return existing;
  platform::LayoutLoader loader(scene);
  platform::Object* root = loader.LoadModule(env.assetDir, module);
  if (!root) {
    env.platform.trace.Line(" [VIEW] [ERROR] no layout for " + module);
    return nullptr;
  }
  // A root with another name is still returned, but the Find above looks for `module` and will not
  // recognise it on the next call.
  if (root->Name() != module) {
    env.platform.trace.Line(" [VIEW] [ERROR] the layout of " + module + " has the root object '" +
                            root->Name() + "'");
  }
  return root;
}

}  // namespace hub
