// Start-up, one-shot named timers, sizes and scale, and the trace.
#include "hub/vazevev/vazevev.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "hub/hub_env.h"
#include "hub/models/m_vazevev.h"
#include "hub/modules.h"
#include "hub/shared/interface.h"
#include "hub/views/v_vazevev.h"
#include "platform/facts.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/strings.h"
#include "platform/trace.h"

namespace hub {

namespace {

constexpr const char* kCursorPath = "assets/cursors/cursor";
// Both the highest generated timer number and the limit on random tries.
constexpr int kTimerNumberMax = 10000;

// A whole number without a fraction, others as the shortest text that reads back the same.
std::string NumberText(double d) {
  // Whole numbers below 1e15 are exact in a double, so "%.0f" loses nothing and fits the buffer:
  // 3.0 gives "3". Fractions, larger values, infinities and NaN take the second format, with at
  // most 14 significant digits.
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", d);
    return buf;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.14g", d);
  return buf;
}

}  // namespace

// Sizes, scale factor and roots keep their defaults until Start runs.
vazevev::vazevev(HubEnv& env) : env_(env), random_(std::random_device{}()) {}

vazevev::~vazevev() = default;

// The environment is held by reference, so it must outlive the hub.
platform::Platform& vazevev::P() const {
  return env_.platform;
}

// The order of the steps matters: the scale factor needs the sizes, the view root is initialised
// with the model root, and the first switch needs both. A missing root ends start-up early,
// without the switch or the later loading.
void vazevev::Start(const Value& point, const Value& param) {
  (void)point;
  (void)param;
  if (started_) {
    Trace("[ERROR] Start: the hub runs already");
    return;
  }
  // Set before the work begins, so a call made during start-up, or after one that ended early, is
  // refused as well.
  started_ = true;
  platform::Platform& p = P();

  // 1. The start size.
  startSize_ = {static_cast<double>(p.facts.screenWidth),
                static_cast<double>(p.facts.screenHeight)};

  // 2. Desktop cursors.
  platform::Input& input = p.scene.GetInput();
  input.LoadCursor(0, "");
  input.LoadCursor(1, kCursorPath);
  input.SetCursor(1);
  input.LoadCursor(4, kCursorPath);

  // 3. The developer self-test module (loading it has no effect).
  testsModule_ = p.registry.LoadGlobal(kTestsModulePath, "tests");

  // 4. The string table of the device language, when there is one.
  if (p.facts.language && !p.facts.language->empty()) {
    // With asset directory "data" and language "en" the path is "data/strings_en.json". A table
    // that fails to load is only traced and start-up goes on.
    const std::string path = env_.assetDir + "/strings_" + *p.facts.language + ".json";
    if (!p.strings.LoadFile(path)) Trace("[WARNING] no string table at", path);
  }

  // 5. Rotated size, design size, tablet flag.
  rotatedSize_ = {startSize_.h, startSize_.w};
  // Must be set, like the rotated size, before step 7, because GetAppSize reads both on "ios".
  tablet_ = false;

  // 6. The store name.
  storeName_ = p.facts.store;

  // 7. The scale factor.
  const Size app = GetAppSize();
  // The smaller ratio makes the whole design fit: 768 x 2732 gives min(0.5, 1) = 0.5.
  scaleFactor_ = std::min(app.w / kMaketWidth, app.h / kMaketHeight);

  // 8. The module shared with the host game.
  sharedInterface_ = p.registry.LoadGlobal(kSharedInterfacePath, "interface");
  // The shared module is optional: when it is absent or of another type the cast gives null and
  // start-up continues.
  if (auto shared = std::dynamic_pointer_cast<interface>(sharedInterface_)) shared->Init();

  // 9. The model root, as a separate instance; GetModelRoot answers it once Initialize returns.
  modelRoot_ = std::dynamic_pointer_cast<m_vazevev>(p.registry.LoadInstance(kModelRootPath));
  // Null means either that nothing was loaded or that the module has another type. The view root
  // cannot follow, since its Initialize takes a model root.
  if (!modelRoot_) {
    Trace("[ERROR] Start: no model root at", kModelRootPath);
    return;
  }
  modelRoot_->Initialize();
  // Raised only after Initialize returns, so models that call GetModelRoot while being initialised
  // get null, not a half-built root.
  modelRootReady_ = true;

  // 10. The view root, as the global v_vazevev.
  viewRoot_ =
      std::dynamic_pointer_cast<v_vazevev>(p.registry.LoadGlobal(kViewRootPath, "v_vazevev"));
  if (!viewRoot_) {
    Trace("[ERROR] Start: no view root at", kViewRootPath);
    return;
  }
  viewRoot_->Initialize(*modelRoot_);

  // 11. The first switch.
  modelRoot_->SceneSwitch("v_loader", false, nullptr);

  // 12. Every other screen and the widgets, 0.2 s later.
  StartTimer(kModulesDelay, [this] {
    // The early returns above guarantee a view root here. The callback captures this, so the hub
    // must still exist when the timer ends.
    viewRoot_->LoadModules();
    viewRoot_->InitModules();
  });
}

// ---- Timers ----------------------------------------------------------------------------------

std::string vazevev::StartTimer(const std::string& name, const Value& time,
                                std::function<void()> endtrig, const std::string& attach) {
  double seconds = 0;
  if (time.is_number()) {
    seconds = time.get<double>();
  } else if (time.is_string()) {
    const std::string text = time.get<std::string>();
    char* end = nullptr;
    // strtod skips leading white space and the loop below skips trailing blanks, so " 2.5 " is
    // accepted while "2.5s" leaves a character over and is refused. An end equal to the start
    // means no number was read.
    seconds = std::strtod(text.c_str(), &end);
    while (end && *end == ' ') ++end;
    if (text.empty() || end == text.c_str() || (end && *end != '\0')) {
      Trace("[ERROR] StartTimer", name, ": the time is not a number");
      return "";
    }
  } else {
    Trace("[ERROR] StartTimer", name, ": the time is not a number");
    return "";
  }
  // strtod also accepts texts such as "inf" and "nan", so the check covers both kinds of input.
  // Zero and negative times pass on to the scene.
  if (!std::isfinite(seconds)) {
    Trace("[ERROR] StartTimer", name, ": the time is not a number");
    return "";
  }

  platform::Scene& scene = P().scene;
  // A missing parent is traced but does not stop the timer, which then starts under the interface
  // layer.
  platform::Object* parent = &scene.InterfaceLayer();
  if (!attach.empty()) {
    if (platform::Object* found = scene.Find(attach)) {
      parent = found;
    } else {
      Trace("[ERROR] StartTimer", name, ": no parent object", attach);
    }
  }
  // The scene deletes the timer object before the end function runs, and restarts a running
  // timer of the same name without its end function.
  platform::Callback onEnd;
  // Without an end function the callback stays empty and the timer still runs.
  if (endtrig) onEnd = std::move(endtrig);
  if (!scene.StartTimer(name, seconds, std::move(onEnd), parent)) return "";
  return name;
}

// Only chooses a free name, then hands over to the named overload, which checks the time and
// creates the timer.
std::string vazevev::StartTimer(double time, std::function<void()> endtrig,
                                const std::string& attach) {
  platform::Scene& scene = P().scene;
  std::uniform_int_distribution<int> draw(1, kTimerNumberMax);
  std::string name;
  // Random names first; should they keep colliding, the first free number.
  for (int attempt = 0; attempt < kTimerNumberMax; ++attempt) {
    name = kCommonTimerPrefix + std::to_string(draw(random_));
    if (!scene.Exists(name)) break;
    // An empty name marks a collision; if the last try collides too, it tells the next loop to
    // search.
    name.clear();
  }
  // Skipped when a random name was free; otherwise it stops at the first free number, because the
  // name is then no longer empty.
  for (int n = 1; name.empty() && n <= kTimerNumberMax; ++n) {
    std::string candidate = kCommonTimerPrefix + std::to_string(n);
    if (!scene.Exists(candidate)) name = std::move(candidate);
  }
  if (name.empty()) {
    Trace("[ERROR] StartTimer: every timer name is in use");
    return "";
  }
  return StartTimer(name, Value(time), std::move(endtrig), attach);
}

void vazevev::StopTimer(const std::string& name) {
  platform::Scene& scene = P().scene;
  // Stopping a timer that has already ended finds no object and does nothing.
  platform::Object* object = scene.Find(name);
  // Only a timer goes: a sprite or a screen that happens to bear the name stays.
  if (object && object->GetKind() == platform::Kind::kTimer) scene.Delete(object);
}

// ---- Sizes -----------------------------------------------------------------------------------

vazevev::Size vazevev::GetAppSize() const {
  const platform::PlatformFacts& facts = P().facts;
  // A start size of 2048 x 1536 is answered as 1536 x 2048. This branch uses the size stored by
  // Start, while the other reads the platform's current values.
  if (facts.platform == "ios" && !tablet_) return rotatedSize_;
  return {static_cast<double>(facts.screenWidth), static_cast<double>(facts.screenHeight)};
}

vazevev::Size vazevev::GetScaledAppSize() const {
  if (P().facts.platform == "ios") return {1024, 768};
  return startSize_;
}

std::pair<double, double> vazevev::GetIPhoneOffset() const {
  if (P().facts.deviceModel == "iPhone X") return {0, 50};
  return {0, 0};
}

std::string vazevev::GetStoreName() {
  if (storeName_ == "win") storeName_ = "google";
  return storeName_;
}

std::optional<int> vazevev::GetCurrentVersionOS() const {
  const platform::PlatformFacts& facts = P().facts;
  if (facts.platform != "ios") return std::nullopt;
  const std::string& text = facts.osVersion;
  const size_t blank = text.find(' ');
  // Both separators are required: "iOS 12.4" has its blank at 3 and its dot at 6, which gives
  // "12", while "iOS 13" has no dot and gives nothing.
  if (blank == std::string::npos) return std::nullopt;
  const size_t dot = text.find('.', blank + 1);
  if (dot == std::string::npos) return std::nullopt;
  const std::string digits = text.substr(blank + 1, dot - blank - 1);
  // At most six digits fit an int, and the loop below admits digits only, so stoi can neither
  // overflow nor throw.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoi(digits);
}

// ---- Trace -----------------------------------------------------------------------------------

std::string vazevev::TextForm(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
      return "nil";
    case Value::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Value::value_t::string:
      return v.get<std::string>();
    // Signed and unsigned numbers are printed through their own types, so large 64-bit values are
    // not rounded through a double.
    case Value::value_t::number_integer:
      return std::to_string(v.get<int64_t>());
    case Value::value_t::number_unsigned:
      return std::to_string(v.get<uint64_t>());
    case Value::value_t::number_float:
      return NumberText(v.get<double>());
    case Value::value_t::object:
    case Value::value_t::array:
      return "record";
    default:
      return "?";
  }
}

// Calls itself for nested records. {"a": 1, "b": ["x"]} at depth 0 gives a line break, "a = 1", "b
// = record" and, one tab deeper, "1 = 'x'", each on its own line.
std::string vazevev::TableToString(const Value& record, int depth) {
  if (!record.is_object() && !record.is_array()) return "";
  std::string out = depth == 0 ? "\n" : "";
  // A negative depth is raised to 0, since converting it to size_t would ask for an enormous
  // string.
  const std::string indent(static_cast<size_t>(std::max(depth, 0)), '\t');
  auto line = [&](const std::string& key, const Value& value) {
    out += indent + key + " = ";
    out += value.is_string() ? "'" + value.get<std::string>() + "'" : TextForm(value);
    out += "\n";
    if (value.is_object() || value.is_array()) out += TableToString(value, depth + 1);
  };
  if (record.is_array()) {
    for (size_t i = 0; i < record.size(); ++i) line(std::to_string(i + 1), record[i]);
  } else {
    for (auto it = record.begin(); it != record.end(); ++it) line(it.key(), it.value());
  }
  return out;
}

void vazevev::TraceValues(const std::vector<Value>& args) const {
  std::string line = " ";
  // A single value gets no blank after it, so "go" alone gives " go", while "go" and 5 give " go 5
  // ". Dumps start at depth 1, which indents them by one tab and omits the leading line break.
  if (args.size() == 1) {
    const Value& only = args[0];
    line += (only.is_object() || only.is_array()) ? TableToString(only, 1) : TextForm(only);
  } else {
    for (const Value& arg : args) {
      if (arg.is_object() || arg.is_array()) {
        line += "\n" + TextForm(arg) + "\n" + TableToString(arg, 1);
      } else {
        line += TextForm(arg) + " ";
      }
    }
  }
  P().trace.Line(line);
}

}  // namespace hub
