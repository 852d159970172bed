// The browser's services: where the progress store lives in the page's storage and what makes
// its writes last there, and links opened in a new tab.
#pragma once

#include <filesystem>
#include <string>

#include "hl/engine.h"
#include "hl/progress_store.h"

namespace hl {

// Opens each allowed link in a new tab, apart from the game's (no opener). A browser opens a tab
// only from the player's gesture: the click reaches the game in the frame after it, well within
// the seconds for which the browser still counts it as the player's.
class BrowserApp final : public HeadlessApp {
 private:
  bool hand_over(const std::string& url) override;
};

// The store's file sits in a folder that the page mounts on IndexedDB and loads before the game
// starts; a write reaches IndexedDB only when the folder is copied there, which `flush` starts
// (one copy at a time: a flush asked for meanwhile copies again once it is done).
class BrowserStoreHost final : public StoreHost {
 public:
  [[nodiscard]] std::filesystem::path default_path() const override;
  void flush() override;
};

}  // namespace hl
