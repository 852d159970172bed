// Keys of the progress store, and the selections that travel between scenes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace haulage::keys {

inline constexpr std::string_view TotalCash = "TotalCash";
inline constexpr std::string_view UnlockLevel = "UnlockLevel";      // + cargo level number
inline constexpr std::string_view UnlockLevelM2 = "UnlockLevelM2";  // + mode-2 level number
inline constexpr std::string_view Vehicle = "Vehicle";              // + garage position
inline constexpr std::string_view UnlockAllCars = "UnlockAllCars";
inline constexpr std::string_view MyControl = "MyControl";
inline constexpr std::string_view music = "music";
inline constexpr std::string_view Once = "Once";
inline constexpr std::string_view PP = "PP";

// A prefix followed at once by the number in decimal digits: "UnlockLevel" + 3 is "UnlockLevel3".
std::string numbered(std::string_view prefix, int number);

// Flags count as set only when they hold exactly 1.
bool flag_set(std::string_view key);

// Adds `delta` to "TotalCash" in one step (read, add, write), held within the 32-bit range
// instead of wrapping around.
void add_cash(std::int64_t delta);

// Control-scheme codes stored under "MyControl", and the driving controller's matching schemes.
inline constexpr int SteeringWheel = 0;
inline constexpr int TouchButtons = 1;
inline constexpr int Tilt = 2;

// Stores the code, then selects the matching scheme of the driving controller.
void store_control_scheme(int code);

}  // namespace haulage::keys
