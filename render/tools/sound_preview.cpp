// Plays every sound of the game into WAV files and prints how loud each is, its pitch and where
// its energy lies, so that the mix can be checked by numbers as well as by ear.
//   haulage_sound_preview [FOLDER]   (default: sounds/ in the current folder)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio_measure.h"
#include "audio_mixer.h"
#include "audio_synth.h"

namespace {

using namespace hl::audio;
constexpr int kRate = 44100;

void write_wav(const std::filesystem::path& file, const std::vector<float>& x) {
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(x.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  for (float v : x) {
    const float c = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(c * 32767.0f)));
  }
}

void report(const std::filesystem::path& folder, const std::string& name, const std::vector<float>& x,
            float low = 0.0f, float high = 0.0f) {
  write_wav(folder / (name + ".wav"), x);
  const float f0 = low > 0.0f ? pitch(x, kRate, low, high) : 0.0f;
  std::printf("%-22s %5.2f s  peak %6.1f dBFS  rms %6.1f dBFS  median %5.0f Hz", name.c_str(),
              static_cast<double>(x.size()) / kRate, static_cast<double>(dbfs(peak(x))),
              static_cast<double>(dbfs(rms(x))), static_cast<double>(median_frequency(x, kRate)));
  if (low > 0.0f) std::printf("  repeats at %5.1f Hz", static_cast<double>(f0));
  std::printf("\n");
}

// `seconds` of the mix with `setup` applied first, the music and effects at full level.
std::vector<float> mix(double seconds, const std::function<void(Mixer&)>& setup) {
  Mixer m(kRate);
  m.set_levels(1.0f, 1.0f);
  setup(m);
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
  m.mix(x.data(), static_cast<int>(x.size()));
  std::printf("%-22s peak before the limiter %6.1f dBFS\n", "",
              static_cast<double>(dbfs(m.take_peak_before_limit())));
  return x;
}

std::vector<float> engine(float speed, float throttle, double seconds = 1.5) {
  EngineVoice e(kRate);
  e.set(speed, throttle, true);
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
  for (float& v : x) v = e.next();
  // The level of the steady part, after the revs have settled.
  return std::vector<float>(x.begin() + kRate / 2, x.end());
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : "sounds";
  std::filesystem::create_directories(folder);
  for (float speed : {0.0f, 1.0f, 2.5f, 4.0f, 7.0f, 11.0f}) {
    char name[64];
    std::snprintf(name, sizeof name, "engine_%04.1fms_%0.0frpm", static_cast<double>(speed),
                  static_cast<double>(engine_rpm(EngineSettings{}, speed, 0.6f)));
    report(folder, name, engine(speed, 0.6f), 20.0f, 150.0f);
  }
  report(folder, "engine_idle", engine(0.0f, 0.0f), 20.0f, 150.0f);
  report(folder, "engine_pulling_hard", engine(3.0f, 1.0f), 20.0f, 150.0f);
  report(folder, "engine_coasting", engine(6.0f, 0.0f), 20.0f, 150.0f);

  HornVoice horn(kRate);
  horn.set(true);
  std::vector<float> blast(static_cast<std::size_t>(1.6 * kRate));
  for (std::size_t i = 0; i < blast.size(); ++i) {
    if (i == static_cast<std::size_t>(1.2 * kRate)) horn.set(false);
    blast[i] = horn.next();
  }
  report(folder, "horn", blast, 40.0f, 400.0f);

  ReverseBeeper beeper(kRate);
  beeper.set(true);
  std::vector<float> backing(static_cast<std::size_t>(2.0 * kRate));
  for (float& v : backing) v = beeper.next();
  report(folder, "reverse_beep", backing);

  const char* names[kEffectCount] = {"click",   "thump", "brake_hiss", "release_hiss",
                                     "success", "coin",  "failure",    "beep"};
  for (int e = 0; e < kEffectCount; ++e)
    report(folder, names[e], render_effect(static_cast<Effect>(e), kRate));

  for (int style = 0; style < kMusicStyles; ++style)
    report(folder, "music_" + std::to_string(style), render_music(style, kRate).samples);

  // What a player hears at once: music under the engine, then the horn and a hard hit.
  report(folder, "mix_driving", mix(6.0, [](Mixer& m) {
           static auto loop = std::make_shared<const std::vector<float>>(render_music(1, kRate).samples);
           m.set_music(loop);
           m.set_levels(0.6f, 1.0f);
           m.set_vehicle({true, 8.0f, 0.8f, 0.0f, {}});
           m.set_horn(true);
           m.play(Effect::thump);
           m.play(Effect::success);
         }));
  return 0;
}
