// The headless scenario runner: plays a scenario file against the game in fixed frames and
// checks its expectations. The command set is an interface; modules add their own commands.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hl/engine.h"

namespace hl {

// A malformed line, an unknown reference or a scene that failed to load: the run stops (exit 2).
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunOptions {
  std::filesystem::path script;
  std::optional<std::filesystem::path> prefs;  // durable store file; none: a fresh in-memory store
  int fps = 60;
  std::filesystem::path assets_dir;
  // When set, every store write that has returned is appended to this file as
  // "int KEY VALUE" or "float KEY VALUE" (durability tests read it after killing the run).
  std::optional<std::filesystem::path> report_writes;
  long long max_frames = -1;  // a run that would go past this many frames stops (fuzzing); -1: no limit
  // When set, the run is written to this file as a scenario that plays it again (see recorder.h).
  std::optional<std::filesystem::path> record;
};

class Recorder;

class ScenarioRunner {
 public:
  using Words = std::vector<std::string>;
  using Command = std::function<void(ScenarioRunner&, const Words& args)>;

  // `name` is the first word of a line; for "expect WHAT ..." register under "expect WHAT".
  // A recording keeps the line as it is, unless `recorded` is false: input lines are recorded by
  // the input they give (play_input), lines for the window alone are left out.
  static void add_command(const std::string& name, Command command, bool recorded = true);
  // What a set-up puts in place. Set-ups run once the engine exists, before the first line, stage
  // by stage, so that the engine's service ticks come in the order the game's window installs
  // them: the services first, then driving, then the window.
  enum class SetupStage { services, driving, window };
  static void add_setup(std::function<void(ScenarioRunner&)> setup, SetupStage stage = SetupStage::services);

  explicit ScenarioRunner(RunOptions options);
  ~ScenarioRunner();
  // Plays the whole file: 0 when every expectation held, 1 when some failed, 2 on a fault, 3 when
  // progress made during the run could not be saved to the store file.
  int run();

  // Runs `before` ahead of every frame the run plays and `after` once the frame is done: the
  // window takes the player's input in before a frame and draws it after.
  void around_frames(std::function<void()> before, std::function<void()> after);

  // For command handlers.
  Engine& engine() { return *engine_; }
  HeadlessApp& app() { return *app_; }
  void advance_frames(long long frames);
  // Records one expectation: on failure prints file, line, expected and actual.
  void check(bool ok, const std::string& expected, const std::string& actual);
  // Resolves a REF (path, tag:T, script:T, T.FIELD[i], with /child and #N suffixes).
  GameObject& resolve(const std::string& ref);
  // Parses numbers and flags of a line, or throws ScenarioError naming the line.
  [[nodiscard]] double number(const std::string& word) const;
  [[nodiscard]] long long integer(const std::string& word) const;
  [[nodiscard]] bool flag(const std::string& word) const;
  [[noreturn]] void malformed(const std::string& why) const;
  [[nodiscard]] bool booted() const { return booted_; }
  // The run's recording, or null.
  [[nodiscard]] Recorder* recorder() const { return recorder_.get(); }
  // Whether the frames playing now are a line's own (drive, monkey), not those of `run` or
  // `frames`: input from outside the scenario waits until the line is done, so that it happens
  // between lines, where a recording can write it.
  [[nodiscard]] bool line_plays_frames() const { return line_plays_frames_; }
  // Extra state that modules keep for the length of a run.
  template <class T>
  T& state(const std::string& key);

 private:
  struct Impl;
  void execute(const Words& words);
  void execute_line(const Words& words);
  [[nodiscard]] bool recorded(const Words& words) const;
  void start_engine();
  RunOptions options_;
  std::unique_ptr<ProgressStore> store_;
  std::unique_ptr<ProgressStore> reporting_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<HeadlessApp> app_;
  std::unique_ptr<Engine> engine_;
  std::string file_;
  int line_ = 0;
  int passed_ = 0;
  int failed_ = 0;
  long long frames_run_ = 0;
  bool booted_ = false;
  bool line_plays_frames_ = false;
  std::vector<std::pair<std::string, std::shared_ptr<void>>> states_;
  std::vector<std::pair<std::function<void()>, std::function<void()>>> around_frames_;
};

template <class T>
T& ScenarioRunner::state(const std::string& key) {
  for (auto& [k, v] : states_)
    if (k == key) return *static_cast<T*>(v.get());
  auto p = std::make_shared<T>();
  states_.emplace_back(key, p);
  return *p;
}

// Splits a scenario line into words; a quoted "string" is one word (quotes removed).
// Throws ScenarioError on an unterminated quote. Comments (#) and blank lines give no words.
std::vector<std::string> split_scenario_line(const std::string& line);

}  // namespace hl
