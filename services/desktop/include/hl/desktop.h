// The desktop services: the durable progress store in a SQLite file, where it lives, and the
// system's link opener.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hl/engine.h"
#include "hl/progress_store.h"
#include "hl/result.h"

namespace hl {

// Starts the system's opener with an argument vector (never a shell), and never waits for it:
// an opener that has exited is reaped on the next open, on every frame of an attached engine,
// and when the app goes.
class DesktopApp : public HeadlessApp {
 public:
  // `opener`: the program each link is given to, as its one argument (found on PATH).
  explicit DesktopApp(std::string opener = "xdg-open");
  ~DesktopApp() override;
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Reaps the openers that have exited on every frame of `engine`, whose assets folder holds the
  // game's own pages (opened as file addresses); safe whichever goes first.
  void attach(Engine& engine);
  // Openers started and not yet reaped.
  [[nodiscard]] std::size_t running_openers() const;

 private:
  bool hand_over(const std::string& url) override;
  static void reap(std::vector<int>& running);
  std::string opener_;
  std::filesystem::path assets_;  // where the game's own pages are, once attached
  std::vector<int> running_;      // process ids
  TickConnection tick_;           // last, so that it goes first
};

// Marks a SQLite file as a Haulage progress store ("HLPG" in the header's application_id field).
inline constexpr std::uint32_t kProgressStoreApplicationId = 0x484C5047;
// Layout of the store's table; a file carrying another user_version is refused.
inline constexpr std::int32_t kProgressStoreSchemaVersion = 1;

// Opens (creating if absent, with its folder) the SQLite-backed store at `path` and loads every
// entry into memory. A file that is not a valid progress store is refused, with a message naming
// the file and the fault, and left exactly as it was; the caller decides what to log. A
// zero-length file holds nothing and is made a fresh store. The store is this process's alone
// until it is dropped: a store another one holds is refused. With a `host`, the host is flushed
// after every write that reached the file.
[[nodiscard]] Result<std::unique_ptr<ProgressStore>> open_durable_store(const std::filesystem::path& path,
                                                                        StoreHost* host = nullptr);

// The per-user application data location for the store ($XDG_DATA_HOME/haulage/progress.db,
// falling back to ~/.local/share/haulage/progress.db, then to ./haulage-progress.db without a home).
[[nodiscard]] std::filesystem::path default_store_path();

// The desktop's store host: the per-user file, and nothing to flush, since a commit is on the
// disk before it returns.
class DesktopStoreHost final : public StoreHost {
 public:
  [[nodiscard]] std::filesystem::path default_path() const override { return default_store_path(); }
  void flush() override {}
};

}  // namespace hl
