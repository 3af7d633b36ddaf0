// What the dialogs shown over a running game share: the landscape layout basis, placing a
// root over the game, loading a shared widget that is missing, and press handlers.
//
// Basis: the screen size when the dialog is initialised (the running game's landscape size);
// the background factors are W / 2732 and H / 1536 and the in-game scale factor s the smaller
// of the two. Design lengths of the 2732 x 1536 basis are multiplied by s.
//
// Placing over the game: the root goes on top of the interface layer, visible and taking
// input, with the layer's scale and horizontal position undone (the root's x is in the layer's
// units, so the shift in screen pixels is divided by the layer's scale). The host scales that layer
// for the game; on "ios" the layer's basis is 1024 x 768 whatever it says, and on an
// "iPhone X" the root is moved 58 pixels left.
#pragma once

#include <functional>
#include <string>

#include "hub/hub_env.h"
#include "hub/scope.h"

namespace platform {
class Object;
}

namespace hub::ingame {

inline constexpr double kDesignWidth = 2732;
inline constexpr double kDesignHeight = 1536;
inline constexpr double kIosBasisWidth = 1024;
inline constexpr double kIosBasisHeight = 768;
inline constexpr double kIPhoneXDiff = 58;

struct Basis {
  double W = 0, H = 0;  // the screen in pixels
  double s = 1;         // the in-game scale factor
  double backX = 1, backY = 1;
};
Basis ReadBasis(HubEnv& env);

// The layer scales and the horizontal position that a root over the game undoes.
struct LayerFrame {
  double scaleX = 1, scaleY = 1, x = 0;
};
LayerFrame ReadLayerFrame(HubEnv& env);
void AttachOverGame(HubEnv& env, platform::Object& root);
// Detaches the root and turns its visibility and input off.
void DetachFromGame(HubEnv& env, platform::Object& root);

// Loads and initialises the widget `name` ("v_keyboard", "v_waiting" or "v_dialog") when no
// object of that name exists, and puts its root on the interface layer. True when it was
// loaded.
bool LoadWidgetIfMissing(HubEnv& env, const std::string& name);

// Binds `action` to the press of the pointer on `object` (not the release). The action does
// nothing once `scope` has ended, and a failure in it is traced with `tag`; the game goes on.
void SetPressAction(HubEnv& env, const Scope& scope, const std::string& object, const char* tag,
                    std::function<void()> action);
// Runs `action`, tracing a failure with `tag` instead of letting it escape.
void RunProtected(HubEnv& env, const char* tag, const std::function<void()>& action);

// A text's drawn size in pixels, measured as the toolkit measures (an object kept in storage is
// put on the application root for the measure).
double DrawnWidth(HubEnv& env, const std::string& object);
double DrawnHeight(HubEnv& env, const std::string& object);

}  // namespace hub::ingame
