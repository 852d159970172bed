/*
 * Plays a scenario file line by line against a headless engine. begin() opens the files and
 * creates the play_lines() coroutine, play() alternates between stepping the frames a line waits
 * for and resuming that line, and finish() completes the recording and picks the exit code. Each
 * line goes through execute(), which waits for frames itself or leaves immediate commands to
 * execute_line(). The first line that needs the engine starts it, after which `assets` and `fps`
 * are refused. Registered commands and set-ups live in process-wide tables that all runners share.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "hl/desktop.h"
#include "hl/field_value.h"
#include "hl/log.h"
#include "hl/reflect.h"
#include "hl/text_file.h"
#include "recorder.h"
#include "scenario.h"
#include "words.h"

namespace hl {
namespace {

// Absolute, not relative: 0.30005 passes for 0.3, but floats near 100000 lie about 0.008 apart, so
// a large stored value must be written almost exactly to match.
constexpr double kTolerance = 1e-4;

// A command is carried out at once (run), or plays frames of its own (frames).
struct Registered {
  // The two add functions fill exactly one of `run` and `frames` and leave the other empty;
  // execute() tests `frames` to tell the kinds apart. With `recorded` false the line stays out of
  // a session's recording.
  ScenarioRunner::Command run;
  ScenarioRunner::FrameCommand frames;
  bool recorded = true;
};
// Built on first use, so a registration made during another file's static initialisation finds the
// table already constructed.
std::map<std::string, Registered>& commands() {
  static std::map<std::string, Registered> c;
  return c;
}
// Kept sorted by stage by add_setup(), so start_engine() can simply run it from front to back.
std::vector<std::pair<ScenarioRunner::SetupStage, std::function<void(ScenarioRunner&)>>>& setups() {
  static std::vector<std::pair<ScenarioRunner::SetupStage, std::function<void(ScenarioRunner&)>>> s;
  return s;
}

// Six significant digits, for messages only: 1234567 comes out as 1.23457e+06. Comparisons use the
// double itself, never this text.
std::string format_number(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// At the `fps` line's top value of 1000 this makes 1e12 frames, far inside what llround() can
// return as a long long.
constexpr double kLongestRun = 1e9;  // seconds a `run` line may play

// The bound itself still passes. A NaN on either side compares false, so an expectation on it
// fails.
bool near(double a, double b) { return std::fabs(a - b) <= kTolerance; }

// The first live script of a registered type, in the order scripts were created.
Script* live_script(Engine& engine, std::string_view type) {
  // The list can hold null entries and destroyed scripts, so both are passed over before the type
  // is compared.
  for (Script* s : engine.scripts())
    if (s && !s->destroyed() && type == s->type_name()) return s;
  return nullptr;
}

// Depth first, the object before its children: a match high in the first branch wins over one in a
// later branch. The tag counts only on an object that is active in the hierarchy. Returns null
// when nothing matches.
GameObject* first_with_tag(GameObject& o, std::string_view tag) {
  if (o.active_in_hierarchy() && o.compare_tag(tag)) return &o;
  for (const auto& c : o.children())
    if (GameObject* g = first_with_tag(*c, tag)) return g;
  return nullptr;
}

// Compares the exact name each component reports and takes the first when several match; null when
// none does.
Component* component_named(GameObject& o, std::string_view type) {
  for (const auto& c : o.components())
    if (type == c->type_name()) return c.get();
  return nullptr;
}

// Passes every call to the real store and, once a write has returned, tells each watcher of it.
class WatchedStore : public ProgressStore {
 public:
  // Both arguments are held by reference and must outlive this store. Because the list is not
  // copied, a watcher added after the engine has started is told of later writes too.
  WatchedStore(ProgressStore& inner, const std::vector<ScenarioRunner::StoreWatcher>& watchers)
      : inner_(inner), watchers_(watchers) {}
  std::int32_t get_int(std::string_view key) const override { return inner_.get_int(key); }
  float get_float(std::string_view key) const override { return inner_.get_float(key); }
  bool has_key(std::string_view key) const override { return inner_.has_key(key); }
  std::vector<std::pair<std::string, Value>> entries() const override { return inner_.entries(); }
  std::string save_error() const override { return inner_.save_error(); }
  void set_int(std::string_view key, std::int32_t value) override {
    inner_.set_int(key, value);
    tell(key, value);
  }
  void set_float(std::string_view key, float value) override {
    inner_.set_float(key, value);
    tell(key, value);
  }

 private:
  // Watchers run in the order they were added and already find the new value in the store. A
  // watcher must not add another from here: growing the vector would invalidate the loop's
  // iterators.
  void tell(std::string_view key, const Value& value) {
    for (const auto& watcher : watchers_) watcher(key, value);
  }
  ProgressStore& inner_;
  const std::vector<ScenarioRunner::StoreWatcher>& watchers_;
};

// Appends each write to a file with one unbuffered write, so that the line survives a kill of
// the process right after.
class WriteReport {
 public:
  // Takes ownership of the descriptor and closes it in the destructor. Copying is deleted because
  // two copies would close the same descriptor twice.
  explicit WriteReport(int fd) : fd_(fd) {}
  WriteReport(const WriteReport&) = delete;
  WriteReport& operator=(const WriteReport&) = delete;
  ~WriteReport() { ::close(fd_); }
  void operator()(std::string_view key, const ProgressStore::Value& value) const {
    std::string line;
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      line = "int " + std::string(key) + " " + std::to_string(*i) + "\n";
    } else {
      char buf[64];
      // Nine significant digits are enough to give back any float exactly: 0.1f is written as
      // 0.100000001. The leading space separates the number from the key.
      std::snprintf(buf, sizeof buf, " %.9g\n", static_cast<double>(std::get<float>(value)));
      line = "float " + std::string(key) + buf;
    }
    // The whole line goes out in one call, and O_APPEND from begin() puts it behind whatever the
    // file already holds.
    ssize_t n = ::write(fd_, line.data(), line.size());
    (void)n;
  }

 private:
  int fd_;
};

}  // namespace

// Splits at blanks; a quoted word may contain them and there are no escapes, so `set A.b "two
// words"` gives three words and `""` gives an empty one. A quote counts only where a word starts:
// `a"b c"` becomes `a"b` and `c"`. '#' opens a comment only before the first word, since a REF may
// contain `#2`.
std::vector<std::string> split_scenario_line(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#' && words.empty()) {
      break;  // a comment line
    } else if (c == '"') {
      auto end = line.find('"', i + 1);
      if (end == std::string::npos) throw ScenarioError("unterminated quoted string");
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      auto end = line.find_first_of(" \t\r", i);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// A later registration under the same name replaces the earlier one. A name of two words, `expect
// X`, adds an expectation, which the `expect` line looks up before its built-in ones.
void ScenarioRunner::add_command(const std::string& name, Command command, bool recorded) {
  commands()[name] = {std::move(command), nullptr, recorded};
}
void ScenarioRunner::add_frame_command(const std::string& name, FrameCommand command, bool recorded) {
  commands()[name] = {nullptr, std::move(command), recorded};
}
// Takes effect for engines started afterwards: start_engine() goes through the list once and does
// not come back to it.
void ScenarioRunner::add_setup(std::function<void(ScenarioRunner&)> setup, SetupStage stage) {
  auto& all = setups();
  // After every set-up of this stage and the earlier ones, before the later stages'.
  auto later = std::find_if(all.begin(), all.end(), [stage](const auto& s) { return s.first > stage; });
  all.emplace(later, stage, std::move(setup));
}

ScenarioRunner::ScenarioRunner(RunOptions options) : options_(std::move(options)) {}
void ScenarioRunner::watch_store(StoreWatcher watcher) { watchers_.push_back(std::move(watcher)); }

// The hooks and states_ are dropped while the engine they may refer to still exists. The engine
// goes in this body, ahead of the stores and the app, because its config holds plain pointers to
// them and those members are destroyed only after the body.
ScenarioRunner::~ScenarioRunner() {
  lines_.reset();  // a line cut short still ends, while what it uses is there
  around_frames_.clear();
  states_.clear();
  engine_.reset();
}

void ScenarioRunner::malformed(const std::string& why) const { throw ScenarioError(why); }

// The text is made printable once, here, so the places that catch the error print what() as it is.
ScenarioError::ScenarioError(const std::string& why) : std::runtime_error(printable(why)) {}

// The default range is that of a float, so a caller may narrow the result to float without
// overflow, as `prefs float` does.
double ScenarioRunner::number(const std::string& word) const {
  constexpr double kMost = std::numeric_limits<float>::max();
  return number(word, -kMost, kMost);
}

// A word that fails the range is parsed again with the widest one, only to choose the message:
// `timescale -1` is out of range from 0 to 3.40282e+38, while `timescale fast` is not a number.
// malformed() throws, so no path runs off the end.
double ScenarioRunner::number(const std::string& word, double least, double most) const {
  if (auto v = decimal_number(word, least, most)) return *v;
  if (decimal_number(word, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max()))
    malformed("'" + word + "' is out of range: from " + format_number(least) + " to " + format_number(most));
  malformed("'" + word + "' is not a number");
}

long long ScenarioRunner::integer(const std::string& word) const {
  return integer(word, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
}

// A word made of digits and minus signs that whole_number() refused is reported as out of range,
// for example a 30-digit count; `1.5` or `ten` is reported as not a whole number.
long long ScenarioRunner::integer(const std::string& word, long long least, long long most) const {
  if (auto v = whole_number(word, least, most)) return *v;
  if (word.find_first_not_of("-0123456789") == std::string::npos &&
      word.find_first_of("0123456789") != std::string::npos)
    malformed("'" + word + "' is out of range: from " + std::to_string(least) + " to " +
              std::to_string(most));
  malformed("'" + word + "' is not a whole number");
}

bool ScenarioRunner::flag(const std::string& word) const {
  if (word == "true") return true;
  if (word == "false") return false;
  malformed("'" + word + "' is not true or false");
}

// A failed expectation is counted and printed, and the scenario goes on; a ScenarioError, in
// contrast, ends it. The file name and line number come from the line being played.
void ScenarioRunner::check(bool ok, const std::string& expected, const std::string& actual) {
  if (ok) {
    ++passed_;
    return;
  }
  ++failed_;
  std::printf("%s:%d: expected %s, actual %s\n", file_.c_str(), line_, printable(expected).c_str(),
              printable(actual).c_str());
}

// Charges the whole count up front, before a single frame is played, and throws before counting
// when the limit would be passed. With a limit of 100 and 90 frames run, 10 more are allowed and
// 11 are refused. A negative max_frames means no limit.
void ScenarioRunner::owe_frames(long long frames) {
  if (!engine_) start_engine();
  if (options_.max_frames >= 0 && frames_run_ + frames > options_.max_frames)
    throw ScenarioError("the run would pass its limit of " + std::to_string(options_.max_frames) + " frames");
  frames_run_ += frames;
}

// Plays nothing itself: the caller awaits the result, and play() steps the frames before it
// resumes the line.
ScenarioRunner::FrameWait ScenarioRunner::frames(long long count) {
  owe_frames(count);
  return FrameWait{*this, count};
}

// For code that cannot wait: the frames are played here, before the call returns, and do not go
// through play() or its frame budget.
void ScenarioRunner::advance_frames(long long frames) {
  owe_frames(frames);
  for (long long i = 0; i < frames; ++i) play_frame();
}

// Both kinds of hook run in the order they were added, and either half of a pair may be empty. A
// hook must not add hooks while these loops run. A ScenarioError from a hook passes through to
// whoever plays the frame.
void ScenarioRunner::play_frame() {
  for (auto& [before, after] : around_frames_)
    if (before) before();
  engine_->step();
  for (auto& [before, after] : around_frames_)
    if (after) after();
}

void ScenarioRunner::around_frames(std::function<void()> before, std::function<void()> after) {
  around_frames_.emplace_back(std::move(before), std::move(after));
}

// Safe to call repeatedly, which is why commands call it without asking first. The store, the app
// and the watched store are made before the engine because the config passes them as plain
// pointers. A store already opened from the options or by a `prefs` line is kept.
void ScenarioRunner::start_engine() {
  if (engine_) return;
  if (!store_) store_ = make_memory_store();
  app_ = std::make_unique<HeadlessApp>();
  EngineConfig config;
  config.ticks_per_second = options_.fps;
  config.assets_dir = options_.assets_dir;
  // Only writes that go through the engine's store reach the watchers; a `prefs` line writes to
  // store_ directly and is not reported.
  watched_ = std::make_unique<WatchedStore>(*store_, watchers_);
  config.store = watched_.get();
  config.app = app_.get();
  engine_ = std::make_unique<Engine>(config);
  if (auto loaded = engine_->load_settings(); !loaded.ok()) throw ScenarioError(loaded.error());
  // engine_ is already set here, so a set-up that resolves a REF or calls start_engine() does not
  // start a second engine. The recording begins after the set-ups, so any keys they store are
  // among its opening `prefs` lines.
  for (auto& [stage, setup] : setups()) setup(*this);
  if (recorder_) recorder_->begin(*engine_);
}

// Turns a REF into an object in two parts: the base finds a starting object, then the remaining
// steps walk down from it. It starts the engine if need be and throws instead of returning
// nothing, so callers need no null check.
GameObject& ScenarioRunner::resolve(const std::string& ref) {
  if (!engine_) start_engine();
  // The base: tag:T, script:T, TYPE.FIELD[i], or a path; then /child/path and #N steps.
  std::size_t base_end;
  bool is_path = false;
  if (ref.rfind("tag:", 0) == 0 || ref.rfind("script:", 0) == 0) {
    base_end = ref.find_first_of("/#");
  } else {
    auto first = ref.find_first_of("/#");
    std::string head = ref.substr(0, first);
    // A dot means TYPE.FIELD only when the text before it is a registered type. Otherwise the dot
    // belongs to an object's name and the base is a path.
    auto dot = head.find('.');
    if (dot != std::string::npos && TypeRegistry::get().find(head.substr(0, dot))) {
      base_end = first;
    } else {
      is_path = true;
      // A path keeps its slashes, so `Canvas/Panel#2` looks up `Canvas/Panel` whole and leaves
      // `#2` as the only step.
      base_end = ref.find('#');
    }
  }
  std::string base = ref.substr(0, base_end);
  std::string rest = base_end == std::string::npos ? std::string() : ref.substr(base_end);
  GameObject* at = nullptr;
  if (is_path) {
    at = engine_->find(base);
  } else if (base.rfind("tag:", 0) == 0) {
    std::string tag = base.substr(4);
    // Scenes and roots are tried in order, and the first match is kept: once `at` is set, the
    // remaining roots are passed over.
    for (Scene* s : engine_->scenes())
      for (const auto& r : s->roots)
        if (!at) at = first_with_tag(*r, tag);
  } else if (base.rfind("script:", 0) == 0) {
    if (Script* s = live_script(*engine_, base.substr(7))) at = s->owner();
  } else {
    auto dot = base.find('.');
    std::string type = base.substr(0, dot);
    std::string field = base.substr(dot + 1);
    long long index = 0;
    if (auto br = field.find('['); br != std::string::npos) {
      if (field.back() != ']') malformed("bad index in '" + ref + "'");
      // For `slots[12]` the bracket is at 5 and the length is 9, so two characters from position 6
      // are taken: `12`. Without brackets the index stays 0.
      index = integer(field.substr(br + 1, field.size() - br - 2));
      field = field.substr(0, br);
    }
    // All three lookups come before the checks, so a type without a live script is reported as
    // such even when the field name is wrong too.
    Script* s = live_script(*engine_, type);
    const TypeInfo* info = TypeRegistry::get().find(type);
    const FieldInfo* f = info ? info->field(field) : nullptr;
    if (!s) throw ScenarioError("no live " + type + " for '" + ref + "'");
    if (!f || !f->read_ref) throw ScenarioError(type + " has no reference field '" + field + "'");
    at = f->read_ref(f->address(s), index);
  }
  if (!at) throw ScenarioError("unknown REF '" + ref + "'");
  // Steps.
  std::size_t i = 0;
  // Each round consumes one `#N` or one path. `#1/Row/Label#0` takes child 1, then finds
  // `Row/Label` below it in a single lookup, then takes that object's child 0.
  while (i < rest.size()) {
    std::size_t next = rest.find_first_of("/#", i + 1);
    std::string step = rest.substr(i, next == std::string::npos ? std::string::npos : next - i);
    if (step[0] == '#') {
      long long n = integer(step.substr(1));
      // Children count from 0, so with three children `#2` is the last and `#3` is refused. The
      // test must precede child(), which is given the number as it is.
      if (n < 0 || n >= at->child_count()) throw ScenarioError("unknown REF '" + ref + "': no child " + step);
      at = &at->child(n);
      i = next == std::string::npos ? rest.size() : next;
    } else {
      // A path step runs to the next '#'.
      std::size_t hash = rest.find('#', i);
      std::string p = rest.substr(i + 1, hash == std::string::npos ? std::string::npos : hash - i - 1);
      at = at->find_child(p);
      if (!at) throw ScenarioError("unknown REF '" + ref + "'");
      i = hash == std::string::npos ? rest.size() : hash;
    }
  }
  return *at;
}

namespace {

// TYPE.FIELD[i] of a static value or of the first live script of TYPE.
struct FieldTarget {
  // An index of -1 means that no brackets were given, which lets list fields insist on an index
  // and plain fields refuse one.
  const FieldInfo* field = nullptr;
  void* address = nullptr;
  long long index = -1;
};

// Splits at the first dot, so the type is what stands before it and the field name, with any
// index, is the rest. Every failure throws; a returned target has both its field and its address
// set.
FieldTarget field_target(ScenarioRunner& r, const std::string& what) {
  auto dot = what.find('.');
  if (dot == std::string::npos) r.malformed("expected TYPE.FIELD, found '" + what + "'");
  std::string type = what.substr(0, dot);
  std::string name = what.substr(dot + 1);
  FieldTarget t;
  if (auto br = name.find('['); br != std::string::npos) {
    if (name.back() != ']') r.malformed("bad index in '" + what + "'");
    t.index = r.integer(name.substr(br + 1, name.size() - br - 2));
    name = name.substr(0, br);
  }
  // Static values are tried first: they need no object, hence the null passed to address(), and
  // can be read or set while no script of the type is alive.
  if (const FieldInfo* f = TypeRegistry::get().find_static(type, name)) {
    t.field = f;
    t.address = f->address(nullptr);
    return t;
  }
  const TypeInfo* info = TypeRegistry::get().find(type);
  if (!info) throw ScenarioError("unknown type '" + type + "'");
  const FieldInfo* f = info->field(name);
  if (!f) throw ScenarioError(type + " has no field '" + name + "'");
  Script* s = live_script(r.engine(), type);
  if (!s) throw ScenarioError("no live " + type + " for '" + what + "'");
  t.field = f;
  t.address = f->address(s);
  return t;
}

// The cast is unchecked, so T must be the element type that the field's kind stands for;
// expect_field() picks it in its switch. A negative index, which includes the -1 of a word without
// brackets, is reported as a missing index.
template <class T>
T& element(ScenarioRunner& r, const FieldTarget& t) {
  auto& list = *static_cast<List<T>*>(t.address);
  if (t.index < 0) r.malformed("field '" + t.field->name + "' is an array: give an index");
  if (static_cast<std::size_t>(t.index) >= list.size())
    throw ScenarioError("index " + std::to_string(t.index) + " past the end of '" + t.field->name + "'");
  return list.items()[static_cast<std::size_t>(t.index)];
}

// A scenario word as the JSON value the field's kind takes: text stays text, anything else
// is read as a JSON number or flag.
nlohmann::json word_value(const FieldInfo& f, const std::string& word) {
  // `12` stays the text "12" for a text field but becomes the number 12 for a numeric one.
  if (f.kind == FieldKind::text || f.kind == FieldKind::text_list) return word;
  // Returned, not copied: a value nested many thousands deep would be copied one frame a level.
  auto v = nlohmann::json::parse(word, nullptr, false);
  // The parse is told not to throw, so a word that is no JSON comes back discarded. It is then
  // passed on as text, and assign_plain_value() decides whether the field takes it.
  if (v.is_discarded()) return word;
  return v;
}

// The brackets must agree with the kind before anything is assigned: a list is set one element at
// a time, never as a whole, and a plain field takes no index.
void set_field(ScenarioRunner& r, const FieldTarget& t, const std::string& value) {
  bool is_list = t.field->kind == FieldKind::int_list || t.field->kind == FieldKind::number_list ||
                 t.field->kind == FieldKind::text_list;
  if (is_list && t.index < 0) r.malformed("field '" + t.field->name + "' is an array: give an index");
  if (!is_list && t.index >= 0) r.malformed("field '" + t.field->name + "' is not an array");
  std::string err = assign_plain_value(*t.field, t.address, word_value(*t.field, value), t.index);
  if (!err.empty()) r.malformed("cannot set " + t.field->name + ": " + err);
}

// Compares by the field's kind, and each cast relies on that kind matching the type stored at the
// address. Text must match exactly, while numbers may differ by the tolerance.
void expect_field(ScenarioRunner& r, const FieldTarget& t, const std::string& value) {
  std::string expected = t.field->name + " = " + value;
  // The expected word is parsed inside, when a numeric kind calls this, so a word that is no
  // number throws and is not counted as a failed check.
  auto num = [&](double actual) { r.check(near(actual, r.number(value)), expected, format_number(actual)); };
  switch (t.field->kind) {
    case FieldKind::boolean: {
      bool a = *static_cast<bool*>(t.address);
      r.check(a == r.flag(value), expected, a ? "true" : "false");
      break;
    }
    case FieldKind::integer:
      num(*static_cast<int*>(t.address));
      break;
    case FieldKind::number:
      num(*static_cast<float*>(t.address));
      break;
    case FieldKind::text: {
      const auto& a = *static_cast<std::string*>(t.address);
      r.check(a == value, expected, "\"" + a + "\"");
      break;
    }
    case FieldKind::int_list:
      num(element<int>(r, t));
      break;
    case FieldKind::number_list:
      num(element<float>(r, t));
      break;
    case FieldKind::text_list: {
      const auto& a = element<std::string>(r, t);
      r.check(a == value, expected, "\"" + a + "\"");
      break;
    }
    case FieldKind::ref:
    case FieldKind::ref_list: {
      // References are compared by the path of the object they point to; an empty one is matched
      // by the word `null`.
      GameObject* o = t.field->read_ref(t.address, t.index < 0 ? 0 : t.index);
      std::string a = o ? o->path() : "null";
      r.check(a == value, expected, a);
      break;
    }
    default:
      r.malformed("field '" + t.field->name + "' cannot be compared");
  }
}

BoxCollider& collider_of(ScenarioRunner& r, const std::string& ref) {
  GameObject& o = r.resolve(ref);
  auto* c = o.get_component<BoxCollider>();
  if (!c) throw ScenarioError("'" + ref + "' has no BoxCollider");
  return *c;
}

// resolve() starts the engine, so commands built on this, such as `press` and `hold`, do not start
// it themselves. `what` is only the name for the message.
template <class T>
T& component_of(ScenarioRunner& r, const std::string& ref, const char* what) {
  GameObject& o = r.resolve(ref);
  T* c = o.get_component<T>();
  if (!c) throw ScenarioError("'" + ref + "' has no " + what);
  return *c;
}

// The counts include the command itself: `set TYPE.FIELD VALUE` is three words. For `expect` lines
// the kind of expectation counts as well. w[0] must exist.
void need(const ScenarioRunner::Words& w, std::size_t n, std::size_t max, ScenarioRunner& r) {
  if (w.size() < n || w.size() > max) r.malformed("wrong number of words for '" + w[0] + "'");
}

}  // namespace

bool ScenarioRunner::recorded(const Words& w) const {
  const std::string& cmd = w[0];
  // What only sets up the start is in the recording's opening lines; frames are counted, and the
  // recording has expectations of its own.
  if (cmd == "assets" || cmd == "fps" || cmd == "run" || cmd == "frames" || cmd == "expect") return false;
  // Before the engine starts, the value is simply in the store and begin() writes it with the
  // other keys; afterwards the line has to be recorded on its own.
  if (cmd == "prefs") return engine_ != nullptr;
  auto it = commands().find(cmd);
  return it == commands().end() || it->second.recorded;
}

// The words are taken by value because a coroutine keeps its parameters in its own frame: `cmd`
// refers into them and must stay valid across the waits below.
FrameTask ScenarioRunner::execute(Words w) {
  const std::string& cmd = w[0];
  const bool as_line = recorder_ && recorded(w);
  if (as_line) {
    // The recorder needs the engine's frame count, and begin() must have written the opening
    // lines, before this line can go in. It is written before it is carried out, so it stands
    // ahead of anything it causes.
    start_engine();
    recorder_->line(*engine_, w);
  }
  line_plays_frames_ = cmd != "run" && cmd != "frames";
  struct Done {
    ScenarioRunner& r;
    bool as_line;
    // Runs however the line ends: normally, by an exception or cut short. Marking the recorder as
    // caught up keeps a line that played 120 frames of its own from being followed by `frames
    // 120`, which would play them twice on replay.
    ~Done() {
      r.line_plays_frames_ = false;
      if (as_line) r.recorder_->caught_up(*r.engine_);
    }
  } done{*this, as_line};
  if (cmd == "run" || cmd == "frames") {
    need(w, 2, 2, *this);
    long long n = 0;
    if (cmd == "run") {
      // Rounded to the nearest frame: at 60 ticks per second `run 0.5` plays 30 frames, and `run
      // 0.01`, which is 0.6 of a frame, plays one.
      n = std::llround(number(w[1], 0.0, kLongestRun) * options_.fps);
    } else {
      n = integer(w[1]);
      if (n < 0) malformed("frames takes a non-negative count");
    }
    co_await frames(n);
  } else if (auto it = commands().find(cmd); it != commands().end() && it->second.frames) {
    start_engine();
    // The task is kept in a local across the wait, so it lives until the command has ended. The
    // command gets the words after its own name.
    FrameTask line = it->second.frames(*this, Words(w.begin() + 1, w.end()));
    co_await line;
  } else {
    execute_line(w);
  }
}

// Carries out a line that plays no frames through co_await. The built-in names are tested before
// the registered table, so an immediate command registered under a built-in name is not reached
// from here.
void ScenarioRunner::execute_line(const Words& w) {
  const std::string& cmd = w[0];
  if (cmd == "prefs") {
    need(w, 4, 4, *this);
    if (booted_) malformed("prefs must come before the first scene");
    // Makes the store without starting the engine, so `assets` and `fps` lines may still follow.
    // start_engine() then takes this store over with its values.
    if (!store_) store_ = make_memory_store();
    if (w[1] == "int")
      store_->set_int(w[2], static_cast<std::int32_t>(integer(w[3], std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max())));
    else if (w[1] == "float")
      store_->set_float(w[2], static_cast<float>(number(w[3])));
    else
      malformed("prefs takes int or float");
    return;
  }
  if (cmd == "assets") {
    // Plays against another assets folder (relative to the scenario file), before anything starts.
    need(w, 2, 2, *this);
    if (engine_) malformed("assets must come before anything that starts the game");
    std::filesystem::path p = w[1];
    options_.assets_dir = p.is_absolute() ? p : options_.script.parent_path() / p;
    return;
  }
  if (cmd == "fps") {
    // The ticks per second of the run, before anything starts.
    need(w, 2, 2, *this);
    if (engine_) malformed("fps must come before anything that starts the game");
    long long n = integer(w[1]);
    if (n < 1 || n > 1000) malformed("fps takes a whole number from 1 to 1000");
    options_.fps = static_cast<int>(n);
    return;
  }
  if (cmd == "timescale") {
    need(w, 2, 2, *this);
    double v = number(w[1], 0.0, std::numeric_limits<float>::max());
    // The words are checked before the engine is started, so a malformed line fails without
    // starting it.
    start_engine();
    engine_->set_time_scale(static_cast<float>(v));
    return;
  }
  if (cmd == "network") {
    need(w, 2, 2, *this);
    if (w[1] != "online" && w[1] != "offline") malformed("network takes online or offline");
    start_engine();
    app_->online = w[1] == "online";
    return;
  }
  if (cmd == "boot" || cmd == "scene") {
    need(w, cmd == "boot" ? 1 : 2, cmd == "boot" ? 1 : 2, *this);
    start_engine();
    std::string name = cmd == "boot" ? (engine_->build_list().empty() ? "" : engine_->build_list()[0]) : w[1];
    if (auto loaded = engine_->load_scene_now(name); !loaded.ok())
      throw ScenarioError("scene failed to load: " + loaded.error());
    // Set only after a successful load; from then on `prefs` lines are refused.
    booted_ = true;
    return;
  }
  if (cmd == "set") {
    need(w, 3, 3, *this);
    start_engine();
    set_field(*this, field_target(*this, w[1]), w[2]);
    return;
  }
  if (cmd == "call") {
    need(w, 2, 3, *this);
    start_engine();
    auto dot = w[1].find('.');
    if (dot == std::string::npos) malformed("call takes TYPE.METHOD");
    std::string type = w[1].substr(0, dot);
    std::string method = w[1].substr(dot + 1);
    const TypeInfo* info = TypeRegistry::get().find(type);
    const MethodInfo* m = info ? info->method(method) : nullptr;
    if (!m) throw ScenarioError("no handler " + w[1]);
    Script* s = live_script(*engine_, type);
    if (!s) throw ScenarioError("no live " + type);
    // Without a third word the method gets a default argument. Otherwise the method's declared
    // parameter decides how the word is read: as text, as a float, or in all other cases as a
    // whole number within int.
    CallArg arg;
    if (w.size() == 3) {
      if (m->param == MethodInfo::Param::text)
        arg = w[2];
      else if (m->param == MethodInfo::Param::number)
        arg = static_cast<float>(number(w[2]));
      else
        arg =
            static_cast<int>(integer(w[2], std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    engine_->guarded(*s, m->name.c_str(), [&] { m->call(*s, arg); });
    return;
  }
  if (cmd == "press") {
    need(w, 2, 2, *this);
    component_of<Button>(*this, w[1], "Button").press();
    return;
  }
  if (cmd == "hold" || cmd == "release") {
    // The pointer goes down on the button and stays, or is released from it (no click).
    need(w, 2, 2, *this);
    auto& b = component_of<Button>(*this, w[1], "Button");
    if (cmd == "hold")
      b.pointer_down();
    else
      b.pointer_up();
    return;
  }
  // Sends the trigger event for the pair straight to the engine: nothing is moved, and whether the
  // boxes overlap is not looked at here.
  if (cmd == "enter" || cmd == "stay" || cmd == "exit") {
    need(w, 3, 3, *this);
    BoxCollider& a = collider_of(*this, w[1]);
    BoxCollider& b = collider_of(*this, w[2]);
    if (cmd == "enter")
      engine_->trigger_enter(a, b);
    else if (cmd == "stay")
      engine_->trigger_stay(a, b);
    else
      engine_->trigger_exit(a, b);
    return;
  }
  if (cmd == "pointer") {
    need(w, 2, 3, *this);
    start_engine();
    // The state stays until the next `pointer` line as far as this command goes: `down` is not
    // turned into `held` here, so a scenario writes both.
    auto& p = engine_->pointer;
    if (w[1] == "down") {
      p.down = true;
      p.held = true;
    } else if (w[1] == "held") {
      p.down = false;
      p.held = true;
    } else if (w[1] == "up") {
      p.down = false;
      p.held = false;
    } else {
      malformed("pointer takes down, held or up");
    }
    // Leaving out the position puts it back to 0; the previous one is not kept.
    p.mouse_x = w.size() == 3 ? static_cast<float>(number(w[2])) : 0.0f;
    return;
  }
  if (cmd == "expect") {
    if (w.size() < 2) malformed("expect needs what to check");
    start_engine();
    const std::string& what = w[1];
    // Registered expectations come first and get the words after `expect X`. One registered under
    // a built-in name therefore takes its place.
    if (auto it = commands().find("expect " + what); it != commands().end()) {
      it->second.run(*this, Words(w.begin() + 2, w.end()));
      return;
    }
    if (what == "active") {
      need(w, 4, 4, *this);
      bool a = resolve(w[2]).active_self();
      check(a == flag(w[3]), w[2] + " active " + w[3], a ? "true" : "false");
    } else if (what == "enabled") {
      need(w, 4, 4, *this);
      // The last colon separates the component, because the REF may contain one itself:
      // `tag:Menu:Button` is the Button on `tag:Menu`.
      auto colon = w[2].rfind(':');
      if (colon == std::string::npos) malformed("expect enabled takes REF:COMPONENT");
      GameObject& o = resolve(w[2].substr(0, colon));
      std::string type = w[2].substr(colon + 1);
      Component* c = component_named(o, type);
      if (!c) throw ScenarioError("'" + w[2].substr(0, colon) + "' has no " + type);
      bool a = c->enabled();
      // For a button the answer is whether it can be pressed, so its interactable flag replaces
      // the component's own enabled state.
      if (auto* b = dynamic_cast<Button*>(c)) a = b->interactable;
      check(a == flag(w[3]), w[2] + " enabled " + w[3], a ? "true" : "false");
    } else if (what == "pref") {
      need(w, 4, 5, *this);
      auto& store = engine_->store();
      if (w[2] == "absent") {
        need(w, 4, 4, *this);
        bool has = store.has_key(w[3]);
        check(!has, "pref " + w[3] + " absent", has ? "present" : "absent");
      } else if (w[2] == "int") {
        need(w, 5, 5, *this);
        long long a = store.get_int(w[3]);
        // Whole numbers are compared exactly, while the float case below allows the tolerance.
        check(a == integer(w[4]), "pref " + w[3] + " = " + w[4], std::to_string(a));
      } else if (w[2] == "float") {
        need(w, 5, 5, *this);
        double a = store.get_float(w[3]);
        check(near(a, number(w[4])), "pref " + w[3] + " = " + w[4], format_number(a));
      } else {
        malformed("expect pref takes int, float or absent");
      }
    } else if (what == "timescale") {
      need(w, 3, 3, *this);
      double a = engine_->time_scale();
      check(near(a, number(w[2])), "time scale " + w[2], format_number(a));
    } else if (what == "scene") {
      need(w, 3, 3, *this);
      // Without an active scene the name counts as empty, so the check fails against any real name
      // instead of reading through null.
      std::string a = engine_->active_scene() ? engine_->active_scene()->name : "";
      check(a == w[2], "scene " + w[2], a);
    } else if (what == "text") {
      need(w, 4, 4, *this);
      const std::string& a = component_of<Text>(*this, w[2], "Text").text;
      check(a == w[3], w[2] + " text \"" + w[3] + "\"", "\"" + a + "\"");
    } else if (what == "fill") {
      need(w, 4, 4, *this);
      double a = component_of<Image>(*this, w[2], "Image").fill_amount;
      check(near(a, number(w[3])), w[2] + " fill " + w[3], format_number(a));
    } else if (what == "slider") {
      need(w, 4, 4, *this);
      double a = component_of<Slider>(*this, w[2], "Slider").value();
      check(near(a, number(w[3])), w[2] + " slider " + w[3], format_number(a));
    } else if (what == "volume") {
      need(w, 3, 3, *this);
      double a = AudioSource::listener_volume();
      check(near(a, number(w[2])), "volume " + w[2], format_number(a));
    } else if (what == "playing") {
      need(w, 4, 4, *this);
      bool a = component_of<AudioSource>(*this, w[2], "AudioSource").is_playing();
      check(a == flag(w[3]), w[2] + " playing " + w[3], a ? "true" : "false");
    } else if (what == "scheme") {
      need(w, 3, 3, *this);
      long long a = DrivingController::mobile_input_scheme();
      check(a == integer(w[2]), "scheme " + w[2], std::to_string(a));
    } else if (what == "maxspeed") {
      need(w, 4, 4, *this);
      double a = component_of<DrivingController>(*this, w[2], "DrivingController").max_speed;
      check(near(a, number(w[3])), w[2] + " maxspeed " + w[3], format_number(a));
    } else if (what == "drag") {
      need(w, 4, 4, *this);
      double a = component_of<RigidBody>(*this, w[2], "RigidBody").drag;
      check(near(a, number(w[3])), w[2] + " drag " + w[3], format_number(a));
    } else if (what == "position") {
      need(w, 6, 6, *this);
      glm::vec3 p = resolve(w[2]).position();
      // The expected numbers are narrowed to float before the comparison. A position that the
      // recorder wrote with exact_number() therefore reads back as the same float, however large
      // it is.
      glm::vec3 e(number(w[3]), number(w[4]), number(w[5]));
      bool ok = near(p.x, e.x) && near(p.y, e.y) && near(p.z, e.z);
      check(ok, w[2] + " at " + w[3] + " " + w[4] + " " + w[5],
            format_number(p.x) + " " + format_number(p.y) + " " + format_number(p.z));
    } else if (what == "field") {
      need(w, 4, 4, *this);
      expect_field(*this, field_target(*this, w[2]), w[3]);
    } else if (what == "log" || what == "nolog") {
      need(w, 3, 3, *this);
      bool has = Log::contains(w[2]);
      // One test serves both words: `log` passes when the text was found, `nolog` when it was not.
      check(has == (what == "log"),
            (what == "log" ? "a log line with \"" : "no log line with \"") + w[2] + "\"",
            has ? "found" : "not found");
    } else if (what == "url") {
      need(w, 3, 3, *this);
      bool has = false;
      // A part of the address is enough, and any address opened so far in the run counts, not just
      // the latest.
      for (const auto& u : app_->opened) has = has || u.find(w[2]) != std::string::npos;
      check(has, "an opened address with \"" + w[2] + "\"", has ? "found" : "none");
    } else if (what == "quit") {
      need(w, 2, 2, *this);
      check(app_->quit_requested, "quit", app_->quit_requested ? "quit" : "running");
    } else {
      malformed("unknown expectation '" + what + "'");
    }
    return;
  }
  // Commands that play frames were already taken by execute(), so an entry found here has its
  // `run` filled.
  if (auto it = commands().find(cmd); it != commands().end()) {
    start_engine();
    it->second.run(*this, Words(w.begin() + 1, w.end()));
    return;
  }
  malformed("unknown command '" + cmd + "'");
}

// Plays the whole scenario in one go. play() returns true while something is left, so the loop
// ends when the lines do. If begin() failed, finish() still supplies the exit code.
int ScenarioRunner::run() {
  if (begin()) {
    while (play(std::numeric_limits<long long>::max())) {
    }
  }
  return finish();
}

// Prepares everything that can fail before the first line is played. Each failure prints its
// reason and returns with begun_ still false, which makes finish() return 2.
bool ScenarioRunner::begin() {
  file_ = options_.script.string();
  if (auto readable = check_readable(options_.script); !readable.ok()) {
    std::printf("%s\n", printable(readable.error()).c_str());
    return false;
  }
  in_.open(options_.script);
  if (!in_) {
    std::printf("%s: cannot be read\n", printable(file_).c_str());
    return false;
  }
  if (options_.prefs) {
    auto opened = open_durable_store(*options_.prefs, options_.store_host);
    if (!opened.ok()) {
      std::printf("%s\n", opened.error().c_str());
      return false;
    }
    // The store is in place before any line runs, so `prefs` lines write into this file's store
    // rather than a fresh one in memory.
    store_ = std::move(opened).value();
  }
  if (options_.record) {
    auto opened = Recorder::open(*options_.record);
    if (!opened.ok()) {
      std::printf("%s\n", opened.error().c_str());
      return false;
    }
    recorder_ = std::move(opened).value();
  }
  if (options_.report_writes) {
    int fd = ::open(options_.report_writes->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::printf("%s: cannot be written\n", options_.report_writes->string().c_str());
      return false;
    }
    // Shared because WriteReport cannot be copied: copies of the watcher use the same report, and
    // the descriptor is closed when the last one goes.
    auto report = std::make_shared<WriteReport>(fd);
    watch_store([report](std::string_view key, const ProgressStore::Value& value) { (*report)(key, value); });
  }
  // The promise is told where to note which coroutine to resume next. next_ starts out as
  // play_lines() itself, so the first play() enters it.
  lines_.emplace(play_lines());
  lines_->handle_.promise().next = &next_;
  next_ = lines_->handle_;
  begun_ = true;
  return true;
}

// Counts every line of the file, blank ones and comments too, so messages give the number an
// editor shows. A ScenarioError ends the scenario with code 2 and the remaining lines are not
// played.
FrameTask ScenarioRunner::play_lines() {
  std::string text;
  while (std::getline(in_, text)) {
    ++line_;
    try {
      Words words = split_scenario_line(text);
      if (words.empty()) continue;
      FrameTask line = execute(std::move(words));
      co_await line;
      report_saving();
    } catch (const ScenarioError& e) {
      std::printf("%s:%d: error: %s\n", file_.c_str(), line_, e.what());
      code_ = 2;
      break;
    }
  }
}

// Plays at most `frames` frames and returns true while there is more to do. With `frames 100`
// waiting, play(60) steps 60 and returns true; the next play(60) steps the other 40, resumes the
// scenario and has 20 left for the lines after it. With the budget used up, a line that is due
// waits for the next call.
bool ScenarioRunner::play(long long frames) {
  if (!lines_) return false;
  for (;;) {
    for (; pending_ > 0 && frames > 0; --pending_, --frames) {
      try {
        play_frame();
      } catch (const ScenarioError& e) {
        // From what runs around a frame: the line playing it fails as if it had thrown.
        std::printf("%s:%d: error: %s\n", file_.c_str(), line_, e.what());
        code_ = 2;
        pending_ = 0;
        // Cleared before the coroutine is destroyed, because the handle would otherwise point at a
        // frame that is gone. With lines_ empty, a later play() returns false at once.
        next_ = nullptr;
        lines_.reset();
        return false;
      }
    }
    if (pending_ > 0 || (next_ && frames == 0)) return true;
    // next_ is emptied before each resume and filled again by a line that waits, so finding it
    // empty means that play_lines() has ended. An exception it did not catch itself is kept in the
    // promise and thrown on to the caller here.
    if (!next_) {
      if (std::exception_ptr error = lines_->handle_.promise().error) std::rethrow_exception(error);
      return false;
    }
    // The line that waited goes on, up to its next wait for frames or its end.
    std::exchange(next_, nullptr).resume();
  }
}

// Called after each line and once more at the end. Until a line has needed a store there is
// nothing to check.
void ScenarioRunner::report_saving() {
  if (store_) saving_.check(*store_);
}

// Destroying the lines first lets a line cut short run its clean-up while the recorder and the
// engine are still there; only then does the recorder write its closing expectations. A second
// call finds begun_ false and returns 2.
int ScenarioRunner::finish() {
  if (!begun_) return 2;
  begun_ = false;
  lines_.reset();
  next_ = nullptr;
  pending_ = 0;
  if (recorder_ && engine_) recorder_->finish(*engine_);
  report_saving();
  std::printf("%d passed, %d failed\n", passed_, failed_);
  // A scenario error outranks unsaved progress, and that outranks failed expectations, which give
  // 1.
  if (code_) return code_;
  if (saving_.unsaved()) return kExitUnsaved;  // progress made during the run is not in the file
  return failed_ ? 1 : 0;
}

}  // namespace hl
