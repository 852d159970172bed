// The headless scenario runner: plays a scenario file against the game in fixed frames and
// checks its expectations. The command set is an interface; modules add their own commands.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_task.h"
#include "hl/engine.h"
#include "hl/progress_store.h"
#include "saving.h"

namespace hl {

// A malformed line, an unknown reference or a scene that failed to load: the run stops (exit 2).
// Its message has its control bytes escaped: it often quotes what the line says.
class ScenarioError : public std::runtime_error {
 public:
  explicit ScenarioError(const std::string& why);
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
  // Where the durable store lives and what makes its commits last (see hl/progress_store.h): the
  // --prefs store is flushed through it after every committed write and when the app goes to the
  // background. None: a commit is enough (the desktop's).
  StoreHost* store_host = nullptr;
};

class Recorder;

class ScenarioRunner {
 public:
  using Words = std::vector<std::string>;
  using Command = std::function<void(ScenarioRunner&, const Words& args)>;
  // A line that plays frames of its own (drive, monkey): it awaits `runner.frames(n)` wherever it
  // lets the game run.
  using FrameCommand = std::function<FrameTask(ScenarioRunner&, Words args)>;

  // `name` is the first word of a line; for "expect WHAT ..." register under "expect WHAT".
  // A recording keeps the line as it is, unless `recorded` is false: input lines are recorded by
  // the input they give (play_input), lines for the window alone are left out.
  static void add_command(const std::string& name, Command command, bool recorded = true);
  static void add_frame_command(const std::string& name, FrameCommand command, bool recorded = true);
  // What a set-up puts in place. Set-ups run once the engine exists, before the first line, stage
  // by stage, so that the engine's service ticks come in the order the game's window installs
  // them: the services first, then driving, then the window.
  enum class SetupStage { services, driving, window };
  static void add_setup(std::function<void(ScenarioRunner&)> setup, SetupStage stage = SetupStage::services);

  explicit ScenarioRunner(RunOptions options);
  ~ScenarioRunner();
  ScenarioRunner(const ScenarioRunner&) = delete;
  ScenarioRunner& operator=(const ScenarioRunner&) = delete;
  // Plays the whole file: 0 when every expectation held, 1 when some failed, 2 on a fault, 3 when
  // progress made during the run could not be saved to the store file.
  int run();
  // The same a piece at a time, for a loop that has frames of its own to keep (the window's):
  // `begin` opens the file and what the run keeps (false when it cannot, having said why); `play`
  // carries out lines until `frames` frames have been played (a line that has more to play goes
  // on at the next call) and is false once the file is done; `finish` ends the run, whatever
  // is left of it unplayed, and gives the exit code.
  [[nodiscard]] bool begin();
  [[nodiscard]] bool play(long long frames);
  int finish();

  // Runs `before` ahead of every frame the run plays and `after` once the frame is done: the
  // window takes the player's input in before a frame and draws it after.
  void around_frames(std::function<void()> before, std::function<void()> after);

  // For command handlers.
  Engine& engine() { return *engine_; }
  [[nodiscard]] bool started() const { return engine_ != nullptr; }
  HeadlessApp& app() { return *app_; }
  [[nodiscard]] const RunOptions& options() const { return options_; }

  // What a line awaits to let `count` frames play: `co_await r.frames(n)`.
  struct FrameWait {
    ScenarioRunner& runner;
    long long count;
    [[nodiscard]] bool await_ready() const noexcept { return count <= 0; }
    void await_suspend(FrameTask::Handle line) const noexcept {
      runner.pending_ = count;
      runner.next_ = line;
    }
    void await_resume() const noexcept {}
  };
  [[nodiscard]] FrameWait frames(long long count);
  // Plays `frames` frames at once, outside any line (benchmarks and tests; 0 starts the engine).
  void advance_frames(long long frames);
  // Records one expectation: on failure prints file, line, expected and actual.
  void check(bool ok, const std::string& expected, const std::string& actual);
  // Resolves a REF (path, tag:T, script:T, T.FIELD[i], with /child and #N suffixes).
  GameObject& resolve(const std::string& ref);
  // Parses numbers and flags of a line, or throws ScenarioError naming the line. A number is
  // decimal and finite, and a float holds it unless a range is given; a whole number is in range.
  [[nodiscard]] double number(const std::string& word) const;
  [[nodiscard]] double number(const std::string& word, double least, double most) const;
  [[nodiscard]] long long integer(const std::string& word) const;
  [[nodiscard]] long long integer(const std::string& word, long long least, long long most) const;
  [[nodiscard]] bool flag(const std::string& word) const;
  [[noreturn]] void malformed(const std::string& why) const;
  [[nodiscard]] bool booted() const { return booted_; }
  // The run's recording, or null.
  [[nodiscard]] Recorder* recorder() const { return recorder_.get(); }
  // Whether the frames playing now are a line's own (drive, monkey), not those of `run` or
  // `frames`: input from outside the scenario waits until the line is done, so that it happens
  // between lines, where a recording can write it.
  [[nodiscard]] bool line_plays_frames() const { return line_plays_frames_; }
  // Called with every write to the engine's store once it has returned, from the first frame on
  // (the scenario's own prefs lines are not writes of the game).
  using StoreWatcher = std::function<void(std::string_view key, const ProgressStore::Value& value)>;
  void watch_store(StoreWatcher watcher);
  // Extra state that modules keep for the length of a run.
  template <class T>
  T& state(const std::string& key);

 private:
  FrameTask play_lines();
  FrameTask execute(Words words);
  void execute_line(const Words& words);
  [[nodiscard]] bool recorded(const Words& words) const;
  void start_engine();
  void owe_frames(long long frames);
  void play_frame();
  void report_saving();
  RunOptions options_;
  std::unique_ptr<ProgressStore> store_;
  std::vector<StoreWatcher> watchers_;
  std::unique_ptr<ProgressStore> watched_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<HeadlessApp> app_;
  std::unique_ptr<Engine> engine_;
  std::string file_;
  std::ifstream in_;
  std::optional<FrameTask> lines_;  // the file, line by line, while it plays
  FrameTask::Handle next_;          // the line to go on with once `pending_` frames are played
  long long pending_ = 0;
  int code_ = 0;
  bool begun_ = false;
  SavingReport saving_;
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
