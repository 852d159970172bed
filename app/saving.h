// What a run says of progress the store could not save: on stderr once per cause, whatever
// --verbose says, and once more when the progress kept in memory reached the file after all. A
// run that ends with progress unsaved exits 3, in the window and headless alike.
#pragma once

#include <set>
#include <string>

#include "hl/progress_store.h"

namespace hl {

inline constexpr int kExitUnsaved = 3;

class SavingReport {
 public:
  // Looks at the store after what may have written to it (a line, a frame).
  void check(const ProgressStore& store);
  // Progress made is not in the file (the store's save error), or empty.
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] bool unsaved() const { return !error_.empty(); }

 private:
  std::set<std::string> said_;
  std::string error_;
};

}  // namespace hl
