#include "frontend/camerascript.h"

#include <cmath>

#include "hl/reflect.h"

namespace haulage {

namespace {
const glm::vec3 kUp(0.0f, 1.0f, 0.0f);
}

// The object rests until the first drag: the creation value of the step never acts.
void camerascript::start() { f_difX = 0.0f; }

void camerascript::update() {
  const float ax = hl::input::axis("Mouse X");
  if (hl::input::pointer_down()) {
    // The press frame stops any drift and does not turn.
    f_difX = 0.0f;
    return;
  }
  if (hl::input::pointer_held()) {
    f_difX = std::fabs(f_lastX - ax);
    if (f_lastX < ax) {
      i_direction = 1;
      object().rotate(kUp, f_difX);
    } else if (f_lastX > ax) {
      i_direction = -1;
      object().rotate(kUp, -f_difX);
    }
    f_lastX = -ax;
    return;
  }
  // Released: drift on by a tenth of a degree per frame in the last direction.
  if (f_difX == 0.0f) return;
  f_difX = 0.1f;
  object().rotate(kUp, 0.1f * static_cast<float>(i_direction));
}

void ArrowScript::start() { run_arrows(); }

void ArrowScript::run_arrows() { start_sequence(ArrowTimeDelay()); }

hl::Sequence ArrowScript::ArrowTimeDelay() {
  Arrow1->set_active(true);
  Arrow2->set_active(true);
  Arrow3->set_active(false);
  Arrow4->set_active(false);
  co_await hl::wait(0.5);
  Arrow1->set_active(false);
  Arrow2->set_active(false);
  Arrow3->set_active(true);
  Arrow4->set_active(true);
  co_await hl::wait(0.5);
  // Each new run begins with the first pair.
  run_arrows();
}

HAULAGE_REGISTER(camerascript, t) {
  t.field("f_lastX", &camerascript::f_lastX).field("f_difX", &camerascript::f_difX);
  t.field("i_direction", &camerascript::i_direction);
}

HAULAGE_REGISTER(ArrowScript, t) {
  t.field("Arrow1", &ArrowScript::Arrow1).field("Arrow2", &ArrowScript::Arrow2);
  t.field("Arrow3", &ArrowScript::Arrow3).field("Arrow4", &ArrowScript::Arrow4);
}

}  // namespace haulage
