// Scripts for the runner: what a headless run (or a watched window) does, one step a line.
//
//   advance SECONDS   let the hub run that long (ticks of 1/60 s)
//   tap OBJECT        press and release on the object, where a finger would
//   type TEXT         type the rest of the line into the focused text edit
//   enter             run the focused text edit's enter action
//   shot NAME         write the screen to <screenshot dir>/NAME.png
//   send NAME [JSON]  send the bus message NAME with the JSON record (none: no payload)
//   servers stop|start  stop the embedded development servers (and tell the hub the
//                     application resumed, so that it asks them at once) or start them again
//                     on the same port
//   expect OBJECT TEXT  the text object is on screen and shows TEXT (the rest of the line)
//   open offer N      open the offer page of the N-th offer (from 1) the servers sent
//   open series ID    open the series page of the stored series with that id
//
// Blank lines and lines starting with '#' are skipped. A shot name is made of letters,
// digits, '.', '_' and '-' (at most 100, not starting with '.'), so shots stay in their folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Scene;
}

namespace runner {

struct ScriptStep {
  enum class Op { kAdvance, kTap, kType, kEnter, kShot, kSend, kServers, kExpect, kOpen };
  Op op = Op::kAdvance;
  double seconds = 0;  // advance
  std::string text;    // tap: the object; type: the text; shot: the name; send: the message;
                       // servers: "stop" or "start"; open: "offer" or "series"
  int64_t number = 0;  // open: the offer's place or the series' id
  std::string json;    // send: the payload's JSON text (empty: none); expect: the text
  int line = 0;        // 1-based line of the script
};

// False with `error` ("line 3: ...") at the first line that is not a step.
bool ParseScript(std::string_view script, std::vector<ScriptStep>& steps, std::string& error);
bool IsValidShotName(std::string_view name);

// A tap as a finger would make it: press and release at the centre of the object's first input
// rectangle (or of its drawn box when it has none). False with `error`, and nothing pressed, when
// there is no such object, it is not on screen, or the press would land on something else.
bool TapObject(platform::Scene& scene, const std::string& name, std::string& error);
// False with `error` when the text object is missing, not on screen, or shows another text.
bool ExpectText(const platform::Scene& scene, const std::string& name, const std::string& text,
                std::string& error);

}  // namespace runner
