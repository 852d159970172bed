// The four process-wide selections that travel between scenes. They start at 0 with the
// process and are never stored. The front-end scripts of the same names inherit these, so
// `LevelSelection::LevelNo` names one value everywhere.
#pragma once

#include <cstdint>

namespace haulage::selection {

struct LevelSelection {
  static inline std::int32_t LevelNo = 0;  // cargo level to play, zero-based
};
struct LevelSelection1 {
  static inline std::int32_t LevelNo = 0;  // mode-2 level to play, zero-based
};
struct Garage {
  static inline std::int32_t _index = 0;  // vehicle chosen in the cargo garage
};
struct GarageM1 {
  static inline std::int32_t _index = 0;  // vehicle shown in the mode-2 garage
};

}  // namespace haulage::selection
