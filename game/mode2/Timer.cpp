#include "mode2/Timer.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "hl/reflect.h"

namespace haulage {

namespace {
// "MM:SS": whole minutes, then whole seconds of the last minute, each with at least two digits;
// a negative time (and a negative zero, which would print a sign) shows as zero. Printed as whole
// floating-point values, so that no count of minutes is too large to show.
std::string format_time(float seconds) {
  const float t = seconds > 0.0f ? seconds : 0.0f;
  const float minutes = std::floor(t / 60.0f);
  const float secs = std::floor(std::fmod(t, 60.0f));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02.0f:%02.0f", static_cast<double>(minutes), static_cast<double>(secs));
  return buf;
}
}  // namespace

// Each frame starts a new run. While time is left the run counts this frame's game time off at
// once; from zero on it waits one frame and then settles the value at exactly 0.
void Timer::update() { start_sequence(_Timer()); }

hl::Sequence Timer::_Timer() {
  if (timeValue > 0.0f) {
    timeValue -= hl::time::delta_time();
    DisplayTime(timeValue);
  } else if (timeValue <= 0.0f) {
    co_await hl::next_frame();
    timeValue = 0.0f;
    DisplayTime(timeValue);
  } else {
    // Not a number: start again from zero.
    timeValue = 0.0f;
    DisplayTime(timeValue);
  }
}

void Timer::DisplayTime(float timeToDisplay) { timerText->text = format_time(timeToDisplay); }

HAULAGE_REGISTER(Timer, t) {
  t.field("timeValue", &Timer::timeValue).field("timerText", &Timer::timerText).field("btn", &Timer::btn);
}

}  // namespace haulage
