/*
 * Holds what the views have in common: loading a module's layout with its texts translated,
 * looking up objects and buttons, tracing with the view's tag, and reporting button clicks to
 * analytics. A view's constructor loads the layout first, so derived constructors can bind objects
 * at once. Buttons go on to the view root, which does the actual press handling.
 */
#include "hub/views/view_base.h"

#include "hub/vazevev/vazevev.h"
#include "hub/views/v_vazevev.h"
#include "platform/layout_loader.h"
#include "platform/phone_bridge.h"
#include "platform/platform.h"
#include "platform/strings.h"
#include "platform/trace.h"

namespace hub {

platform::Object* LoadModuleLayout(HubEnv& env, const std::string& module,
                                   const std::string& rootName) {
  const std::string& expected = rootName.empty() ? module : rootName;
  platform::Scene& scene = env.platform.scene;
  // A layout already in the scene is returned untouched, so its texts are not looked up a second
  // time.
  if (platform::Object* existing = scene.Find(expected)) return existing;
  platform::LayoutLoader loader(scene);
  platform::Object* root = loader.LoadModule(env.assetDir, module);
  if (!root) {
    env.platform.trace.Line(" [VIEW] [ERROR] no layout for " + module);
    return nullptr;
  }
  // A wrong root name is reported, but the root is still returned and its texts are still
  // translated.
  if (root->Name() != expected) {
    env.platform.trace.Line(" [VIEW] [ERROR] the layout of " + module + " has the root object '" +
                            root->Name() + "'");
  }
  // The layout names its texts by string id.
  for (const std::string& name : env.toolkit.FindAllTexts(root->Name())) {
    auto* text = scene.Get<platform::Text>(name);
    // Position 0 makes this a prefix test: "str_links_terms" is replaced by its text, while
    // "my_str_links" stays as written.
    if (text && text->GetText().rfind("str_", 0) == 0) {
      text->SetText(env.platform.strings.Get(text->GetText()));
    }
  }
  return root;
}

view_core::view_core(HubEnv& env, const char* name, const char* tag)
    : env_(env), scope_(env.platform.bus), name_(name), tag_(tag) {
  LoadModuleLayout(env_, name_);
}

void LogClickButton(HubEnv& env, const ClickFields& fields) {
  platform::Value record = platform::Value::object();
  record["button_source"] = fields.button_source;
  record["tab_name"] = fields.tab_name;
  record["game_id"] = fields.game_id;
  record["info_type"] = fields.info_type;
  record["popup_name"] = fields.popup_name;
  env.platform.bridge.LogAnalytics("ClickButton", record, true);
}

void view_core::TraceValues(std::vector<platform::Value> args) const {
  if (!env_.toolkit.GetViewRoot()) return;
  // The prefix goes in front of the caller's values: "Loaded!" from the loader becomes "[VIEW]",
  // "[LOADER]", "Loaded!".
  args.insert(args.begin(), {platform::Value("[VIEW]"), platform::Value(tag_)});
  env_.toolkit.TraceValues(args);
}

bool view_core::ButtonInit(const std::string& object, std::function<void()> handler) {
  // Recorded before the lookup, so a failed binding is listed too; the empty kind tells a button
  // from an object listed by Bind.
  bindings_.push_back({object, std::nullopt});
  v_vazevev* view = env_.toolkit.GetViewRoot();
  if (!view) {
    TraceValues({"[ERROR] ButtonInit: no view root for", object});
    return false;
  }
  return view->ButtonInit(object, scope_.Guard(std::move(handler)));
}

platform::Object* view_core::Bind(const std::string& object, platform::Kind kind) {
  bindings_.push_back({object, kind});
  platform::Object* found = env_.platform.scene.Find(object);
  if (!found) Trace("[ERROR] no object", object);
  return found;
}

screen_base::screen_base(HubEnv& env, const char* name, const char* tag)
    : view_core(env, name, tag), openScope_(env.platform.bus) {}

void screen_base::Close(const platform::Value& parameters) {
  (void)parameters;
  // Ends what was tied to this opening, while scope_ lives on with the view. An override has to
  // call this or end openScope_ itself.
  openScope_.End();
}

// Keeps plain pointers to the three models, so they must outlive the widget; a widget's
// constructor cannot use them yet.
void widget_base::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  interface_ = &interface;
  root_ = &root;
  net_ = &net;
  Trace("Loaded!");
}

// Unlike the version in view_core, this one does not require a view root.
void ingame_dialog_base::TraceValues(std::vector<platform::Value> args) const {
  args.insert(args.begin(), {platform::Value("[VIEW]"), platform::Value(tag_)});
  env_.toolkit.TraceValues(args);
}

}  // namespace hub
