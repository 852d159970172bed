/*
 * Keeps one process-wide pointer to the installed ad service and builds readable text from the ad
 * types. The pointer is null until install() is called, and installing another only replaces it:
 * nothing here deletes the old one.
 */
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
  // Reached by any value the cases above do not list, so to_string() still has a name to put
  // before the message.
  return "Error";
}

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

// A 320 by 50 size gives "320x50", or "320x50 adaptive".
std::string AdSize::to_string() const {
  return std::to_string(width) + "x" + std::to_string(height) + (adaptive ? " adaptive" : "");
}

// The names are literals, so each view ends in a terminating zero; a value without a name has
// an empty one.
const char* format_name(AdFormat format) {
  std::string_view name = enum_name(format);
  return name.empty() ? "" : name.data();
}

std::optional<AdFormat> format_named(const std::string& name) { return enum_named<AdFormat>(name); }

}  // namespace hl::ads
