// The consent gate of the first scene: each launch it refreshes the user's consent information,
// lets the consent service show its form when one is required, and then starts the ad manager
// if ads may be requested.
#pragma once

#include <optional>

#include "hl/consent_service.h"
#include "hl/engine.h"

namespace haulage {

class GoogleMobileAdsConsentController : public hl::Script {
 public:
  void start() override;

 private:
  void FuncStart();
  // The steps after the update keep no state of the gate, so they still run when the gate's
  // scene has been left before the consent service answers.
  static void OnConsentInfoUpdated(std::optional<hl::consent::FormError> error);
  static void OnConsentFormDone(std::optional<hl::consent::FormError> error);
};

}  // namespace haulage
