// The monkey: seeded, reproducible random play with invariant checks after every frame.
// `monkey SEED MINUTES [allow-data-errors]` in a scenario presses random shown buttons, enters
// random trigger volumes, sends the app to the background and back and toggles the network;
// modules add their own actions (ad faults) and invariants. Every write of the coin balance
// must be explained by a completion, a reward or a purchase (see coin_ledger.h).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "coin_ledger.h"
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
    CoinLedger::Counts paid;       // what the ledger found the coins paid and charged for
    long long data_errors = 0;     // data errors let through (allow_data_errors)
    std::string first_data_error;
  };
  // Plays for `minutes` of real time in the runner's frames, into `result`. A data error (a
  // reference or index the scene data or a stored value leaves out of range) fails the play
  // unless `allow_data_errors`: then it is counted; every other fault the engine counts fails it.
  static FrameTask play(ScenarioRunner& runner, std::uint64_t seed, double minutes, Result& result,
                        bool allow_data_errors = false);
};

}  // namespace hl
