// Scene files: building objects, components and wired script fields from JSON, and the
// scene manager's loading, unloading, copying and destroying.
#include <algorithm>
#include <glm/gtc/quaternion.hpp>
#include <set>

#include "engine_internal.h"
#include "hl/field_value.h"
#include "hl/log.h"
#include "hl/text_file.h"

namespace hl {
namespace {

using nlohmann::json;

// How deep objects may nest in a scene file (a root is level 1). The game's scenes nest a few levels; the
// bound keeps a malformed file from taking the loader, which builds a level a call, off the stack.
constexpr int kMostLevels = 64;

// Thrown by Builder::fail and caught in build_scene and instantiate, which release what was built
// so far and report the message.
struct LoadError {
  std::string message;
};

// Wires one scene's worth of objects from data. References are resolved once every object exists.
class Builder {
 public:
  Builder(std::string file, Scene& scene) : file_(std::move(file)), scene_(scene) {}

  // For copies: references into the original's subtree point into the copy instead.
  void map_subtree(std::string original_path, GameObject* copy_root) {
    original_path_ = std::move(original_path);
    copy_root_ = copy_root;
  }

  // Builds one object and, by recursion, its children; the first error throws out of the whole
  // build. parent_path is the prefix for paths and messages and need not go with a parent:
  // instantiate passes a path but no parent object.
  std::shared_ptr<GameObject> build_object(const json& j, GameObject* parent, const std::string& parent_path,
                                           int level = 1) {
    if (!j.is_object()) fail(parent_path, "", "an object entry must be a JSON object");
    auto name_it = j.find("name");
    if (name_it == j.end() || !name_it->is_string() || name_it->get<std::string>().empty())
      fail(parent_path, "name", "every object needs a non-empty string \"name\"");
    std::string name = name_it->get<std::string>();
    // A slash separates names in paths, so find_child could not reach an object whose name holds
    // one.
    if (name.find('/') != std::string::npos) fail(parent_path, "name", "an object name cannot contain '/'");
    std::string path = parent_path.empty() ? name : parent_path + "/" + name;
    static const std::set<std::string> keys{"name",     "tag",   "active",     "position",
                                            "rotation", "scale", "components", "children"};
    for (auto& [k, v] : j.items())
      if (!keys.count(k)) fail(path, k, "unknown object field");

    auto object = std::make_shared<GameObject>(name);
    // The object is given the address of its JSON, which instantiate reads later, so the parsed
    // document must outlive the object. build_scene keeps it in cache_->files.
    detail::EngineImpl::set_source(*object, &j, file_, path);
    detail::EngineImpl::set_scene_recursive(*object, &scene_);
    if (auto it = j.find("tag"); it != j.end()) object->set_tag(as<std::string>(*it, path, "tag"));
    // Written raw because set_active would refresh the hierarchy state, and activation has to wait
    // until everything is built and wired.
    if (auto it = j.find("active"); it != j.end())
      detail::EngineImpl::set_active_self_raw(*object, as<bool>(*it, path, "active"));
    if (auto it = j.find("position"); it != j.end()) object->local_position = vec<3>(*it, path, "position");
    // The file gives Euler angles in degrees and glm takes radians, so [0, 90, 0] is a quarter
    // turn about y.
    if (auto it = j.find("rotation"); it != j.end())
      object->local_rotation = glm::quat(glm::radians(vec<3>(*it, path, "rotation")));
    if (auto it = j.find("scale"); it != j.end()) object->local_scale = vec<3>(*it, path, "scale");
    // Recorded before its components are built, so that if one of them fails, built_roots() still
    // leads to this object and what was added to it.
    created_.push_back(object);
    if (parent) detail::EngineImpl::adopt_child(*parent, object);

    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) fail(path, "components", "must be a list");
      for (const auto& c : *it) build_component(*object, c, path);
    }
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) fail(path, "children", "must be a list");
      // With a root at level 1, an object at level 64 may have an empty list but no children. The
      // check comes before the recursion, so the limit also bounds the call depth.
      if (level == kMostLevels && !it->empty())
        fail(path, "children", "objects nest more than " + std::to_string(kMostLevels) + " levels deep");
      std::set<std::string> seen;
      for (const auto& c : *it) {
        auto child = build_object(c, object.get(), path, level + 1);
        if (!seen.insert(child->name()).second)
          fail(path, "children", "two children are named '" + child->name() + "'; paths must be unique");
      }
    }
    return object;
  }

  void check_unique_roots(const std::vector<std::shared_ptr<GameObject>>& roots) {
    std::set<std::string> seen;
    for (const auto& r : roots)
      if (!seen.insert(r->name()).second) fail(r->name(), "name", "two root objects share this name");
  }

  // Resolves every reference and binding recorded while building.
  void wire() {
    // Runs once the objects are built, so a reference may name one that comes later in the file.
    // The entries capture this, so they must run on the Builder that recorded them.
    for (auto& p : pending_) p();
    pending_.clear();
  }

  // Every root built so far, a half-built one too: a refused build must release them all.
  std::vector<std::shared_ptr<GameObject>> built_roots() const {
    std::vector<std::shared_ptr<GameObject>> roots;
    for (const auto& o : created_)
      if (!o->parent()) roots.push_back(o);
    return roots;
  }

  [[noreturn]] void fail(const std::string& object, const std::string& field, const std::string& what) const {
    std::string msg = file_ + ": object '" + (object.empty() ? "<scene>" : shown_text(object, true)) + "'";
    if (!field.empty()) msg += ", field '" + shown_text(field, true) + "'";
    throw LoadError{msg + ": " + what};
  }

 private:
  template <class T>
  T as(const json& v, const std::string& path, const std::string& field) const {
    T out{};
    if (auto err = json_value(v, out); !err.empty()) fail(path, field, err);
    return out;
  }

  template <int N>
  glm::vec<N, float> vec(const json& v, const std::string& path, const std::string& field) const {
    return as<glm::vec<N, float>>(v, path, field);
  }

  // Turns a path into an object, and JSON null into a null pointer. In a copy, paths under the
  // original go to the copy first: with original_path_ "Enemy", "Enemy/Gun" becomes
  // find_child("Gun") on the copy. The added slash keeps "Enemy2" from matching. Other paths, and
  // those the copy lacks, are looked up in the scene.
  GameObject* resolve(const json& v, const std::string& path, const std::string& field) const {
    if (v.is_null()) return nullptr;
    std::string ref = as<std::string>(v, path, field);
    if (copy_root_ && (ref == original_path_ || ref.rfind(original_path_ + "/", 0) == 0)) {
      if (ref == original_path_) return copy_root_;
      if (GameObject* g = copy_root_->find_child(ref.substr(original_path_.size() + 1))) return g;
    }
    if (GameObject* g = scene_.find(ref)) return g;
    fail(path, field, "refers to '" + ref + "', which does not exist in this scene");
  }

  void build_component(GameObject& object, const json& c, const std::string& path) {
    if (!c.is_object()) fail(path, "components", "each component must be a JSON object");
    auto t = c.find("type");
    if (t == c.end() || !t->is_string()) fail(path, "components", "each component needs a string \"type\"");
    std::string type = t->get<std::string>();
    const TypeInfo* info = TypeRegistry::get().find(type);
    if (!info) fail(path, "type", "unknown component or script type '" + type + "'");
    Component& comp = object.add_component(info->create());
    // Goes over the type's fields rather than the JSON's, so a field the file leaves out gets its
    // label too.
    for (const auto& f : info->fields)
      if (f.set_label && !f.is_static) f.set_label(f.address(&comp), f.name.c_str());

    for (auto& [key, value] : c.items()) {
      if (key == "type") continue;
      std::string where = type + "." + key;
      if (key == "enabled") {
        bool e = as<bool>(value, path, where);
        // Set before activation, so no handler runs now.
        if (comp.enabled() != e) comp.set_enabled(e);
        continue;
      }
      // Asked before the field table because these keys have JSON shapes that set_field does not
      // handle; false means the key is left for the table.
      if (special(comp, key, value, path, where)) continue;
      const FieldInfo* f = info->field(key);
      if (!f) fail(path, where, "unknown field of " + type);
      if (f->is_static) fail(path, where, "is a process-wide value and cannot be set in a scene");
      set_field(comp, *f, value, path, where);
    }
  }

  // Fields that are not plain data: bound handlers, key lists, paths.
  bool special(Component& comp, const std::string& key, const json& value, const std::string& path,
               const std::string& where) {
    if (auto* b = dynamic_cast<Button*>(&comp);
        b && (key == "on_click" || key == "on_pointer_down" || key == "on_pointer_up")) {
      if (!value.is_array()) fail(path, where, "must be a list of bindings");
      auto& list = key == "on_click"          ? b->on_click
                   : key == "on_pointer_down" ? b->on_pointer_down
                                              : b->on_pointer_up;
      for (const auto& binding : value)
        bind(
            path, where, binding,
            [&list](std::function<void(const CallArg&)> call, CallArg arg) {
              // The argument from the file is stored with the handler and replayed at each call.
              // The list itself is filled during wire(), not here.
              list.push_back([call, arg] { call(arg); });
            },
            false);
      return true;
    }
    if (auto* s = dynamic_cast<Slider*>(&comp)) {
      if (key == "value") {
        s->set_value_silently(as<float>(value, path, where));
        return true;
      }
      if (key == "on_value_changed") {
        bind(
            path, where, value,
            [s](std::function<void(const CallArg&)> call, CallArg) {
              // The handler gets the value the slider passes, not one from the file. That is why
              // passes_value is true here: a number parameter then fits a binding without an arg.
              s->on_value_changed = [call](float v) { call(CallArg{v}); };
            },
            true);
        return true;
      }
    }
    if (auto* a = dynamic_cast<Animator*>(&comp); a && key == "keys") {
      if (!value.is_array()) fail(path, where, "must be a list of keyframes");
      // Times may repeat but not fall: 0, 0.5, 0.5 passes, while 0.5, 0.4 is refused. Starting at
      // -1 lets a first key at 0 through.
      float last = -1.0f;
      for (const auto& k : value) {
        if (!k.is_object()) fail(path, where, "each keyframe must be an object");
        Keyframe kf;
        for (auto& [kk, kv] : k.items()) {
          if (kk == "time")
            kf.time = as<float>(kv, path, where + ".time");
          else if (kk == "position")
            kf.position = vec<3>(kv, path, where + ".position");
          else if (kk == "rotation")
            kf.rotation = vec<3>(kv, path, where + ".rotation");
          else
            fail(path, where + "." + kk, "unknown keyframe field");
        }
        if (kf.time < last) fail(path, where, "keyframe times must not decrease");
        last = kf.time;
        a->keys.push_back(kf);
      }
      return true;
    }
    if (auto* w = dynamic_cast<WaypointFollower*>(&comp); w && key == "points") {
      if (!value.is_array()) fail(path, where, "must be a list of positions");
      for (const auto& p : value) w->points.push_back(vec<3>(p, path, where));
      return true;
    }
    return false;
  }

  // A binding {"target": PATH, "script": TYPE, "method": NAME, "arg": VALUE}.
  template <class Store>
  void bind(const std::string& path, const std::string& where, const json& binding, Store store,
            bool passes_value) {
    if (!binding.is_object()) fail(path, where, "a binding must be an object with target, script and method");
    for (auto& [k, v] : binding.items())
      if (k != "target" && k != "script" && k != "method" && k != "arg")
        fail(path, where + "." + k, "unknown binding field");
    // Checked before the reads below, because operator[] on a const json needs the key to be
    // there.
    if (!binding.contains("target") || !binding.contains("script") || !binding.contains("method"))
      fail(path, where, "a binding needs target, script and method");
    std::string script = as<std::string>(binding["script"], path, where + ".script");
    std::string method = as<std::string>(binding["method"], path, where + ".method");
    const TypeInfo* info = TypeRegistry::get().find(script);
    if (!info || !info->is_script) fail(path, where, "unknown script type '" + script + "'");
    const MethodInfo* m = info->method(method);
    if (!m) fail(path, where, script + " has no handler '" + method + "'");
    CallArg arg;
    if (auto a = binding.find("arg"); a != binding.end()) {
      // The JSON kind decides the type: 3 becomes an int, which fits an integer or a number
      // parameter, and 3.5 a float, which fits a number parameter alone. Without an arg the
      // variant stays at monostate.
      if (a->is_number_integer())
        arg = static_cast<int>(a->get<long long>());
      else if (a->is_number())
        arg = a->get<float>();
      else if (a->is_string())
        arg = a->get<std::string>();
      else
        fail(path, where + ".arg", "must be a number or a string");
    }
    using P = MethodInfo::Param;
    // A handler without a parameter must come without an arg, and one with a parameter needs an
    // arg of its kind. The exception is passes_value, where the caller supplies the number at run
    // time.
    bool fits =
        (m->param == P::none && std::holds_alternative<std::monostate>(arg)) ||
        (m->param == P::integer && std::holds_alternative<int>(arg)) ||
        (m->param == P::number && (std::holds_alternative<float>(arg) || std::holds_alternative<int>(arg) ||
                                   (passes_value && std::holds_alternative<std::monostate>(arg)))) ||
        (m->param == P::text && std::holds_alternative<std::string>(arg));
    if (!fits) fail(path, where, "argument does not fit the parameter of " + script + "." + method);
    json target = binding["target"];
    // Errors in type, method and argument show up at once, but the target may not be built yet, so
    // finding it waits for wire(). The JSON target is copied into the entry; info and m point into
    // the type registry.
    pending_.push_back([this, path, where, target, info, m, arg, store] {
      GameObject* obj = resolve(target, path, where + ".target");
      if (!obj) fail(path, where, "a binding needs a target object");
      Component* comp = nullptr;
      for (const auto& c : obj->components()) {
        const Component& candidate = *c;
        // An exact type match: a class derived from the script type does not count. The loop goes
        // on after a hit, so among several components of this type the last is bound.
        if (std::type_index(typeid(candidate)) == info->type) comp = c.get();
      }
      if (!comp) fail(path, where, "'" + obj->path() + "' has no " + info->name);
      // Held as a Ref rather than a bare pointer because the binding can outlive its target; get()
      // is asked again at each call.
      Ref<Component> target_ref(comp);
      const MethodInfo* method = m;
      store(
          [target_ref, method](const CallArg& a) {
            Component* c = target_ref.get();
            if (!c) return;  // the handler's object is gone
            // The cast holds because the component's exact type was matched to info->type, and
            // info->is_script was checked when the binding was read.
            auto& s = static_cast<Script&>(*c);
            Engine::current().guarded(s, method->name.c_str(), [&] { method->call(s, a); });
          },
          arg);
    });
  }

  void set_field(Component& comp, const FieldInfo& f, const json& value, const std::string& path,
                 const std::string& where) {
    // Plain values are written through this address now, references later in wire(). It stays good
    // until then: the component sits behind a unique_ptr, so adding more components does not move
    // it.
    void* addr = f.address(&comp);
    switch (f.kind) {
      case FieldKind::ref:
        pending_.push_back([this, &f, addr, value, path, where] {
          GameObject* obj = resolve(value, path, where);
          if (!f.assign_ref(addr, obj))
            fail(path, where, std::string("'") + obj->path() + "' has no " + f.target_type());
        });
        break;
      case FieldKind::ref_list:
        if (!value.is_array()) fail(path, where, "expected a list of object paths, found " + shown(value));
        pending_.push_back([this, &f, addr, value, path, where] {
          std::vector<GameObject*> objs;
          // A null entry goes into the list as a null pointer, so the entries keep their
          // positions.
          for (const auto& item : value) objs.push_back(resolve(item, path, where));
          if (!f.assign_refs(addr, objs))
            fail(path, where, "an entry lacks the " + f.target_type() + " this list holds");
        });
        break;
      default:
        if (auto err = assign_plain_value(f, addr, value); !err.empty()) fail(path, where, err);
        break;
    }
  }

  std::string file_;
  Scene& scene_;
  std::string original_path_;
  GameObject* copy_root_ = nullptr;
  std::vector<std::function<void()>> pending_;
  std::vector<std::shared_ptr<GameObject>> created_;
};

}  // namespace

// ---- building and replacing scenes ---------------------------------------------------------

Result<std::unique_ptr<Scene>> detail::EngineImpl::build_scene(std::string_view name) {
  // The position in build_list_ doubles as the scene's build_index. Building activates nothing, so
  // on failure the caller still has its old scene running.
  auto it = std::find(build_list_.begin(), build_list_.end(), name);
  if (it == build_list_.end())
    return failure("scene '" + std::string(name) + "' cannot be loaded: it is not in the build list");
  std::filesystem::path file = scene_file(name);
  std::shared_ptr<const json> data;
  if (auto c = cache_->files.find(file.string()); c != cache_->files.end()) {
    data = c->second;
  } else {
    auto text = read_text_file(file);
    if (!text.ok()) return failure(text.error());
    try {
      data = std::make_shared<const json>(json::parse(text.value()));
    } catch (const json::exception& e) {  // a syntax error, or a number too large to hold
      return failure(file.string() + ": object '<scene>': syntax error: " + e.what());
    }
    cache_->files[file.string()] = data;
  }
  auto scene = std::make_unique<Scene>();
  scene->name = std::string(name);
  scene->build_index = static_cast<int>(it - build_list_.begin());
  Builder b(file.string(), *scene);
  try {
    if (!data->is_object()) b.fail("", "", "the top level must be an object");
    for (auto& [k, v] : data->items())
      if (k != "objects") b.fail("", k, "unknown scene field");
    auto objs = data->find("objects");
    if (objs == data->end() || !objs->is_array()) b.fail("", "objects", "a scene needs a list \"objects\"");
    for (const auto& o : *objs) scene->roots.push_back(b.build_object(o, nullptr, ""));
    b.check_unique_roots(scene->roots);
    b.wire();
  } catch (const LoadError& e) {
    // Nothing of a refused scene has run; drop it whole.
    scene->roots.clear();
    // Components were registered with the engine as they were added, so letting go of the objects
    // is not enough: destroy_batch also clears the engine's lists through compact(). built_roots()
    // includes a root whose build broke off before it reached scene->roots.
    destroy_batch(b.built_roots());
    return failure(e.message);
  }
  return scene;
}

void detail::EngineImpl::activate_scene(std::unique_ptr<Scene> scene) {
  structure_changed();
  active_ = std::move(scene);
  // A copy, because activation handlers may add roots during the walk. Roots destroyed on the way
  // are skipped.
  auto roots = active_->roots;
  for (const auto& r : roots)
    if (!r->destroyed()) r->refresh_hierarchy_state(true);
}

void detail::EngineImpl::replace_active_scene(std::unique_ptr<Scene> scene) {
  // active_ still points at the old scene while its handlers run, so find and create_object work
  // on that scene; instantiate refuses, as unloading is set.
  if (active_) unload(*active_);
  activate_scene(std::move(scene));
}

Result<void> detail::EngineImpl::load_scene_now(std::string_view name) {
  // A load by name or index replaces any background load still in flight.
  for (auto& op : async_loads_) op->cancelled_ = true;
  async_loads_.clear();
  // Built before the old scene is touched, so a failed build leaves it running, with the reason in
  // last_load_error_ and the log. The background loads stay cancelled even then.
  auto scene = build_scene(name);
  if (!scene.ok()) {
    last_load_error_ = scene.error();
    Log::error(scene.error());
    return failure(scene.error());
  }
  replace_active_scene(std::move(scene).value());
  return {};
}

void detail::EngineImpl::load_scene(std::string_view name) {
  // Records the request for apply_structural_changes to carry out. A second call before then
  // overwrites the first.
  pending_load_ = std::string(name);
  has_pending_load_ = true;
}

void detail::EngineImpl::load_scene(int build_index) {
  if (build_index < 0 || build_index >= static_cast<int>(build_list_.size())) {
    Log::error("scene with build index " + std::to_string(build_index) +
               " cannot be loaded: not in the build list");
    return;
  }
  load_scene(build_list_[static_cast<std::size_t>(build_index)]);
}

std::shared_ptr<AsyncLoad> detail::EngineImpl::load_scene_async(std::string_view name) {
  auto op = std::shared_ptr<AsyncLoad>(new AsyncLoad());
  op->scene = std::string(name);
  if (std::find(build_list_.begin(), build_list_.end(), name) == build_list_.end()) {
    Log::error("scene '" + std::string(name) + "' cannot be loaded: it is not in the build list");
    return op;  // never progresses
  }
  // Nothing is read yet; the file is built after the frame count in apply_structural_changes has
  // run out.
  async_loads_.push_back(op);
  return op;
}

void detail::EngineImpl::unload(Scene& scene) {
  scene.unloading = true;
  structure_changed();
  // An object a handler adds while the scene goes (create_object) goes with it.
  while (!scene.roots.empty()) {
    // Moved out first, so handlers can add to scene.roots while the batch is being destroyed. The
    // loop then comes round for what they added.
    auto roots = std::move(scene.roots);
    scene.roots.clear();
    destroy_batch(std::move(roots));
  }
}

// Moves a root and its subtree to the persistent scene, which replace_active_scene does not
// unload. A second call does nothing. Active state is carried over as it is, so no handler runs.
void detail::EngineImpl::dont_destroy_on_load(GameObject& object) {
  if (object.parent()) {
    Log::error(std::string("'") + object.path() +
               "' is not a root object and cannot be kept across scene loads");
    return;
  }
  Scene* from = object.scene();
  if (!from || from == persistent_.get()) return;
  auto it =
      std::find_if(from->roots.begin(), from->roots.end(), [&](const auto& r) { return r.get() == &object; });
  if (it == from->roots.end()) return;
  persistent_->roots.push_back(*it);
  from->roots.erase(it);
  object.set_scene_recursive(persistent_.get());
}

GameObject& detail::EngineImpl::create_object(std::string name, GameObject* parent) {
  auto object = std::make_shared<GameObject>(std::move(name));
  GameObject& ref = *object;
  if (parent) {
    parent->adopt_child(object);
  } else {
    // Without a parent the object joins the active scene, so active_ must be set.
    object->set_scene_recursive(active_.get());
    active_->roots.push_back(object);
  }
  // Linked first and activated second, so handlers find parent and scene in place. Under an
  // inactive parent the object stays inactive.
  ref.refresh_hierarchy_state(parent ? parent->active_in_hierarchy() : true);
  return ref;
}

// The copy is built from the scene data behind the original, not from its present state. Name,
// active flag, world position and world rotation are then taken from the live object, while scale,
// component values and children stay as the file has them.
GameObject* detail::EngineImpl::instantiate(GameObject& original) {
  const auto* data = static_cast<const json*>(original.source_.data);
  if (!data || original.destroyed()) {
    Log::error(std::string("'") + original.path() + "' cannot be copied: it was not built from scene data");
    return nullptr;
  }
  Scene& scene = active_ ? *active_ : *persistent_;
  if (scene.unloading) {
    Log::error(std::string("'") + original.path() + "' cannot be copied: its scene is unloading");
    return nullptr;
  }
  Builder b(original.source_.file, scene);
  // The copy is built under the data's own paths, so that a copy of a copy maps like the first.
  const std::string& data_path = original.source_.path;
  // For the data path "Room/Enemy" the parent part is "Room"; build_object appends the name again
  // and arrives at the same path.
  auto slash = data_path.rfind('/');
  std::string data_parent = slash == std::string::npos ? std::string() : data_path.substr(0, slash);
  std::shared_ptr<GameObject> copy;
  try {
    copy = b.build_object(*data, nullptr, data_parent);
    // Must come before wire(), which is when references are resolved and the mapping is used.
    b.map_subtree(data_path, copy.get());
    b.wire();
  } catch (const LoadError& e) {
    Log::error(e.message);
    destroy_batch(b.built_roots());
    return nullptr;
  }
  copy->set_name(original.name() + "(Clone)");
  copy->set_active_self_raw(original.active_self());
  // World values go into the local fields because the copy becomes a root, where the two are the
  // same.
  copy->local_position = original.position();
  copy->local_rotation = original.rotation();
  copy->set_scene_recursive(&scene);
  scene.roots.push_back(copy);
  copy->refresh_hierarchy_state(true);
  return copy.get();
}

void detail::EngineImpl::destroy(GameObject& object) {
  if (object.destroyed()) return;
  // The object lives on until apply_structural_changes. It may be queued twice before then; the
  // second visit finds its scripts marked and does not call on_destroy again.
  destroy_queue_.push_back(object.shared_from_this());
}

GameObject* detail::EngineImpl::find(std::string_view path) const {
  if (active_)
    if (GameObject* g = active_->find(path)) return g;
  return persistent_->find(path);
}

void detail::EngineImpl::mark_destroyed_subtree(GameObject& object) {
  // Children go first, so on_destroy runs from the bottom up, the reverse of activation.
  for (const auto& c : object.children()) mark_destroyed_subtree(*c);
  for (const auto& c : object.components()) {
    if (auto* s = dynamic_cast<Script*>(c.get())) {
      if (s->destroyed_) continue;
      // Scripts that have not awoken, such as those of a refused scene, are marked without a call.
      if (s->awoken_) guarded(*s, "on_destroy", [&] { s->on_destroy(); });
      s->destroyed_ = true;
    }
    if (auto* col = dynamic_cast<BoxCollider*>(c.get())) forget_overlaps(*col);
  }
  object.mark_destroyed();
}

void detail::EngineImpl::destroy_batch(std::vector<std::shared_ptr<GameObject>> roots) {
  // First every disable handler, then every destroy handler, as the objects leave.
  for (const auto& r : roots) {
    bool was_active = r->active_in_hierarchy();
    r->set_active_self_raw(false);
    if (was_active) r->refresh_hierarchy_state(false);
  }
  for (const auto& r : roots) {
    stop_sequences_of_object(r.get());
    mark_destroyed_subtree(*r);
  }
  // Has to run before this function returns: roots may hold the last references to these objects,
  // and the engine's lists hold bare pointers to their scripts and components.
  compact();
  for (const auto& r : roots) {
    if (GameObject* p = r->parent()) {
      p->detach_child(r.get());
    } else if (Scene* s = r->scene()) {
      structure_changed();
      std::erase_if(s->roots, [&](const auto& x) { return x.get() == r.get(); });
    }
  }
}

void detail::EngineImpl::compact() {
  // Cleared up front; the early return further down sets it again, so that
  // apply_structural_changes calls back once the sequence pass is over.
  needs_compact_ = false;
  auto gone = [](const Component* c) { return !c || !c->owner() || c->owner()->destroyed(); };
  std::erase_if(scripts_, [](Script* s) { return s->destroyed_; });
  std::erase_if(pending_starts_, [](Script* s) { return s->destroyed_; });
  std::erase_if(tickables_, gone);
  std::erase_if(delayed_, [](const DelayedCall& d) { return !d.owner || d.owner->destroyed_; });
  std::erase_if(overlaps_, [&](const Overlap& o) { return gone(o.a) || gone(o.b); });
  // Only a running slot's owner is known to be alive.
  for (SequenceSlot* slot : sequences_)
    if (slot->state == SequenceSlot::State::running && slot->owner && slot->owner->destroyed_)
      stop_slot(*slot);
  if (in_sequence_pass_) {
    needs_compact_ = true;  // a copy refused inside a sequence: free the ended ones after the pass
    return;
  }
  // Ended sequences go with their frames, unless one is in the middle of its step.
  std::erase_if(sequences_, [](SequenceSlot* slot) {
    if (slot->state == SequenceSlot::State::running || slot->executing) return false;
    slot->handle.destroy();
    return true;
  });
}

void detail::EngineImpl::apply_structural_changes() {
  if (!destroy_queue_.empty()) {
    // Taken out whole, so objects that handlers queue during the batch wait for the next call.
    auto queue = std::move(destroy_queue_);
    destroy_queue_.clear();
    // An object may have gone with its parent or its scene since it was queued.
    std::erase_if(queue, [](const auto& o) { return o->destroyed(); });
    destroy_batch(std::move(queue));
  }
  if (has_pending_load_) {
    // Flag and name are cleared before the load, so a handler that asks for another scene during
    // it is served on the next call.
    has_pending_load_ = false;
    std::string name = std::move(pending_load_);
    (void)load_scene_now(name);
  }
  for (std::size_t i = 0; i < async_loads_.size(); ++i) {
    // A copy of the pointer, not a reference: handlers run by the scene swap may queue more loads
    // and move the vector's storage.
    auto op = async_loads_[i];
    if (op->progress_ >= 0.9f) {
      if (!op->allow_scene_activation) continue;
      auto scene = build_scene(op->scene);
      if (!scene.ok()) {
        last_load_error_ = scene.error();
        Log::error(scene.error());
        op->cancelled_ = true;
      } else {
        replace_active_scene(std::move(scene).value());
        op->progress_ = 1.0f;
        op->done_ = true;
      }
      async_loads_.erase(async_loads_.begin() + static_cast<std::ptrdiff_t>(i));
      break;  // one scene replaces the active one per frame
    }
    ++op->frames_;
    int n = std::max(1, config_.async_load_frames);
    // With n = 10 the first call gives 0.09 and the tenth 0.9; the scene is built on the eleventh
    // at the earliest. Progress stays at 0.9 while activation is held back, and 1.0 is set after a
    // successful swap.
    op->progress_ = op->frames_ >= n ? 0.9f : 0.9f * static_cast<float>(op->frames_) / static_cast<float>(n);
  }
  if (needs_compact_) compact();
}

}  // namespace hl
