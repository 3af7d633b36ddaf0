// Measuring and arranging scene-graph objects, text effects and colours.
//
// The scene graph measures objects wherever they are, detached storage included, so nothing
// is moved out of storage to be measured or laid out.
#include <algorithm>

#include "hub/hub_env.h"
#include "hub/vazevev/vazevev.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace hub {

namespace {
constexpr const char* kUnderlineImage = "assets/vazevev/resources/back";
// The underline sprite is first sized to a 64 x 64 square, so dividing a wanted width by 64 gives
// its x scale. At the height scale 0.04 the line is 64 * 0.04 = 2.56 units thick before its
// parent's scale.
constexpr double kUnderlineImageWidth = 64;
constexpr double kUnderlineHeightScale = 0.04;
}  // namespace

// Traces a missing name and still returns null, so callers test the result and need no trace of
// their own.
platform::Object* vazevev::FindObject(const std::string& name) const {
  platform::Object* object = P().scene.Find(name);
  if (!object) Trace("[ERROR] no object", name);
  return object;
}

// Looks the name up in the scene directly, so asking about a missing object leaves no error in the
// trace.
bool vazevev::topParentIsStorage(const std::string& object) const {
  platform::Object* found = P().scene.Find(object);
  return found && found->IsInStorage();
}

vazevev::Size vazevev::GetObjectDrawSize(const std::string& object) const {
  platform::Object* found = FindObject(object);
  if (!found) return {0, 0};
  const Size drawn = found->DrawSize();
  return {drawn.w * found->ScaleX(), drawn.h * found->ScaleY()};
}

// Works in two passes, because the left edge depends on the total width. Widths 100 and 50 with
// gap 15 total 165, so the row starts at -82.5 and the middles land at -32.5 and 57.5. Only x
// changes.
void vazevev::SetObjectsCentered(const std::vector<std::string>& objects, double gap) const {
  std::vector<std::pair<platform::Object*, double>> row;
  double total = 0;
  for (const std::string& name : objects) {
    platform::Object* object = FindObject(name);
    if (!object) continue;
    const double width = object->DrawSize().w * object->ScaleX();
    // The gap is added before every found object but the first, so missing objects leave no hole
    // in the row.
    if (!row.empty()) total += gap;
    total += width;
    row.emplace_back(object, width);
  }
  double left = -total / 2;
  for (auto& [object, width] : row) {
    object->SetX(left + width / 2);
    left += width + gap;
  }
}

void vazevev::SetScaleOfObjectList(const std::vector<std::string>& objects,
                                   std::optional<double> scale) const {
  // The scale factor is 1.0 until Start computes it. A scale passed as 0 counts as given and is
  // used.
  const double s = scale.value_or(scaleFactor_);
  for (const std::string& name : objects) {
    if (platform::Object* object = FindObject(name)) object->SetScale(s);
  }
}

void vazevev::SetBackgroundScale(const std::string& object) const {
  platform::Object* found = FindObject(object);
  if (!found) return;
  const Size app = GetAppSize();
  // Each axis is scaled by itself, so the proportions may change: 1536 x 2732 gives 3.03 on both
  // axes, 768 x 2732 gives 2.02 and 3.03.
  found->SetScale(app.w / 768 * 1.01 + 1.01, app.h / 1366 * 1.01 + 1.01);
}

void vazevev::CreateUnderlineText(const std::string& text) const {
  platform::Scene& scene = P().scene;
  auto* label = scene.Get<platform::Text>(text);
  if (!label) return;
  const Size measured = GetObjectDrawSize(text);
  const std::string lineName = text + "_";
  platform::Sprite* line = nullptr;
  // An existing line is reused, so a repeated call after the text has changed does not stack a
  // second sprite.
  if (platform::Object* existing = scene.Find(lineName)) {
    line = scene.As<platform::Sprite>(existing);
  } else {
    line = scene.Create<platform::Sprite>(lineName, label);
  }
  if (!line) return;
  double x = 0;
  // The line's x is its middle. A centred text keeps 0, while a measured width of 200 moves it to
  // 100 for left and -100 for right alignment.
  if (label->Alignment() == platform::Align::kLeft) x = measured.w / 2;
  if (label->Alignment() == platform::Align::kRight) x = -measured.w / 2;
  line->SetPosition(x, measured.h / 2);
  line->SetImage(kUnderlineImage);
  line->SetSize(kUnderlineImageWidth, kUnderlineImageWidth);
  // The measured width already contains the label's scale, which the line inherits as its child,
  // so it is divided out: width 128 at label scale 2 gives 128 / 64 / 2 = 1. A zero scale is
  // replaced by 1 to avoid dividing by zero.
  const double labelScale = label->ScaleX() != 0 ? label->ScaleX() : 1;
  line->SetScale(measured.w / kUnderlineImageWidth / labelScale, kUnderlineHeightScale);
  line->SetTint(label->FontColor());
}

// A number gives a number, a list its first three entries, and anything else null. Entries that
// are not numbers count as 0 and nothing is clamped: [255, 51, 0] gives 1, 0.2 and 0.
vazevev::Value vazevev::ChangeColorValue(const Value& channels) {
  if (channels.is_number()) return channels.get<double>() / 255.0;
  if (!channels.is_array() || channels.size() < 3) return nullptr;
  auto channel = [&](size_t i) {
    return channels[i].is_number() ? channels[i].get<double>() / 255.0 : 0.0;
  };
  return Value{{"r", channel(0)}, {"g", channel(1)}, {"b", channel(2)}};
}

std::vector<std::string> vazevev::FindAllTexts(const std::string& root,
                                               const std::vector<std::string>& exceptions) const {
  std::vector<std::string> texts;
  platform::Object* top = FindObject(root);
  if (!top) return texts;
  // The lambda receives itself as an argument so that it can recurse. The root's own name is never
  // tested.
  auto visit = [&](auto& self, const platform::Object& node) -> void {
    for (const platform::Object* child : node.Children()) {
      const std::string& name = child->Name();
      if (name.find("txt") != std::string::npos) {
        if (std::find(exceptions.begin(), exceptions.end(), name) == exceptions.end()) {
          texts.push_back(name);
        }
        // The descent stops for excepted names too, so nothing below an excepted text is
        // collected.
        continue;
      }
      self(self, *child);
    }
  };
  visit(visit, *top);
  return texts;
}

void vazevev::SetEffectsInTexts(const std::vector<std::string>& texts, double offset,
                                double opacity) const {
  platform::Scene& scene = P().scene;
  for (const std::string& name : texts) {
    auto* text = scene.Get<platform::Text>(name);
    // FindAllTexts picks by name alone, so a name in its result need not belong to a text object;
    // such names are skipped.
    if (!text) continue;
    // Starting from the current shadow keeps whatever settings are not overwritten below.
    platform::TextShadow shadow = text->Shadow();
    shadow.on = true;
    shadow.dx = 0;
    shadow.dy = offset;
    shadow.alpha = opacity;
    text->SetShadow(shadow);
  }
}

}  // namespace hub
