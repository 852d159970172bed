// Key-value progress store: 32-bit ints and floats by string key. An absent key reads as 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace hl {

class ProgressStore {
 public:
  using Value = std::variant<std::int32_t, float>;
  virtual ~ProgressStore() = default;
  // A key holds one value of one kind; reading the other kind (or an absent key) gives 0.
  [[nodiscard]] virtual std::int32_t get_int(std::string_view key) const = 0;
  [[nodiscard]] virtual float get_float(std::string_view key) const = 0;
  // A write is visible to later reads at once. The durable store commits it before returning;
  // when the disk refuses the write, the value is kept in memory, an error is logged, and the value
  // is saved again along with the next write the disk accepts.
  virtual void set_int(std::string_view key, std::int32_t value) = 0;
  virtual void set_float(std::string_view key, float value) = 0;
  // Whether the key holds a value of either kind (engine and tools only; the game never asks).
  [[nodiscard]] virtual bool has_key(std::string_view key) const = 0;
  // Every key that holds a value, with its value, in byte order of the keys (engine and tools only).
  [[nodiscard]] virtual std::vector<std::pair<std::string, Value>> entries() const = 0;
  // Empty while every write has reached the disk (always, for the memory store); otherwise one line
  // that names the store and why its latest write was refused. It empties again once the disk has
  // taken every value that was kept in memory meanwhile.
  [[nodiscard]] virtual std::string save_error() const { return {}; }
  [[nodiscard]] bool saving_ok() const { return save_error().empty(); }
};

// Volatile store for tests and for headless runs without a store file.
std::unique_ptr<ProgressStore> make_memory_store();

// Where the durable store lives on a platform, and what makes its commits last there (the app's
// concern; the game never sees it). On the desktop the store is a file in the per-user data folder
// and a commit is on the disk before it returns; a browser keeps the file in a folder backed by the
// page's storage, which holds only what has been copied there since.
class StoreHost {
 public:
  virtual ~StoreHost() = default;
  // The store's file when the player names none.
  [[nodiscard]] virtual std::filesystem::path default_path() const = 0;
  // Makes every committed write last: called after each write the store committed, and when the
  // app goes to the background.
  virtual void flush() = 0;
};

}  // namespace hl
