// The sound player: effects and soundtracks by resource path, and one volume (0 to 1) per
// channel: "sfx" (effects), "voice", "soundtrack" and "env". Effects play on "sfx",
// soundtracks on "soundtrack".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Trace;

class Sound {
 public:
  virtual ~Sound() = default;

  virtual void PlayEffect(const std::string& path, bool loop = false) = 0;
  virtual void PlaySoundtrack(const std::string& path, bool loop = true) = 0;
  // Stops every sound playing from `path`.
  virtual void Stop(const std::string& path) = 0;
  virtual void StopAll() = 0;
  virtual bool IsPlaying(const std::string& path) const = 0;

  // A volume outside 0..1 is clamped; an unknown channel or a value that is no number is
  // traced and changes nothing. Volume() of an unknown channel is nothing.
  virtual void SetVolume(const std::string& channel, double volume) = 0;
  virtual std::optional<double> Volume(const std::string& channel) const = 0;

  static bool IsChannel(const std::string& channel);
};

// A player that makes no sound and records what it was asked (the desktop build's player
// and the tests' double). A sound that does not loop counts as finished at once.
class RecordingSound final : public Sound {
 public:
  struct Call {
    std::string what;  // "effect", "soundtrack", "stop", "stop_all", "volume"
    std::string arg;   // the path or channel
    double value = 0;  // the volume, or 1 when the sound loops
  };

  explicit RecordingSound(Trace* trace = nullptr);

  void PlayEffect(const std::string& path, bool loop = false) override;
  void PlaySoundtrack(const std::string& path, bool loop = true) override;
  void Stop(const std::string& path) override;
  void StopAll() override;
  bool IsPlaying(const std::string& path) const override;
  void SetVolume(const std::string& channel, double volume) override;
  std::optional<double> Volume(const std::string& channel) const override;

  const std::vector<Call>& Calls() const { return calls_; }
  // The paths of the effects played, in order.
  std::vector<std::string> Effects() const;
  void Clear() { calls_.clear(); }

 private:
  Trace* trace_;
  std::map<std::string, double> volumes_;
  std::map<std::string, int> looping_;  // path -> number of looping sounds
  std::vector<Call> calls_;
};

}  // namespace platform
