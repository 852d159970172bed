/*
 * Carries out one player action on the engine and the player's state. The recorder takes it down
 * first, then the visitor for its kind passes it to the driving input, the UI pointer, the app
 * pause, the display or the sandbox services.
 */
#include "player.h"

#include "hl/engine.h"
#include "recorder.h"

namespace hl {
void play_input(Engine& engine, Player& player, const PlayerInput& what) {
  if (player.recorder) player.recorder->input(engine, what);
  DrivingInput& in = *player.input;
  std::visit(Overloaded{
                 [&](const input::Key& k) { in.set_key(k.key, k.down); },
                 [&](const input::Touch& t) {
                   // Every finger reaches the driving input, but only finger 0 also works the UI.
                   in.touch(t.finger, t.position, t.down);
                   if (t.finger == 0)
                     player.primary.event(engine, player.ui, t.position, player.display, t.down);
                 },
                 [&](const input::Hover& h) { in.set_hover(h.position); },
                 [&](const input::Tilt& t) { in.set_tilt(t.g); },
                 [&](const input::Background& b) {
                   engine.app_pause(b.paused);
                   // A browser may end a page in the background without a word.
                   if (b.paused && player.store_host) player.store_host->flush();
                 },
                 [&](const input::Screen& s) {
                   // Kept as well as passed on, because later touches hand player.display to the
                   // UI pointer.
                   player.display = s.display();
                   in.set_display(player.display);
                 },
                 [&](const input::CloseAd& c) {
                   if (!player.ads) return;
                   // Closed by the player once it may be: a reward format was watched to the end.
                   if (ads::is_reward_format(c.format)) player.ads->settings().reward = true;
                   // Closed after the reward setting, the same order as the recorder's `ads reward
                   // on` and `close-ad` lines.
                   player.ads->close_ad(c.format);
                 },
                 [&](const input::ConsentAnswer& a) {
                   if (player.consent)
                     player.consent->answer(a.accept ? consent::Answer::accept : consent::Answer::decline);
                 },
             },
             what);
}

}  // namespace hl
