// A session written down as it is played, as an ordinary scenario file: what it started from
// (ticks per second, assets, every stored key), then each line and each input of the player at
// its frame, the frames between them as `frames N`, and at the end the expectations of where it
// ended (scene, stored keys, the vehicle's position). Replayed with --headless --script, it plays
// the session again, frame for frame, and passes. Numbers are written so that they read back as
// exactly the same values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hl/player_input.h"
#include "hl/result.h"

namespace hl {

class Engine;

class Recorder {
 public:
  // Opens `file` for writing; a failure says why it cannot be written.
  [[nodiscard]] static Result<std::unique_ptr<Recorder>> open(const std::filesystem::path& file);

  // What the session starts from, before anything else is written: the engine's ticks per second,
  // its assets folder (unless it is the game's own), and every key in its store.
  void begin(Engine& engine);
  // A scenario line played now (after the frames so far).
  void line(const Engine& engine, const std::vector<std::string>& words);
  // The frames played since the last line are that line's own (`drive`, `monkey`): not written.
  void caught_up(const Engine& engine);
  // What the player did now, as the scenario's input lines say it.
  void input(const Engine& engine, const PlayerInput& what);
  // The frames since the last line, then the expectations of where the session ended.
  void finish(Engine& engine);

 private:
  explicit Recorder(std::filesystem::path file) : file_(std::move(file)), out_(file_) {}
  void write(const std::vector<std::string>& words);
  void frames_to(const Engine& engine);

  std::filesystem::path file_;
  std::ofstream out_;
  std::int64_t written_frames_ = 0;  // the engine's frame count the file has reached
  bool begun_ = false;
  bool finished_ = false;
};

// `v` as the shortest text that the scenario's numbers read back as exactly `v`.
[[nodiscard]] std::string exact_number(float v);
[[nodiscard]] std::string exact_number(double v);
// A word of a scenario line, quoted when it must be.
[[nodiscard]] std::string scenario_word(const std::string& word);

}  // namespace hl
