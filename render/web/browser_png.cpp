// Screenshots in the browser: each frame encoded as PNG by the browser's own canvas and kept in
// the page under its name (Module.screenshots, as data: addresses), where the browser test fetches it.
#include <emscripten.h>

#include "hl/picture.h"

namespace hl {
namespace {

// clang-format off
EM_JS(int, hl_keep_png, (const char* name, const unsigned char* rgba, int width, int height), {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  if (!ctx) return 0;
  const pixels = new Uint8ClampedArray(HEAPU8.slice(rgba, rgba + width * height * 4).buffer);
  ctx.putImageData(new ImageData(pixels, width, height), 0, 0);
  const key = UTF8ToString(name);
  Module.screenshots = Module.screenshots || {};
  Module.screenshots[key] = canvas.toDataURL("image/png");
  return 1;
});
// clang-format on

class PagePngWriter final : public PngWriter {
 public:
  [[nodiscard]] std::string where(const std::string& name) const override {
    return "the page's screenshot " + name;
  }
  bool write(const Picture& image, const std::string& name, std::string& error) override {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
      error = "the frame has no pixels";
      return false;
    }
    if (!hl_keep_png(name.c_str(), image.rgba.data(), image.width, image.height)) {
      error = "the page has no canvas to encode it";
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<PngWriter> make_page_png_writer() { return std::make_unique<PagePngWriter>(); }

}  // namespace hl
