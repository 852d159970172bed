#include "hl/log.h"

#include <algorithm>
#include <cstdio>

namespace hl {
namespace {

struct LogState {
  std::vector<LogLine> lines;
  std::size_t errors = 0;
  bool echo = false;
};

LogState& state() {
  static LogState s;
  return s;
}

void write(LogLevel level, std::string_view text) {
  auto& s = state();
  s.lines.push_back({level, std::string(text)});
  if (level == LogLevel::error) ++s.errors;
  if (s.echo)
    std::fprintf(stderr, "%s %.*s\n", level == LogLevel::error ? "[error]" : "[info]",
                 static_cast<int>(text.size()), text.data());
}

}  // namespace

void Log::info(std::string_view text) { write(LogLevel::info, text); }
void Log::error(std::string_view text) { write(LogLevel::error, text); }
const std::vector<LogLine>& Log::lines() { return state().lines; }
bool Log::contains(std::string_view text) {
  const auto& l = state().lines;
  return std::any_of(l.begin(), l.end(),
                     [&](const LogLine& x) { return x.text.find(text) != std::string::npos; });
}
std::size_t Log::error_count() { return state().errors; }
void Log::clear() {
  state().lines.clear();
  state().errors = 0;
}
void Log::set_echo(bool echo) { state().echo = echo; }

}  // namespace hl
