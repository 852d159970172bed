/*
 * Runs the consent steps as a chain of callbacks: start() asks the consent service for an update,
 * its answer leads to the form step, and the form's answer leads to AdmobAdManager::InitAds. An
 * error or a missing service ends the chain where it is, so ads are then not initialised from
 * here. Each answer passes through guarded_step, which logs a std::exception instead of letting it
 * reach the service.
 */
#include "ads/GoogleMobileAdsConsentController.h"

#include <exception>
#include <string>

#include "ads/AdmobAdManager.h"
#include "hl/log.h"
#include "hl/reflect.h"

namespace haulage {

namespace {
// A consent callback runs outside any script's handler: a fault in it is logged and stops it.
template <class F>
void guarded_step(const char* step, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    hl::Log::fault(hl::fault_kind(hl::Fault::handler_error, e),
                   std::string("GoogleMobileAdsConsentController.") + step + ": " + e.what());
  }
}
}  // namespace

void GoogleMobileAdsConsentController::start() { FuncStart(); }

void GoogleMobileAdsConsentController::FuncStart() {
  hl::consent::ConsentService* consent = hl::consent::service();
  if (!consent) return;
  hl::consent::RequestParameters parameters;
  parameters.tag_for_under_age_of_consent = false;
  consent->update(parameters, [](std::optional<hl::consent::FormError> error) {
    guarded_step("OnConsentInfoUpdated", [&] { OnConsentInfoUpdated(std::move(error)); });
  });
}

void GoogleMobileAdsConsentController::OnConsentInfoUpdated(std::optional<hl::consent::FormError> error) {
  if (error) {
    hl::Log::error(error->to_string());
    return;
  }
  hl::consent::ConsentService* consent = hl::consent::service();
  if (!consent) return;
  consent->load_and_show_form_if_required([](std::optional<hl::consent::FormError> form_error) {
    guarded_step("OnConsentFormDone", [&] { OnConsentFormDone(std::move(form_error)); });
  });
}

void GoogleMobileAdsConsentController::OnConsentFormDone(std::optional<hl::consent::FormError> error) {
  hl::Log::info("Consent form Required");
  if (error) {
    hl::Log::error(error->to_string());
    return;
  }
  hl::consent::ConsentService* consent = hl::consent::service();
  // The form finishing without an error is not consent in itself: the service must also report
  // that ads may be requested, and a manager must exist at this moment.
  if (consent && consent->can_request_ads())
    if (AdmobAdManager* manager = AdmobAdManager::instance.get()) manager->InitAds();
}

HAULAGE_REGISTER(GoogleMobileAdsConsentController, t) { (void)t; }

}  // namespace haulage
