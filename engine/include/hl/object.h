// Scene objects: name, tag, active flags, transform, children and components.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "hl/ref.h"

namespace hl {

class Engine;
class Scene;
class Script;
class Component;

namespace detail {
// The engine's own state and workings, defined in its sources (engine/src/engine_internal.h):
// the only code that reaches the internals of objects, scripts and the engine.
struct EngineImpl;
}  // namespace detail

class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  explicit GameObject(std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  [[nodiscard]] const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  [[nodiscard]] bool compare_tag(std::string_view tag) const { return tag_ == tag; }

  // The object's own flag, and whether it and every parent are active.
  [[nodiscard]] bool active_self() const { return active_self_; }
  [[nodiscard]] bool active_in_hierarchy() const { return active_in_hierarchy_; }
  // Runs enable/disable handlers of the affected scripts at once, in place.
  void set_active(bool active);

  // Hierarchy.
  [[nodiscard]] GameObject* parent() const { return parent_; }
  [[nodiscard]] int child_count() const { return static_cast<int>(children_.size()); }
  // Child by index; an index past the end throws ScriptError.
  [[nodiscard]] GameObject& child(long long index) const;
  [[nodiscard]] const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }
  // Path from the scene root, "Canvas/LoadPan".
  [[nodiscard]] std::string path() const;
  // Finds a descendant by a relative path ("a/b"); null when absent.
  [[nodiscard]] GameObject* find_child(std::string_view relative_path) const;
  void set_parent(GameObject* parent, bool keep_world = true);

  // Transform: local values relative to the parent, world values through the parents.
  glm::vec3 local_position{0.0f};
  glm::quat local_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 local_scale{1.0f};
  [[nodiscard]] glm::vec3 position() const;
  [[nodiscard]] glm::quat rotation() const;
  void set_position(const glm::vec3& world);
  void set_rotation(const glm::quat& world);
  [[nodiscard]] glm::mat4 world_matrix() const;
  // A number that stays the same for as long as the world pose does: it changes whenever the
  // object's local values, its parent or any parent's pose changed since it was last asked.
  [[nodiscard]] std::uint64_t world_pose_stamp() const { return world_pose().stamp; }
  // Turns the object by `degrees` about `axis` given in its own space.
  void rotate(const glm::vec3& axis, float degrees);
  [[nodiscard]] glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }

  // Components.
  template <class T>
  [[nodiscard]] T* get_component() const;
  template <class T>
  [[nodiscard]] T* get_component_in_children() const;
  [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  Component& add_component(std::unique_ptr<Component> component);
  template <class T, class... Args>
  T& add(Args&&... args) {
    return static_cast<T&>(add_component(std::make_unique<T>(std::forward<Args>(args)...)));
  }

  [[nodiscard]] Scene* scene() const { return scene_; }
  [[nodiscard]] bool destroyed() const { return destroyed_; }

 private:
  friend struct detail::EngineImpl;
  // The scene data this object was built from, for copies, and its path in that data: the path
  // the data's references use for it, whatever the object is called or wherever it sits now.
  struct Source {
    const void* data = nullptr;
    std::string file;
    std::string path;
  };

  void set_scene_recursive(Scene* scene);
  void set_active_self_raw(bool active) { active_self_ = active; }
  void refresh_hierarchy_state(bool parent_active);
  void mark_destroyed() { destroyed_ = true; }
  void detach_child(GameObject* child);
  std::shared_ptr<GameObject> take_child(GameObject* child);
  void adopt_child(std::shared_ptr<GameObject> child);

  // The world pose as last worked out, with what it was worked out from (local values, parent
  // and the parent's pose): worked out again only once one of those changed, so that a pose
  // read every frame through a deep hierarchy costs a comparison per level, not a matrix product.
  struct WorldPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    const GameObject* parent = nullptr;
    std::uint64_t parent_stamp = 0;
    std::uint64_t stamp = 0;  // a new number each time it is worked out; 0: not yet
    glm::mat4 matrix{1.0f};
    glm::quat world_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  const WorldPose& world_pose() const;

  mutable WorldPose world_;
  Source source_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool destroyed_ = false;
  GameObject* parent_ = nullptr;
  std::vector<std::shared_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Scene* scene_ = nullptr;
};

class Component {
 public:
  virtual ~Component() = default;
  [[nodiscard]] GameObject& object() const { return *owner_; }
  [[nodiscard]] GameObject* owner() const { return owner_; }
  // The type name as scene files and scenarios spell it.
  [[nodiscard]] virtual const char* type_name() const = 0;
  // Components that have no enabled flag always report true.
  [[nodiscard]] bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  [[nodiscard]] bool compare_tag(std::string_view tag) const { return owner_->compare_tag(tag); }
  // Whether this component is a T: of class T or of a class derived from it.
  template <class T>
  [[nodiscard]] bool is() const;

 protected:
  virtual void on_enabled_changed(bool /*enabled*/) {}

 private:
  friend class GameObject;
  GameObject* owner_ = nullptr;
  std::size_t class_number_ = 0;  // of its concrete class, given when it joins an object; 0 before
  bool enabled_ = true;
};

namespace detail {
// Lookups by type run over whole scenes every frame (the player's vehicle, the cameras, the
// physics' bodies), and a dynamic_cast that fails walks the class's bases comparing type names.
// Whether a concrete class is a T never changes, so each T keeps the answer per class: classes
// are numbered from 1 as their first component joins an object. Main thread only.
std::size_t component_class_number(const std::type_info& concrete);
template <class T>
inline std::vector<signed char> is_a_by_class;  // 1: a T, 0: not; -1 or past the end: not asked yet
}  // namespace detail

template <class T>
bool Component::is() const {
  if constexpr (std::is_same_v<T, Component>) {
    return true;
  } else {
    if (class_number_ == 0) return dynamic_cast<const T*>(this) != nullptr;
    auto& known = detail::is_a_by_class<T>;
    if (class_number_ < known.size() && known[class_number_] >= 0) return known[class_number_] != 0;
    const bool yes = dynamic_cast<const T*>(this) != nullptr;
    if (known.size() <= class_number_) known.resize(class_number_ + 1, -1);
    known[class_number_] = yes ? 1 : 0;
    return yes;
  }
}

template <class T>
T* GameObject::get_component() const {
  if constexpr (std::is_base_of_v<Component, T>) {
    for (const auto& c : components_)
      if (c->is<T>()) return static_cast<T*>(c.get());
  } else {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  }
  return nullptr;
}

// A component the scene must give `object`, looked up at the moment of use. A missing one is a
// scene fault: it throws ScriptError, which stops the handler and is logged.
template <class T>
T& component_of(const GameObject& object, const char* what) {
  if (T* c = object.get_component<T>()) return *c;
  throw ScriptError("'" + object.path() + "' has no " + what);
}

template <class T>
T* GameObject::get_component_in_children() const {
  if (auto* t = get_component<T>()) return t;
  for (const auto& c : children_)
    if (auto* t = c->get_component_in_children<T>()) return t;
  return nullptr;
}

}  // namespace hl
