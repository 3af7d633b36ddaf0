// The desktop sound player: effects and soundtracks through SDL2_mixer.
//
// A path is a resource path as the hub names it ("assets/shared/audio/09"): relative to the
// assets folder, with or without the leading "assets/", and with or without its extension
// (".wav" and ".ogg" are tried). Files are loaded on first use and kept.
//
// Effects play on the mixer's channels at the "sfx" volume, which applies at once also to
// effects already playing; one soundtrack at a time plays as the mixer's music at the
// "soundtrack" volume. "voice" and "env" keep their volumes for sounds of those kinds.
// Volumes start at 1.
//
// Without an audio device (or when the mixer cannot open one) the player plays nothing, says
// so once in the trace and still keeps the volumes, so the hub behaves the same. A path with
// no file is traced once and plays nothing.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sound.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace platform {

class Trace;

class MixerSound final : public Sound {
 public:
  struct Options {
    std::string assetDir;
    // The SDL audio driver to use; empty: SDL's own choice (or SDL_AUDIODRIVER).
    std::string driver;
  };

  MixerSound(Options options, Trace& trace);
  ~MixerSound() override;
  MixerSound(const MixerSound&) = delete;
  MixerSound& operator=(const MixerSound&) = delete;

  void PlayEffect(const std::string& path, bool loop = false) override;
  void PlaySoundtrack(const std::string& path, bool loop = true) override;
  void Stop(const std::string& path) override;
  void StopAll() override;
  bool IsPlaying(const std::string& path) const override;
  void SetVolume(const std::string& channel, double volume) override;
  std::optional<double> Volume(const std::string& channel) const override;

  // Whether an audio device is open.
  bool HasDevice() const { return open_; }

 private:
  std::string FileOf(const std::string& path) const;
  Mix_Chunk* Chunk(const std::string& path);
  void ApplyEffectVolume(int channel) const;

  Options options_;
  Trace& trace_;
  bool sdlAudio_ = false;
  bool open_ = false;
  std::map<std::string, double> volumes_;
  std::map<std::string, Mix_Chunk*> chunks_;  // by path; null: no file
  std::vector<std::string> channelPath_;      // the path each mixer channel last played
  Mix_Music* music_ = nullptr;
  std::string musicPath_;
  std::set<std::string> missing_;
};

}  // namespace platform
