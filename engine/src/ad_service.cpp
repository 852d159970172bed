#include "hl/ad_service.h"

namespace hl::ads {

namespace {
AdService* g_service = nullptr;

const char* code_name(ErrorCode code) {
  switch (code) {
    case ErrorCode::internal_error:
      return "Internal error";
    case ErrorCode::invalid_request:
      return "Invalid request";
    case ErrorCode::network_error:
      return "Network error";
    case ErrorCode::no_fill:
      return "No fill";
  }
  return "Error";
}

constexpr const char* kFormatNames[kFormatCount] = {"banner", "interstitial", "appopen", "rewarded",
                                                    "rewardedinterstitial"};

std::size_t at(AdFormat f) { return static_cast<std::size_t>(f); }

}  // namespace

AdService* service() { return g_service; }
void install(AdService* s) { g_service = s; }

std::string AdError::to_string() const {
  return std::string(code_name(code)) + ": " + message + " (code " + std::to_string(static_cast<int>(code)) +
         ")";
}

std::string ResponseInfo::to_string() const {
  if (response_id.empty() && adapter.empty()) return {};
  return "response " + response_id + " from " + adapter;
}

std::string AdSize::to_string() const {
  return std::to_string(width) + "x" + std::to_string(height) + (adaptive ? " adaptive" : "");
}

const std::vector<std::pair<std::string, int>>& position_names() {
  static const std::vector<std::pair<std::string, int>> names = {
      {"Top", 0},        {"Bottom", 1},      {"TopLeft", 2}, {"TopRight", 3},
      {"BottomLeft", 4}, {"BottomRight", 5}, {"Center", 6}};
  return names;
}

const char* format_name(AdFormat format) { return kFormatNames[at(format)]; }

std::optional<AdFormat> format_named(const std::string& name) {
  for (int i = 0; i < kFormatCount; ++i)
    if (name == kFormatNames[i]) return static_cast<AdFormat>(i);
  return std::nullopt;
}

}  // namespace hl::ads
