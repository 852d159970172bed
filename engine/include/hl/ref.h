// Checked references and arrays for script fields. A reference to a destroyed or never-set
// object, or an index past the end of an array, throws hl::ScriptError; the engine catches it
// at the handler boundary, logs it and stops that handler, so no script fault is undefined.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hl {

class GameObject;
class Component;

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void throw_missing_reference(const char* label);
[[noreturn]] void throw_index_out_of_range(const char* label, long long index, std::size_t size);

// Liveness of the object that owns a referenced thing.
std::weak_ptr<GameObject> owner_token(const GameObject* object);
std::weak_ptr<GameObject> owner_token(const Component* component);

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target) { reset(target); }  // NOLINT: implicit from a plain pointer, as engines allow
  Ref& operator=(T* target) {
    reset(target);
    return *this;
  }

  // Empty when never set or when the owning object was destroyed.
  [[nodiscard]] T* get() const { return token_.expired() ? nullptr : target_; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return &checked(); }
  T& operator*() const { return checked(); }
  T& checked() const {
    T* t = get();
    if (!t) throw_missing_reference(label_);
    return *t;
  }
  bool operator==(const Ref& other) const { return get() == other.get(); }
  bool operator==(const T* other) const { return get() == other; }

  void set_label(const char* label) { label_ = label; }
  [[nodiscard]] const char* label() const { return label_; }

 private:
  void reset(T* target) {
    target_ = target;
    if (target)
      token_ = owner_token(target);
    else
      token_.reset();
  }
  T* target_ = nullptr;
  std::weak_ptr<GameObject> token_;
  const char* label_ = "reference";
};

// A fixed-size array as a scene sets it; indexing is bounds-checked.
template <class T>
class List {
 public:
  using value_type = T;
  List() = default;
  List(std::initializer_list<T> items) : items_(items) {}
  explicit List(std::vector<T> items) : items_(std::move(items)) {}

  T& operator[](long long i) { return items_[check(i)]; }
  const T& operator[](long long i) const { return items_[check(i)]; }
  [[nodiscard]] std::size_t size() const { return items_.size(); }
  [[nodiscard]] bool empty() const { return items_.empty(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  std::vector<T>& items() { return items_; }
  const std::vector<T>& items() const { return items_; }
  void set_label(const char* label) {
    label_ = label;
    if constexpr (requires(T & t) { t.set_label(label); })
      for (auto& item : items_) item.set_label(label);
  }

 private:
  std::size_t check(long long i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= items_.size())
      throw_index_out_of_range(label_, i, items_.size());
    return static_cast<std::size_t>(i);
  }
  std::vector<T> items_;
  const char* label_ = "array";
};

template <class T>
using RefList = List<Ref<T>>;

}  // namespace hl
