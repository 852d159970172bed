// The scenario commands of the sandbox ad network and consent service (ads_commands.cpp).
#pragma once

#include <string>
#include <vector>

#include "hl/sandbox.h"

namespace hl {

// The `ads` and `consent` lines that set a headless run's sandboxes as `ad` and `consent` are set,
// where they differ from a headless run's defaults.
std::vector<std::vector<std::string>> sandbox_setting_lines(const ads::SandboxAdSettings& ad,
                                                            const consent::SandboxConsentSettings& consent);

}  // namespace hl
