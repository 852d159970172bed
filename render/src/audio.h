// The game's sound, following the scenes once a frame: the player's vehicle (its engine, reverse
// alarm, air brakes and hits), the scenes' audio sources (the horn, clicks), UI buttons pressed,
// a level's outcome as the HUD shows it (hl/hud.h) and the music by screen. The listener volume (the "music"
// setting) scales the music and the effects alike. Every sample is made by the mixer
// (audio_mixer.h); the platform's output (audio_output.h) only plays them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio_mixer.h"
#include "audio_output.h"

namespace hl {

class Engine;
class Button;
class GameObject;

// What a scene's audio source sounds like, by its clip's name; made up in code, no files.
enum class Clip { horn, click, music, beep };
[[nodiscard]] Clip clip_for(const std::string& name);

class Audio {
 public:
  explicit Audio(std::unique_ptr<AudioOutput> output);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Opens the default output; false (and silence) when the machine has none.
  bool open(std::string& error);
  // Follows the scenes once a frame; `pressed` is the UI button held down now (null: none).
  void update(Engine& engine, const Button* pressed);
  // The game stands still in the background: the mix fades out and stands still, and the output
  // stops asking for samples, until it is resumed, when everything takes up where it was.
  void suspend(bool suspended);
  [[nodiscard]] bool suspended() const { return suspended_; }

  // The music of a screen: 0 for the menus, another style for each driving scene.
  [[nodiscard]] static int music_style(bool driving, int build_index);

 private:
  std::shared_ptr<const std::vector<float>> music_loop(int style);

  std::unique_ptr<AudioOutput> output_;
  std::unique_ptr<audio::Mixer> mixer_;
  audio::DrivingMoments moments_;
  std::vector<const void*> sources_;  // the one-shot sources playing at the last update
  const Button* pressed_ = nullptr;
  double pressed_at_ = -1e9;  // the engine's real time of the last press heard
  // The outcome last heard (its kind and when its panel came up) and the coins ticked up so far.
  int outcome_ = 0;
  double outcome_since_ = -1.0;
  int ticked_ = 0;
  double game_time_ = -1.0;  // the engine's game time at the last update
  bool suspended_ = false;
};

}  // namespace hl
