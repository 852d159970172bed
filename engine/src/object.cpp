/*
 * Keeps the scene tree of objects and components: paths, parent links, activation and world
 * transforms. Parents own their children through shared pointers, while the way up is a plain
 * parent_ pointer that take_child and adopt_child keep in step with the child list. Those two
 * relink without touching active state; set_parent calls refresh_hierarchy_state at its end, and
 * that is where the engine hears of an object going active or inactive. World transforms are not
 * pushed down on a change: world_pose checks its cached matrix against the local fields and the
 * parent's stamp when asked.
 */
#include "hl/object.h"

#include <algorithm>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <typeindex>
#include <unordered_map>

#include "engine_internal.h"

namespace hl {

void throw_missing_reference(const char* label) {
  throw ScriptError(std::string("missing reference: '") + label + "' is not set or its object was destroyed");
}

void throw_index_out_of_range(const char* label, long long index, std::size_t size) {
  throw ScriptError("index out of range: " + std::to_string(index) + " in '" + label + "' of length " +
                    std::to_string(size));
}

// The token comes from the object's own shared-pointer bookkeeping, so it expires with the object
// and is empty for one that no shared_ptr owns.
std::weak_ptr<GameObject> owner_token(const GameObject* object) {
  return const_cast<GameObject*>(object)->weak_from_this();
}
std::weak_ptr<GameObject> owner_token(const Component* component) {
  return component->owner() ? owner_token(component->owner()) : std::weak_ptr<GameObject>();
}

GameObject::GameObject(std::string name) : name_(std::move(name)) {}
GameObject::~GameObject() = default;

GameObject& GameObject::child(long long index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= children_.size())
    throw ScriptError("child index " + std::to_string(index) + " out of range on '" + path() + "' with " +
                      std::to_string(children_.size()) + " children");
  return *children_[static_cast<std::size_t>(index)];
}

std::string GameObject::path() const {
  // Up the parents without recursion: however deep the object, the stack stays flat.
  std::size_t size = 0;
  for (const GameObject* o = this; o; o = o->parent_) size += o->name_.size() + 1;
  // For Root/Arm the loop summed 4+1+3+1 = 9; the last name needs no slash after it, so 8 slashes
  // are laid out. Filling from the right puts Arm at 5, steps over the slash at 4 and puts Root at
  // 0.
  std::string out(size - 1, '/');
  std::size_t end = out.size();
  for (const GameObject* o = this; o; o = o->parent_) {
    end -= o->name_.size();
    out.replace(end, o->name_.size(), o->name_);
    if (end > 0) --end;
  }
  return out;
}

// An empty path yields this object itself. Among siblings of the same name the first in the list
// wins.
GameObject* GameObject::find_child(std::string_view relative) const {
  const GameObject* at = this;
  while (!relative.empty()) {
    auto slash = relative.find('/');
    std::string_view part = relative.substr(0, slash);
    const GameObject* next = nullptr;
    for (const auto& c : at->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    at = next;
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
  }
  return const_cast<GameObject*>(at);
}

void GameObject::set_active(bool active) {
  if (destroyed_) return;
  if (active_self_ == active) return;
  active_self_ = active;
  bool parent_active = parent_ ? parent_->active_in_hierarchy_ : scene_ != nullptr;
  refresh_hierarchy_state(parent_active);
}

void GameObject::refresh_hierarchy_state(bool parent_active) {
  bool now = parent_active && active_self_ && !destroyed_;
  // Children depend on this flag and their own, so when it stays the same nothing below can change
  // and the walk stops.
  if (now == active_in_hierarchy_) return;
  active_in_hierarchy_ = now;
  detail::EngineImpl* engine = detail::EngineImpl::current();
  // Activation runs top-down: an object's scripts are enabled before its children's.
  if (now && engine) engine->object_activated(*this);
  if (!now && engine) engine->object_deactivated(*this);
  // A handler above may have changed this object's state again; follow what holds now.
  if (active_in_hierarchy_ != now) return;
  // Copy: handlers may re-parent children while we walk them.
  auto kids = children_;
  for (const auto& c : kids)
    if (c->parent_ == this) c->refresh_hierarchy_state(active_in_hierarchy_);
}

void GameObject::set_scene_recursive(Scene* scene) {
  detail::EngineImpl::structure_changed();
  scene_ = scene;
  for (const auto& c : children_) c->set_scene_recursive(scene);
}

std::shared_ptr<GameObject> GameObject::take_child(GameObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  detail::EngineImpl::structure_changed();
  // Holds the object alive past the erase, which may drop the last other reference.
  auto keep = *it;
  children_.erase(it);
  keep->parent_ = nullptr;
  return keep;
}

void GameObject::detach_child(GameObject* child) { take_child(child); }

void GameObject::adopt_child(std::shared_ptr<GameObject> child) {
  detail::EngineImpl::structure_changed();
  child->parent_ = this;
  child->set_scene_recursive(scene_);
  children_.push_back(std::move(child));
}

// World position and rotation are read before unlinking, since the old parent is needed to compute
// them. With keep_world they are converted back under the new parent; local_scale is left alone. A
// null parent makes the object a root of the scene it was in. Active state is refreshed last, so
// handlers see the final place.
void GameObject::set_parent(GameObject* parent, bool keep_world) {
  glm::vec3 wp = position();
  glm::quat wr = rotation();
  std::shared_ptr<GameObject> self;
  detail::EngineImpl::structure_changed();
  if (parent_) {
    self = parent_->take_child(this);
  } else if (scene_) {
    auto& roots = scene_->roots;
    auto it = std::find_if(roots.begin(), roots.end(), [&](const auto& r) { return r.get() == this; });
    if (it != roots.end()) {
      self = *it;
      roots.erase(it);
    }
  }
  if (!self) self = shared_from_this();
  if (parent) {
    parent->adopt_child(self);
  } else if (scene_) {
    scene_->roots.push_back(self);
  }
  if (keep_world) {
    set_position(wp);
    set_rotation(wr);
  }
  refresh_hierarchy_state(parent ? parent->active_in_hierarchy_ : scene_ != nullptr);
}

namespace {
template <class T>
bool same_bits(const T& a, const T& b) {
  // Compares bytes rather than values, so a NaN in a transform equals itself and does not defeat
  // the cache.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
std::uint64_t next_pose_stamp = 0;
}  // namespace

// The local fields can be written directly, without notice, so validity is checked at each request
// against the values the matrix was built from. Stamps come from one counter shared by all
// objects: a parent that recomputes gets a new one, which its children then find unequal to
// parent_stamp. Stamp 0 means not computed yet.
const GameObject::WorldPose& GameObject::world_pose() const {
  const WorldPose* up = parent_ ? &parent_->world_pose() : nullptr;
  WorldPose& w = world_;
  if (w.stamp != 0 && w.parent == parent_ && (!up || w.parent_stamp == up->stamp) &&
      same_bits(w.position, local_position) && same_bits(w.rotation, local_rotation) &&
      same_bits(w.scale, local_scale))
    return w;
  glm::mat4 local = glm::translate(glm::mat4(1.0f), local_position) * glm::mat4_cast(local_rotation) *
                    glm::scale(glm::mat4(1.0f), local_scale);
  w.matrix = up ? up->matrix * local : local;
  w.world_rotation = up ? up->world_rotation * local_rotation : local_rotation;
  w.position = local_position;
  w.rotation = local_rotation;
  w.scale = local_scale;
  w.parent = parent_;
  w.parent_stamp = up ? up->stamp : 0;
  w.stamp = ++next_pose_stamp;
  return w;
}

glm::mat4 GameObject::world_matrix() const { return world_pose().matrix; }

glm::vec3 GameObject::position() const {
  return parent_ ? glm::vec3(parent_->world_pose().matrix * glm::vec4(local_position, 1.0f)) : local_position;
}

glm::quat GameObject::rotation() const { return parent_ ? world_pose().world_rotation : local_rotation; }

// Undoes what position() does: under a parent at (10,0,0) with scale 2, world (12,0,0) is stored
// as local (1,0,0). The parent's matrix must be invertible, so no zero scale above.
void GameObject::set_position(const glm::vec3& world) {
  local_position =
      parent_ ? glm::vec3(glm::inverse(parent_->world_matrix()) * glm::vec4(world, 1.0f)) : world;
}

void GameObject::set_rotation(const glm::quat& world) {
  local_rotation = parent_ ? glm::inverse(parent_->rotation()) * world : world;
}

// Multiplying on the right turns about the object's own axis. Normalizing keeps repeated turns
// from drifting off unit length; the axis must not be zero.
void GameObject::rotate(const glm::vec3& axis, float degrees) {
  local_rotation =
      glm::normalize(local_rotation * glm::angleAxis(glm::radians(degrees), glm::normalize(axis)));
}

std::size_t detail::component_class_number(const std::type_info& concrete) {
  static std::unordered_map<std::type_index, std::size_t> numbers;
  // The size is read before the insertion, so the first class gets 1 and 0 is not handed out. A
  // class already known keeps its number.
  return numbers.try_emplace(concrete, numbers.size() + 1).first->second;
}

Component& GameObject::add_component(std::unique_ptr<Component> component) {
  component->owner_ = this;
  Component& added = *component;
  component->class_number_ = detail::component_class_number(typeid(added));
  components_.push_back(std::move(component));
  detail::EngineImpl::structure_changed();
  Component& c = *components_.back();
  if (detail::EngineImpl* engine = detail::EngineImpl::current()) engine->register_component(c);
  return c;
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Stored before the handler runs, so a handler that sets the same value again returns at once.
  enabled_ = enabled;
  on_enabled_changed(enabled);
}

}  // namespace hl
