// dialog_kind: one kind of dialog of the dialog layer (v_dialog), and the mechanics the kinds
// share. A kind's template is "obj_v_dialog_<kind>" with its panel layout
// "layout_v_dialog_<kind>_root", loaded from assets/layouts/v_dialog_<kind>.json under
// "obj_v_dialog_defaults". An instance is the template cloned with every name followed by
// "_<dialogId>"; closing detaches it and a later instance with the same id reuses it after
// Prepare has reset it.
//
// A new kind derives from dialog_kind, fills its instance in Prepare (after PrepareInstance)
// and reacts in ButtonPress; it is listed in dialog_kinds.cpp.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/hub_env.h"
#include "hub/models/m_interface.h"
#include "platform/value.h"

namespace platform {
class Object;
class Text;
}  // namespace platform

namespace hub {

class v_dialog;

class dialog_kind {
 public:
  struct Options {
    std::string type;
    double width = 1408;           // panel size in design units
    double height = 0;             // 0: the kind sizes its panel itself
    bool centreVertically = true;  // false: only across (the panel is placed by SetBackSize)
    bool isSingleton = false;
    bool repeatInit = false;      // preparation at every show
    bool hasEditCatcher = false;  // form kinds copy the edit catcher into their template
  };

  dialog_kind(v_dialog& layer, Options options);
  virtual ~dialog_kind() = default;
  dialog_kind(const dialog_kind&) = delete;
  dialog_kind& operator=(const dialog_kind&) = delete;

  const std::string& Type() const { return options_.type; }
  bool IsSingleton() const { return options_.isSingleton; }
  bool IsInitialized() const { return initialized_; }

  // The kind's preparation: the panel takes the scale s and is centred on the dialog root; the
  // layer's back is copied into the template (once, beneath the panel), and the edit catcher in
  // the form kinds. Skipped once done, unless the kind repeats it at every show.
  virtual void Init();
  // Makes or reuses the instance and fills it from `params`.
  virtual void Prepare(const DialogParamsPtr& params) = 0;
  // Attaches the instance under the dialog root "obj_v_dialog", on top.
  virtual void Show(int dialogId);
  virtual void Hide(int dialogId) { (void)dialogId; }
  // Detaches the instance; its objects stay for reuse.
  virtual void Destroy(int dialogId);
  virtual void ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) = 0;
  // After each key while one of the instance's fields is edited (form kinds).
  virtual void UpdateEditText(int dialogId, const std::string& fieldType,
                              const platform::Value& editingData) {
    (void)dialogId, (void)fieldType, (void)editingData;
  }
  // Error texts from "Event_Interface_Dialog_SetErrors" (kinds with an error line).
  virtual void UpdateErrors(int dialogId, const platform::Value& errorsList) {
    (void)dialogId, (void)errorsList;
  }

  // "obj_v_dialog_<kind>", "layout_v_dialog_<kind>_root".
  std::string TemplateName() const { return "obj_v_dialog_" + Type(); }
  std::string PanelName() const { return "layout_v_dialog_" + Type() + "_root"; }
  // `base` + "_" + id: the name an object of the template carries in instance `dialogId`.
  static std::string InstanceName(const std::string& base, int dialogId);

 protected:
  // Clones the template for the instance of `params->dialogId` unless it exists; returns the
  // instance's id (0 when the record has none).
  int PrepareInstance(const DialogParamsPtr& params);
  // Binds the instance's button `object` (a template name) to ButtonPress(buttonName, params).
  void BindButton(const std::string& object, int dialogId, const std::string& buttonName,
                  const DialogParamsPtr& params);
  // Closes this dialog's own instance (found by its id) without calling a callback.
  void CloseOwn(const DialogParamsPtr& params);
  // The two orders the kinds' buttons follow: acceptCallback (no arguments), then the close
  // when autohide is set; and the close, then cancelCallback.
  void AcceptThenAutohide(const DialogParamsPtr& params);
  void CloseThenCancel(const DialogParamsPtr& params);

  // The instance's object of the template name `base`; null (traced by the scene) when absent.
  platform::Object* Object(const std::string& base, int dialogId) const;
  platform::Text* TextOf(const std::string& base, int dialogId) const;
  // Sets the instance's text `base` to the string of `textOrId` (a ready text stays as it is).
  void SetText(const std::string& base, int dialogId, const std::string& textOrId) const;
  void SetTextOf(platform::Text& text, const std::string& textOrId) const;
  void SetShown(const std::string& base, int dialogId, bool shown) const;
  std::string Translate(const std::string& textOrId) const;

  v_dialog& layer_;
  HubEnv& env_;
  Options options_;
  bool initialized_ = false;
};

// Every kind the dialog layer offers, in registration order.
std::vector<std::unique_ptr<dialog_kind>> MakeDialogKinds(v_dialog& layer);

}  // namespace hub
