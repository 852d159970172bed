/*
 * Opens a file and reads it whole into a string, or says in words why that cannot be done. The
 * check and the read go through the same opening step, so they refuse a path for the same reasons,
 * with the path at the front of the message.
 */
#include "hl/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace hl {
namespace {

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

Failure unreadable(const std::filesystem::path& file, const std::string& why) {
  return failure(file.string() + ": cannot be read: " + why);
}

// The file open for reading, or why it is not.
Result<File> open_for_reading(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found)
    return unreadable(file, "there is no such file");
  if (status.type() == std::filesystem::file_type::directory) return unreadable(file, "it is a folder");
  // When the status query itself failed, ec is set and fopen below decides instead.
  if (!ec && status.type() != std::filesystem::file_type::regular)
    return unreadable(file, "it is not a regular file");
  // Cleared first, so that a zero after a failed fopen means no reason was given.
  errno = 0;
  File f(std::fopen(file.c_str(), "rb"));
  if (!f) return unreadable(file, errno ? std::strerror(errno) : "it does not open");
  return f;
}

}  // namespace

Result<void> check_readable(const std::filesystem::path& file) {
  auto opened = open_for_reading(file);
  if (!opened.ok()) return failure(opened.error());
  return {};
}

Result<std::string> read_text_file(const std::filesystem::path& file) {
  auto opened = open_for_reading(file);
  if (!opened.ok()) return failure(opened.error());
  std::FILE* f = opened.value().get();
  std::string text;
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    text.append(buf, n);
    // A short count means the end or an error, which ferror tells apart below. A file of exactly
    // 65536 bytes takes a second read that returns 0.
    if (n < sizeof buf) break;
  }
  if (std::ferror(f)) return unreadable(file, std::strerror(errno));
  return text;
}

}  // namespace hl
