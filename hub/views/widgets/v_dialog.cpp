/*
 * Turns show, hide and error messages into calls on the registered dialog kinds, and keeps a stack
 * of the instances that are open. A show picks an id, runs the kind's Init, Prepare and Show, then
 * fits the dimming; every way of closing ends in CloseAt. Kinds and scene objects are tied to an
 * instance only through its id, which ends each object name. One text edit at a time is kept in
 * `currentEditData_`; StartTextEdit fills it, key messages are routed by it, and EndTextEdit
 * clears it and puts the field's objects back. An Init must run before messages arrive, since
 * LayOut makes the subscriptions.
 */
#include "hub/views/widgets/v_dialog.h"

#include <algorithm>
#include <utility>

#include "hub/models/m_gameslist.h"
#include "hub/module_table.h"
#include "hub/views/dialogs/dialog_kind.h"
#include "hub/views/widgets/widget_screen.h"
#include "platform/bus.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

namespace {

// The one text of the layer that keeps its own colour and no shadow.
constexpr const char* kSeriesDeleteText = "txt_v_dialog_textpanel_delete_text_series";

const ModuleRegistration registration{ViewModule<v_dialog>(ModuleKind::kWidget, 60)};

// The edit catcher of a form's instance: "obj_v_dialog_transparent_<kind>_<id>".
std::string CatcherName(const std::string& dialogType, const std::string& suffix) {
  std::string name = v_dialog::kTransparent;
  name += "_";
  name += dialogType;
  // `suffix` brings its own underscore: the type "form" with "_7" gives
  // "obj_v_dialog_transparent_form_7".
  name += suffix;
  return name;
}

// A show message that carries a plain record (a script, a message from outside the hub) gets
// the record's texts and flags; such a dialog has no callbacks.
DialogParamsPtr ParamsFromRecord(const platform::Value& record) {
  auto params = std::make_shared<dialogParams>();
  params->dialogType = platform::ReadString(record, "dialogType").value_or("");
  params->title = platform::ReadString(record, "title");
  params->text = platform::ReadString(record, "text");
  params->oldName = platform::ReadString(record, "oldName");
  params->buttonAcceptText = platform::ReadString(record, "buttonAcceptText");
  params->buttonCancelText = platform::ReadString(record, "buttonCancelText");
  params->autohide = platform::ReadBool(record, "autohide").value_or(false);
  params->clerDataIcon = platform::ReadBool(record, "clerDataIcon").value_or(false);
  if (record.is_object()) {
    if (record.contains("gameData") && record["gameData"].is_object()) {
      params->gameData = record["gameData"];
    }
    if (record.contains("currentDate") && record["currentDate"].is_object()) {
      params->currentDate = record["currentDate"];
    }
  }
  return params;
}

}  // namespace

v_dialog::v_dialog(HubEnv& env) : widget_base(env, kName, kTag) {
  for (const char* name : {kRoot, kDefaults, kBack, kInput, kTransparent, kDialogs}) {
    Bind(name, platform::Kind::kPlain);
  }
  Bind<platform::Sprite>(kBackSprite);
  kindList_ = MakeDialogKinds(*this);
  // `dialogs_` holds plain pointers into the objects `kindList_` owns. They stay valid when the
  // vector grows, because only the unique_ptrs move. If two kinds share a type, the later one is
  // found.
  for (const auto& kind : kindList_) dialogs_[kind->Type()] = kind.get();
}

void v_dialog::Init(m_interface& interface, m_vazevev& root, m_net& net) {
  widget_base::Init(interface, root, net);
  LayOut();
}

// Keeps only the interface model. widget_base::Init does not run here, so in a fresh layer `root_`
// and `net_` stay null.
void v_dialog::Init(m_interface& interface) {
  interface_ = &interface;
  LayOut();
  Trace("Loaded!");
}

void v_dialog::LayOut() {
  // Comes before the layout and the subscriptions below, so the takeover under this name is done
  // before this instance starts to answer messages.
  TakeOverGlobal(env_, *this, kName);
  const WidgetScreen screen = LayOutWidgetRoot(env_, kName);
  screen_ = screen.size;
  scale_ = screen.scale;
  const double w = screen_.w;
  const double h = screen_.h;

  platform::Scene& scene = env_.platform.scene;
  // The root sits at the screen's centre, which is why the input rectangles below start at minus
  // half the width and height: at 1280 x 720 they run from (-640, -360) to (640, 360).
  if (platform::Object* root = scene.Find(kRoot)) root->SetPosition(w / 2, h / 2);
  if (platform::Object* back = scene.Find(kBackSprite)) back->SetScale(w / 64, h / 64);
  for (const char* name : {kInput, kTransparent}) {
    if (platform::Object* object = scene.Find(name)) object->SetInputRect({-w / 2, -h / 2, w, h});
  }

  scope_.Subscribe(
      m_interface::Event_Interface_Dialog_Show,
      [this](const std::string&, const platform::Payload& payload) { OnShow(payload); });
  scope_.Subscribe(
      m_interface::Event_Interface_Dialog_Hide,
      [this](const std::string&, const platform::Payload& payload) { OnHide(payload); });
  scope_.Subscribe(
      m_interface::Event_Interface_Dialog_SetErrors,
      [this](const std::string&, const platform::Payload& payload) { OnSetErrors(payload.value); });
  // The screen turns with a game and back.
  scope_.Subscribe(m_gameslist::Event_GamesList_GameLevel,
                   [this](const std::string&, const platform::Payload&) {
                     // Instances already open are fitted again here; one opened later is fitted at
                     // the end of OnShow.
                     for (const Entry& entry : dialogStack_) FitBack(entry);
                   });
  keySubscribed_ = false;

  env_.toolkit.SetEffectsInTexts(env_.toolkit.FindAllTexts(kDialogs, {kSeriesDeleteText}));
  if (auto* series = scene.Find(kSeriesDeleteText)) {
    if (auto* text = scene.As<platform::Text>(series)) {
      text->SetFontColor({vazevev::ChangeColorValue(177), vazevev::ChangeColorValue(185),
                          vazevev::ChangeColorValue(255), 1});
    }
  }
}

std::vector<std::string> v_dialog::GetDialogStack() const {
  std::vector<std::string> kinds;
  kinds.reserve(dialogStack_.size());
  for (const Entry& entry : dialogStack_) kinds.push_back(entry.dialogType);
  return kinds;
}

dialog_kind* v_dialog::Kind(const std::string& dialogType) const {
  auto it = dialogs_.find(dialogType);
  return it == dialogs_.end() ? nullptr : it->second;
}

// A replaced kind stays in `kindList_` and so stays alive, but Kind no longer finds it. The type
// is read before the move, which empties `kind`.
void v_dialog::RegisterKind(std::unique_ptr<dialog_kind> kind) {
  if (!kind) return;
  dialogs_[kind->Type()] = kind.get();
  kindList_.push_back(std::move(kind));
}

bool v_dialog::IsInstanceOpen(int dialogId) const {
  return std::any_of(dialogStack_.begin(), dialogStack_.end(),
                     [dialogId](const Entry& e) { return e.dialogId == dialogId; });
}

// ---- Show, close, errors ---------------------------------------------------------------------

void v_dialog::OnShow(const platform::Payload& payload) {
  // Messages from inside the hub carry a shared dialogParams, whose `dialogId` is written below
  // and so is visible to the sender; other messages get a fresh one built from the record.
  DialogParamsPtr params = payload.Ref<dialogParams>();
  if (!params) params = ParamsFromRecord(payload.value);
  const std::string kindName = params->dialogType;
  dialog_kind* kind = Kind(kindName);
  // Checked before the stack is touched, so an unknown kind leaves no entry behind.
  if (!kind) {
    Trace("Error: dialog " + kindName + " doesn't exists");
    return;
  }
  // One above the highest open id, starting at 1: with 1 and 3 open the next is 4. Gaps are not
  // filled, but once the stack is empty the count begins again at 1.
  int id = 1;
  for (const Entry& entry : dialogStack_) id = std::max(id, entry.dialogId + 1);
  auto open = std::find_if(dialogStack_.begin(), dialogStack_.end(),
                           [&](const Entry& e) { return e.dialogType == kindName; });
  // A second show of an open singleton reuses its id and its place on the stack; Init, Prepare and
  // Show still run again with the new parameters.
  if (kind->IsSingleton() && open != dialogStack_.end()) {
    id = open->dialogId;
  } else {
    dialogStack_.push_back({kindName, id});
  }
  // Set before Prepare, which receives the id only through the parameters.
  params->dialogId = id;
  kind->Init();
  kind->Prepare(params);
  kind->Show(id);
  FitBack({kindName, id});
}

void v_dialog::FitBack(const Entry& entry) {
  platform::Scene& scene = env_.platform.scene;
  // Instance 2 of the type "form" gives "_form_2", so its dimming sprite is
  // "spr_v_dialog_back_form_2".
  const std::string suffix = "_" + entry.dialogType + "_" + std::to_string(entry.dialogId);
  platform::Object* back = scene.Find(kBackSprite + suffix);
  platform::Object* input = scene.Find(kInput + suffix);
  platform::Object* catcher = scene.Find(kTransparent + suffix);
  // Without an interface model the game counts as not running.
  FitDimming(env_, interface_ && interface_->IsGameRunning(), screen_, back, {input, catcher});
}

void v_dialog::OnHide(const platform::Payload& payload) {
  if (dialogStack_.empty()) return;
  // The top instance is the default. A string payload selects the newest instance of that kind
  // instead; if none is open, the top one is closed all the same.
  size_t target = dialogStack_.size() - 1;
  if (payload.value.is_string()) {
    const std::string kindName = payload.value.get<std::string>();
    for (size_t i = dialogStack_.size(); i-- > 0;) {
      if (dialogStack_[i].dialogType == kindName) {
        target = i;
        break;
      }
    }
  }
  CloseAt(target);
}

void v_dialog::CloseTop() {
  if (!dialogStack_.empty()) CloseAt(dialogStack_.size() - 1);
}

void v_dialog::CloseInstance(int dialogId) {
  for (size_t i = 0; i < dialogStack_.size(); ++i) {
    if (dialogStack_[i].dialogId == dialogId) {
      CloseAt(i);
      return;
    }
  }
}

// `index` must be below the stack's size; the callers check this. No accept or cancel callback is
// called from here.
void v_dialog::CloseAt(size_t index) {
  // A copy, because the erase below would leave a reference pointing at another entry or past the
  // end.
  const Entry entry = dialogStack_[index];
  // Erased before Hide and Destroy, so a kind that asks IsInstanceOpen or GetDialogStack from
  // there no longer sees this instance.
  dialogStack_.erase(dialogStack_.begin() + static_cast<std::ptrdiff_t>(index));
  if (dialog_kind* kind = Kind(entry.dialogType)) {
    kind->Hide(entry.dialogId);
    kind->Destroy(entry.dialogId);
  }
  // Ids are unique among open instances, so the id alone tells whether the edit belonged to this
  // one. The edit's objects may be gone by now; EndTextEdit checks each lookup for null.
  if (currentEditData_ && currentEditData_->dialogId == entry.dialogId) EndTextEdit();
}

void v_dialog::OnSetErrors(const platform::Value& errorsData) {
  const std::string kindName = platform::ReadString(errorsData, "dialogType").value_or("");
  // Searched from the top, so with two instances of a kind open the newest gets the errors. A
  // missing list is passed on as an empty value, leaving its meaning to the kind.
  for (size_t i = dialogStack_.size(); i-- > 0;) {
    if (dialogStack_[i].dialogType != kindName) continue;
    const platform::Value list = errorsData.is_object() && errorsData.contains("errorsList")
                                     ? errorsData["errorsList"]
                                     : platform::Value();
    if (dialog_kind* kind = Kind(kindName)) kind->UpdateErrors(dialogStack_[i].dialogId, list);
    return;
  }
  Trace("Error: dialog " + kindName + " don't opened");
}

// ---- Text editing ----------------------------------------------------------------------------

void v_dialog::StartTextEdit(const std::string& dialogType, const std::string& textObjName,
                             const std::string& fieldType) {
  // The last underscore separates the id, so the main part may hold underscores itself:
  // "ted_form_name_7" has its cut at 13, giving "form_name" and "7". A cut below 4 is the
  // underscore of the prefix, as in "ted_7", and means there is no main part.
  const size_t cut = textObjName.rfind('_');
  if (textObjName.rfind("ted_", 0) != 0 || cut == std::string::npos || cut < 4) {
    Trace("[ERROR] StartTextEdit: not an entry of a dialog instance");
    return;
  }
  const std::string main = textObjName.substr(4, cut - 4);
  const std::string idText = textObjName.substr(cut + 1);
  int id = 0;
  try {
    // stoi throws on text that is no number and on one too large for int. Both are turned down
    // before `currentEditData_` changes.
    id = std::stoi(idText);
  } catch (...) {
    Trace("[ERROR] StartTextEdit: not an entry of a dialog instance");
    return;
  }
  currentEditData_ = EditData{dialogType, textObjName, fieldType, id};

  platform::Scene& scene = env_.platform.scene;
  const std::string suffix = "_" + idText;
  if (platform::Object* hint = scene.Find("txt_" + main + "_info" + suffix)) {
    hint->SetVisible(false);
  }
  platform::Object* entry = scene.Find(textObjName);
  platform::Object* mask = scene.Find("ted_" + main + "_show" + suffix);
  if (entry) {
    // A field with a "_show" twin displays the twin; the entry itself stays hidden but active, as
    // it still holds the text that is read below.
    entry->SetVisible(mask == nullptr);
    entry->SetActive(true);
  }
  if (mask) {
    mask->SetVisible(true);
    mask->SetActive(true);
  }
  if (platform::Object* catcher = scene.Find(CatcherName(dialogType, suffix))) {
    // The catcher takes presses beside the field while the field's own button is off; EndTextEdit
    // reverses both.
    catcher->SetInput(true);
  }
  if (platform::Object* button = scene.Find("obj_" + main + suffix)) button->SetInput(false);

  // The flag keeps this to one subscription when an edit starts while another is still open.
  if (!keySubscribed_) {
    keySubscribed_ = true;
    scope_.Subscribe(m_interface::Event_Interface_Keyboard_KeyPressed,
                     [this](const std::string&, const platform::Payload& payload) {
                       OnKeyPressed(payload.value);
                     });
  }
  std::string current;
  if (auto* text = entry ? scene.As<platform::Text>(entry) : nullptr) current = text->GetText();
  if (interface_) {
    interface_->KeyboardShow(textObjName, current, [this] { EndTextEdit(); });
  }
}

void v_dialog::OnKeyPressed(const platform::Value& editingData) {
  if (!currentEditData_) return;
  // Keys of another field are dropped, and so is a message without "objName", since an empty
  // optional never equals a string.
  if (platform::ReadString(editingData, "objName") != currentEditData_->textObjName) return;
  if (dialog_kind* kind = Kind(currentEditData_->dialogType)) {
    kind->UpdateEditText(currentEditData_->dialogId, currentEditData_->fieldType, editingData);
  }
}

void v_dialog::EndTextEdit() {
  if (currentEditData_) {
    // Copied and cleared first, so CurrentEdit reports no edit while the objects are put back, and
    // a nested call skips this block.
    const EditData edit = *currentEditData_;
    currentEditData_.reset();
    platform::Scene& scene = env_.platform.scene;
    // StartTextEdit accepted this name, so the cut is at least 4. Here the suffix keeps its
    // underscore: "ted_name_7" gives "name" and "_7".
    const size_t cut = edit.textObjName.rfind('_');
    const std::string main = edit.textObjName.substr(4, cut - 4);
    const std::string suffix = edit.textObjName.substr(cut);
    platform::Object* entry = scene.Find(edit.textObjName);
    auto* text = entry ? scene.As<platform::Text>(entry) : nullptr;
    // Only an empty field goes back to its hint; one with text keeps the entry or its twin on
    // show. `text` being set also means `entry` is not null.
    if (text && vazevev::IsStringEmpty(text->GetText())) {
      if (platform::Object* hint = scene.Find("txt_" + main + "_info" + suffix)) {
        hint->SetVisible(true);
      }
      entry->SetVisible(false);
      entry->SetActive(false);
      if (platform::Object* mask = scene.Find("ted_" + main + "_show" + suffix)) {
        mask->SetVisible(false);
        mask->SetActive(false);
      }
    }
    if (platform::Object* catcher = scene.Find(CatcherName(edit.dialogType, suffix))) {
      catcher->SetInput(false);
    }
    if (platform::Object* button = scene.Find("obj_" + main + suffix)) button->SetInput(true);
  }
  // Outside the block above, so the key subscription and the keyboard are dropped even when no
  // edit was recorded.
  if (keySubscribed_) {
    keySubscribed_ = false;
    scope_.Unsubscribe(m_interface::Event_Interface_Keyboard_KeyPressed);
  }
  if (interface_) interface_->KeyboardHide();
}

}  // namespace hub
