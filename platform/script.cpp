/*
 * Gives a script its sequences and delayed calls by forwarding to the current engine, with the
 * script itself passed along as the one the work belongs to. Only on_enabled_changed checks first
 * that an engine exists.
 */
#include "platform/script.h"

#include <typeindex>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/reflect.h"

namespace hl {

const char* Script::type_name() const {
  // typeid on the dereferenced this yields the derived type at run time, so a subclass reports its
  // own registered name.
  const TypeInfo* info = TypeRegistry::get().find(std::type_index(typeid(*this)));
  return info ? info->name.c_str() : "Script";
}

void Script::on_enabled_changed(bool enabled) {
  // Order matters: the owner is tested before object() is used.
  if (!Engine::exists() || !owner() || !object().active_in_hierarchy()) return;
  if (enabled)
    Engine::current().script_enabled(*this);
  else
    Engine::current().script_disabled(*this);
}

SequenceHandle Script::start_sequence(Sequence sequence) {
  return Engine::current().start_sequence(*this, std::move(sequence));
}
void Script::stop_sequence(SequenceHandle handle) { Engine::current().stop_sequence(*this, handle); }
void Script::stop_all_sequences() { Engine::current().stop_sequences_of(this); }

void Script::invoke(std::string_view method, double seconds) {
  Engine::current().invoke(*this, method, seconds);
}
void Script::cancel_invoke(std::string_view method) { Engine::current().cancel_invoke(*this, method); }
void Script::cancel_invoke() { Engine::current().cancel_invoke(*this, {}); }
bool Script::is_invoking(std::string_view method) const {
  return Engine::current().is_invoking(*this, method);
}

}  // namespace hl
