#include "frontend/LoadingScript.h"

#include "frontend/common.h"
#include "hl/reflect.h"
#include "state/progress_keys.h"

namespace haulage {

void LoadingScript::start() {
  // Not yet accepted: only the policy panel shows, and nothing goes on until the player accepts.
  if (hl::prefs::get_int(keys::PP) == 0) {
    panel[1]->set_active(false);
    panel[0]->set_active(true);
  }
  // Accepted on an earlier launch. Any other stored value leaves the panels as built.
  if (hl::prefs::get_int(keys::PP) == 1) {
    panel[1]->set_active(true);
    panel[0]->set_active(false);
    start_sequence(Load());
  }
}

void LoadingScript::Load2() {
  // The policy panel stays beneath the loading screen.
  panel[1]->set_active(true);
  hl::prefs::set_int(keys::PP, 1);
  start_sequence(Load());
}

void LoadingScript::Open_Link(std::string link) { hl::app::open_url(link); }

hl::Sequence LoadingScript::Load() {
  co_await hl::wait(7.0);
  hl::scenes::load("SplashScene1");
}

void SP1::start() { start_sequence(delay()); }

hl::Sequence SP1::delay() {
  co_await hl::wait(1.0);
  // Asked of the ad manager itself; while it holds the time scale at 0 the next wait stands still.
  front::interstitial_from_manager();
  co_await hl::wait(4.0);
  hl::scenes::load("MainMenu");
}

HAULAGE_REGISTER(LoadingScript, t) {
  t.field("panel", &LoadingScript::panel);
  t.method("Load2", &LoadingScript::Load2).method("Open_Link", &LoadingScript::Open_Link);
}
HAULAGE_REGISTER(SP1, t) { (void)t; }

}  // namespace haulage
