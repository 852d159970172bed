// Screenshots as PNG files, through libpng's simplified API.
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "hl/picture.h"

namespace hl {
namespace {

// Holds no state: `where` and `write` both resolve names through `path_of`, so they agree while
// the environment stays the same.
class PngFileWriter final : public PngWriter {
 public:
  [[nodiscard]] std::string where(const std::string& name) const override { return path_of(name).string(); }

  [[nodiscard]] bool write(const Picture& image, const std::string& name, std::string& error) override {
    const std::filesystem::path file = path_of(name);
    // libpng gets a pointer without a length, so the byte count must match exactly: 2x3 pixels
    // need 24. Sizes are tested first because a negative one would turn huge in the cast.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
      error = file.string() + ": the picture holds " + std::to_string(image.rgba.size()) + " bytes, not " +
              std::to_string(image.width) + "x" + std::to_string(image.height) + " RGBA pixels";
      return false;
    }
    std::error_code ec;
    // With `ec` a failure here does not throw; the write below then fails and supplies the
    // message.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // The stride is positive, so the first row in memory is the picture's top.
    if (!png_image_write_to_file(&png, file.c_str(), 0, image.rgba.data(), image.width * 4, nullptr)) {
      error = file.string() + ": " + png.message;
      return false;
    }
    return true;
  }

 private:
  // An absolute name stands as it is; a relative one goes under HAULAGE_SCREENSHOTS, or stays
  // relative to the working directory when that is unset or empty.
  static std::filesystem::path path_of(const std::string& name) {
    std::filesystem::path p = name;
    if (p.is_absolute()) return p;
    if (const char* dir = std::getenv("HAULAGE_SCREENSHOTS"); dir && *dir)
      return std::filesystem::path(dir) / p;
    return p;
  }
};

}  // namespace

std::unique_ptr<PngWriter> make_png_file_writer() { return std::make_unique<PngFileWriter>(); }

}  // namespace hl
