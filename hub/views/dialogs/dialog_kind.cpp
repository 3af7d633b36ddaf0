/*
 * Carries a dialog from layout to screen and back. The constructor finds or loads the kind's
 * template, and Init scales it and adds the back. For each showing PrepareInstance clones the
 * template or reuses an earlier clone, Show attaches it to the dialog root and Destroy detaches
 * it. Objects are reached by name, template name plus id, so instances of one kind stay apart.
 * Button presses return to the kind's ButtonPress with the record they were bound with.
 */
#include "hub/views/dialogs/dialog_kind.h"

#include <utility>

#include "hub/views/v_vazevev.h"
#include "hub/views/widgets/v_dialog.h"
#include "platform/layout_loader.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/strings.h"

namespace hub {

dialog_kind::dialog_kind(v_dialog& layer, Options options)
    : layer_(layer), env_(layer.Env()), options_(std::move(options)) {
  platform::Scene& scene = env_.platform.scene;
  platform::Object* templ = scene.Find(TemplateName());
  // A template already in the scene is used as it stands; the layout is loaded only when the name
  // is not found. A failed load is traced and construction goes on.
  if (!templ) {
    templ = platform::LayoutLoader(scene).LoadModule(env_.assetDir, "v_dialog_" + Type());
    if (!templ) layer_.Trace("[ERROR] no template for the dialog", Type());
  }
  platform::Object* defaults = scene.Find(v_dialog::kDefaults);
  if (templ && defaults) scene.Attach(*templ, *defaults);
  // The template's captions are string ids.
  for (const std::string& name : env_.toolkit.FindAllTexts(TemplateName())) {
    auto* text = scene.Get<platform::Text>(name);
    // Captions that do not begin with "str_" are left alone. This happens on the template, before
    // an instance is cloned from it.
    if (text && text->GetText().rfind("str_", 0) == 0) SetTextOf(*text, text->GetText());
  }
}

std::string dialog_kind::InstanceName(const std::string& base, int dialogId) {
  return base + "_" + std::to_string(dialogId);
}

void dialog_kind::Init() {
  // With repeatInit the scale and position are worked out again at each call, while the clones
  // below are still made once, because their names are tested first.
  if (initialized_ && !options_.repeatInit) return;
  platform::Scene& scene = env_.platform.scene;
  const double s = layer_.Scale();
  if (platform::Object* panel = scene.Find(PanelName())) {
    panel->SetScale(s);
    // The offsets are scaled too, as the position is measured outside the panel's own scale. With
    // width 1408, height 1232 and s = 0.5 the panel goes to (-352, -308). Without vertical
    // centring the current y is kept.
    const double y = options_.centreVertically ? -(options_.height * s) / 2 : panel->Y();
    panel->SetPosition(-(options_.width * s) / 2, y);
  }
  platform::Object* templ = scene.Find(TemplateName());
  const std::string suffix = "_" + Type();
  if (templ) {
    // One back per kind, beneath the panel, however often the preparation runs.
    if (!scene.Exists(std::string(v_dialog::kBack) + suffix)) {
      if (platform::Object* back = scene.Clone(v_dialog::kBack, suffix, nullptr, true)) {
        scene.AttachAt(*back, *templ, 0);
      }
    }
    if (options_.hasEditCatcher && !scene.Exists(std::string(v_dialog::kTransparent) + suffix)) {
      if (platform::Object* catcher = scene.Clone(v_dialog::kTransparent, suffix, templ, true)) {
        catcher->SetInput(false);
      }
    }
  }
  initialized_ = true;
}

int dialog_kind::PrepareInstance(const DialogParamsPtr& params) {
  // A null record, a record without an id and an id of 0 all end in 0, so 0 cannot name an
  // instance. Each Prepare must stop on it.
  const int id = params && params->dialogId ? *params->dialogId : 0;
  if (id == 0) return 0;
  platform::Scene& scene = env_.platform.scene;
  const std::string name = InstanceName(TemplateName(), id);
  // A closed instance is only detached, so it is found here by name and keeps its last texts and
  // visibility. Prepare therefore has to set whatever may differ between showings.
  if (!scene.Exists(name)) {
    scene.Clone(TemplateName(), "_" + std::to_string(id), scene.Find(v_dialog::kDefaults), true);
  }
  // No edit is under way in a fresh showing: the catcher lets presses through to the form.
  if (options_.hasEditCatcher) {
    // Init named the template's catcher with the kind as suffix, and Object adds the id, so the
    // instance's name ends in "_change_name_7" for id 7 of "change_name".
    std::string catcher = v_dialog::kTransparent;
    catcher += "_" + Type();
    if (platform::Object* object = Object(catcher, id)) object->SetInput(false);
  }
  return id;
}

void dialog_kind::Show(int dialogId) {
  platform::Scene& scene = env_.platform.scene;
  platform::Object* instance = scene.Find(InstanceName(TemplateName(), dialogId));
  platform::Object* root = scene.Find(v_dialog::kRoot);
  if (instance && root) scene.Attach(*instance, *root);
}

void dialog_kind::Destroy(int dialogId) {
  platform::Scene& scene = env_.platform.scene;
  if (platform::Object* instance = scene.Find(InstanceName(TemplateName(), dialogId))) {
    scene.Detach(*instance);
  }
}

void dialog_kind::BindButton(const std::string& object, int dialogId, const std::string& buttonName,
                             const DialogParamsPtr& params) {
  v_vazevev* view = env_.toolkit.GetViewRoot();
  if (!view) return;
  // The button holds the record until the instance is bound again by its next Prepare.
  view->ButtonInit(InstanceName(object, dialogId),
                   layer_.Guard([this, params, buttonName] { ButtonPress(buttonName, params); }));
}

void dialog_kind::CloseOwn(const DialogParamsPtr& params) {
  if (params && params->dialogId) layer_.CloseInstance(*params->dialogId);
}

void dialog_kind::AcceptThenAutohide(const DialogParamsPtr& params) {
  // The record must not be null here, unlike in CloseOwn. The callback runs while the instance is
  // still open.
  if (params->acceptCallback) params->acceptCallback({});
  if (params->autohide) CloseOwn(params);
}

void dialog_kind::CloseThenCancel(const DialogParamsPtr& params) {
  // The id is read from the record, so the instance is closed before the callback runs and a
  // callback that opens another dialog starts after that close.
  CloseOwn(params);
  if (params->cancelCallback) params->cancelCallback();
}

platform::Object* dialog_kind::Object(const std::string& base, int dialogId) const {
  return env_.platform.scene.Find(InstanceName(base, dialogId));
}

platform::Text* dialog_kind::TextOf(const std::string& base, int dialogId) const {
  return env_.platform.scene.Get<platform::Text>(InstanceName(base, dialogId));
}

std::string dialog_kind::Translate(const std::string& textOrId) const {
  return env_.platform.strings.Get(textOrId);
}

void dialog_kind::SetTextOf(platform::Text& text, const std::string& textOrId) const {
  text.SetText(Translate(textOrId));
}

void dialog_kind::SetText(const std::string& base, int dialogId,
                          const std::string& textOrId) const {
  if (platform::Text* text = TextOf(base, dialogId)) text->SetText(Translate(textOrId));
}

void dialog_kind::SetShown(const std::string& base, int dialogId, bool shown) const {
  if (platform::Object* object = Object(base, dialogId)) {
    // Visibility and activity are switched together, so one call with true undoes an earlier one
    // with false.
    object->SetVisible(shown);
    object->SetActive(shown);
  }
}

}  // namespace hub
