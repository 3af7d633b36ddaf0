/*
 * Turns script text into a list of checked steps and carries out the two steps that work on the
 * scene directly, the tap and the text check. Parsing is all or nothing: a line is trimmed, split
 * into a command and its rest, checked and appended, and the first bad line empties the list and
 * sets the error. The scene functions keep no state and look the object up by name at each call.
 * Their messages carry no line number; ScriptStep::line holds it for the caller.
 */
#include "script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/input.h"
#include "platform/scene.h"
#include "platform/value.h"

namespace runner {

namespace {

// Seconds allowed in one advance step; the error text in ParseScript spells the same limit out and
// has to change with it.
constexpr double kMaxAdvance = 3600;

// The result is a view into the caller's text, valid only as long as that text. '\r' is dropped at
// the end so that scripts with CRLF line ends parse alike.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

// Only the first character is barred from being a dot, so "a.b" passes while "../a" fails twice,
// on the leading dot and on the slash.
bool IsValidShotName(std::string_view name) {
  if (name.empty() || name.size() > 100 || name.front() == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool ParseScript(std::string_view script, std::vector<ScriptStep>& steps, std::string& error) {
  steps.clear();
  int lineNo = 0;
  size_t start = 0;
  // With <= the piece after the last newline is read too, even when empty. For "a\nb" (size 3)
  // start goes 0, 2, 4 and the loop ends; an empty script makes one pass, adds no step and
  // succeeds.
  while (start <= script.size()) {
    size_t nl = script.find('\n', start);
    std::string_view raw =
        script.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // The last line has to be handled apart: npos + 1 would wrap to 0 and read the script again
    // from the top.
    start = nl == std::string_view::npos ? script.size() + 1 : nl + 1;
    // Counted before blank lines and '#' lines are skipped, so the number matches what an editor
    // shows.
    ++lineNo;

    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    size_t space = line.find_first_of(" \t");
    std::string_view command = line.substr(0, space);
    std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : Trim(line.substr(space + 1));
    // Clearing the steps keeps a caller from running the first half of a bad script.
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      steps.clear();
      return false;
    };

    ScriptStep step;
    step.line = lineNo;
    if (command == "advance") {
      std::string number(rest);
      char* end = nullptr;
      double seconds = number.empty() ? -1 : std::strtod(number.c_str(), &end);
      // The end pointer must reach the end of the text, which refuses "5s". strtod also reads
      // "nan", and NaN passes both range comparisons, so isfinite has to catch it.
      if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(seconds) ||
          seconds < 0 || seconds > kMaxAdvance) {
        return fail("advance takes seconds from 0 to 3600, not '" + number + "'");
      }
      step.op = ScriptStep::Op::kAdvance;
      step.seconds = seconds;
    } else if (command == "tap") {
      if (rest.empty() || rest.find_first_of(" \t") != std::string_view::npos) {
        return fail("tap takes one object name");
      }
      step.op = ScriptStep::Op::kTap;
      step.text = std::string(rest);
    } else if (command == "type") {
      // The text is the rest of the line as written (only the one separating blank goes).
      std::string_view text = Trim(raw);
      // "type  hi" with two blanks types " hi": five characters go, the command and one blank. A
      // bare "type" is only four long, so min keeps the cut inside the text and the empty result
      // is refused below.
      text.remove_prefix(std::min(text.size(), command.size() + 1));
      if (text.empty()) return fail("type takes the text to type");
      step.op = ScriptStep::Op::kType;
      step.text = std::string(text);
    } else if (command == "enter") {
      if (!rest.empty()) return fail("enter takes nothing after it");
      step.op = ScriptStep::Op::kEnter;
    } else if (command == "shot") {
      if (!IsValidShotName(rest)) {
        return fail("shot takes a name of letters, digits, '.', '_' and '-', not '" +
                    std::string(rest) + "'");
      }
      step.op = ScriptStep::Op::kShot;
      step.text = std::string(rest);
    } else if (command == "send") {
      // Only the first blank splits, so the JSON may hold blanks itself. Without one, substr takes
      // the whole rest as the name.
      const size_t blank = rest.find_first_of(" \t");
      const std::string_view name = rest.substr(0, blank);
      const std::string_view json =
          blank == std::string_view::npos ? std::string_view{} : Trim(rest.substr(blank + 1));
      if (name.empty()) return fail("send takes a message name and an optional JSON record");
      // Parsed only as a check, so a bad payload stops the script before its first step runs; the
      // step keeps the text.
      if (!json.empty() && !platform::ParseJson(json)) {
        return fail("send: the payload is not JSON: " + std::string(json));
      }
      step.op = ScriptStep::Op::kSend;
      step.text = std::string(name);
      step.json = std::string(json);
    } else if (command == "servers") {
      if (rest != "stop" && rest != "start") return fail("servers takes stop or start");
      step.op = ScriptStep::Op::kServers;
      step.text = std::string(rest);
    } else if (command == "expect") {
      const size_t blank = rest.find_first_of(" \t");
      // The rest is already trimmed, so a blank in it always has text after it and the expected
      // text can't be empty.
      if (blank == std::string_view::npos) return fail("expect takes a text object and its text");
      step.op = ScriptStep::Op::kExpect;
      step.text = std::string(rest.substr(0, blank));
      step.json = std::string(Trim(rest.substr(blank + 1)));
    } else if (command == "open") {
      const size_t blank = rest.find_first_of(" \t");
      const std::string_view page = rest.substr(0, blank);
      const std::string number(blank == std::string_view::npos ? std::string_view{}
                                                               : Trim(rest.substr(blank + 1)));
      char* end = nullptr;
      // Base 10 reads "010" as ten. A missing number, "0" and "-2" fall below 1, and "3x" leaves
      // the end pointer short.
      const long long value = number.empty() ? 0 : std::strtoll(number.c_str(), &end, 10);
      if ((page != "offer" && page != "series") || number.empty() ||
          end != number.c_str() + number.size() || value < 1) {
        return fail("open takes offer N or series ID (a whole number from 1)");
      }
      step.op = ScriptStep::Op::kOpen;
      step.text = std::string(page);
      step.number = value;
    } else {
      return fail("unknown step '" + std::string(command) +
                  "' (the steps are advance, tap, type, enter, shot, send, servers, expect and "
                  "open)");
    }
    steps.push_back(std::move(step));
  }
  return true;
}

bool TapObject(platform::Scene& scene, const std::string& name, std::string& error) {
  platform::Object* object = scene.Find(name);
  if (!object) {
    error = "tap: there is no object '" + name + "'";
    return false;
  }
  if (!object->IsShown()) {
    error = "tap: '" + name + "' is not on screen (hidden, inactive or not attached)";
    return false;
  }
  // An input rectangle is in the object's own coordinates, so its centre goes through the object's
  // transform to become a screen point.
  platform::Point p = object->InputRects().empty()
                          ? object->ScreenCentre()
                          : object->ScreenTransform().Apply(object->InputRects().front().Centre());
  platform::Input& input = scene.GetInput();
  platform::Object* hit = input.HitTest(p.x, p.y);
  // The hit must be this very object; anything else in front, even a child of it, counts as cover.
  if (hit != object) {
    char where[64];
    std::snprintf(where, sizeof where, " at (%.0f, %.0f)", p.x, p.y);
    if (!hit) {
      error = "tap: nothing hears a press on '" + name + "'" + where +
              (object->InputRects().empty() ? " (it has no input rectangle)" : "");
    } else {
      error = "tap: '" + name + "' is covered by '" + hit->Name() + "'" + where;
    }
    return false;
  }
  // Press and release go in at one point within this call, with no engine tick between them.
  input.Press(p.x, p.y, 0);
  input.Release(p.x, p.y, 0);
  return true;
}

bool ExpectText(const platform::Scene& scene, const std::string& name, const std::string& text,
                std::string& error) {
  platform::Object* object = scene.Find(name);
  // A missing object and one that is not a text both end up null here and share one message.
  auto* shown = object ? scene.As<platform::Text>(object) : nullptr;
  if (!shown) {
    error = "expect: there is no text object '" + name + "'";
    return false;
  }
  if (!object->IsShown()) {
    error = "expect: '" + name + "' is not on screen (hidden, inactive or not attached)";
    return false;
  }
  // Compared exactly and only at this moment, with no waiting; a change that takes time needs an
  // advance step before the expect.
  if (shown->GetText() != text) {
    error = "expect: '" + name + "' shows '" + shown->GetText() + "', not '" + text + "'";
    return false;
  }
  return true;
}

}  // namespace runner
