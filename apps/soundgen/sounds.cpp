#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace soundgen {

namespace {

// One partial of a sound: a sine from `f0` to `f1` Hz (an exponential sweep) starting at
// `start` seconds for `length` seconds, with a short attack and an exponential decay.
struct Tone {
  double start = 0;
  double length = 0.1;
  double f0 = 440;
  double f1 = 440;
  double gain = 0.5;
  double attack = 0.004;
  double decay = 12;  // the envelope falls by e every 1/decay seconds
};

std::vector<int16_t> Render(const std::vector<Tone>& tones, double seconds) {
  const auto n = static_cast<size_t>(std::lround(seconds * kSampleRate));
  std::vector<double> mix(n, 0.0);
  for (const Tone& t : tones) {
    const auto first = static_cast<size_t>(std::lround(t.start * kSampleRate));
    const auto count = static_cast<size_t>(std::lround(t.length * kSampleRate));
    double phase = 0;
    for (size_t i = 0; i < count && first + i < n; ++i) {
      const double time = static_cast<double>(i) / kSampleRate;
      const double f = t.f0 * std::pow(t.f1 / t.f0, time / t.length);
      phase += 2 * std::numbers::pi * f / kSampleRate;
      double env = std::exp(-t.decay * time);
      if (time < t.attack) env *= time / t.attack;
      const double left = t.length - time;  // a 3 ms fade keeps the end from clicking
      if (left < 0.003) env *= left / 0.003;
      mix[first + i] += t.gain * env * std::sin(phase);
    }
  }
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32000));
  }
  return out;
}

// A steady tone that loops without a seam: a whole number of cycles of each partial over
// the length, with a slow swell that also completes whole cycles.
std::vector<int16_t> RenderLoop(double seconds) {
  const auto n = static_cast<size_t>(std::lround(seconds * kSampleRate));
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(n);  // 0..1 over the loop
    const double swell = 0.75 + 0.25 * std::sin(2 * std::numbers::pi * 2 * x);
    const double v = 0.30 * std::sin(2 * std::numbers::pi * 660 * seconds * x) +
                     0.12 * std::sin(2 * std::numbers::pi * 990 * seconds * x);
    out[i] = static_cast<int16_t>(std::lround(swell * v * 32000));
  }
  return out;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xff));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int sampleRate) {
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + dataBytes);
  PutTag(b, "RIFF");
  Put32(b, 36 + dataBytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, static_cast<uint32_t>(sampleRate));
  Put32(b, static_cast<uint32_t>(sampleRate * 2));
  Put16(b, 2);
  Put16(b, 16);
  PutTag(b, "data");
  Put32(b, dataBytes);
  for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
  return b;
}

std::vector<SoundFile> MakeSounds() {
  std::vector<SoundFile> out;
  auto add = [&out](const char* name, const std::vector<int16_t>& samples) {
    out.push_back({name, EncodeWav(samples)});
  };
  // 01: a key of the on-screen keyboard, a dry tick.
  add("01.wav",
      Render(
          {{.length = 0.035, .f0 = 2200, .f1 = 1500, .gain = 0.45, .attack = 0.001, .decay = 90}},
          0.04));
  // 02: a like, three rising notes.
  add("02.wav",
      Render(
          {{.start = 0.00, .length = 0.09, .f0 = 1046.5, .f1 = 1046.5, .gain = 0.35},
           {.start = 0.06, .length = 0.09, .f0 = 1318.5, .f1 = 1318.5, .gain = 0.35},
           {.start = 0.12, .length = 0.14, .f0 = 1568.0, .f1 = 1568.0, .gain = 0.35, .decay = 9}},
          0.27));
  // 03: a like taken back, two falling notes.
  add("03.wav",
      Render({{.start = 0.00, .length = 0.09, .f0 = 987.8, .f1 = 987.8, .gain = 0.35},
              {.start = 0.07, .length = 0.13, .f0 = 740.0, .f1 = 700.0, .gain = 0.35, .decay = 10}},
             0.21));
  // 08: a popup opening, a soft upward pop.
  add("08.wav", Render({{.length = 0.12, .f0 = 420, .f1 = 950, .gain = 0.45, .decay = 18},
                        {.length = 0.12, .f0 = 840, .f1 = 1900, .gain = 0.12, .decay = 24}},
                       0.13));
  // 09: a button, a short two-partial blip.
  add("09.wav", Render({{.length = 0.07, .f0 = 1320, .f1 = 1180, .gain = 0.40, .decay = 40},
                        {.length = 0.05, .f0 = 2640, .f1 = 2360, .gain = 0.10, .decay = 60}},
                       0.075));
  // aud_temp_sound: the sound level's preview, looped while the slider moves.
  add("aud_temp_sound.wav", RenderLoop(1.0));
  return out;
}

}  // namespace soundgen
