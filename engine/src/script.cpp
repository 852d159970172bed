#include "hl/script.h"

#include <cassert>
#include <cstddef>
#include <new>
#include <typeindex>

#include "engine_internal.h"
#include "hl/log.h"
#include "hl/reflect.h"

namespace hl {
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every frame is its own allocation, so that a use after free is caught.
void* SequencePromise::operator new(std::size_t size) { return ::operator new(size); }
void SequencePromise::operator delete(void* frame, std::size_t) noexcept { ::operator delete(frame); }
#else
namespace {

// Fixed-size blocks for coroutine frames, in classes of 64-byte steps. Blocks are carved from
// chunks that are never returned, and freed blocks are reused by the next frame of their class.
// Sequences live on the main thread only, so the pool needs no lock.
class FramePool {
 public:
  void* get(std::size_t size) {
    std::size_t c = size_class(size);
    if (c >= kClasses) return ::operator new(size);
    if (!free_[c]) refill(c);
    Block* b = free_[c];
    free_[c] = b->next;
    return b;
  }
  void put(void* frame, std::size_t size) noexcept {
    std::size_t c = size_class(size);
    if (c >= kClasses) {
      ::operator delete(frame);
      return;
    }
    auto* b = static_cast<Block*>(frame);
    b->next = free_[c];
    free_[c] = b;
  }

 private:
  static constexpr std::size_t kStep = 64;
  static constexpr std::size_t kClasses = 16;  // frames up to 1 KiB
  static constexpr std::size_t kChunk = 32 * 1024;
  struct Block {
    Block* next;
  };
  static std::size_t size_class(std::size_t size) { return size == 0 ? 0 : (size - 1) / kStep; }
  void refill(std::size_t c) {
    const std::size_t block = (c + 1) * kStep;
    auto* chunk = static_cast<std::byte*>(::operator new (kChunk, std::align_val_t{kStep}));
    for (std::size_t at = kChunk / block; at-- > 0;) {
      auto* b = reinterpret_cast<Block*>(chunk + at * block);
      b->next = free_[c];
      free_[c] = b;
    }
  }
  Block* free_[kClasses] = {};
};

// Never destroyed: a frame may outlive every other static object.
FramePool& frame_pool() {
  static FramePool* pool = new FramePool;
  return *pool;
}

}  // namespace

void* SequencePromise::operator new(std::size_t size) { return frame_pool().get(size); }
void SequencePromise::operator delete(void* frame, std::size_t size) noexcept {
  frame_pool().put(frame, size);
}
#endif

const char* Script::type_name() const {
  const TypeInfo* info = TypeRegistry::get().find(std::type_index(typeid(*this)));
  return info ? info->name.c_str() : "Script";
}

void Script::on_enabled_changed(bool enabled) {
  detail::EngineImpl* engine = detail::EngineImpl::current();
  if (!engine || !owner() || !object().active_in_hierarchy()) return;
  if (enabled)
    engine->script_enabled(*this);
  else
    engine->script_disabled(*this);
}

namespace {
detail::EngineImpl& engine() {
  detail::EngineImpl* e = detail::EngineImpl::current();
  assert(e && "scripts need an engine");
  return *e;
}
}  // namespace

SequenceHandle Script::start_sequence(Sequence sequence) {
  return engine().start_sequence(*this, std::move(sequence));
}
void Script::stop_sequence(SequenceHandle handle) { engine().stop_sequence(*this, handle); }
void Script::stop_all_sequences() { engine().stop_sequences_of(this); }

void Script::invoke(std::string_view method, double seconds) { engine().invoke(*this, method, seconds); }
void Script::cancel_invoke(std::string_view method) { engine().cancel_invoke(*this, method); }
void Script::cancel_invoke() { engine().cancel_invoke(*this, {}); }
bool Script::is_invoking(std::string_view method) const { return engine().is_invoking(*this, method); }

}  // namespace hl
