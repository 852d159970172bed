#include "hl/browser.h"

#include <emscripten.h>

namespace hl {
namespace {

// The page's folder on IndexedDB (mounted, and loaded, by the page before the game starts).
constexpr const char* kStoreFolder = "/progress";

// clang-format off
// With "noopener" the browser returns no window even when it opened one: a refused pop-up is
// seen only by the page's own blocker, which cannot be asked. A link is taken as opened.
EM_JS(int, hl_open_in_new_tab, (const char* url), {
  window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
  return 1;
});

EM_JS(void, hl_sync_store, (), {
  if (Module.hlSyncStore) Module.hlSyncStore();
});
// clang-format on

}  // namespace

// Only allowed addresses come here; a page shipped with the game lies beside the game's page.
bool BrowserApp::hand_over(const std::string& url) { return hl_open_in_new_tab(url.c_str()) != 0; }

std::filesystem::path BrowserStoreHost::default_path() const {
  return std::filesystem::path(kStoreFolder) / "progress.db";
}

void BrowserStoreHost::flush() { hl_sync_store(); }

}  // namespace hl
