// A small reflection table: every component and script type registers its name, a factory,
// its fields (by the names scene files use) and, for scripts, its callable methods. The scene
// loader wires fields from it, the scenario runner reads and sets them, and delayed calls and
// button bindings find methods by name through it.
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "hl/enum_names.h"
#include "hl/object.h"
#include "hl/ref.h"
#include "hl/script.h"

namespace hl {

enum class FieldKind {
  boolean,
  integer,
  number,
  text,
  vec3,
  vec4,
  ref,
  ref_list,
  int_list,
  number_list,
  text_list,
  enumeration,  // a value of an enumeration with names (hl/enum_names.h); scene files give the name
  record_list   // an array of plain records, each a JSON object of the record's fields
};

struct FieldInfo {
  std::string name;
  FieldKind kind;
  bool is_static = false;
  // Address of the field in `owner` (ignored for static fields).
  std::function<void*(Component* owner)> address;
  // For references: what an object at the path must provide, and how to store it.
  std::function<std::string()> target_type;                         // "GameObject" or a component type name
  std::function<bool(void* field, GameObject* object)> assign_ref;  // false: object lacks it
  std::function<bool(void* field, const std::vector<GameObject*>&)> assign_refs;
  std::function<GameObject*(void* field, long long index)> read_ref;  // null when empty
  std::function<std::size_t(void* field)> list_size;
  // For references and arrays: names the field in the errors they throw.
  std::function<void(void* field, const char* label)> set_label;
  // For enumerations: the names of the values, whether a number may stand for a value, and the
  // value as a number.
  std::vector<std::pair<std::string, int>> enum_values;
  bool enum_numbers = false;
  std::function<int(void* field)> get_enum;
  std::function<void(void* field, int value)> set_enum;
  // For arrays of records: the record's fields, whose `member` finds them in one record, and
  // access to the array's records.
  std::vector<FieldInfo> record_fields;
  std::function<void*(void* record)> member;
  std::function<void*(void* field, std::size_t index)> record_at;
  std::function<void(void* field, std::size_t count)> resize_records;
};

using CallArg = std::variant<std::monostate, int, float, std::string>;

struct MethodInfo {
  std::string name;
  enum class Param { none, integer, number, text } param = Param::none;
  std::function<void(Component& self, const CallArg& arg)> call;
};

struct TypeInfo {
  std::string name;
  bool is_script = false;
  std::type_index type{typeid(void)};
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  [[nodiscard]] const FieldInfo* field(std::string_view n) const;
  [[nodiscard]] const MethodInfo* method(std::string_view n) const;
};

class TypeRegistry {
 public:
  static TypeRegistry& get();
  TypeInfo& add(TypeInfo info);
  [[nodiscard]] const TypeInfo* find(std::string_view name) const;
  [[nodiscard]] const TypeInfo* find(std::type_index type) const;
  [[nodiscard]] const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }

  // A process-wide value known by a type name and field name, for values that live apart
  // from any script class (`LevelSelection.LevelNo`).
  template <class M>
  void add_static(std::string type, std::string field, M* value);
  [[nodiscard]] const FieldInfo* find_static(std::string_view type, std::string_view field) const;

 private:
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::vector<std::pair<std::string, std::unique_ptr<FieldInfo>>> statics_;
};

namespace detail {
template <class T>
struct ref_target;
template <class T>
struct ref_target<Ref<T>> {
  using type = T;
};
template <class T>
constexpr bool is_ref = false;
template <class T>
constexpr bool is_ref<Ref<T>> = true;
template <class T>
constexpr bool is_ref_list = false;
template <class T>
constexpr bool is_ref_list<List<Ref<T>>> = true;

template <class T>
std::string type_name_of() {
  if constexpr (std::is_same_v<T, GameObject>) {
    return "GameObject";
  } else {
    const TypeInfo* info = TypeRegistry::get().find(std::type_index(typeid(T)));
    return info ? info->name : std::string("Component");
  }
}

template <class T>
T* pick(GameObject* object) {
  if (!object) return nullptr;
  if constexpr (std::is_same_v<T, GameObject>)
    return object;
  else
    return object->get_component<T>();
}

template <class M>
void describe_kind(FieldInfo& f) {
  if constexpr (std::is_same_v<M, bool>) {
    f.kind = FieldKind::boolean;
  } else if constexpr (std::is_same_v<M, std::int32_t>) {
    f.kind = FieldKind::integer;
  } else if constexpr (std::is_same_v<M, float>) {
    f.kind = FieldKind::number;
  } else if constexpr (std::is_same_v<M, std::string>) {
    f.kind = FieldKind::text;
  } else if constexpr (std::is_same_v<M, glm::vec3>) {
    f.kind = FieldKind::vec3;
  } else if constexpr (std::is_same_v<M, glm::vec4>) {
    f.kind = FieldKind::vec4;
  } else if constexpr (std::is_same_v<M, List<int>>) {
    f.kind = FieldKind::int_list;
  } else if constexpr (std::is_same_v<M, List<float>>) {
    f.kind = FieldKind::number_list;
  } else if constexpr (std::is_same_v<M, List<std::string>>) {
    f.kind = FieldKind::text_list;
  } else if constexpr (is_ref<M>) {
    using T = typename ref_target<M>::type;
    f.kind = FieldKind::ref;
    f.target_type = [] { return type_name_of<T>(); };
    f.assign_ref = [](void* field, GameObject* object) {
      T* t = pick<T>(object);
      if (object && !t) return false;
      *static_cast<M*>(field) = t;
      return true;
    };
    f.read_ref = [](void* field, long long) -> GameObject* {
      T* t = static_cast<M*>(field)->get();
      if constexpr (std::is_same_v<T, GameObject>)
        return t;
      else
        return t ? t->owner() : nullptr;
    };
  } else if constexpr (is_ref_list<M>) {
    using R = typename M::value_type;
    using T = typename ref_target<R>::type;
    f.kind = FieldKind::ref_list;
    f.target_type = [] { return type_name_of<T>(); };
    f.assign_refs = [](void* field, const std::vector<GameObject*>& objects) {
      auto& list = *static_cast<M*>(field);
      list.items().clear();
      for (GameObject* o : objects) {
        T* t = pick<T>(o);
        if (o && !t) return false;
        list.items().emplace_back(t);
      }
      return true;
    };
    f.read_ref = [](void* field, long long index) -> GameObject* {
      auto& list = *static_cast<M*>(field);
      if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
      T* t = list.items()[static_cast<std::size_t>(index)].get();
      if constexpr (std::is_same_v<T, GameObject>)
        return t;
      else
        return t ? t->owner() : nullptr;
    };
  } else if constexpr (named_enum<M>) {
    const auto table = enum_names(M{});
    f.kind = FieldKind::enumeration;
    for (const auto& n : table.names) f.enum_values.emplace_back(n.name, static_cast<int>(n.value));
    f.enum_numbers = table.accepts_numbers;
    f.get_enum = [](void* field) { return static_cast<int>(*static_cast<M*>(field)); };
    f.set_enum = [](void* field, int value) { *static_cast<M*>(field) = static_cast<M>(value); };
  } else {
    static_assert(sizeof(M) == 0, "field type not supported by the scene loader");
  }
  if constexpr (std::is_same_v<M, List<int>> || std::is_same_v<M, List<float>> ||
                std::is_same_v<M, List<std::string>> || is_ref_list<M>)
    f.list_size = [](void* field) { return static_cast<M*>(field)->size(); };
  if constexpr (requires(M & m) { m.set_label(""); })
    f.set_label = [](void* field, const char* label) { static_cast<M*>(field)->set_label(label); };
}

}  // namespace detail

// Describes the fields of a plain record kept in an array field: `r.field("BannerId",
// &bannerView::BannerId);`. Records hold plain values and enumerations only, no references.
template <class R>
class RecordBuilder {
 public:
  explicit RecordBuilder(FieldInfo& list) : list_(list) {}

  template <class M>
  RecordBuilder& field(std::string name, M R::*member) {
    FieldInfo f = plain(std::move(name), member);
    detail::describe_kind<M>(f);
    static_assert(!detail::is_ref<M> && !detail::is_ref_list<M>, "records hold plain values only");
    list_.record_fields.push_back(std::move(f));
    return *this;
  }

 private:
  template <class M>
  static FieldInfo plain(std::string name, M R::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.member = [member](void* record) -> void* { return &(static_cast<R*>(record)->*member); };
    return f;
  }
  FieldInfo& list_;
};

// Builds the TypeInfo of one class: `t.field("player", &GamePlay::player);`.
template <class C>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class M, class B>
  requires std::is_base_of_v<B, C> TypeBuilder& field(std::string name, M B::*member) {
    FieldInfo f = member_field(std::move(name), member);
    detail::describe_kind<M>(f);
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // An array of plain records: `t.records("banner", &AdmobAdManager::banner, [](auto& r) { ... });`.
  template <class R, class B, class D>
  requires std::is_base_of_v<B, C> TypeBuilder& records(std::string name, List<R> B::*member, D describe) {
    FieldInfo f = member_field(std::move(name), member);
    f.kind = FieldKind::record_list;
    f.list_size = [](void* field) { return static_cast<List<R>*>(field)->size(); };
    f.record_at = [](void* field, std::size_t i) -> void* {
      return &static_cast<List<R>*>(field)->items().at(i);
    };
    f.resize_records = [](void* field, std::size_t n) { static_cast<List<R>*>(field)->items().resize(n); };
    f.set_label = [](void* field, const char* label) { static_cast<List<R>*>(field)->set_label(label); };
    RecordBuilder<R> builder(f);
    describe(builder);
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A process-wide value that scenarios can read and set, `LevelSelection.LevelNo`.
  template <class M>
  TypeBuilder& static_field(std::string name, M* value) {
    FieldInfo f;
    f.name = std::move(name);
    f.is_static = true;
    f.address = [value](Component*) -> void* { return value; };
    detail::describe_kind<M>(f);
    info_.fields.push_back(std::move(f));
    return *this;
  }

  TypeBuilder& method(std::string name, void (C::*fn)()) {
    info_.methods.push_back({std::move(name), MethodInfo::Param::none,
                             [fn](Component& self, const CallArg&) { (static_cast<C&>(self).*fn)(); }});
    return *this;
  }
  TypeBuilder& method(std::string name, void (C::*fn)(int)) {
    info_.methods.push_back(
        {std::move(name), MethodInfo::Param::integer, [fn](Component& self, const CallArg& a) {
           (static_cast<C&>(self).*fn)(std::holds_alternative<int>(a) ? std::get<int>(a) : 0);
         }});
    return *this;
  }
  TypeBuilder& method(std::string name, void (C::*fn)(float)) {
    info_.methods.push_back(
        {std::move(name), MethodInfo::Param::number, [fn](Component& self, const CallArg& a) {
           float v = std::holds_alternative<float>(a) ? std::get<float>(a)
                     : std::holds_alternative<int>(a) ? static_cast<float>(std::get<int>(a))
                                                      : 0.0f;
           (static_cast<C&>(self).*fn)(v);
         }});
    return *this;
  }
  TypeBuilder& method(std::string name, void (C::*fn)(std::string)) {
    info_.methods.push_back(
        {std::move(name), MethodInfo::Param::text, [fn](Component& self, const CallArg& a) {
           (static_cast<C&>(self).*fn)(std::holds_alternative<std::string>(a) ? std::get<std::string>(a)
                                                                              : std::string());
         }});
    return *this;
  }

 private:
  template <class M, class B>
  static FieldInfo member_field(std::string name, M B::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.address = [member](Component* owner) -> void* {
      return &(static_cast<B&>(*static_cast<C*>(owner)).*member);
    };
    return f;
  }
  TypeInfo& info_;
};

template <class M>
void TypeRegistry::add_static(std::string type, std::string field, M* value) {
  auto f = std::make_unique<FieldInfo>();
  f->name = std::move(field);
  f->is_static = true;
  f->address = [value](Component*) -> void* { return value; };
  detail::describe_kind<M>(*f);
  statics_.emplace_back(std::move(type), std::move(f));
}

template <class C>
struct TypeRegistrar {
  TypeRegistrar(const char* name, void (*describe)(TypeBuilder<C>&)) {
    TypeInfo info;
    info.name = name;
    info.is_script = std::is_base_of_v<Script, C>;
    info.type = std::type_index(typeid(C));
    info.create = [] { return std::unique_ptr<Component>(new C()); };
    TypeInfo& stored = TypeRegistry::get().add(std::move(info));
    TypeBuilder<C> builder(stored);
    describe(builder);
  }
};

}  // namespace hl

// Registers a script or component class under its own name; the block describes its fields
// and methods: HAULAGE_REGISTER(GamePlay, t) { t.field("player", &GamePlay::player); }
#define HAULAGE_REGISTER(Class, builder)                                              \
  static void haulage_describe_##Class(::hl::TypeBuilder<Class>& builder);            \
  [[maybe_unused]] static const ::hl::TypeRegistrar<Class> haulage_registrar_##Class( \
      #Class, &haulage_describe_##Class);                                             \
  static void haulage_describe_##Class(::hl::TypeBuilder<Class>& builder)
