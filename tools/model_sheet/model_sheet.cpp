// Draws the procedural models to one PNG sheet on the CPU, to look at them without the game:
// each model at its design size, with its wheels turned a little and steered, its lights lit,
// from one or more views, lit by a sun, with back faces culled as the renderer culls them.
//
//   haulage_model_sheet OUT.png [--kinds box_truck,tipper] [--variants 0,1,2]
//                               [--views front,back,side,top,low] [--tile 240] [--columns 6]
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hl/components.h"
#include "hl/picture.h"
#include "model_size.h"
#include "models.h"

namespace {

using hl::BuiltModel;
using hl::ModelKind;

// The colour is shaded before any view is chosen, so one triangle list serves several views and
// drawing only has to blend the corner colours.
struct Vertex {
  glm::vec3 position;  // metres
  glm::vec3 colour;    // lit
};
// The order of the corners carries the facing: the cross product of v[1]-v[0] and v[2]-v[0] has to
// point out of the surface, or draw() culls the triangle.
struct Triangle {
  Vertex v[3];
};

// A paint for each kind that shows it as a scene would.
glm::vec4 paint_for(ModelKind kind) {
  switch (kind) {
    case ModelKind::box_truck:
      return {0.85f, 0.15f, 0.1f, 1};
    case ModelKind::tipper:
      return {0.95f, 0.75f, 0.1f, 1};
    case ModelKind::tanker:
      return {0.1f, 0.35f, 0.8f, 1};
    case ModelKind::road_train:
      return {0.2f, 0.6f, 0.3f, 1};
    case ModelKind::tree:
    case ModelKind::pine:
    case ModelKind::bush:
      return {0.25f, 0.55f, 0.2f, 1};
    case ModelKind::rock:
      return {0.5f, 0.5f, 0.48f, 1};
    case ModelKind::fence:
    case ModelKind::bench:
      return {0.6f, 0.45f, 0.3f, 1};
    case ModelKind::bollard:
      return {0.2f, 0.2f, 0.22f, 1};
    case ModelKind::cone:
      return {1.0f, 0.42f, 0.05f, 1};
    case ModelKind::building:
      return {0.75f, 0.72f, 0.68f, 1};
    case ModelKind::house:
      return {0.9f, 0.85f, 0.75f, 1};
    case ModelKind::warehouse:
      return {0.55f, 0.6f, 0.65f, 1};
    case ModelKind::marker_ring:
    case ModelKind::arrow:
    case ModelKind::beacon:
      return {1.0f, 0.8f, 0.1f, 1};
    case ModelKind::water:
      return {0.15f, 0.4f, 0.6f, 1};
    // Any kind without a case of its own gets this blue, so a newly added kind still draws.
    default:
      return {0.3f, 0.45f, 0.75f, 1};
  }
}

// Points from the model towards the sun and has unit length, so its dot product with a unit normal
// is the cosine that lit() needs.
const glm::vec3 kSun = glm::normalize(glm::vec3{-0.45f, 0.8f, 0.35f});

// Expects a unit normal in world space. The order of the mixes matters: glow comes last, so a
// vertex with glow 1 keeps its plain colour whatever the sun and glass steps did.
glm::vec3 lit(const hl::ModelVertex& v, glm::vec3 normal) {
  glm::vec3 c(v.colour);
  float diffuse = std::max(0.0f, glm::dot(normal, kSun));
  // The two weights add up to 1: a face square to the sun keeps its full colour, and one turned
  // away keeps 38% of it. For glass, an alpha of 0.5 then mixes in 0.5 * 0.8 = 40% sky.
  glm::vec3 shaded = c * (0.38f + 0.62f * diffuse);
  // Glass shows a little of the sky.
  if (v.colour.a < 1.0f)
    shaded = glm::mix(shaded, glm::vec3(0.55f, 0.65f, 0.75f), (1.0f - v.colour.a) * 0.8f);
  return glm::mix(shaded, c, v.glow);
}

void add_mesh(std::vector<Triangle>& out, const hl::ModelMesh& mesh, const glm::mat4& to_world) {
  // Normals need the inverse transpose because the scales here differ by axis; the plain matrix
  // would tilt them off the surface. This needs a matrix with no zero scale, and the result has to
  // be normalised again before use.
  glm::mat3 normals = glm::transpose(glm::inverse(glm::mat3(to_world)));
  // Adding 2 to i, rather than taking 2 from the unsigned size, keeps an empty mesh from wrapping
  // round to a huge bound. One or two leftover indices are ignored.
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    Triangle t;
    for (int k = 0; k < 3; ++k) {
      const hl::ModelVertex& v = mesh.vertices[mesh.indices[i + k]];
      t.v[k].position = glm::vec3(to_world * glm::vec4(v.position, 1.0f));
      t.v[k].colour = lit(v, glm::normalize(normals * v.normal));
    }
    out.push_back(t);
  }
}

// `half` is the half extent along each axis, so a box spans centre - half to centre + half. The
// colour is stored without shading, which makes the lamps look lit from every side.
void add_box(std::vector<Triangle>& out, glm::vec3 centre, glm::vec3 half, glm::vec3 colour) {
  // Corners by bits: 1 +x, 2 +y, 4 +z; faces wound clockwise seen from outside.
  auto corner = [&](int bits) {
    // For example, bits 5 is 1 + 4, which gives the corner at +x, -y, +z.
    return centre + half * glm::vec3(bits & 1 ? 1 : -1, bits & 2 ? 1 : -1, bits & 4 ? 1 : -1);
  };
  const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                           {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (const auto& f : faces) {
    // Splits the four-cornered face along the diagonal from f[0] to f[2]; both halves keep the
    // winding of the face.
    for (auto tri : {std::array<int, 3>{f[0], f[1], f[2]}, std::array<int, 3>{f[0], f[2], f[3]}}) {
      Triangle t;
      for (int k = 0; k < 3; ++k) t.v[k] = {corner(tri[k]), colour};
      glm::vec3 n = glm::cross(t.v[1].position - t.v[0].position, t.v[2].position - t.v[0].position);
      // Turns a triangle round if its cross product points towards the centre. The table already
      // winds outwards for positive extents, but a negative one mirrors the box and would
      // otherwise get it culled.
      if (glm::dot(n, t.v[0].position - centre) < 0.0f) std::swap(t.v[1], t.v[2]);
      out.push_back(t);
    }
  }
}

glm::vec3 light_colour(hl::LightRole role) {
  switch (role) {
    case hl::LightRole::head:
      return {1.0f, 0.97f, 0.85f};
    case hl::LightRole::tail:
      return {0.6f, 0.05f, 0.05f};
    case hl::LightRole::brake:
      return {1.0f, 0.1f, 0.08f};
    case hl::LightRole::reverse:
      return {0.95f, 0.95f, 0.95f};
    // Leaves the switch for the amber below, which also covers a value outside the listed roles.
    // With no default case, a compiler that warns about switches can point out a role added later.
    case hl::LightRole::indicator:
      break;
  }
  return {1.0f, 0.6f, 0.05f};
}

// The model in metres at its design size: body, wheels turned and steered, light boxes.
std::vector<Triangle> model_triangles(ModelKind kind, int variant) {
  BuiltModel m = hl::build_model(kind, paint_for(kind), variant);
  glm::vec3 size = hl::model_design_size(kind, variant);
  std::vector<Triangle> out;
  // The mesh is in fractions of the design size, so scaling by that size gives metres.
  add_mesh(out, m.body, glm::scale(glm::mat4(1.0f), size));
  for (const hl::WheelPlace& w : m.wheels) {
    // Transforms multiply on the right, so a wheel vertex is scaled first, then rolled about x,
    // steered about y and finally moved into place. Steering before rolling in this code keeps the
    // axle turned with the wheel.
    glm::mat4 t = glm::translate(glm::mat4(1.0f), w.centre * size);
    if (w.steered) t = glm::rotate(t, glm::radians(14.0f), {0, 1, 0});
    t = glm::rotate(t, glm::radians(20.0f), {1, 0, 0});
    // The radius uses size.y for both y and z, so the wheel stays round on a body longer than it
    // is high: radius 0.15 at a height of 3 m gives 0.45 m on both axes.
    t = glm::scale(t, {w.width * size.x, w.radius * size.y, w.radius * size.y});
    add_mesh(out, m.wheel, t);
  }
  for (const hl::LightPlace& l : m.lights) add_box(out, l.centre * size, l.half * size, light_colour(l.role));
  return out;
}

// Yaw 0 puts the camera on the +z side and yaw 90 on the +x side. Pitch must stay short of 90
// degrees, where the view direction runs parallel to the up axis and draw() cannot derive a right
// vector.
struct View {
  float yaw, pitch;  // degrees: the camera's bearing about the model and its height above it
};

std::optional<View> view_named(const std::string& name) {
  if (name == "front") return View{35.0f, 22.0f};
  // Half a turn from the front view (35 + 180) at the same height, so it shows the opposite
  // corner.
  if (name == "back") return View{215.0f, 22.0f};
  if (name == "side") return View{90.0f, 8.0f};
  if (name == "top") return View{30.0f, 70.0f};
  if (name == "low") return View{20.0f, 4.0f};
  return std::nullopt;
}

// A whole number from lo to hi, or nothing.
std::optional<int> number(const std::string& text, int lo, int hi) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "12px", which from_chars would otherwise accept as
  // 12. Empty text and numbers too large for int come back as errors.
  if (error != std::errc() || end != text.data() + text.size() || value < lo || value > hi)
    return std::nullopt;
  return value;
}

// Both vectors hold width * height entries, row by row from the top. Depth is distance along the
// view direction, so smaller is nearer.
struct Image {
  int width, height;
  std::vector<glm::vec3> colour;
  std::vector<float> depth;
};

// Draws `tris` into the tile at (x0, y0), `tile` pixels square, fitted to the model's box.
void draw(Image& image, int x0, int y0, int tile, const std::vector<Triangle>& tris, glm::vec3 size,
          View view) {
  // Uses a parallel projection: distance does not change size, and depth only decides what hides
  // what. The box must have some extent on screen, since the scale divides by it.
  float yaw = glm::radians(view.yaw), pitch = glm::radians(view.pitch);
  // The camera looks along `forward` (left-handed: x right, y up, z ahead).
  glm::vec3 forward =
      -glm::vec3(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
  glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), forward));
  glm::vec3 up = glm::cross(forward, right);
  glm::vec3 centre{0.0f, size.y * 0.5f, 0.0f};
  float lo_x = 1e9f, hi_x = -1e9f, lo_y = 1e9f, hi_y = -1e9f;
  for (int bits = 0; bits < 8; ++bits) {
    // The box stands on the ground: y runs from 0 to size.y, while x and z are centred on the
    // origin.
    glm::vec3 c{bits & 1 ? size.x * 0.5f : -size.x * 0.5f, bits & 2 ? size.y : 0.0f,
                bits & 4 ? size.z * 0.5f : -size.z * 0.5f};
    lo_x = std::min(lo_x, glm::dot(c - centre, right)), hi_x = std::max(hi_x, glm::dot(c - centre, right));
    lo_y = std::min(lo_y, glm::dot(c - centre, up)), hi_y = std::max(hi_y, glm::dot(c - centre, up));
  }
  // The larger extent fills 90% of the tile, leaving 5% clear on either side. A box 6 m across and
  // 3 m high in a 480 pixel tile gets 432 / 6 = 72 pixels per metre, on both axes so that nothing
  // is stretched.
  float scale = 0.9f * static_cast<float>(tile) / std::max(hi_x - lo_x, hi_y - lo_y);
  float mid_x = (lo_x + hi_x) * 0.5f, mid_y = (lo_y + hi_y) * 0.5f;
  // Returns pixel x, pixel y and depth. The height is subtracted because image rows count
  // downwards while `up` points upwards.
  auto project = [&](glm::vec3 p) {
    glm::vec3 d = p - centre;
    return glm::vec3{
        static_cast<float>(x0) + static_cast<float>(tile) * 0.5f + (glm::dot(d, right) - mid_x) * scale,
        static_cast<float>(y0) + static_cast<float>(tile) * 0.5f - (glm::dot(d, up) - mid_y) * scale,
        glm::dot(d, forward)};
  };
  for (const Triangle& t : tris) {
    glm::vec3 n = glm::cross(t.v[1].position - t.v[0].position, t.v[2].position - t.v[0].position);
    // The camera looks along `forward`, so a visible face has a normal pointing against it. Faces
    // seen exactly edge-on go too.
    if (glm::dot(n, forward) >= 0.0f) continue;  // a back face
    glm::vec3 p[3] = {project(t.v[0].position), project(t.v[1].position), project(t.v[2].position)};
    // Twice the signed area in pixels. Its sign does not matter, because the weights below are
    // divided by it and come out positive inside either way; a near-zero area is skipped to avoid
    // that division blowing up.
    float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    if (std::abs(area) < 1e-9f) continue;
    // The bounds are clipped to the tile, so a part that sticks out of the design box is cut off
    // rather than drawn over a neighbour.
    int bx0 = std::max(x0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
    int bx1 = std::min(x0 + tile - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
    int by0 = std::max(y0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
    int by1 = std::min(y0 + tile - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
    for (int y = by0; y <= by1; ++y) {
      for (int x = bx0; x <= bx1; ++x) {
        // Samples at the pixel's centre.
        float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        // Each weight is the share of the triangle's area opposite its corner: 1 at that corner, 0
        // on the far edge. A negative weight means the point lies outside.
        float w0 = ((p[1].x - px) * (p[2].y - py) - (p[2].x - px) * (p[1].y - py)) / area;
        float w1 = ((p[2].x - px) * (p[0].y - py) - (p[0].x - px) * (p[2].y - py)) / area;
        float w2 = 1.0f - w0 - w1;
        if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
        // Blending depth linearly is exact here because the projection has no perspective.
        float z = w0 * p[0].z + w1 * p[1].z + w2 * p[2].z;
        std::size_t at =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x);
        // On equal depth the triangle drawn first stays.
        if (z >= image.depth[at]) continue;
        image.depth[at] = z;
        image.colour[at] = w0 * t.v[0].colour + w1 * t.v[1].colour + w2 * t.v[2].colour;
      }
    }
  }
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  // Empty items are dropped, so "a,,b" gives two names and an empty string gives none.
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [--kinds a,b] [--variants 0,1] [--views front,back] [--tile N]\n",
                 argv[0]);
    return 2;
  }
  std::string out = argv[1];
  std::vector<ModelKind> kinds;
  std::vector<int> variants{0};
  // The dereference relies on "front" being a name view_named() knows.
  std::vector<View> views{*view_named("front")};
  int tile = 240, columns = 6;
  auto refuse = [](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 2;
  };
  // Options come in pairs of key and value, hence the step of 2. Bad arguments end with exit code
  // 2, before any drawing.
  for (int i = 2; i < argc; i += 2) {
    std::string key = argv[i];
    if (i + 1 == argc) return refuse(key + " wants a value");
    std::string value = argv[i + 1];
    if (key == "--kinds") {
      for (const std::string& name : split(value)) {
        auto kind = hl::enum_named<ModelKind>(name);
        if (!kind) return refuse("no model kind named " + name);
        // Kinds add up when the option is repeated, whereas --variants and --views replace their
        // defaults and any earlier list.
        kinds.push_back(*kind);
      }
    } else if (key == "--variants") {
      variants.clear();
      for (const std::string& v : split(value)) {
        auto n = number(v, -1000000000, 1000000000);
        if (!n) return refuse("--variants takes whole numbers, not " + v);
        variants.push_back(*n);
      }
    } else if (key == "--views") {
      views.clear();
      for (const std::string& v : split(value)) {
        auto view = view_named(v);
        if (!view) return refuse("no view named " + v + " (front, back, side, top, low)");
        views.push_back(*view);
      }
    } else if (key == "--tile" || key == "--columns") {
      auto n = number(value, key == "--tile" ? 16 : 1, key == "--tile" ? 2048 : 64);
      if (!n) return refuse(key + " takes a whole number (tile 16 to 2048, columns 1 to 64), not " + value);
      (key == "--tile" ? tile : columns) = *n;
    } else {
      return refuse("no option " + key);
    }
  }
  // A list such as "," leaves variants or views empty. Stopping here also keeps `items` from being
  // 0, which would make `cols` 0 and the row count divide by it. An empty kinds list means every
  // named kind instead.
  if (variants.empty() || views.empty()) return refuse("nothing to draw");
  if (kinds.empty())
    for (const auto& n : enum_names(ModelKind{}).names) kinds.push_back(n.value);

  constexpr int kSuper = 2;  // drawn at twice the size and averaged down
  int items = static_cast<int>(kinds.size() * variants.size() * views.size());
  // Never wider than the number of items, and rows round up: 8 items in 6 columns need (8 + 5) / 6
  // = 2 rows, while 3 items make one row of 3.
  int cols = std::min(columns, items), rows = (items + cols - 1) / cols;
  Image image{cols * tile * kSuper, rows * tile * kSuper, {}, {}};
  image.colour.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  // Starts farther away than any model reaches, so the first triangle over a pixel is kept.
  image.depth.assign(image.colour.size(), 1e30f);
  // The background fades from top to bottom and starts again in each row of tiles. It leaves the
  // depth alone, so models draw over it.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.colour[static_cast<std::size_t>(y * image.width + x)] =
          glm::mix(glm::vec3(0.62f, 0.72f, 0.82f), glm::vec3(0.85f, 0.87f, 0.85f),
                   static_cast<float>(y % (tile * kSuper)) / static_cast<float>(tile * kSuper));
  int item = 0;
  for (ModelKind kind : kinds) {
    for (int variant : variants) {
      // Built once per variant and shared by its views, which therefore sit next to each other on
      // the sheet.
      std::vector<Triangle> tris = model_triangles(kind, variant);
      std::printf("%-14s variant %-4d %5zu triangles\n", std::string(hl::enum_name(kind)).c_str(), variant,
                  tris.size());
      for (const View& view : views) {
        // Tiles fill row by row: with 6 columns, item 7 lands in column 1 of row 1, counting from
        // 0.
        draw(image, (item % cols) * tile * kSuper, (item / cols) * tile * kSuper, tile * kSuper, tris,
             hl::model_design_size(kind, variant), view);
        ++item;
      }
    }
  }
  hl::Picture picture{cols * tile, rows * tile, {}};
  picture.rgba.resize(static_cast<std::size_t>(picture.width * picture.height * 4));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Averages the 2 by 2 block of samples behind one output pixel, which smooths the edges of
      // the models.
      glm::vec3 sum(0.0f);
      for (int dy = 0; dy < kSuper; ++dy)
        for (int dx = 0; dx < kSuper; ++dx)
          sum += image.colour[static_cast<std::size_t>((y * kSuper + dy) * image.width + x * kSuper + dx)];
      sum /= static_cast<float>(kSuper * kSuper);
      // Clamping keeps the value within a byte, and adding 0.5 rounds to nearest: 0.5 becomes 128.
      for (int c = 0; c < 3; ++c)
        picture.rgba[static_cast<std::size_t>((y * picture.width + x) * 4 + c)] =
            static_cast<unsigned char>(std::clamp(sum[c], 0.0f, 1.0f) * 255.0f + 0.5f);
      picture.rgba[static_cast<std::size_t>((y * picture.width + x) * 4 + 3)] = 255;
    }
  }
  std::string error;
  // A failed write puts its reason in `error` and ends with exit code 1, distinct from the 2 for
  // bad arguments.
  if (!hl::make_png_file_writer()->write(picture, out, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
