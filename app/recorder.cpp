#include "recorder.h"

#include <cstdlib>
#include <system_error>

#include "hl/driving_input.h"
#include "hl/engine.h"
#include "hl/progress_store.h"
#include "hl/to_chars.h"

namespace hl {
namespace {

namespace fs = std::filesystem;

template <class T>
std::string shortest(T v) {
  char buf[64];
  auto [end, ec] = hl::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The scenario reads every number as a double and narrows it where the value is a float.
bool reads_back_as(const std::string& text, float v) {
  return static_cast<float>(std::strtod(text.c_str(), nullptr)) == v;
}

// "int KEY V" or "float KEY V", as `prefs` and `expect pref` take a stored value.
std::vector<std::string> with_stored(std::vector<std::string> words,
                                     const std::pair<std::string, ProgressStore::Value>& e) {
  const auto& [key, value] = e;
  const auto* i = std::get_if<std::int32_t>(&value);
  words.insert(words.end(),
               {i ? "int" : "float", key, i ? std::to_string(*i) : exact_number(std::get<float>(value))});
  return words;
}

std::string on_off(bool down) { return down ? "down" : "up"; }

// The lines that say what the player did, as the scenario's input commands take it.
std::vector<std::vector<std::string>> lines_of(const PlayerInput& what) {
  using Lines = std::vector<std::vector<std::string>>;
  return std::visit(
      Overloaded{
          [](const input::Key& k) -> Lines {
            return {{"key", drive_key_name(k.key), on_off(k.down)}};
          },
          [](const input::Touch& t) -> Lines {
            std::vector<std::string> l = {"touch", exact_number(t.position.x), exact_number(t.position.y),
                                          on_off(t.down)};
            if (t.finger != 0) l.push_back(std::to_string(t.finger));
            return {l};
          },
          [](const input::Hover& h) -> Lines {
            if (!h.position) return {{"hover", "none"}};
            return {{"hover", exact_number(h.position->x), exact_number(h.position->y)}};
          },
          [](const input::Tilt& t) -> Lines {
            return {{"tilt", t.g ? exact_number(*t.g) : "none"}};
          },
          [](const input::Background& b) -> Lines { return {{b.paused ? "pause" : "resume"}}; },
          [](const input::Screen& s) -> Lines {
            std::vector<std::string> l = {"screen", std::to_string(s.pixels.x), std::to_string(s.pixels.y)};
            const Insets& in = s.safe_area;
            const bool insets = in != Insets{};
            if (s.pixels_per_dp > 0.0f || insets) l.push_back(exact_number(s.display().pixels_per_dp));
            if (insets)
              for (float v : {in.left, in.top, in.right, in.bottom}) l.push_back(exact_number(v));
            return {l};
          },
          [](const input::CloseAd& c) -> Lines {
            Lines l;
            if (ads::is_reward_format(c.format)) l.push_back({"ads", "reward", "on"});
            l.push_back({"close-ad", ads::format_name(c.format)});
            return l;
          },
          [](const input::ConsentAnswer& a) -> Lines {
            return {{"consent", "answer", a.accept ? "accept" : "decline"}};
          },
      },
      what);
}

}  // namespace

std::string exact_number(double v) { return shortest(v); }

std::string exact_number(float v) {
  // The float's own shortest text nearly always reads back through a double; where it does not,
  // the double's, which is the float's value exactly.
  std::string text = shortest(v);
  return reads_back_as(text, v) ? text : shortest(static_cast<double>(v));
}

std::string scenario_word(const std::string& word) {
  bool plain =
      !word.empty() && word[0] != '"' && word[0] != '#' && word.find_first_of(" \t\r") == std::string::npos;
  return plain ? word : "\"" + word + "\"";
}

Result<std::unique_ptr<Recorder>> Recorder::open(const fs::path& file) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  std::unique_ptr<Recorder> r(new Recorder(file));
  if (!r->out_) return failure(file.string() + ": cannot be written");
  r->out_ << "# A session recorded by haulage --record; replay it with haulage --headless --script "
          << scenario_word(file.filename().string()) << ".\n";
  r->out_.flush();
  return r;
}

void Recorder::write(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + scenario_word(w);
  // Line by line to the file: a session that ends in a crash keeps what led up to it.
  out_ << text << '\n';
  out_.flush();
}

void Recorder::frames_to(const Engine& engine) {
  if (engine.frame_count() > written_frames_)
    write({"frames", std::to_string(engine.frame_count() - written_frames_)});
  written_frames_ = engine.frame_count();
}

void Recorder::begin(Engine& engine) {
  if (begun_) return;
  begun_ = true;
  written_frames_ = engine.frame_count();
  write({"fps", std::to_string(engine.ticks_per_second())});
  // Another folder than the game's own, relative to the recording where it can be.
  std::error_code ec;
  fs::path assets = fs::weakly_canonical(engine.assets_dir(), ec);
  if (assets != fs::weakly_canonical(HAULAGE_ASSETS_DIR, ec)) {
    fs::path here = fs::weakly_canonical(fs::absolute(file_, ec).parent_path(), ec);
    fs::path relative = assets.lexically_relative(here);
    write({"assets", (relative.empty() ? assets : relative).string()});
  }
  for (const auto& e : engine.store().entries()) write(with_stored({"prefs"}, e));
}

void Recorder::line(const Engine& engine, const std::vector<std::string>& words) {
  frames_to(engine);
  write(words);
}

void Recorder::caught_up(const Engine& engine) { written_frames_ = engine.frame_count(); }

void Recorder::input(const Engine& engine, const PlayerInput& what) {
  frames_to(engine);
  for (const auto& l : lines_of(what)) write(l);
}

void Recorder::finish(Engine& engine) {
  if (finished_ || !begun_) return;
  finished_ = true;
  frames_to(engine);
  out_ << "# Where the session ended.\n";
  if (Scene* scene = engine.active_scene()) write({"expect", "scene", scene->name});
  for (const auto& e : engine.store().entries()) write(with_stored({"expect", "pref"}, e));
  if (DrivingController* vehicle = active_vehicle(engine)) {
    GameObject& o = vehicle->object();
    glm::vec3 p = o.position();
    // By its path, when the path finds it (a copy may share its name with its original).
    if (engine.find(o.path()) == &o)
      write({"expect", "position", o.path(), exact_number(p.x), exact_number(p.y), exact_number(p.z)});
  }
}

}  // namespace hl
