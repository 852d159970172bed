// A frame's pixels as the window read them back, what they show, and where screenshots go.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace hl {

// RGBA, 8 bits a channel, rows from the top; alpha is opaque.
struct Picture {
  int width = 0;   // pixels
  int height = 0;  // pixels
  std::vector<unsigned char> rgba;
};

// How much of a picture is not background: a blank or single-colour frame has few colours and
// almost every pixel the same.
struct PictureStats {
  int colours = 0;           // distinct colours, at 5 bits a channel
  float dominant_share = 1;  // share of pixels in the most common colour
};

[[nodiscard]] PictureStats picture_stats(const Picture& image);

// A part of a picture, in fractions of its width and height from its top left corner.
struct PictureRegion {
  float left = 0, top = 0, right = 1, bottom = 1;
};
// The share of the pixels of `region` whose red, green and blue (0..1) each lie within
// `tolerance` of `rgb`'s: what a pixel check of a frame asks, such as whether the truck's paint
// shows where the truck is. 0 for a region with no pixel.
[[nodiscard]] float colour_share(const Picture& image, PictureRegion region, const float rgb[3],
                                 float tolerance);

// Where screenshots go, encoded as PNG: the desktop writes files; a browser keeps them in the
// page, where its test fetches them.
class PngWriter {
 public:
  virtual ~PngWriter() = default;
  // Where the screenshot named `name` goes, as messages name it.
  [[nodiscard]] virtual std::string where(const std::string& name) const = 0;
  // Writes `image` there; false, with the reason in `error`, when it cannot.
  [[nodiscard]] virtual bool write(const Picture& image, const std::string& name, std::string& error) = 0;
};

// The desktop's: PNG files through libpng, a relative name under $HAULAGE_SCREENSHOTS when that
// is set, with the folders it needs.
std::unique_ptr<PngWriter> make_png_file_writer();
// The browser's: each PNG kept in the page by its name (Module.screenshots), for its test to fetch.
std::unique_ptr<PngWriter> make_page_png_writer();

}  // namespace hl
