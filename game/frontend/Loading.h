// Loaders: once their object first shows, they wait `delay` game-time seconds, load `SceneName`
// in the background behind a progress bar and let it replace the current scene as soon as the
// background part is complete. `Loading` also brings the bottom-left rectangle banner.
#pragma once

#include <memory>
#include <string>

#include "hl/engine.h"

namespace haulage {

class SceneLoader : public hl::Script {
 public:
  std::shared_ptr<hl::AsyncLoad> ap;  // kept for the scene editor's layout; the load keeps its own
  hl::Ref<hl::Image> loadingImg;
  std::string SceneName;
  float delay = 0.0f;     // game-time seconds from first showing to the start of the load
  float progress = 0.0f;  // the fill last shown

 protected:
  // Starts the background load and drops whatever delayed call is still waiting.
  void begin_load();

 private:
  hl::Sequence AsynchronousLoad();
};

class Loading : public SceneLoader {
 public:
  void start() override;
  // Run by the delayed call of start().
  void LoadingEnable();
};

// The same loader without the banner.
class Loading1 : public SceneLoader {
 public:
  void start() override;
  // Run by the delayed call of start().
  void Loading1Enable();
};

}  // namespace haulage
