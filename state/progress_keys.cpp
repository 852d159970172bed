/*
 * Reads and writes preferences by key, and hands a new control scheme to the driving controller as
 * well as saving it.
 */
#include "state/progress_keys.h"

#include "platform/components.h"
#include "platform/engine.h"

namespace haulage::keys {

std::string numbered(std::string_view prefix, int number) {
  std::string key(prefix);
  key += std::to_string(number);
  return key;
}

// Exactly 1 counts as set; any other value reads as unset.
bool flag_set(std::string_view key) { return hl::prefs::get_int(key) == 1; }

void store_control_scheme(int code) {
  hl::prefs::set_int(MyControl, code);
  hl::DrivingController::set_mobile_input_scheme(code);
}

}  // namespace haulage::keys
