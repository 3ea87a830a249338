// Every member of QbRenderTexture, each declared once: its body (defined in
// the concern file named beside it), its name, kind and parameters. The
// Python functions, the method table's slots, __defaults__, the parsers and
// the traceback entries are generated from these (qbrt/operation.hpp);
// module.cpp lists the Python functions in their installation order and
// object.cpp the slots in the table's order.
#pragma once
#include "rtex.hpp"

namespace qb_render_tex {

using qbrt::param;
using qbrt::ReturnsObject;
// A native slot takes just the declared arguments, as in vtab->c_clear(self, color). A cpdef slot
// takes one int more, which is why copy calls vtab->fast_clear(target, color, 0).
inline constexpr auto native = qbrt::OpKind::native, cpdef = qbrt::OpKind::cpdef, def = qbrt::OpKind::def;

// ---- object.cpp: construction, the with block, kill, slots 12 and 13 ----

int init_body(Self *self, QbVector2Object *size);
// copy relies on this one-argument form: it calls the class with its own size object and nothing
// else.
inline constexpr auto init = qbrt::init<init_body>(kClass, param<Vec2Arg>("size"));

PyObject *from_rl_render_texture_body(PyObject *rl_render_texture);
inline constexpr auto from_rl_render_texture = qbrt::static_method<from_rl_render_texture_body, ReturnsObject>(
    kClass, "from_rl_render_texture", def, param<AnyObject>("rl_render_texture"));

// copy looks this up on the class, after __exit__ and before anything is drawn, so a missing
// method fails before the target is entered.
PyObject *enter_body(Self *self);
inline constexpr auto enter = qbrt::method<enter_body, ReturnsObject>(kClass, "__enter__", def);

int exit_body(Self *self, PyObject *exc_type, PyObject *exc_val, PyObject *exc_tb);
inline constexpr auto exit = qbrt::method<exit_body>(kClass, "__exit__", def, param<AnyObject>("exc_type"),
                                                     param<AnyObject>("exc_val"), param<AnyObject>("exc_tb"));

int kill_body(Self *self);
inline constexpr auto kill = qbrt::method<kill_body>(kClass, "kill", cpdef);

// Slot 12. The qbblit work compares this slot with the class's own entry: if they match, it may
// read render_texture.texture in place without calling the slot. The body must therefore stay
// equal to that plain read.
PyObject *c_get_texture_body(Self *self);
inline constexpr auto c_get_texture = qbrt::method<c_get_texture_body, ReturnsObject>(kClass, "c_get_texture", native);

PyObject *new_body(QbVector2Object *size);
inline constexpr auto new_ = qbrt::static_method<new_body, qbrt::ReturnsRecord<Self>>(kClass, "new", native,
                                                                                    param<Vec2Arg>("size"));

// ---- object.cpp: properties ----

PyObject *get_render_texture(Self *self);
int set_render_texture(Self *self, PyObject *value);
inline constexpr auto render_texture_property =
    qbrt::property<get_render_texture, set_render_texture>(kClass, "render_texture");

PyObject *get_size(Self *self);
int set_size(Self *self, PyObject *value);
inline constexpr auto size_property = qbrt::property<get_size, set_size>(kClass, "size");

// Deleting this attribute is refused through OnDelete::refuse, which render_texture and size do
// not ask for.
PyObject *get_loaded(Self *self);
int set_loaded(Self *self, PyObject *value);
inline constexpr auto loaded_property =
    qbrt::property<get_loaded, set_loaded>(kClass, "loaded", qbrt::OnDelete::refuse);

// Read from the object a field holds at each read: render_texture's
// `texture`, `id` and `depth`, size's `x` and `y`.
template <PyObject *Self::*Field, Held<> Constants::*Attr>
PyObject *get_derived(Self *self) {
    // Gives a new reference, or null with the exception set. Both the field and the attribute are
    // fixed at compile time, so each property below is its own getter; none of them has a setter.
    return attr_of(self->*Field, K.*Attr);
}
inline constexpr auto texture_property =
    qbrt::property<get_derived<&Self::render_texture, &Constants::str_texture>>(kClass, "texture");
inline constexpr auto id_property = qbrt::property<get_derived<&Self::render_texture, &Constants::str_id>>(kClass, "id");
inline constexpr auto depth_property =
    qbrt::property<get_derived<&Self::render_texture, &Constants::str_depth>>(kClass, "depth");
inline constexpr auto width_property = qbrt::property<get_derived<&Self::size, &Constants::str_x>>(kClass, "width");
// height_unseen in blit.cpp skips this read for a 2-item dest because it amounts to reading
// size.y. A getter that did more would have its effects lost there.
inline constexpr auto height_property = qbrt::property<get_derived<&Self::size, &Constants::str_y>>(kClass, "height");

// ---- blit.cpp: blits, clears and fills ----

int c_fast_blit_body(Self *self, Self *qb_texture, PyObject *dest, int flip, PyObject *color);
inline constexpr auto c_fast_blit =
    qbrt::method<c_fast_blit_body>(kClass, "c_fast_blit", native, param<RtexOrNone>("qb_texture"),
                                   param<AnyObject>("dest"), param<Truth>("flip"), param<AnyObject>("color"));

// Does not use self: the draw goes to fast_blit_pro on the display of the global state's window,
// looked up again on each call.
int c_fast_blit_texture_body(Self *self, PyObject *texture, PyObject *dest, int flip, PyObject *color);
inline constexpr auto c_fast_blit_texture =
    qbrt::method<c_fast_blit_texture_body>(kClass, "c_fast_blit_texture", native, param<AnyObject>("texture"),
                                           param<AnyObject>("dest"), param<Truth>("flip"), param<AnyObject>("color"));

using Vec2OrNone = qbrt::InstanceOrNone<QbVector2Object, vec2_type>;
// The body ignores blend_mode, since qbblit has begun the blending before it calls the slot. None
// passes the parameter types here and is refused in the body, before any record is read.
int c_fast_qbblit_body(Self *self, Self *qb_texture, QbVector2Object *dest, int blend_mode, int flip,
                       QbRectObject *color);
inline constexpr auto c_fast_qbblit = qbrt::method<c_fast_qbblit_body>(
    kClass, "c_fast_qbblit", native, param<RtexOrNone>("qb_texture"), param<Vec2OrNone>("dest"),
    param<Int32>("blend_mode"), param<Truth>("flip"), param<RectOrNone>("color"));

int c_fast_clear_body(Self *self, PyObject *color);
inline constexpr auto c_fast_clear =
    qbrt::method<c_fast_clear_body>(kClass, "c_fast_clear", native, param<AnyObject>("color"));

// Switches to this target, clears through slot c_fast_clear, so that an override is honoured, then
// switches back.
int c_clear_body(Self *self, PyObject *color);
inline constexpr auto c_clear = qbrt::method<c_clear_body>(kClass, "c_clear", native, param<AnyObject>("color"));

int clear_body(Self *self, PyObject *color);
inline constexpr auto clear = qbrt::method<clear_body>(kClass, "clear", cpdef, param<ColorTuple>("color"));

// Checks that the object is loaded but does not switch targets, so the right one must already be
// current, as inside copy's with block.
int fast_clear_body(Self *self, PyObject *color);
inline constexpr auto fast_clear =
    qbrt::method<fast_clear_body>(kClass, "fast_clear", cpdef, param<ColorTuple>("color"));

// Calls clear_body directly and not the clear slot, so an override of clear does not change fill.
int fill_body(Self *self, PyObject *color);
inline constexpr auto fill = qbrt::method<fill_body>(kClass, "fill", cpdef, param<ColorTuple>("color"));

// The loaded check covers self, the target drawn into, and not qb_texture. flip defaults to true
// because raylib's render textures are stored upside down.
int blit_body(Self *self, Self *qb_texture, PyObject *dest, int blend_mode, int flip, PyObject *color);
inline constexpr auto blit =
    qbrt::method<blit_body>(kClass, "blit", def, param<RtexArg>("qb_texture"), param<ExactTuple>("dest"),
                            param<Int32>("blend_mode", kZero), param<Truth>("flip", truth_default(true)),
                            param<ColorTuple>("color", kBlitWhite));

// These parameter types must keep refusing None: the body runs the slot's work with its own None
// tests compiled out and reads the records directly.
int qbblit_body(Self *self, Self *qb_texture, QbVector2Object *dest, int blend_mode, int flip, QbRectObject *color);
inline constexpr auto qbblit = qbrt::method<qbblit_body>(
    kClass, "qbblit", def, param<RtexArg>("qb_texture"), param<Vec2Arg>("dest"), param<Int32>("blend_mode", kZero),
    param<Truth>("flip", truth_default(true)), param<QbRectColor>("color", kBaseColor));

// ColorTuple must stay, as the direct path skips the colour test. A dest of None gets through the
// parsing and raises TypeError in the body. copy calls this by name without a colour, so it draws
// with the default.
int fast_blit_body(Self *self, Self *qb_texture, PyObject *dest, int flip, PyObject *color);
inline constexpr auto fast_blit = qbrt::method<fast_blit_body>(
    kClass, "fast_blit", def, param<RtexOrNone>("qb_texture"), param<TupleOrNone>("dest"),
    param<Truth>("flip", truth_default(true)), param<ColorTuple>("color", kFastBlitWhite));

// dest is tested in the body, after the loaded check and both begin calls, so an unloaded target
// is reported before a bad dest.
int blit_texture_body(Self *self, PyObject *texture, PyObject *dest, int blend_mode, int flip, PyObject *color);
inline constexpr auto blit_texture =
    qbrt::method<blit_texture_body>(kClass, "blit_texture", def, param<AnyObject>("texture"), param<AnyObject>("dest"),
                                    param<Int32>("blend_mode", kZero), param<Truth>("flip", truth_default(true)),
                                    param<TupleOrNone>("color", kBlitTextureWhite))
        .annotated("texture:object");

// Has no loaded check and begins nothing; dest is tested first, then the draw goes through slot
// c_fast_blit_texture.
int fast_blit_texture_body(Self *self, PyObject *texture, PyObject *dest, int flip, PyObject *color);
inline constexpr auto fast_blit_texture =
    qbrt::method<fast_blit_texture_body>(kClass, "fast_blit_texture", def, param<AnyObject>("texture"),
                                         param<AnyObject>("dest"), param<Truth>("flip", truth_default(true)),
                                         param<TupleOrNone>("color", kFastBlitTextureWhite))
        .annotated("texture:object");

// ---- geometry.cpp: size questions and copy ----

PyObject *get_rect_body(Self *self);
inline constexpr auto get_rect =
    qbrt::method<get_rect_body, qbrt::ReturnsInstanceOrNone<rect_type>>(kClass, "get_rect", cpdef);

// The result goes through `out` and the return value only tells success (0) from failure (-1), so
// no height has to double as an error mark. `out` is meaningful only after 0.
int get_height_body(Self *self, double *out);
inline constexpr auto get_height = qbrt::method<get_height_body, qbrt::ReturnsDouble>(kClass, "get_height", cpdef);

int get_width_body(Self *self, double *out);
inline constexpr auto get_width = qbrt::method<get_width_body, qbrt::ReturnsDouble>(kClass, "get_width", cpdef);

// If the drawing fails but __exit__ suppresses the exception, the new object is still returned,
// with whatever was drawn by then.
PyObject *copy_body(Self *self, int flip);
inline constexpr auto copy =
    qbrt::method<copy_body, ReturnsObject>(kClass, "copy", def, param<Truth>("flip", truth_default(true)));

// ---- pickling.cpp ----

PyObject *reduce_body(Self *self);
inline constexpr auto reduce = qbrt::method<reduce_body, ReturnsObject>(kClass, "__reduce__", def);

int setstate_body(Self *self, PyObject *state);
inline constexpr auto setstate =
    qbrt::method<setstate_body>(kClass, "__setstate__", def, param<AnyObject>("__pyx_state"));

// Registered on S.core and not on the class, so it has no self. Pickle finds functions by name
// when loading, so stored data that refers to this one needs the name kept.
PyObject *unpickle_body(PyObject *type, PyObject *checksum, PyObject *state);
inline constexpr auto unpickle = qbrt::op<unpickle_body, ReturnsObject>(
    S.core, "__pyx_unpickle_QbRenderTexture", def, param<AnyObject>("__pyx_type"),
    param<AnyObject>("__pyx_checksum"), param<AnyObject>("__pyx_state"));

}  // namespace qb_render_tex
