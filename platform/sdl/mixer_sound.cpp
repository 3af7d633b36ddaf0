/*
 * Plays sounds through SDL_mixer and keeps the loaded files, the volumes and the path last started
 * on each channel. A play call turns its path into a file with FileOf, loads it and starts it.
 * Stop and IsPlaying later find the sound again by comparing that path. The constructor sets open_
 * once, and the methods that reach the mixer test it first, so without a device they return early.
 */
#include "sdl/mixer_sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/trace.h"

namespace platform {

namespace {

constexpr int kChannels = 16;

// Scales a volume to the mixer's range of 0 to MIX_MAX_VOLUME, which is 128, so 0.5 gives 64.
int MixVolume(double volume) {
  return static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME));
}

}  // namespace

MixerSound::MixerSound(Options options, Trace& trace)
    : options_(std::move(options)), trace_(trace) {
  for (const char* c : {"sfx", "voice", "soundtrack", "env"}) volumes_[c] = 1.0;
  // SDL reads the driver hint while the audio subsystem starts, so it has to be set before that
  // call.
  if (!options_.driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, options_.driver.c_str());
  std::string why;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
  } else {
    sdlAudio_ = true;
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      why = Mix_GetError();
    } else {
      open_ = true;
    }
  }
  if (!open_) {
    trace_.Line("[SOUND] [WARNING] no audio device, sounds are not played: " + why);
    // channelPath_ stays empty on this path, so a method must test open_ before it indexes by
    // channel.
    return;
  }
  Mix_AllocateChannels(kChannels);
  channelPath_.assign(kChannels, {});
  Mix_VolumeMusic(MixVolume(volumes_["soundtrack"]));
}

// Playback stops before the sounds are freed, and they are freed before the mixer closes. The
// audio subsystem has its own flag because it may have started although the mixer did not open.
MixerSound::~MixerSound() {
  if (open_) {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    for (auto& [path, chunk] : chunks_) {
      if (chunk) Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
  }
  if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string MixerSound::FileOf(const std::string& path) const {
  namespace fs = std::filesystem;
  std::string rel = path;
  if (rel.rfind("assets/", 0) == 0) rel.erase(0, 7);
  if (rel.empty() || rel.find("..") != std::string::npos) return {};
  const fs::path base = fs::path(options_.assetDir) / rel;
  std::error_code ec;
  if (base.has_extension() && fs::is_regular_file(base, ec)) return base.string();
  for (const char* ext : {".wav", ".ogg"}) {
    // The extension is appended, not replaced, so "shared/audio/09" becomes "shared/audio/09.wav"
    // and a name with a dot in it stays whole.
    fs::path candidate = base;
    candidate += ext;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

Mix_Chunk* MixerSound::Chunk(const std::string& path) {
  auto it = chunks_.find(path);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* chunk = nullptr;
  const std::string file = FileOf(path);
  if (!file.empty()) chunk = Mix_LoadWAV(file.c_str());
  if (!chunk) trace_.Line("[SOUND] [ERROR] no sound file for '" + path + "'");
  // A failed load is stored as null too, so the path is neither searched for nor traced again.
  chunks_[path] = chunk;
  return chunk;
}

void MixerSound::ApplyEffectVolume(int channel) const {
  Mix_Volume(channel, MixVolume(volumes_.at("sfx")));
}

void MixerSound::PlayEffect(const std::string& path, bool loop) {
  if (!open_) return;
  Mix_Chunk* chunk = Chunk(path);
  if (!chunk) return;
  // For effects the last argument counts repeats after the first pass: 0 plays once and -1 repeats
  // without end.
  const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
  if (channel < 0 || channel >= kChannels) return;  // every channel busy: the tap is dropped
  channelPath_[static_cast<size_t>(channel)] = path;
  ApplyEffectVolume(channel);
}

void MixerSound::PlaySoundtrack(const std::string& path, bool loop) {
  if (!open_) return;
  // Asking for the track that is already playing lets it run on from where it is; the loop
  // argument is then ignored.
  if (music_ && musicPath_ == path && Mix_PlayingMusic()) return;
  Mix_HaltMusic();
  if (music_) Mix_FreeMusic(music_);
  music_ = nullptr;
  musicPath_.clear();
  const std::string file = FileOf(path);
  if (!file.empty()) music_ = Mix_LoadMUS(file.c_str());
  if (!music_) {
    if (missing_.insert(path).second) {
      trace_.Line("[SOUND] [ERROR] no soundtrack file for '" + path + "'");
    }
    return;
  }
  musicPath_ = path;
  Mix_VolumeMusic(MixVolume(volumes_["soundtrack"]));
  // For music the argument counts whole passes, so 1 plays once, unlike the 0 used for effects.
  Mix_PlayMusic(music_, loop ? -1 : 1);
}

void MixerSound::Stop(const std::string& path) {
  if (!open_) return;
  for (int c = 0; c < kChannels; ++c) {
    // A channel keeps its path after its sound ends. Halting an idle channel does nothing, and a
    // reused channel already carries the newer path.
    if (channelPath_[static_cast<size_t>(c)] == path) Mix_HaltChannel(c);
  }
  if (music_ && musicPath_ == path) Mix_HaltMusic();
}

void MixerSound::StopAll() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
}

bool MixerSound::IsPlaying(const std::string& path) const {
  if (!open_) return false;
  for (int c = 0; c < kChannels; ++c) {
    if (channelPath_[static_cast<size_t>(c)] == path && Mix_Playing(c) != 0) return true;
  }
  return music_ && musicPath_ == path && Mix_PlayingMusic() != 0;
}

void MixerSound::SetVolume(const std::string& channel, double volume) {
  if (!IsChannel(channel) || !std::isfinite(volume)) {
    trace_.Line("[SOUND] [ERROR] SetVolume: bad channel or volume");
    return;
  }
  // The volume is stored before the device check, so Volume reports it without a device as well.
  volumes_[channel] = std::clamp(volume, 0.0, 1.0);
  if (!open_) return;
  if (channel == "sfx") {
    for (int c = 0; c < kChannels; ++c) ApplyEffectVolume(c);
  } else if (channel == "soundtrack") {
    Mix_VolumeMusic(MixVolume(volumes_[channel]));
  }
}

std::optional<double> MixerSound::Volume(const std::string& channel) const {
  auto it = volumes_.find(channel);
  if (it == volumes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform
