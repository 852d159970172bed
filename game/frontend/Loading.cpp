/*
 * Waits, then loads a scene in the background while a bar fills. start() queues the delayed call
 * by name, that call enters begin_load(), and the sequence started there polls the load once a
 * frame until it is done.
 */
#include "frontend/Loading.h"

#include <algorithm>

#include "frontend/common.h"
#include "hl/reflect.h"

namespace haulage {

void SceneLoader::begin_load() {
  start_sequence(AsynchronousLoad());
  cancel_invoke();
}

hl::Sequence SceneLoader::AsynchronousLoad() {
  co_await hl::next_frame();
  std::shared_ptr<hl::AsyncLoad> load = hl::scenes::load_async(SceneName);
  // Holds the new scene back, so that the bar has been set to full before the switch.
  load->allow_scene_activation = false;
  while (true) {
    if (load->is_done()) co_return;
    // The background part reports up to 0.9: the bar is full exactly when it is complete.
    progress = std::clamp(load->progress() / 0.9f, 0.0f, 1.0f);
    // Half of the background part, a reported 0.45, fills the bar to 0.5.
    loadingImg->fill_amount = progress;
    if (load->progress() == 0.9f) load->allow_scene_activation = true;
    co_await hl::next_frame();
  }
}

void Loading::start() {
  invoke("LoadingEnable", delay);
  with_facade([](CallAds& ads) { ads.ShowAdmobRectangleBannerBottomLeft(); });
}

void Loading::LoadingEnable() { begin_load(); }

void Loading1::start() { invoke("Loading1Enable", delay); }

void Loading1::Loading1Enable() { begin_load(); }

template <class L>
void describe_loader(hl::TypeBuilder<L>& t) {
  t.field("loadingImg", &L::loadingImg).field("SceneName", &L::SceneName);
  t.field("delay", &L::delay).field("progress", &L::progress);
}

HAULAGE_REGISTER(Loading, t) {
  describe_loader(t);
  t.method("LoadingEnable", &Loading::LoadingEnable);
}
HAULAGE_REGISTER(Loading1, t) {
  describe_loader(t);
  t.method("Loading1Enable", &Loading1::Loading1Enable);
}

}  // namespace haulage
