// v_dialog: the dialog layer. It keeps the registry of dialog kinds and the stack of open
// instances (the newest on top), and answers the three dialog messages of the interface model:
// show, close and error texts. Each instance has an id (one more than the highest open id) that
// suffixes its objects; "connection" is the only single-instance kind. It also carries the text
// editing of the form dialogs: a field is bound to the on-screen keyboard, each key of that
// field goes to the form, and the edit ends with the keyboard's return, a press beside the
// field, or the close of its dialog.
//
// Nothing here traces dialog parameters, key payloads or entry texts.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/interface_widgets.h"
#include "hub/models/m_interface.h"
#include "hub/views/view_base.h"
#include "platform/geometry.h"
#include "platform/value.h"

namespace hub {

class dialog_kind;

class v_dialog : public widget_base,
                 public dialog_layer,
                 public std::enable_shared_from_this<v_dialog> {
 public:
  static constexpr const char* kName = "v_dialog";
  static constexpr const char* kTag = "[DIALOG]";
  static constexpr const char* kRoot = "obj_v_dialog";
  static constexpr const char* kDefaults = "obj_v_dialog_defaults";
  static constexpr const char* kBack = "obj_v_dialog_back";
  static constexpr const char* kBackSprite = "spr_v_dialog_back";
  static constexpr const char* kInput = "obj_v_dialog_input";
  static constexpr const char* kTransparent = "obj_v_dialog_transparent";
  static constexpr const char* kDialogs = "obj_v_dialog_dialogs";

  struct Entry {
    std::string dialogType;
    int dialogId = 0;
  };
  // The edit under way: the form's kind, the entry being edited and its field type.
  struct EditData {
    std::string dialogType;
    std::string textObjName;
    std::string fieldType;
    int dialogId = 0;
  };

  // Loading the module loads its layout and the kinds' templates; the view root attaches the
  // root object "v_dialog" to the interface layer after Init.
  explicit v_dialog(HubEnv& env);
  void Init(m_interface& interface, m_vazevev& root, m_net& net) override;
  // Lays the layer out (in landscape over a running game) and subscribes the dialog messages;
  // also the in-game hosts' entry.
  void Init(m_interface& interface);

  bool IsDialogShowed() const override { return !dialogStack_.empty(); }
  std::vector<std::string> GetDialogStack() const override;
  const std::vector<Entry>& Stack() const { return dialogStack_; }

  // ---- Offered to the kinds ----------------------------------------------------------------
  // Closes the top instance, or the one with `dialogId`; no callback runs.
  void CloseTop();
  void CloseInstance(int dialogId);
  bool IsInstanceOpen(int dialogId) const;
  // Binds the entry `textObjName` ("ted_<main>_<id>") of a form to the keyboard.
  void StartTextEdit(const std::string& dialogType, const std::string& textObjName,
                     const std::string& fieldType);
  void EndTextEdit();
  const std::optional<EditData>& CurrentEdit() const { return currentEditData_; }

  HubEnv& Env() const { return env_; }
  m_interface* Interface() const { return interface_; }
  platform::Size ScreenSize() const { return screen_; }
  double Scale() const { return scale_; }
  dialog_kind* Kind(const std::string& dialogType) const;
  // Adds a kind (one not listed in dialog_kinds.cpp); one of the same type is replaced.
  void RegisterKind(std::unique_ptr<dialog_kind> kind);
  template <class... A>
  void Trace(const A&... args) const {
    view_core::Trace(args...);
  }
  // Ends the subscriptions of an instance that a reloaded one replaces.
  void Retire() { scope_.End(); }
  // `fn` made inert once this layer has ended (the kinds' button handlers).
  std::function<void()> Guard(std::function<void()> fn) const {
    return scope_.Guard(std::move(fn));
  }

 private:
  void OnShow(const platform::Payload& payload);
  void OnHide(const platform::Payload& payload);
  void OnSetErrors(const platform::Value& errorsData);
  void OnKeyPressed(const platform::Value& editingData);
  // Removes the entry at `index` from the stack after its kind's Hide and Destroy; an edit in
  // its fields ends.
  void CloseAt(size_t index);
  void LayOut();
  // The dimming and the press catchers of an open instance cover the whole screen: the hub's
  // screen, or the turned screen of a running game.
  void FitBack(const Entry& entry);

  std::vector<std::unique_ptr<dialog_kind>> kindList_;
  std::map<std::string, dialog_kind*> dialogs_;
  std::vector<Entry> dialogStack_;
  std::optional<EditData> currentEditData_;
  bool keySubscribed_ = false;
  platform::Size screen_;
  double scale_ = 1.0;
};

}  // namespace hub
