// Files a person points the game at (settings, scenes, scenarios), checked or read whole: a
// folder, a missing file or one that cannot be read gives one message naming the file and why,
// never an exception.
#pragma once

#include <filesystem>
#include <string>

#include "hl/result.h"

namespace hl {

// Whether `file` can be read: it is a file (a symbolic link is followed), not a folder, and it
// opens for reading.
[[nodiscard]] Result<void> check_readable(const std::filesystem::path& file);

// The whole of `file`.
[[nodiscard]] Result<std::string> read_text_file(const std::filesystem::path& file);

}  // namespace hl
