// The monkey: seeded, reproducible random play with invariant checks after every frame.
// `monkey SEED MINUTES` in a scenario presses random shown buttons, enters random trigger
// volumes, sends the app to the background and back and toggles the network; modules add
// their own actions (ad faults) and invariants.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hl/random.h"
#include "scenario.h"

namespace hl {

class Monkey {
 public:
  using Action = std::function<void(ScenarioRunner&, Random&)>;
  // An action that lets frames play in the middle (`co_await runner.frames(n)`).
  using FrameAction = std::function<FrameTask(ScenarioRunner&, Random&)>;
  // Returns an empty string while the invariant holds, else what is wrong.
  using Invariant = std::function<std::string(ScenarioRunner&)>;

  static void add_action(std::string name, int weight, Action action);
  static void add_frame_action(std::string name, int weight, FrameAction action);
  static void add_invariant(std::string name, Invariant invariant);

  struct Result {
    long long steps = 0;
    long long frames = 0;
    std::string failure;           // empty when every invariant held
    std::set<std::string> scenes;  // every scene the play reached
  };
  // Plays for `minutes` of real time in the runner's frames, into `result`.
  static FrameTask play(ScenarioRunner& runner, std::uint64_t seed, double minutes, Result& result);
};

}  // namespace hl
