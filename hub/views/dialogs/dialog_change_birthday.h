// "change_birthday": the date picker of the dialog layer. Three drums (day, month, year) of
// 94-unit rows that follow the pointer, stop 2.5 rows past either end and snap to the nearest
// row when released. The picked date is the record in the dialog's `currentDate` (today when
// none was given), changed in place and made a real date at every release: the day held to
// the month of the picked year, the year to the 100 years up to the current one (the device
// clock stands in while the server clock has no time). While a drum is dragged the platform's
// own drag gestures are off. OK passes the record without judging it; the error line shows
// the server's text.
#pragma once

#include <optional>
#include <string>

#include "hub/views/dialogs/form_dialog.h"

namespace hub {

class change_birthday_dialog : public form_dialog {
 public:
  static constexpr const char* kType = "change_birthday";
  static constexpr const char* kErrorLine = "txt_v_dialog_change_birthday_error";
  static constexpr const char* kLabelTemplate = "txt_v_dialog_change_birthday";
  static constexpr const char* kDrag = "obj_v_dialog_change_birthday_drag";
  static constexpr int kYears = 100;

  explicit change_birthday_dialog(v_dialog& layer);

  void Init() override;
  void Prepare(const DialogParamsPtr& params) override;
  void ButtonPress(const std::string& buttonName, const DialogParamsPtr& params) override;

  int StartYear() const { return startYear_; }
  // The drum's press area and its rows' container (template names); a row's shared label.
  static std::string PressArea(const std::string& drum);
  static std::string Container(const std::string& drum);
  static std::string RowLabel(const std::string& drum, int row);
  // Rows of the drum for the picked date.
  int Rows(const std::string& drum, const platform::Value& date) const;

  // The drum handlers.
  void ScrollMouseDown(const std::string& drum, const DialogParamsPtr& params);
  void DragScroll();
  void EndDragScroll();

 protected:
  std::string ErrorLine() const override { return kErrorLine; }

 private:
  int CurrentYear() const;
  void CreateScrollsFields(const DialogParamsPtr& params);
  void SetDateOnScrolls(int dialogId, const platform::Value& date);
  void NormalizeDateFields(const DialogParamsPtr& params);
  platform::Object* ContainerOf(const std::string& drum) const;

  int startYear_ = 0;
  // The drag under way: one for the layer.
  std::optional<std::string> draggedField_;
  DialogParamsPtr draggedParams_;
  double startCursorY_ = 0;
};

}  // namespace hub
