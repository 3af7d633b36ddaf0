// The hub's sounds, synthesised: every effect the hub plays, as 16-bit mono WAV files made
// from a short description (tones, sweeps, envelopes), so that the files in the tree are
// reproducible and our own. `soundgen DIR` writes them; `soundgen --check DIR` compares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

inline constexpr int kSampleRate = 22050;

// One sound of the hub: its file name under assets/shared/audio/ and its WAV bytes.
struct SoundFile {
  std::string name;  // "09.wav"
  std::vector<uint8_t> wav;
};

// Every sound, in a fixed order.
std::vector<SoundFile> MakeSounds();

// 16-bit PCM mono samples as a WAV file.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int sampleRate = kSampleRate);

}  // namespace soundgen
