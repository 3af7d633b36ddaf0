// What the catalogue's screens share: the readers of a game record's id, texts and icon, the
// remote icon request, the progress fill, the tags a page keeps on its objects, the analytics
// records they log, the megabyte text of the free-space dialog, and the info dialog and
// self-hiding popup they show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hub/hub_env.h"
#include "platform/value.h"

namespace platform {
class Object;
class Scene;
class Sprite;
}  // namespace platform

namespace hub {

class m_interface;

namespace catalogue_views {

constexpr double kMegabyte = 1024.0 * 1024.0;

// A record's `id`, 0 when it is missing or not a whole number.
int64_t IdOf(const platform::Value& game);
// A text field of a record ("" when it is missing or not a text; a whole number as its digits).
std::string TextOf(const platform::Value& record, const char* key);
// The same for a field already found (null when the record has none).
std::string TextOf(const platform::Value* field);
// A game's icon address: "" when it has none (missing, 0 or "").
std::string IconOf(const platform::Value& game);
// The same for the game's `icon` field already found (null when it has none).
std::string IconOf(const platform::Value* icon);

// Requests the remote image `url` for the sprite through the toolkit's image queue; once it
// has loaded the sprite takes `loadedScale` on both axes (none: its scale stays). Nothing is
// requested for an empty address or when the sprite shows that image already.
void RequestIcon(HubEnv& env, platform::Sprite& sprite, const std::string& url,
                 std::optional<double> loadedScale = std::nullopt);
// A centred progress fill `width` x `height` (its own units) shown up to `share` (0 to 1) from
// its left edge.
void SetProgressFill(platform::Object& fill, double width, double height, double share);
// A page's tag or parameter kept on the object that holds it (`holder`'s property `prop`)
// and drawn by one of its objects: a text shows `value`, any other object is shown when
// `value` is 1. A missing drawing object only keeps the property.
void SetShownProp(platform::Scene& scene, platform::Object& holder, const std::string& prop,
                  const platform::Value& value, const std::string& drawnBy);

// `ClickButton` with its five fields in order ("empty" where they do not apply).
void LogClickButton(HubEnv& env, const std::string& source, const platform::Value& gameId,
                    const std::string& popup);
// `DownloadStatus` for a download the player starts: progress `percent`, "Play", the start
// time text (left out while the server clock has no time), size rounded up to megabytes.
void LogDownloadStart(HubEnv& env, int64_t gameId, int percent, int64_t bytes);
// The megabytes of a byte count as the player reads them: to a tenth, without a trailing
// ".0" (150, 1.5, 700 for 700 MB and a few bytes), and at least 0.1 for any bytes at all.
std::string MegabyteText(double bytes);
// The "info" dialog that closes itself on OK.
void ShowInfo(m_interface& interface, const std::string& text,
              const std::optional<std::string>& title = std::nullopt);
// The dialog telling that `bytes` do not fit on the device.
void ShowNoFreeSpace(HubEnv& env, m_interface& interface, double bytes);
// A popup without pointer that fades out by itself, at half the screen width above the
// footer, `text` already resolved.
void ShowFadingPopup(HubEnv& env, m_interface& interface, const std::string& text);

}  // namespace catalogue_views
}  // namespace hub
