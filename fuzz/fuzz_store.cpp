// Feeds arbitrary bytes to the durable progress store as its file. A file that is not a valid
// store must be refused and left exactly as it was; a valid one must read and write.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "hl/desktop.h"
#include "hl/progress_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path dir =
      fs::temp_directory_path() / ("haulage-fuzz-store-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "progress.db";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  auto opened = hl::open_durable_store(file);
  if (!opened.ok()) {
    std::ifstream in(file, std::ios::binary);
    std::string now((std::istreambuf_iterator<char>(in)), {});
    if (now.size() != size || std::memcmp(now.data(), data, size) != 0)
      __builtin_trap();  // refused files stay as they were
    if (opened.error().find(file.string()) == std::string::npos) __builtin_trap();
    return 0;
  }
  {
    std::unique_ptr<hl::ProgressStore> store = std::move(opened).value();
    (void)store->get_int("TotalCash");
    store->set_int("TotalCash", 42);
  }
  auto again = hl::open_durable_store(file);
  if (!again.ok() || again.value()->get_int("TotalCash") != 42) __builtin_trap();
  return 0;
}
