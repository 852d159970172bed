/*
 * Prints changes in the store's save error to stderr.
 */
#include "saving.h"

#include <cstdio>

#include "words.h"

namespace hl {

void SavingReport::check(const ProgressStore& store) {
  std::string error = store.save_error();
  // said_ is never cleared, so a cause that returns after a save stays silent.
  if (!error.empty() && said_.insert(error).second)
    std::fprintf(stderr, "haulage: %s\n", printable(error).c_str());
  if (!error_.empty() && error.empty())
    std::fprintf(stderr, "haulage: the progress kept in memory is saved now\n");
  error_ = std::move(error);
}

}  // namespace hl
