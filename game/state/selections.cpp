#include "state/selections.h"

#include "hl/reflect.h"

namespace haulage::selection {
namespace {
// Scenarios and tools read and set the selections by their script names.
const bool registered = [] {
  auto& r = hl::TypeRegistry::get();
  r.add_static("LevelSelection", "LevelNo", &LevelSelection::LevelNo);
  r.add_static("LevelSelection1", "LevelNo", &LevelSelection1::LevelNo);
  r.add_static("Garage", "_index", &Garage::_index);
  r.add_static("GarageM1", "_index", &GarageM1::_index);
  return true;
}();
}  // namespace
}  // namespace haulage::selection
