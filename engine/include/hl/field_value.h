// Plain field values from JSON: shared by the scene loader and the tools that set fields
// (the scenario runner), so that both accept and refuse exactly the same values.
#pragma once

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "hl/reflect.h"

namespace hl {

// A value as messages show it, as compact JSON: at most kShownLength characters, then "..." where
// the value is longer (of any size or depth); text that is not valid UTF-8 is shown with
// replacement marks instead of failing.
inline constexpr std::size_t kShownLength = 120;
std::string shown(const nlohmann::json& v);
// Text as messages show it: at most kShownLength characters, with "..." where it was cut, its
// start kept or its end (`keep_end`: a path, whose last names say most); never cut inside a
// UTF-8 character.
std::string shown_text(std::string_view text, bool keep_end = false);

// Each returns an error text (what was expected and what was found), empty on success.
std::string json_value(const nlohmann::json& v, bool& out);
std::string json_value(const nlohmann::json& v, int& out);
std::string json_value(const nlohmann::json& v, float& out);
std::string json_value(const nlohmann::json& v, std::string& out);
std::string json_value(const nlohmann::json& v, glm::vec3& out);
std::string json_value(const nlohmann::json& v, glm::vec4& out);

// Stores `value` in a field that is not a reference. With `index` >= 0 it sets one element
// of an array field; otherwise an array field takes a whole list.
std::string assign_plain_value(const FieldInfo& f, void* address, const nlohmann::json& value,
                               long long index = -1);

}  // namespace hl
