/*
 * Turns parsed JSON into the values of described fields, and renders JSON or text as short
 * excerpts for messages. Each conversion returns an empty string on success and otherwise a
 * message saying what was expected and what was found. assign_plain_value() picks the conversion
 * by the field's kind; lists convert their items through json_value(), and records call back into
 * assign_plain_value() for each field they name, so messages gain their context on the way out.
 * References are refused here.
 */
#include "hl/field_value.h"

#include <cstdint>

namespace hl {

using nlohmann::json;

namespace {

// With the `replace` handler, invalid UTF-8 in a string becomes a replacement character; the
// default handler would throw, and this runs while an error is being reported.
std::string dumped(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

// Writes `v` as compact JSON until `out` holds `limit` characters. Each level of nesting writes
// at least one character first, so the writer goes no deeper than `limit` levels, whatever the
// depth of the value.
void show_within(const json& v, std::size_t limit, std::string& out) {
  if (out.size() >= limit) return;
  if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& item : v) {
      // Leaving without the closing bracket is fine, since the text is already at the limit and
      // shown() will cut it.
      if (out.size() >= limit) return;
      if (!first) out += ',';
      first = false;
      show_within(item, limit, out);
    }
    out += ']';
  } else if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : v.items()) {
      if (out.size() >= limit) return;
      if (!first) out += ',';
      first = false;
      // The key is cut before it is added, so one huge key cannot swell the text. `out` may still
      // pass the limit by a piece, which shown() trims.
      out += dumped(json(key)).substr(0, limit) + ':';
      show_within(item, limit, out);
    }
    out += '}';
  } else {
    out += dumped(v).substr(0, limit);
  }
}

}  // namespace

std::string shown(const json& v) {
  std::string out;
  // Asking for one character more than may be shown tells a value that just fits from one that was
  // cut: exactly kShownLength characters come back whole, one more brings the dots.
  show_within(v, kShownLength + 1, out);
  if (out.size() > kShownLength) {
    out.resize(kShownLength);
    out += "...";
  }
  return out;
}

std::string shown_text(std::string_view text, bool keep_end) {
  if (text.size() <= kShownLength) return std::string(text);
  // True for a UTF-8 continuation byte (binary 10xxxxxx), where a cut would split a character. The
  // start moves forward past such bytes and the end moves back: if the cut falls between the two
  // bytes of "é" (C3 A9), it moves to before C3 and the whole letter goes.
  auto inside = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  if (keep_end) {
    std::size_t from = text.size() - kShownLength;
    while (from < text.size() && inside(from)) ++from;
    return "..." + std::string(text.substr(from));
  }
  std::size_t cut = kShownLength;
  while (cut > 0 && inside(cut)) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

namespace {
std::string found(const char* expected, const json& v) {
  return std::string("expected ") + expected + ", found " + shown(v);
}

template <int N>
std::string vec_value(const json& v, glm::vec<N, float>& out) {
  // The length must match exactly, and the message shows the whole list even when a single
  // component is at fault.
  if (!v.is_array() || v.size() != N) return found(N == 3 ? "a list of 3 numbers" : "a list of 4 numbers", v);
  for (int i = 0; i < N; ++i) {
    const json& x = v[static_cast<std::size_t>(i)];
    if (!x.is_number()) return found(N == 3 ? "a list of 3 numbers" : "a list of 4 numbers", v);
    out[i] = x.get<float>();
  }
  return {};
}

// An index of 0 or more sets one existing item and never grows the list, so index 3 in a list of 3
// is an error. A negative index replaces the whole list.
template <class T>
std::string element(const FieldInfo& f, void* address, const json& value, long long index) {
  auto& list = *static_cast<List<T>*>(address);
  if (index >= 0) {
    if (static_cast<std::size_t>(index) >= list.size())
      return "index " + std::to_string(index) + " past the end of '" + f.name + "' (length " +
             std::to_string(list.size()) + ")";
    return json_value(value, list.items()[static_cast<std::size_t>(index)]);
  }
  if (!value.is_array()) return found("a list", value);
  // Items are gathered aside and moved in at the end, so [1, "x"] given to a list of whole numbers
  // fails with the old list untouched.
  std::vector<T> items;
  for (const auto& item : value) {
    T x{};
    if (auto err = json_value(item, x); !err.empty()) return err;
    items.push_back(std::move(x));
  }
  list.items() = std::move(items);
  return {};
}

std::string enum_value(const FieldInfo& f, void* address, const json& v) {
  if (v.is_string())
    for (const auto& [name, number] : f.enum_values)
      if (name == v.get<std::string>()) {
        f.set_enum(address, number);
        return {};
      }
  // Numbers count just where the field allows them. A string that matched no name skips this
  // branch, so a misspelt name gets the list of valid names as its answer.
  if (f.enum_numbers && !v.is_string()) {
    int number = 0;
    if (auto err = json_value(v, number); !err.empty())
      return "expected a value name or its number, found " + shown(v);
    f.set_enum(address, number);  // a number outside the names is kept as it is
    return {};
  }
  std::string names;
  for (const auto& [name, number] : f.enum_values) names += (names.empty() ? "" : ", ") + name;
  return "expected one of " + names + ", found " + shown(v);
}

// One record from a JSON object: the fields it names are set, the others keep their defaults.
std::string record_value(const FieldInfo& f, void* record, const json& v) {
  if (!v.is_object()) return found("an object of record fields", v);
  for (auto& [key, value] : v.items()) {
    const FieldInfo* sub = nullptr;
    for (const auto& r : f.record_fields)
      if (r.name == key) sub = &r;
    // An unknown key is an error rather than ignored, so a misspelt field name does not pass as a
    // default.
    if (!sub) return "unknown record field '" + key + "'";
    if (auto err = assign_plain_value(*sub, sub->member(record), value); !err.empty())
      return "field '" + key + "': " + err;
  }
  return {};
}

std::string records_value(const FieldInfo& f, void* address, const json& v, long long index) {
  std::size_t size = f.list_size(address);
  if (index >= 0) {
    if (static_cast<std::size_t>(index) >= size)
      return "index " + std::to_string(index) + " past the end of '" + f.name + "' (length " +
             std::to_string(size) + ")";
    // The record is changed in place: fields that the object does not name keep their present
    // values.
    return record_value(f, f.record_at(address, static_cast<std::size_t>(index)), v);
  }
  if (!v.is_array()) return found("a list of records", v);
  // Emptying the list first makes every record a fresh one. Resizing straight to the new length
  // would let old records keep values for fields the JSON leaves out.
  f.resize_records(address, 0);
  f.resize_records(address, v.size());
  // Contexts add up from the inside out, as in "element 2, field 'x': expected a number, found
  // true".
  for (std::size_t i = 0; i < v.size(); ++i)
    if (auto err = record_value(f, f.record_at(address, i), v[i]); !err.empty())
      return "element " + std::to_string(i) + ", " + err;
  return {};
}
}  // namespace

std::string json_value(const json& v, bool& out) {
  if (!v.is_boolean()) return found("true or false", v);
  out = v.get<bool>();
  return {};
}

std::string json_value(const json& v, int& out) {
  // Goes by how the number is written: 3 is accepted, 3.0 is not.
  if (!v.is_number_integer()) return found("a whole number", v);
  // Read wide and checked before narrowing, so 2147483648 is reported instead of wrapping to a
  // negative int.
  auto x = v.get<long long>();
  if (x < INT32_MIN || x > INT32_MAX) return "number out of the 32-bit range: " + shown(v);
  out = static_cast<int>(x);
  return {};
}

std::string json_value(const json& v, float& out) {
  if (!v.is_number()) return found("a number", v);
  out = v.get<float>();
  return {};
}

std::string json_value(const json& v, std::string& out) {
  if (!v.is_string()) return found("a string", v);
  out = v.get<std::string>();
  return {};
}

std::string json_value(const json& v, glm::vec3& out) { return vec_value<3>(v, out); }
std::string json_value(const json& v, glm::vec4& out) { return vec_value<4>(v, out); }

// `address` must point to an object of the type that f.kind stands for, as the casts check
// nothing. `index` matters to the list kinds alone; the others ignore it.
std::string assign_plain_value(const FieldInfo& f, void* address, const json& value, long long index) {
  switch (f.kind) {
    case FieldKind::boolean:
      return json_value(value, *static_cast<bool*>(address));
    case FieldKind::integer:
      return json_value(value, *static_cast<int*>(address));
    case FieldKind::number:
      return json_value(value, *static_cast<float*>(address));
    case FieldKind::text:
      return json_value(value, *static_cast<std::string*>(address));
    case FieldKind::vec3:
      return json_value(value, *static_cast<glm::vec3*>(address));
    case FieldKind::vec4:
      return json_value(value, *static_cast<glm::vec4*>(address));
    case FieldKind::int_list:
      return element<int>(f, address, value, index);
    case FieldKind::number_list:
      return element<float>(f, address, value, index);
    case FieldKind::text_list:
      return element<std::string>(f, address, value, index);
    case FieldKind::enumeration:
      return enum_value(f, address, value);
    case FieldKind::record_list:
      return records_value(f, address, value, index);
    case FieldKind::ref:
    case FieldKind::ref_list:
      break;
  }
  return "'" + f.name + "' is a reference, not a plain value";
}

}  // namespace hl
