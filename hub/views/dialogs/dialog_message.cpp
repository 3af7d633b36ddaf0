/*
 * Fits a message panel to its text. FillBody sets the text first, measures it and passes the
 * wanted height to SetBackSize, which moves the frame, the bottom row and the panel.
 */
#include "hub/views/dialogs/dialog_message.h"

#include <algorithm>
#include <cmath>

#include "hub/views/widgets/v_dialog.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

dialog_message::dialog_message(v_dialog& layer, Options options, Sizes sizes)
    : dialog_kind(layer,
                  [&] {
                    // Init must leave y alone, because SetBackSize places the panel once its
                    // height is known.
                    options.centreVertically = false;
                    return options;
                  }()),
      sizes_(sizes) {}

void dialog_message::FillBody(int dialogId, const std::string& textOrId) {
  SetText(BodyName(), dialogId, textOrId);
  double h = 0;
  if (platform::Text* body = TextOf(BodyName(), dialogId)) h = body->DrawSize().h * body->ScaleY();
  // With the sizes of "info" (768 and 170) a body 300 high gives 768 + 130 = 898; one 100 high
  // stays at 768.
  SetBackSize(dialogId, std::max(sizes_.minHeight, sizes_.minHeight + (h - sizes_.minTextHeight)));
  // The body stays centred in the room it takes below the header.
  if (platform::Object* body = Object(BodyName(), dialogId)) {
    const double top = (sizes_.minHeight - sizes_.minTextHeight) / 2;
    body->SetY(top + std::max(h, sizes_.minTextHeight) / 2);
  }
}

void dialog_message::SetBackSize(int dialogId, double backSize) {
  double height = std::ceil(backSize);
  // An even height keeps its half a whole number: 898.2 becomes 899, then 900.
  if (std::fmod(height, 2) != 0) height += 1;
  const double b = sizes_.band;
  if (platform::Object* object = Object(FrameName(), dialogId)) {
    if (auto* frame = env_.platform.scene.As<platform::Grid>(object)) {
      // For height 900 and band 185 the rows lie at -450, -265, 265 and 450. They are centred on
      // 0, so the frame is then moved down by half the height.
      const double rows[4] = {-height / 2, -height / 2 + b, height / 2 - b, height / 2};
      for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
          const int index = row * 4 + col;
          frame->SetVertex(index, frame->Vertex(index).x, rows[row]);
        }
      }
      frame->SetY(height / 2);
    }
  }
  if (platform::Object* bottom = Object(BottomName(), dialogId)) bottom->SetY(height);
  if (platform::Object* panel = Object(PanelName(), dialogId)) {
    panel->SetH(height);
    panel->SetY(-(height / 2) * layer_.Scale());
  }
}

}  // namespace hub
