// Engine log: plain lines at information or error level, printed and kept in memory so that
// tests and scenarios can read what was written. Faults the engine catches at its own
// boundaries are also counted by kind, so that checks count them instead of searching the
// wording of the lines.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

enum class LogLevel { info, error };

// What went wrong in code the engine runs; each is caught where it happens, logged, and the
// game goes on.
enum class Fault {
  handler_error,         // a script's handler threw: the engine caught it and that handler stopped
  sequence_error,        // a timed sequence threw: it stopped there
  sequence_not_started,  // a timed sequence was started on an inactive or destroyed object
  unknown_delayed_call,  // a delayed call named a method the script does not have
  service_callback,      // a service's callback threw outside any script's handler
  // A handler, sequence or callback stopped on a ScriptError: a reference the scene left empty
  // or destroyed, or an index its arrays do not hold (a level number past the scene's levels).
  // The data is wrong, not the code that runs it.
  data_error,
};
inline constexpr std::size_t kFaultKinds = 6;
[[nodiscard]] const char* fault_name(Fault kind);
// The kind an exception caught at `where` counts as: a ScriptError is a data error wherever it
// is caught; anything else is a fault of `where`.
[[nodiscard]] Fault fault_kind(Fault where, const std::exception& caught);

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void info(std::string_view text);
  static void error(std::string_view text);
  static const std::vector<LogLine>& lines();
  // True when some line written so far contains `text`.
  static bool contains(std::string_view text);
  static std::size_t error_count();
  // Logs `text` as an error and counts it as a fault of `kind`.
  static void fault(Fault kind, std::string_view text);
  [[nodiscard]] static std::size_t fault_count(Fault kind);
  [[nodiscard]] static std::size_t fault_count();  // of every kind
  // The text of the latest fault (empty when there was none).
  [[nodiscard]] static const std::string& last_fault();
  // Forgets the lines, the error count and the fault counts.
  static void clear();
  // Whether lines are echoed to stderr as they are written (off by default; the runner turns it on).
  static void set_echo(bool echo);
};

}  // namespace hl
