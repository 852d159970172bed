// Engine log: plain lines at information or error level, printed and kept in memory so that
// tests and scenarios can read what was written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hl {

enum class LogLevel { info, error };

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
  static void clear();
  // Whether lines are echoed to stderr as they are written (off by default; the runner turns it on).
  static void set_echo(bool echo);
};

}  // namespace hl
