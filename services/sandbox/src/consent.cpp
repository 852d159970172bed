/*
 * Simulates a consent flow: update decides whether consent is needed, the form asks for it, and
 * the answer goes to the progress store, from which can_request_ads is worked out. Replies to the
 * caller pass through the event queue run by the service's tick, so a Done callback does not run
 * inside the request that took it.
 */
#include "hl/engine.h"
#include "hl/progress_store.h"
#include "hl/sandbox.h"
#include "sandbox_events.h"

namespace hl::consent {

namespace {
constexpr int kNetworkErrorCode = 2;
constexpr int kFormUnavailableCode = 3;
}  // namespace

struct SandboxConsentService::Impl {
  Impl(Engine& e, ProgressStore& s, SandboxConsentSettings c) : store(s), settings(c), events(e) {}

  ProgressStore& store;
  SandboxConsentSettings settings;
  SandboxEvents events;
  bool form_up = false;
  // Changes when a timed answer is set up and when a form is answered, so a timer left from an
  // earlier form can be recognised.
  std::uint64_t form_generation = 0;
  Done form_done;
  int updates = 0;
  int forms = 0;
  RequestParameters last;

  // The store is the only record of the consent state, read at every question.
  [[nodiscard]] ConsentStatus status() const { return static_cast<ConsentStatus>(store.get_int(kStatusKey)); }
  [[nodiscard]] Answer stored() const { return static_cast<Answer>(store.get_int(kAnswerKey)); }
  void set_status(ConsentStatus s) { store.set_int(kStatusKey, static_cast<int>(s)); }

  void answer_form(Answer a) {
    form_up = false;
    // Cancels the timed answer still queued for this form.
    ++form_generation;
    store.set_int(kAnswerKey, static_cast<int>(a));
    set_status(ConsentStatus::obtained);
    // Cleared before the reply is queued, so a form opened later starts with its own callback.
    Done done = std::move(form_done);
    form_done = nullptr;
    events.after(0.0, [done] {
      if (done) done(std::nullopt);
    });
  }
};

SandboxConsentService::SandboxConsentService(Engine& engine, ProgressStore& store,
                                             SandboxConsentSettings settings)
    : impl_(std::make_unique<Impl>(engine, store, settings)),
      tick_(engine.add_service_tick([this](double) { impl_->events.run_due(); })) {}

SandboxConsentService::~SandboxConsentService() {
  if (service() == this) install(nullptr);
}

void SandboxConsentService::update(const RequestParameters& parameters, Done done) {
  ++impl_->updates;
  impl_->last = parameters;
  Impl* impl = impl_.get();
  impl_->events.after(impl_->settings.latency, [impl, done = std::move(done)] {
    // Offline, the stored status is left alone, so consent settled earlier still counts.
    if (!app::internet_reachable()) {
      if (done)
        done(
            FormError{kNetworkErrorCode, "Consent information could not be updated: the device is offline."});
      return;
    }
    // An answer already stored is not asked for again: in a regulated region a stored decline
    // gives obtained, and only no answer gives required. Elsewhere the status is not_required, but
    // the stored answer is kept.
    if (impl->settings.regulated_region)
      impl->set_status(impl->stored() == Answer::none ? ConsentStatus::required : ConsentStatus::obtained);
    else
      impl->set_status(ConsentStatus::not_required);
    if (done) done(std::nullopt);
  });
}

void SandboxConsentService::load_and_show_form_if_required(Done done) {
  Impl* impl = impl_.get();
  // With nothing to ask, or a form already up, the caller gets a reply without error and no new
  // form.
  if (impl->status() != ConsentStatus::required || impl->form_up) {
    impl->events.after(0.0, [done = std::move(done)] {
      if (done) done(std::nullopt);
    });
    return;
  }
  impl->events.after(impl->settings.latency, [impl, done = std::move(done)] {
    // The status stays required, so a later call can try the form again.
    if (impl->settings.form_error) {
      if (done) done(FormError{kFormUnavailableCode, "The consent form could not be loaded."});
      return;
    }
    impl->form_up = true;
    ++impl->forms;
    impl->form_done = done;
    // Without a delay or a preset answer the form waits for answer to be called.
    if (impl->settings.answer_after > 0.0 && impl->settings.answer != Answer::none) {
      std::uint64_t generation = ++impl->form_generation;
      impl->events.after(impl->settings.answer_after, [impl, generation] {
        // The preset answer is read when the time comes, so a change made while the form is up
        // takes effect.
        if (impl->form_up && generation == impl->form_generation) impl->answer_form(impl->settings.answer);
      });
    }
  });
}

bool SandboxConsentService::can_request_ads() const {
  ConsentStatus s = impl_->status();
  // Obtained only means the question was answered; a decline still forbids ads.
  return s == ConsentStatus::not_required ||
         (s == ConsentStatus::obtained && impl_->stored() == Answer::accept);
}

ConsentStatus SandboxConsentService::status() const { return impl_->status(); }
SandboxConsentSettings& SandboxConsentService::settings() { return impl_->settings; }

bool SandboxConsentService::answer(Answer a) {
  // Remembered even with no form up, so it becomes the preset answer for the next timed form.
  if (a != Answer::none) impl_->settings.answer = a;
  if (!impl_->form_up || a == Answer::none) return false;
  impl_->answer_form(a);
  return true;
}

bool SandboxConsentService::form_on_screen() const { return impl_->form_up; }
int SandboxConsentService::updates() const { return impl_->updates; }
int SandboxConsentService::forms_shown() const { return impl_->forms; }
const RequestParameters& SandboxConsentService::last_parameters() const { return impl_->last; }

}  // namespace hl::consent
