// A nanobind build of three bridge calls, as a team would write them: the
// texture read by attribute, tuple items by index, one call through a stored
// raylib address. For the benchmark only.
#include <nanobind/nanobind.h>
#include <cmath>
#include <cstdint>

namespace nb = nanobind;
using namespace nb::literals;

namespace {

// Receives raylib function addresses as integers, keeps them in two file-wide pointers and calls
// raylib through them from Python. init_raylib_pointers must run before either drawing call,
// because the pointers start out null. A draw builds plain C structs from Python attributes and
// tuple items, turns the tint into bytes with to_color and passes the structs by value. Cache
// stands apart as a thin wrapper over a Python dict.
struct Vector2 { float x, y; };
struct Rectangle { float x, y, width, height; };
struct Texture2D { uint32_t id; int32_t width, height, mipmaps, format; };
struct Color { uint8_t r, g, b, a; };

void (*draw_texture_rec_fn)(Texture2D, Rectangle, Vector2, Color) = nullptr;
void (*clear_background_fn)(Color) = nullptr;

// Truncates toward zero and keeps the low eight bits, so 300.7 becomes 300 and then 44, and -1
// becomes 255. NaN and values outside the 32-bit range give 0, since converting them to int32_t is
// undefined in C++.
uint8_t component(double d) {
    if (std::isnan(d) || d <= -2147483649.0 || d >= 2147483648.0) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(d) & 255);
}

Color to_color(const nb::tuple &c) {
    Color col{component(nb::cast<double>(c[0])), component(nb::cast<double>(c[1])),
              component(nb::cast<double>(c[2])), 255};
    // A three-item tuple keeps the alpha of 255 set above.
    if (nb::len(c) > 3) col.a = component(nb::cast<double>(c[3]));
    return col;
}

struct Cache {
    nb::dict cache;
};

}  // namespace

NB_MODULE(nb_peer, m) {
    m.def("init_raylib_pointers", [](nb::dict pointers) {
        // The cast gives the integer the signature declared above, which must match the function
        // behind the address.
        draw_texture_rec_fn = reinterpret_cast<decltype(draw_texture_rec_fn)>(
            nb::cast<uintptr_t>(pointers["DrawTextureRec"]));
        clear_background_fn = reinterpret_cast<decltype(clear_background_fn)>(
            nb::cast<uintptr_t>(pointers["ClearBackground"]));
    });
    m.def("draw_texture_rec",
          [](nb::handle texture, nb::tuple source_rec, nb::tuple position, nb::tuple color) {
              Texture2D tex{nb::cast<uint32_t>(texture.attr("id")), nb::cast<int32_t>(texture.attr("width")),
                            nb::cast<int32_t>(texture.attr("height")), nb::cast<int32_t>(texture.attr("mipmaps")),
                            nb::cast<int32_t>(texture.attr("format"))};
              Rectangle src{nb::cast<float>(source_rec[0]), nb::cast<float>(source_rec[1]),
                            nb::cast<float>(source_rec[2]), nb::cast<float>(source_rec[3])};
              Vector2 pos{nb::cast<float>(position[0]), nb::cast<float>(position[1])};
              draw_texture_rec_fn(tex, src, pos, to_color(color));
          },
          "texture"_a, "source_rec"_a, "position"_a, "color"_a);
    m.def("clear_background", [](nb::tuple color) { clear_background_fn(to_color(color)); }, "color"_a);
    nb::class_<Cache>(m, "Cache")
        .def(nb::init<>())
        .def("set", [](Cache &c, nb::handle k, nb::handle v) { c.cache[k] = v; })
        .def("get", [](Cache &c, nb::handle k) -> nb::object { return c.cache[k]; }, "type"_a);
}
