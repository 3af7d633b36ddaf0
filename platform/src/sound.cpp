/*
 * Records sound requests instead of playing them: calls_ keeps the accepted ones in order,
 * looping_ counts looped starts by path, and volumes_ holds the current level of each channel, 1.0
 * at first.
 */
#include "platform/sound.h"

#include <algorithm>
#include <cmath>

#include "platform/trace.h"

namespace platform {

bool Sound::IsChannel(const std::string& channel) {
  return channel == "sfx" || channel == "voice" || channel == "soundtrack" || channel == "env";
}

RecordingSound::RecordingSound(Trace* trace) : trace_(trace) {
  for (const char* c : {"sfx", "voice", "soundtrack", "env"}) volumes_[c] = 1.0;
}

void RecordingSound::PlayEffect(const std::string& path, bool loop) {
  calls_.push_back({"effect", path, loop ? 1.0 : 0.0});
  if (loop) ++looping_[path];
}

void RecordingSound::PlaySoundtrack(const std::string& path, bool loop) {
  calls_.push_back({"soundtrack", path, loop ? 1.0 : 0.0});
  if (loop) ++looping_[path];
}

void RecordingSound::Stop(const std::string& path) {
  calls_.push_back({"stop", path, 0});
  // One stop ends the path's loops however many times it was started, so the count is dropped
  // rather than lowered.
  looping_.erase(path);
}

void RecordingSound::StopAll() {
  calls_.push_back({"stop_all", {}, 0});
  looping_.clear();
}

bool RecordingSound::IsPlaying(const std::string& path) const {
  // Unlooped sounds never enter looping_, so they are not reported as playing.
  return looping_.count(path) != 0;
}

void RecordingSound::SetVolume(const std::string& channel, double volume) {
  // Checked before the clamp, which would let a NaN through. A refused call changes no volume and
  // leaves no record; a volume of 2.5 is accepted as 1.0.
  if (!IsChannel(channel) || !std::isfinite(volume)) {
    if (trace_) trace_->Line("[SOUND] [ERROR] SetVolume: bad channel or volume");
    return;
  }
  volume = std::clamp(volume, 0.0, 1.0);
  volumes_[channel] = volume;
  calls_.push_back({"volume", channel, volume});
}

std::optional<double> RecordingSound::Volume(const std::string& channel) const {
  auto it = volumes_.find(channel);
  if (it == volumes_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> RecordingSound::Effects() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) {
    if (c.what == "effect") out.push_back(c.arg);
  }
  return out;
}

}  // namespace platform
