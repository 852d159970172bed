// The boot gate of the first scene and the splash that follows it: the privacy policy is
// accepted once, then a loading screen shows for 7 seconds before the splash, which requests an
// interstitial and goes on to the main menu.
#pragma once

#include <string>

#include "hl/engine.h"

namespace haulage {

class LoadingScript : public hl::Script {
 public:
  // 0: the privacy-policy panel with its accept button; 1: the loading screen of the wait.
  hl::RefList<hl::GameObject> panel;

  void start() override;
  // The accept button.
  void Load2();
  // A link button of the policy panel; the binding passes the address.
  void Open_Link(std::string link);

 private:
  hl::Sequence Load();
};

class SP1 : public hl::Script {
 public:
  void start() override;

 private:
  hl::Sequence delay();
};

}  // namespace haulage
