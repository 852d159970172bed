/*
 * Looks up registered types, their fields and their methods by linear search, where the first
 * match wins and null means not found.
 */
#include "hl/reflect.h"

#include <algorithm>

namespace hl {

const FieldInfo* TypeInfo::field(std::string_view n) const {
  auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldInfo& f) { return f.name == n; });
  return it == fields.end() ? nullptr : &*it;
}

const MethodInfo* TypeInfo::method(std::string_view n) const {
  auto it = std::find_if(methods.begin(), methods.end(), [&](const MethodInfo& m) { return m.name == n; });
  return it == methods.end() ? nullptr : &*it;
}

TypeRegistry& TypeRegistry::get() {
  static TypeRegistry registry;
  return registry;
}

TypeInfo& TypeRegistry::add(TypeInfo info) {
  // Each TypeInfo sits behind its own pointer, so the returned reference stays good when types_
  // grows.
  types_.push_back(std::make_unique<TypeInfo>(std::move(info)));
  return *types_.back();
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  for (const auto& t : types_)
    if (t->name == name) return t.get();
  return nullptr;
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
  for (const auto& t : types_)
    if (t->type == type) return t.get();
  return nullptr;
}

const FieldInfo* TypeRegistry::find_static(std::string_view type, std::string_view field) const {
  // Statics registered on their own are tried first, then the type's own fields. An ordinary field
  // of that name is not returned, as it has no meaning without an instance.
  for (const auto& [t, f] : statics_)
    if (t == type && f->name == field) return f.get();
  if (const TypeInfo* info = find(type))
    if (const FieldInfo* f = info->field(field); f && f->is_static) return f;
  return nullptr;
}

}  // namespace hl
