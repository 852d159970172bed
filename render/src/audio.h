// The game's mixer: the scenes' audio sources play synthesised clips (a horn, a click, a beep for
// anything else) and the player's vehicle hums with its speed; the listener volume scales all.
// Every sample is made here; the platform's output (audio_output.h) only plays them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio_output.h"

namespace hl {

class Engine;

// What each clip sounds like; made up in code, no files.
enum class Clip { horn, click, beep };
[[nodiscard]] Clip clip_for(const std::string& name);

class Audio {
 public:
  explicit Audio(std::unique_ptr<AudioOutput> output);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Opens the default output; false (and silence) when the machine has none.
  bool open(std::string& error);
  // Follows the scenes once a frame: sources that play, their volume, the vehicle's speed (m/s).
  void update(Engine& engine, float vehicle_speed, bool vehicle_active);
  // The game stands still in the background: the output plays silence until it is resumed, and
  // the voices take up where they were.
  void suspend(bool suspended);

 private:
  struct Voice {
    const void* source = nullptr;  // the AudioSource it plays, or null for the engine hum
    Clip clip = Clip::beep;
    double t = 0.0;       // seconds played
    float volume = 0.0f;  // 0..1, the listener volume applied
    bool loop = false;
    bool live = true;
  };
  void mix(float* out, int frames);

  std::unique_ptr<AudioOutput> output_;
  bool open_ = false;
  int rate_ = 44100;
  std::vector<Voice> voices_;
  // The engine hum, owned by the mixer: its pitch and level follow the vehicle.
  double hum_phase_ = 0.0;
  float hum_speed_ = 0.0f;
  float hum_volume_ = 0.0f;
  std::uint32_t noise_ = 0x12345678u;
  bool suspended_ = false;  // read by the output's thread: changed only while it is silent
};

}  // namespace hl
