#include "hl/browser.h"

#include <emscripten.h>

namespace hl {
namespace {

// The page's folder on IndexedDB (mounted, and loaded, by the page before the game starts).
constexpr const char* kStoreFolder = "/progress";

// clang-format off
EM_JS(void, hl_open_in_new_tab, (const char* url), {
  const opened = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
  if (!opened && Module.hlNotice) Module.hlNotice("The link could not be opened: allow pop-ups for this page.");
});

EM_JS(void, hl_sync_store, (), {
  if (Module.hlSyncStore) Module.hlSyncStore();
});
// clang-format on

}  // namespace

void BrowserApp::open_url(const std::string& url) {
  HeadlessApp::open_url(url);  // refuses, and logs, what is not an allowed address
  if (is_openable_url(url)) hl_open_in_new_tab(url.c_str());
}

std::filesystem::path BrowserStoreHost::default_path() const {
  return std::filesystem::path(kStoreFolder) / "progress.db";
}

void BrowserStoreHost::flush() { hl_sync_store(); }

}  // namespace hl
