/*
 * Keeps the program's log in memory, in one state shared by the whole process, and counts errors
 * and faults beside it. Both levels and faults pass through write(), which stores the line and can
 * echo it to stderr. Lines pile up until Log::clear().
 */
#include "hl/log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

#include "hl/ref.h"

namespace hl {
namespace {

struct LogState {
  std::vector<LogLine> lines;
  std::size_t errors = 0;
  std::array<std::size_t, kFaultKinds> faults{};
  std::string last_fault;
  bool echo = false;
};

LogState& state() {
  // Built on first use, so logging also works from the constructors of other static objects.
  static LogState s;
  return s;
}

void write(LogLevel level, std::string_view text) {
  auto& s = state();
  s.lines.push_back({level, std::string(text)});
  // Faults are written at error level and count here too: after one Log::error() and one
  // Log::fault(), error_count() is 2 and fault_count() is 1.
  if (level == LogLevel::error) ++s.errors;
  if (s.echo)
    std::fprintf(stderr, "%s %.*s\n", level == LogLevel::error ? "[error]" : "[info]",
                 static_cast<int>(text.size()), text.data());
}

}  // namespace

const char* fault_name(Fault kind) {
  switch (kind) {
    case Fault::handler_error:
      return "handler error";
    case Fault::sequence_error:
      return "timed sequence error";
    case Fault::sequence_not_started:
      return "timed sequence on an inactive object";
    case Fault::unknown_delayed_call:
      return "delayed call of an unknown method";
    case Fault::service_callback:
      return "service callback error";
    case Fault::data_error:
      return "data error";
  }
  // Reached by a value outside the enumerators, such as a cast number.
  return "unknown fault";
}

// `where` names the place that caught the exception; a ScriptError overrides it, since the data is
// then the cause wherever it surfaced. The pointer form of the cast yields null on a mismatch
// instead of throwing.
Fault fault_kind(Fault where, const std::exception& caught) {
  return dynamic_cast<const ScriptError*>(&caught) ? Fault::data_error : where;
}

void Log::info(std::string_view text) { write(LogLevel::info, text); }
void Log::error(std::string_view text) { write(LogLevel::error, text); }
// This is the live list: a later write may move its lines, so references to single lines must not
// be kept.
const std::vector<LogLine>& Log::lines() { return state().lines; }
bool Log::contains(std::string_view text) {
  const auto& l = state().lines;
  return std::any_of(l.begin(), l.end(),
                     [&](const LogLine& x) { return x.text.find(text) != std::string::npos; });
}
std::size_t Log::error_count() { return state().errors; }

void Log::fault(Fault kind, std::string_view text) {
  auto& s = state();
  // A kind outside the table is not counted, but its text is still kept and logged.
  if (const auto i = static_cast<std::size_t>(kind); i < kFaultKinds) ++s.faults[i];
  s.last_fault = text;
  write(LogLevel::error, text);
}
std::size_t Log::fault_count(Fault kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kFaultKinds ? state().faults[i] : 0;
}
std::size_t Log::fault_count() {
  const auto& f = state().faults;
  return std::accumulate(f.begin(), f.end(), std::size_t{0});
}
const std::string& Log::last_fault() { return state().last_fault; }

// The echo setting survives a clear.
void Log::clear() {
  auto& s = state();
  s.lines.clear();
  s.errors = 0;
  s.faults.fill(0);
  s.last_fault.clear();
}
void Log::set_echo(bool echo) { state().echo = echo; }

}  // namespace hl
