/*
 * Checks the generated audio files and the SDL mixer player that plays them. The file tests
 * compare the asset tree with the generator's output in both directions and pick apart the bytes
 * of a tiny WAV. The mixer tests name either the dummy driver or one that doesn't exist, so they
 * need no audio hardware, and they judge the result by IsPlaying, Volume and the trace lines
 * counted by a spy. Trace and spy are fresh for each test, so counts of once-only messages start
 * at zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "headless/spies.h"
#include "platform/trace.h"
#include "sdl/mixer_sound.h"
#include "sounds.h"

namespace {

namespace fs = std::filesystem;

// The environment variable wins over the build-time macro of the same name, even when it is set
// but empty.
std::string AssetDir() {
  const char* dir = std::getenv("HUB_ASSET_DIR");
  return dir ? dir : HUB_ASSET_DIR;
}

// A file that can't be opened yields an empty vector instead of an error, so the caller sees it as
// a content mismatch.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every sound the hub names is in the tree, and each file is what the generator makes (a
// hand-edited or foreign file fails here; `soundgen assets/shared/audio` writes them again).
TEST(SoundFilesTest, TreeHoldsTheGeneratedSounds) {
  const fs::path dir = fs::path(AssetDir()) / "shared" / "audio";
  std::vector<std::string> made;
  for (const soundgen::SoundFile& sound : soundgen::MakeSounds()) {
    made.push_back(sound.name);
    EXPECT_EQ(ReadFile(dir / sound.name), sound.wav) << sound.name << " is missing or out of date";
  }
  for (const char* name :
       {"01.wav", "02.wav", "03.wav", "08.wav", "09.wav", "aud_temp_sound.wav"}) {
    EXPECT_NE(std::find(made.begin(), made.end(), name), made.end()) << name;
  }
  // The reverse check: a stray file passes the loops above, as they look only at generated names.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(std::find(made.begin(), made.end(), name), made.end())
        << name << " is not made by the generator";
  }
}

TEST(SoundFilesTest, WavHeaderDescribesTheSamples) {
  // Three 16-bit samples take 6 bytes after the 44-byte header: 0 at offset 44, 1 at 46 and -1 at
  // 48.
  const std::vector<uint8_t> wav = soundgen::EncodeWav({0, 1, -1}, 22050);
  ASSERT_EQ(wav.size(), 44u + 6u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(wav[4], 36 + 6);  // the RIFF size counts what follows it
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  // 22050 is 0x5622, so byte 24 holds 0x22 and byte 25 holds 0x56.
  EXPECT_EQ(wav[24] | (wav[25] << 8), 22050 & 0xffff);
  EXPECT_EQ(wav[40], 6);  // data bytes
  EXPECT_EQ(wav[46], 1);  // second sample, little-endian
  EXPECT_EQ(wav[48], 0xff);
  EXPECT_EQ(wav[49], 0xff);
}

class MixerSoundTest : public ::testing::Test {
 protected:
  // Must stay declared before the spy, which is constructed from it.
  platform::Trace trace{[](std::string_view) {}};
  headless::TraceSpy spy{trace};

  size_t Lines(const std::string& part) { return spy.CountContaining(part); }
};

TEST_F(MixerSoundTest, PlaysEffectsByResourcePathAndStopsThemByPath) {
  platform::MixerSound sound({AssetDir(), "dummy"}, trace);
  ASSERT_TRUE(sound.HasDevice());
  // The two calls spell paths differently: with the assets/ prefix and no extension, then without
  // the prefix but with .wav.
  sound.PlayEffect("assets/shared/audio/aud_temp_sound", true);
  sound.PlayEffect("shared/audio/09.wav");
  EXPECT_TRUE(sound.IsPlaying("assets/shared/audio/aud_temp_sound"));
  EXPECT_FALSE(sound.IsPlaying("assets/shared/audio/08"));
  sound.Stop("assets/shared/audio/aud_temp_sound");
  EXPECT_FALSE(sound.IsPlaying("assets/shared/audio/aud_temp_sound"));
  // Started again so that StopAll has something to stop; otherwise the last check would pass on
  // the earlier Stop alone.
  sound.PlayEffect("assets/shared/audio/aud_temp_sound", true);
  sound.StopAll();
  EXPECT_FALSE(sound.IsPlaying("assets/shared/audio/aud_temp_sound"));
  EXPECT_EQ(Lines("[ERROR]"), 0u);
}

TEST_F(MixerSoundTest, MissingSoundIsTracedOnceAndPlaysNothing) {
  platform::MixerSound sound({AssetDir(), "dummy"}, trace);
  // The repeated path shows that a second miss adds no trace line; the third climbs out of the
  // asset folder and must not play either.
  for (const char* path :
       {"assets/shared/audio/nothing", "assets/shared/audio/nothing", "assets/../../etc/passwd"}) {
    sound.PlayEffect(path, true);
    EXPECT_FALSE(sound.IsPlaying(path)) << path;
  }
  EXPECT_EQ(Lines("no sound file for 'assets/shared/audio/nothing'"), 1u);
  sound.PlaySoundtrack("assets/shared/audio/none");
  sound.PlaySoundtrack("assets/shared/audio/none");
  EXPECT_EQ(Lines("no soundtrack file"), 1u);
}

TEST_F(MixerSoundTest, SoundtrackPlaysAsMusic) {
  platform::MixerSound sound({AssetDir(), "dummy"}, trace);
  sound.PlaySoundtrack("assets/shared/audio/aud_temp_sound");
  EXPECT_TRUE(sound.IsPlaying("assets/shared/audio/aud_temp_sound"));
  sound.Stop("assets/shared/audio/aud_temp_sound");
  EXPECT_FALSE(sound.IsPlaying("assets/shared/audio/aud_temp_sound"));
}

// The volumes are kept with or without a device; values outside 0..1 are clamped and
// anything else changes nothing.
TEST_F(MixerSoundTest, VolumesPerChannel) {
  for (const char* driver : {"dummy", "no-such-driver"}) {
    platform::MixerSound sound({AssetDir(), driver}, trace);
    struct Case {
      std::string channel;
      double volume;
      // Expected volumes after this step; steps build on each other because one player runs
      // through all the cases.
      std::optional<double> sfx, env;
    };
    // For env, 1.5 is clamped to 1.0 and -2 to 0.0. NAN leaves sfx at 0.25, while a plain 0 is a
    // valid volume and takes effect.
    const std::vector<Case> cases = {
        {"sfx", 0.25, 0.25, 1.0}, {"env", 1.5, 0.25, 1.0},   {"env", -2, 0.25, 0.0},
        {"sfx", NAN, 0.25, 0.0},  {"music", 0.5, 0.25, 0.0}, {"sfx", 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
      sound.SetVolume(c.channel, c.volume);
      EXPECT_EQ(sound.Volume("sfx"), c.sfx) << driver << " " << c.channel << " " << c.volume;
      EXPECT_EQ(sound.Volume("env"), c.env) << driver << " " << c.channel << " " << c.volume;
    }
    // Setting an unknown channel must not create it, whereas voice, never set here, still has the
    // full default.
    EXPECT_EQ(sound.Volume("music"), std::nullopt);
    EXPECT_EQ(sound.Volume("voice"), 1.0);
  }
}

TEST_F(MixerSoundTest, WithoutDeviceItPlaysNothingAndSaysSoOnce) {
  platform::MixerSound sound({AssetDir(), "no-such-driver"}, trace);
  EXPECT_FALSE(sound.HasDevice());
  for (int i = 0; i < 3; ++i) sound.PlayEffect("assets/shared/audio/aud_temp_sound", true);
  sound.PlaySoundtrack("assets/shared/audio/aud_temp_sound");
  EXPECT_FALSE(sound.IsPlaying("assets/shared/audio/aud_temp_sound"));
  EXPECT_EQ(Lines("no audio device"), 1u);
  // The file exists, so a lacking device must not be reported as a missing sound.
  EXPECT_EQ(Lines("no sound file"), 0u);
}

}  // namespace
