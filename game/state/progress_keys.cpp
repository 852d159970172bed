/*
 * Builds numbered store keys and keeps the rules for changing the cash balance, reading flags and
 * choosing the control scheme.
 */
#include "state/progress_keys.h"

#include <algorithm>
#include <limits>

#include "hl/components.h"
#include "hl/engine.h"

namespace haulage::keys {

std::string numbered(std::string_view prefix, int number) {
  std::string key(prefix);
  key += std::to_string(number);
  return key;
}

void add_cash(std::int64_t delta) {
  using Limits = std::numeric_limits<std::int32_t>;
  // With 2147483600 stored, adding 500 gives 2147484100 in 64 bits, which the clamp stores as
  // 2147483647.
  std::int64_t sum = std::int64_t{hl::prefs::get_int(TotalCash)} + delta;
  hl::prefs::set_int(TotalCash,
                     static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, Limits::min(), Limits::max())));
}

bool flag_set(std::string_view key) { return hl::prefs::get_int(key) == 1; }

void store_control_scheme(int code) {
  hl::prefs::set_int(MyControl, code);
  hl::DrivingController::set_mobile_input_scheme(code);
}

}  // namespace haulage::keys
