/*
 * Keeps the process-wide pointer to the installed consent service, null until install(), and
 * formats form errors.
 */
#include "hl/consent_service.h"

namespace hl::consent {

namespace {
ConsentService* g_service = nullptr;
}  // namespace

ConsentService* service() { return g_service; }
void install(ConsentService* s) { g_service = s; }

std::string FormError::to_string() const { return message + " (code " + std::to_string(code) + ")"; }

}  // namespace hl::consent
