// dialog_message: what the two message kinds ("info", "choice") share. The panel is 1408 design
// units wide; its height grows with the body text: H = min_height + (h - minTextHeight), never
// less than min_height, where h is the body's drawn height. The frame's top and bottom bands
// keep their height and only its middle band stretches.
#pragma once

#include <string>

#include "hub/views/dialogs/dialog_kind.h"

namespace hub {

class dialog_message : public dialog_kind {
 public:
  struct Sizes {
    double minHeight;      // smallest panel height
    double minTextHeight;  // body height the smallest panel holds
    double band;           // height of the frame's fixed top and bottom bands
  };

  dialog_message(v_dialog& layer, Options options, Sizes sizes);

  // Sizes the instance's panel to `backSize` design units of height: rounded up to a whole
  // unit, then to an even one; the frame's rows, the body and the bottom row follow.
  void SetBackSize(int dialogId, double backSize);
  const Sizes& GetSizes() const { return sizes_; }

 protected:
  // Sets the body text and sizes the panel to it.
  void FillBody(int dialogId, const std::string& textOrId);

  // "txt_v_dialog_<kind>_body", "grd_v_dialog_<kind>_frame", "obj_v_dialog_<kind>_bottom".
  std::string BodyName() const { return "txt_v_dialog_" + Type() + "_body"; }
  std::string FrameName() const { return "grd_v_dialog_" + Type() + "_frame"; }
  std::string BottomName() const { return "obj_v_dialog_" + Type() + "_bottom"; }

 private:
  Sizes sizes_;
};

}  // namespace hub
