/*
 * Puts a landscape screen of buttons on the game level in place of a launched game, and routes
 * presses back to the game host. The host wrapper at the end drives it: an accepted launch stores
 * the id, the later switch to the game level starts the screen with that id, and the return to the
 * hub ends it. Starting swaps the screen size in the shared platform facts before the layout reads
 * it, and ending swaps it back. Callbacks left with the scene hold a weak reference to a liveness
 * flag, so they do nothing once the object is gone.
 */
#include "standin_game.h"

#include <algorithm>
#include <utility>

#include "platform/bus.h"
#include "platform/facts.h"
#include "platform/scene.h"
#include "platform/store.h"
#include "platform/trace.h"

namespace runner {

namespace {

constexpr const char* kGames = "zurireza/games";
constexpr const char* kBackImage = "assets/vazevev/resources/back";
constexpr const char* kButtonImage = "assets/vazevev/resources/ui/button";

std::string ObjectName(const char* kind, const char* id) {
  return std::string(kind) + "_runner_game_" + id;
}

}  // namespace

// The row order matters: the layout treats the last entry as the way back and centres it, while a
// press recognises it by its empty dialog name. Button handlers keep references into this vector,
// which stay valid because it is static and never changed.
const std::vector<StandInGame::Button>& StandInGame::Buttons() {
  static const std::vector<Button> buttons = {
      {"age", "Confirm age", "v_ingamedialog", "sixteen_confirm"},
      {"save", "Load save", "v_ingamedialog", "waiting"},
      {"signin", "Sign in", "v_ingamesignin", ""},
      {"signup", "Sign up", "v_ingamesignup", ""},
      {"terms", "Terms of use", "v_ingameterms", "terms"},
      {"policy", "Privacy", "v_ingameterms", "policy"},
      {"hub", "Back to the hub", "", ""},
  };
  return buttons;
}

StandInGame::StandInGame(platform::Platform& platform, std::function<void(int, int)> turn)
    : p_(platform), turn_(std::move(turn)) {}

// Release handlers and the save timer capture `this` and may still sit in the scene; they test
// this flag before touching the object.
StandInGame::~StandInGame() {
  *alive_ = false;
}

// The title falls back to the id, for example "Game 7", when the store has no record with a string
// name. The turn has to precede the build, which takes its width and height from the swapped
// facts.
void StandInGame::Start(int64_t gameId) {
  std::string name = "Game " + std::to_string(gameId);
  const platform::Value game = p_.store.Find(kGames, "id", gameId);
  if (game.is_object() && game.contains("name") && game["name"].is_string()) {
    name = game["name"].get<std::string>();
  }
  p_.trace.Line("[RUNNER] stand-in game: " + name + " (" + std::to_string(gameId) + ") runs");
  Turn(true);
  Build(name);
  running_ = true;
}

// Does nothing when no game runs, so the host can call it on every return to the hub. Stopping the
// timer keeps a pending save response from being sent after the game has ended.
void StandInGame::End() {
  if (!running_) return;
  running_ = false;
  p_.scene.StopTimer(kSaveTimer);
  p_.scene.Delete(kRoot);
  Turn(false);
  p_.trace.Line("[RUNNER] stand-in game ended");
}

void StandInGame::Turn(bool landscape) {
  // A repeated turn in the same direction would swap the size back and overwrite the saved layer
  // scale with the already reduced one.
  if (landscape == turned_) return;
  turned_ = landscape;
  platform::PlatformFacts& facts = p_.facts;
  std::swap(facts.screenWidth, facts.screenHeight);
  platform::Object& layer = p_.scene.InterfaceLayer();
  if (landscape) {
    layerScaleX_ = layer.ScaleX();
    layerScaleY_ = layer.ScaleY();
    layerX_ = layer.X();
    // The hub's widgets were laid out on the portrait screen: fitted to the turned one.
    const double w = facts.screenWidth, h = facts.screenHeight;
    // A 540 x 960 portrait screen becomes w = 960, h = 540, so k = 0.5625: the old height of 960
    // shrinks to 540 and the old width of 540 to 303.75, leaving an offset of 328.125 on the left
    // to centre it.
    const double k = std::min(w / h, h / w);
    layer.SetScale(layerScaleX_ * k, layerScaleY_ * k);
    layer.SetX(layerX_ * k + (w - h * k) / 2);
  } else {
    layer.SetScale(layerScaleX_, layerScaleY_);
    layer.SetX(layerX_);
  }
  if (turn_) turn_(facts.screenWidth, facts.screenHeight);
}

void StandInGame::Build(const std::string& gameName) {
  platform::Scene& scene = p_.scene;
  // Removes the screen of an earlier start, so that two never share the root's name.
  scene.Delete(kRoot);
  platform::Object* root = scene.Create(platform::Kind::kPlain, kRoot, &scene.GameLevel());
  if (!root) return;
  root->SetVisible(true);
  root->SetInput(true);
  const double w = p_.facts.screenWidth, h = p_.facts.screenHeight;
  const double u = h / 540;  // one pixel of a 960 x 540 screen

  if (auto* back = scene.Create<platform::Sprite>("spr_runner_game_back", root)) {
    back->SetImage(kBackImage);
    back->SetSize(w, h);
    back->SetPosition(w / 2, h / 2);
    back->SetTint({0.55, 0.62, 0.85, 1});
  }
  if (auto* title = scene.Create<platform::Text>(kName, root)) {
    title->SetText(gameName);
    title->SetFontSize(44 * u);
    title->SetFontColor({1, 1, 1, 1});
    title->SetWidthLimit(w * 0.9);
    title->SetPosition(w / 2, 70 * u);
  }
  if (auto* caption = scene.Create<platform::Text>("txt_runner_game_caption", root)) {
    caption->SetText("A stand-in for the game: it asks the hub for its dialogs");
    caption->SetFontSize(20 * u);
    caption->SetFontColor({0.9, 0.93, 1, 1});
    caption->SetWidthLimit(w * 0.9);
    caption->SetPosition(w / 2, 125 * u);
  }

  // Two columns of buttons, the way back alone on the last row.
  const double bw = 300 * u, bh = 64 * u, gapX = 40 * u, gapY = 18 * u;
  const auto& buttons = Buttons();
  for (size_t i = 0; i < buttons.size(); ++i) {
    const Button& b = buttons[i];
    const bool last = i + 1 == buttons.size();
    const size_t row = i / 2;
    // On a 960 x 540 screen the columns are centred at x = 310 and 650, and rows lie 82 apart from
    // y = 190. The seventh button (i = 6) falls in row 3, at x = 480 and y = 436.
    const double x = last ? w / 2 : w / 2 + (i % 2 == 0 ? -1 : 1) * (bw + gapX) / 2;
    const double y = 190 * u + static_cast<double>(row) * (bh + gapY);
    platform::Object* button = scene.Create(platform::Kind::kPlain, ObjectName("obj", b.id), root);
    if (!button) continue;
    button->SetPosition(x, y);
    button->SetInputRect({-bw / 2, -bh / 2, bw, bh});
    button->SetInput(true);
    if (auto* face = scene.Create<platform::Sprite>(ObjectName("spr", b.id), button)) {
      face->SetImage(kButtonImage);
      face->SetSize(bw, bh);
      face->SetTint(last ? platform::Color{0.95, 0.55, 0.35, 1}
                         : platform::Color{0.23, 0.36, 0.86, 1});
    }
    if (auto* text = scene.Create<platform::Text>(ObjectName("txt", b.id), button)) {
      text->SetText(b.caption);
      text->SetFontSize(24 * u);
      text->SetFontColor({1, 1, 1, 1});
      text->SetWidthLimit(bw * 0.9);
    }
    std::weak_ptr<bool> alive = alive_;
    button->SetReleaseHandler([this, alive, &b](const platform::PointerEvent&) {
      if (auto a = alive.lock(); a && *a) Press(b);
    });
  }
}

void StandInGame::Press(const Button& button) {
  if (!running_) return;
  if (*button.dialog == '\0') {
    p_.host.ReturnToHub();
    return;
  }
  // An empty parameter is passed as a default-constructed value, not as an empty string.
  const platform::Value param = *button.param ? platform::Value(button.param) : platform::Value();
  if (!p_.host.ShowDialog(button.dialog, param)) {
    p_.trace.Line(std::string("[RUNNER] stand-in game: the host did not show ") + button.dialog);
  }
  if (std::string(button.param) == "waiting") {
    std::weak_ptr<bool> alive = alive_;
    p_.scene.StartTimer(kSaveTimer, kSaveSeconds, [this, alive] {
      if (auto a = alive.lock(); a && *a) p_.bus.Send(platform::kEventResponseGetSave);
    });
  }
}

// ---------------------------------------------------------------------------------------------

bool StandInGameHost::AcceptLaunch(int64_t gameId, const platform::Value& packets) {
  const bool accepted = host_.AcceptLaunch(gameId, packets);
  // A refused launch leaves the previously accepted id in place.
  if (accepted) accepted_ = gameId;
  return accepted;
}

void StandInGameHost::SetLevel(platform::GameLevel level) {
  // Compared before the level is forwarded, since afterwards the host may already report the new
  // one. Setting the game level again while it is current does not restart the game.
  const bool starts = level == platform::GameLevel::kGame && host_.Level() != level;
  host_.SetLevel(level);
  if (starts && game_) game_->Start(accepted_);
}

void StandInGameHost::ReturnToHub() {
  host_.ReturnToHub();
  if (game_) game_->End();
}

}  // namespace runner
