// Volatile progress store: one map from key to a value of one kind.
#include <map>
#include <string>
#include <variant>

#include "hl/progress_store.h"

namespace hl {
namespace {

class MemoryProgressStore final : public ProgressStore {
 public:
  [[nodiscard]] std::int32_t get_int(std::string_view key) const override { return read<std::int32_t>(key); }
  [[nodiscard]] float get_float(std::string_view key) const override { return read<float>(key); }
  void set_int(std::string_view key, std::int32_t value) override { write(key, value); }
  void set_float(std::string_view key, float value) override { write(key, value); }
  [[nodiscard]] bool has_key(std::string_view key) const override {
    // True whatever kind the key holds, so it tells a stored zero from a missing key.
    return values_.find(key) != values_.end();
  }
  [[nodiscard]] std::vector<std::pair<std::string, Value>> entries() const override {
    return {values_.begin(), values_.end()};
  }

 private:
  template <typename T>
  [[nodiscard]] T read(std::string_view key) const {
    // A missing key and a key holding another kind both read as zero, without conversion: after
    // set_int(k, 5), get_float(k) gives 0.
    const auto it = values_.find(key);
    if (it == values_.end()) return T{};
    const T* value = std::get_if<T>(&it->second);
    return value != nullptr ? *value : T{};
  }

  void write(std::string_view key, Value value) {
    const auto it = values_.find(key);
    if (it != values_.end()) {
      // Assigning the variant replaces the kind along with the value, so set_float on a key that
      // held an int leaves no int behind. An owned string is built for new keys alone.
      it->second = value;
    } else {
      values_.emplace(std::string(key), value);
    }
  }

  // std::less<> lets lookups take a string_view without building a std::string.
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace

std::unique_ptr<ProgressStore> make_memory_store() { return std::make_unique<MemoryProgressStore>(); }

}  // namespace hl
