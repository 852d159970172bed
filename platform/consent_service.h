// The user-consent service: refreshes the user's privacy consent information, shows a consent
// form when one is required, and says whether ads may be requested. Callbacks arrive on the main
// thread through the frame loop, never from inside the call that caused them.
//
// Also here: the sandbox consent service, in-process and deterministic.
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

// ---- The sandbox consent service ------------------------------------------------------------

enum class Answer : int { none = 0, accept = 1, decline = 2 };

struct SandboxConsentSettings {
  bool regulated_region = true;    // a first run needs the form here, elsewhere none is needed
  Answer answer = Answer::accept;  // what the player answers the form
  double answer_after = 1.0;       // seconds of real time the player takes; 0: waits for answer()
  double latency = 0.3;            // seconds of real time an update or a form load takes
  bool form_error = false;         // the form fails to load
};

// The user's answer and the consent status are kept in the progress store under keys of their
// own ("hl.consent.status", "hl.consent.answer"), a namespace no game key uses, so they live in
// the same durable file and are committed the same way, yet apart from the game's progress.
// A decline does not allow ad requests. Offline, an update fails and changes nothing.
class SandboxConsentService : public ConsentService {
 public:
  static constexpr const char* kStatusKey = "hl.consent.status";
  static constexpr const char* kAnswerKey = "hl.consent.answer";

  SandboxConsentService(Engine& engine, ProgressStore& store, SandboxConsentSettings settings = {});
  ~SandboxConsentService() override;
  SandboxConsentService(const SandboxConsentService&) = delete;
  SandboxConsentService& operator=(const SandboxConsentService&) = delete;

  void update(const RequestParameters& parameters, Done done) override;
  void load_and_show_form_if_required(Done done) override;
  [[nodiscard]] bool can_request_ads() const override;
  [[nodiscard]] ConsentStatus status() const override;

  SandboxConsentSettings& settings();
  // The player answers the form on screen (its callback follows in the next frame); without a
  // form on screen the answer is kept for the next form. False when no form was on screen.
  bool answer(Answer answer);
  [[nodiscard]] bool form_on_screen() const;
  [[nodiscard]] int updates() const;  // update requests so far
  [[nodiscard]] int forms_shown() const;
  [[nodiscard]] const RequestParameters& last_parameters() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace hl::consent
