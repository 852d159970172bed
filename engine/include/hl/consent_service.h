// The user-consent service: refreshes the user's privacy consent information, shows a consent
// form when one is required, and says whether ads may be requested. Callbacks arrive on the main
// thread through the frame loop, never from inside the call that caused them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace hl {
class Engine;
class ProgressStore;
}  // namespace hl

namespace hl::consent {

struct RequestParameters {
  bool tag_for_under_age_of_consent = false;
};

struct FormError {
  int code = 0;
  std::string message;
  [[nodiscard]] std::string to_string() const;  // "Consent update failed: ... (code 2)"
};

enum class ConsentStatus : int { unknown = 0, required = 1, not_required = 2, obtained = 3 };

using Done = std::function<void(std::optional<FormError> error)>;

class ConsentService {
 public:
  virtual ~ConsentService() = default;
  // Refreshes the consent information; reports an error or none.
  virtual void update(const RequestParameters& parameters, Done done) = 0;
  // Loads and shows the consent form when one is required, reporting when the form step is
  // over (at the next frame when no form is required).
  virtual void load_and_show_form_if_required(Done done) = 0;
  // Whether ads may be requested; known from an earlier run before any update of this one.
  [[nodiscard]] virtual bool can_request_ads() const = 0;
  [[nodiscard]] virtual ConsentStatus status() const = 0;
};

// The service in use, installed by whoever runs the game; empty when none is (no ads then).
ConsentService* service();
void install(ConsentService* service);

}  // namespace hl::consent
