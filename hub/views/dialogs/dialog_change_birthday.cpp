/*
 * Turns three columns of text labels into a date picker, where a column's vertical position stands
 * for one part of the date. Prepare fills the columns from the record in params->currentDate,
 * moves them to that date and wires buttons and press areas. A press then starts a drag, drag
 * steps move the column, and the drop reads a row back from its position and writes it to the same
 * record. Init has to run first, since year rows are offsets from startYear_.
 */
#include "hub/views/dialogs/dialog_change_birthday.h"

#include <vector>

#include "hub/vazevev/vazevev.h"
#include "hub/views/dialogs/form_rules.h"
#include "hub/views/widgets/v_dialog.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

namespace {

// Each name is both a key of the date record and a part of the scene object names, so it has to
// match both.
constexpr const char* kDrums[] = {"day", "month", "year"};

}  // namespace

change_birthday_dialog::change_birthday_dialog(v_dialog& layer)
    : form_dialog(layer,
                  Options{.type = kType, .width = 1408, .height = 1420, .repeatInit = true}) {}

std::string change_birthday_dialog::PressArea(const std::string& drum) {
  return "obj_v_dialog_change_birthday_" + drum + "_scroll_symbols";
}
std::string change_birthday_dialog::Container(const std::string& drum) {
  return PressArea(drum) + "_container";
}
std::string change_birthday_dialog::RowLabel(const std::string& drum, int row) {
  return "txt_v_dialog_change_birthday_" + drum + "_scroll_symbol_" + std::to_string(row);
}

int change_birthday_dialog::CurrentYear() const {
  return static_cast<int>(platform::GetInt(env_.toolkit.GetCurrentDate(), "year", 1970));
}

// Month and year depend on no picked value; the day count is looked up in the calendar of the
// picked year. A record without a year is measured by the year of the first row, startYear_ + 1.
int change_birthday_dialog::Rows(const std::string& drum, const platform::Value& date) const {
  if (drum == "month") return 12;
  if (drum == "year") return CurrentYear() - startYear_;
  const int64_t month = platform::GetInt(date, "month", 1);
  // Checked before the lookup because month - 1 is an index: February reads entry 1, while 0 or 13
  // would read outside the table and gets 31 rows instead.
  if (month < 1 || month > 12) return 31;
  return vazevev::GetCalendarYear(static_cast<int>(
      platform::GetInt(date, "year", startYear_ + 1)))[static_cast<size_t>(month - 1)];
}

void change_birthday_dialog::Init() {
  form_dialog::Init();
  // Row r of the year drum means startYear_ + r. With a current year of 2024 this is 1924, so row
  // 1 is 1925 and row 100 is 2024.
  startYear_ = CurrentYear() - kYears;
}

platform::Object* change_birthday_dialog::ContainerOf(const std::string& drum) const {
  if (!draggedParams_ || !draggedParams_->dialogId) return nullptr;
  return Object(Container(drum), *draggedParams_->dialogId);
}

void change_birthday_dialog::Prepare(const DialogParamsPtr& params) {
  const int id = PrepareInstance(params);
  if (id == 0) return;
  ShowFieldError(id, std::nullopt);
  CreateScrollsFields(params);
  // Has to follow CreateScrollsFields, which puts today's date into the record when none was
  // given.
  SetDateOnScrolls(id, params->currentDate);
  BindButton(TemplateName() + "_button_ok", id, "ok", params);
  BindButton(TemplateName() + "_button_cancel", id, "cancel", params);
  BindButton(TemplateName() + "_button_close", id, "close", params);
  for (const char* drum : kDrums) {
    if (platform::Object* area = Object(PressArea(drum), id)) {
      const std::string d = drum;
      area->SetPressHandler(
          [this, d, params](const platform::PointerEvent&) { ScrollMouseDown(d, params); });
    }
  }
  // One drag object serves all three drums of an instance; its handlers learn which drum moves
  // from draggedField_, set by the press.
  if (platform::Object* drag = Object(kDrag, id)) {
    drag->SetDragStepHandler([this](const platform::PointerEvent&) { DragScroll(); });
    drag->SetDropHandler([this](const platform::PointerEvent&) { EndDragScroll(); });
  }
}

void change_birthday_dialog::CreateScrollsFields(const DialogParamsPtr& params) {
  // Written into params and not a local, so OK hands over today's date even when no drum was
  // touched.
  if (!params->currentDate.is_object()) params->currentDate = env_.toolkit.GetCurrentDate();
  const platform::Value& date = params->currentDate;
  const int id = params->dialogId.value_or(0);
  platform::Scene& scene = env_.platform.scene;
  platform::Object* labelTemplate = scene.Find(kLabelTemplate);
  for (const char* drum : kDrums) {
    platform::Object* container = Object(Container(drum), id);
    if (!container) continue;
    // Walks a copy of the child list, so detaching a child cannot disturb the loop.
    for (platform::Object* child : std::vector<platform::Object*>(container->Children())) {
      scene.Detach(*child);
    }
    const int rows = Rows(drum, date);
    for (int r = 1; r <= rows; ++r) {
      const std::string name = RowLabel(drum, r);
      // Row labels carry no dialog id. One that already exists is found by name and attached to
      // this container; only a missing one is cloned.
      platform::Object* label = scene.Find(name);
      if (!label && labelTemplate) {
        // The clone's suffix is the row name without the template's name, such as
        // "_day_scroll_symbol_5", so RowLabel must keep starting with kLabelTemplate.
        label = scene.Clone(*labelTemplate, name.substr(std::string(kLabelTemplate).size()),
                            container, false);
      }
      auto* text = scene.As<platform::Text>(label);
      if (!text) continue;
      scene.Attach(*text, *container);
      text->SetVisible(true);
      if (std::string(drum) == "day") {
        text->SetText(std::to_string(r));
      } else if (std::string(drum) == "month") {
        // Month texts count from 0: row 1 uses str_month_abb_0 and row 12 str_month_abb_11.
        text->SetText(Translate("str_month_abb_" + std::to_string(r - 1)));
      } else {
        text->SetText(std::to_string(startYear_ + r));
      }
      text->SetPosition(0, (r - 1) * forms::drum::kCell);
    }
  }
}

void change_birthday_dialog::SetDateOnScrolls(int dialogId, const platform::Value& date) {
  for (const char* drum : kDrums) {
    platform::Object* container = Object(Container(drum), dialogId);
    if (!container) continue;
    int64_t row = platform::GetInt(date, drum, 1);
    // The inverse of startYear_ + r: with startYear_ 1924, the year 1990 is row 66.
    if (std::string(drum) == "year") row -= startYear_;
    container->SetY(forms::drum::RowY(static_cast<int>(row)));
  }
}

void change_birthday_dialog::NormalizeDateFields(const DialogParamsPtr& params) {
  forms::NormalizeDate(params->currentDate, startYear_, CurrentYear());
}

void change_birthday_dialog::ScrollMouseDown(const std::string& drum,
                                             const DialogParamsPtr& params) {
  if (!params || !params->dialogId) return;
  platform::Input& input = env_.platform.scene.GetInput();
  platform::Object* drag = Object(kDrag, *params->dialogId);
  if (!drag) return;
  // Done after the checks above, so a press that starts no drag leaves the gestures on;
  // EndDragScroll restores them.
  input.SetDragGesturesSuspended(true);
  startCursorY_ = input.PointerY();
  draggedField_ = drum;
  draggedParams_ = params;
  input.StartDrag(*drag);
}

void change_birthday_dialog::DragScroll() {
  if (!draggedField_) return;
  platform::Object* container = ContainerOf(*draggedField_);
  if (!container) return;
  const double pointerY = env_.platform.scene.GetInput().PointerY();
  const double s = layer_.Scale() > 0 ? layer_.Scale() : 1;
  // Converts the pointer's movement to layout units: at scale 0.5, going from 300 to 280 gives 40,
  // and the drum moves up by 40. A scale of zero or less counts as 1.
  const double dy = (startCursorY_ - pointerY) / s;
  // Every step measures from the previous one. Movement lost to the clamp is not saved up, so the
  // drum turns back as soon as the pointer does.
  startCursorY_ = pointerY;
  container->SetY(forms::drum::ClampDrag(container->Y() - dy,
                                         Rows(*draggedField_, draggedParams_->currentDate)));
}

void change_birthday_dialog::EndDragScroll() {
  // Comes before the early returns so that the gestures are restored whatever state the drag is
  // in.
  env_.platform.scene.GetInput().SetDragGesturesSuspended(false);
  if (!draggedField_ || !draggedParams_) return;
  const std::string drum = *draggedField_;
  // The drag state is moved to locals and cleared here; the settling below works on its own copies
  // and does not depend on the members.
  DialogParamsPtr params = std::move(draggedParams_);
  draggedField_.reset();
  draggedParams_ = nullptr;
  const int id = params->dialogId.value_or(0);
  platform::Object* container = Object(Container(drum), id);
  if (!container) return;
  const double y0 = container->Y();
  const int row = forms::drum::RowAt(y0, Rows(drum, params->currentDate));
  params->currentDate[drum] = drum == "year" ? startYear_ + row : row;
  // The picked date is a real date from this moment on, not only once the drum has snapped.
  NormalizeDateFields(params);
  const double target = forms::drum::RowY(row);
  // A new month or year can change the number of days. Going from 31 March to February shortens
  // the day, so the day drum needs fewer rows and a new position. A picked day changes no row
  // count, so nothing is rebuilt.
  auto settle = [this, drum, params, id] {
    NormalizeDateFields(params);
    if (drum != "day") {
      CreateScrollsFields(params);
      SetDateOnScrolls(id, params->currentDate);
    }
  };
  const double seconds = forms::drum::SnapSeconds(y0, target);
  if (seconds <= 0) {
    container->SetY(target);
    settle();
    return;
  }
  env_.platform.scene.Animate(*container, platform::AnimProperty::kY,
                              {{0, 2, {y0}}, {seconds, 2, {target}}}, false, settle);
}

// OK hands over the record before closing, whereas cancel and close take the dialog down first and
// pass no date.
void change_birthday_dialog::ButtonPress(const std::string& buttonName,
                                         const DialogParamsPtr& params) {
  if (!params) return;
  if (buttonName == "ok") {
    if (params->acceptCallback) params->acceptCallback({params->currentDate});
    if (params->autohide) CloseOwn(params);
  } else if (buttonName == "cancel" || buttonName == "close") {
    CloseOwn(params);
    if (params->cancelCallback) params->cancelCallback();
  }
}

}  // namespace hub
