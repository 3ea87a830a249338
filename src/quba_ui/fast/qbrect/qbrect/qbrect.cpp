// QbRect: a rectangle (or an RGBA colour) of four 32-bit floats. Stand-in for
// the package's own class; the drawing modules read its record and call slot 0.
// Every member is declared once below; what the stand-ins share is
// qb_standin.hpp.
#include <algorithm>
#include <functional>
#include "qb_standin.hpp"

namespace {

using namespace qb_standin;
using qbrt::Float32, qbrt::NativeOnly;
using Rect = QbRectObject;

// The array order x, y, w, h fixes the order used by the constructor, the arithmetic, repr and
// pickling. NumberRow also takes its element type (float) and its count (4) from this return type.
std::array<float *, 4> numbers(Rect *r) { return {&r->x, &r->y, &r->w, &r->h}; }
using C = NumberRow<Rect, QbRectVTable, numbers>;
using RectArg = qbrt::InstanceOf<Rect, C::type_of>;

qbrt::ModuleCore core{"qbrect", "quba_ui.fast.qbrect.qbrect", "quba_ui/fast/qbrect/qbrect.cpp"};
// Only the address of the type object is taken here; its slots stay empty until C::ready fills
// them.
constexpr qbrt::Class<Rect> kClass{&core, "QbRect", &C::type};

// ---- construction ----

constexpr auto init = qbrt::init<C::assign<float, float, float, float>>(
    kClass, param<Float32>("x"), param<Float32>("y"), param<Float32>("w"), param<Float32>("h"));

// Allocates and assigns directly, so a native caller gets a rectangle without argument tuples or a
// run of tp_init. QbRenderTexture's get_rect builds its result through this slot.
constexpr auto new_ = qbrt::static_method<C::make<float, float, float, float>, ReturnsObject>(
    kClass, "new", native, param<Float32>("x"), param<Float32>("y"), param<Float32>("w"), param<Float32>("h"));

// Reads the `x` and `y` attributes of a vector-like object.
bool read_xy(PyObject *o, double &x, double &y) {
    // Null has to be caught before the attribute lookups, which need a real object. Other objects
    // are not checked by type: anything whose x and y convert to a number is accepted, and None
    // fails at the lookup of x.
    if (!o) {
        PyErr_SetString(PyExc_TypeError, "expected a QbVector2, got NULL");
        return false;
    }
    qbrt::Ref a = qbrt::Ref::steal(PyObject_GetAttrString(o, "x"));
    if (!a) return false;
    x = qbrt::as_double(a.get());
    // The output is already written when a conversion fails, so callers may use x and y only after
    // a true result.
    if (qbrt::double_failed(x)) return false;
    a = qbrt::Ref::steal(PyObject_GetAttrString(o, "y"));
    if (!a) return false;
    y = qbrt::as_double(a.get());
    return !qbrt::double_failed(y);
}

PyObject *from_qbvector_body(QbVector2Object *pos, QbVector2Object *size) {
    double x, y, w, h;
    // The position is read completely before the size, and the first failure stops the rest with
    // its exception set. Position (10, 20) and size (30, 40) give QbRect(10.0, 20.0, 30.0, 40.0);
    // make narrows the doubles to floats.
    if (!read_xy(qbrt::as_object(pos), x, y) || !read_xy(qbrt::as_object(size), w, h)) return nullptr;
    return C::make(x, y, w, h);
}
constexpr auto from_qbvector = qbrt::static_method<from_qbvector_body, ReturnsObject>(
    kClass, "from_qbvector", native, param<NativeOnly<QbVector2Object *>>("pos"),
    param<NativeOnly<QbVector2Object *>>("size"));

PyObject *from_qb_vector_t_body(const qb_vector2_t &pos, const qb_vector2_t &size) {
    // The numbers come straight from the C records, so no Python attribute is read and only the
    // allocation can fail.
    return C::make(pos.x, pos.y, size.x, size.y);
}
constexpr auto from_qb_vector_t = qbrt::static_method<from_qb_vector_t_body, ReturnsObject>(
    kClass, "from_qb_vector_t", native, param<NativeOnly<qb_vector2_t>>("pos"),
    param<NativeOnly<qb_vector2_t>>("size"));

// ---- arithmetic ----

constexpr auto add =
    qbrt::method<C::fresh<std::plus<>, Rect *>, ReturnsObject>(kClass, "_add", native, param<RectArg>("other"));
// Width and height are subtracted too, not just the position: (5, 5, 10, 10) minus (1, 2, 3, 4) is
// (4, 3, 7, 6).
constexpr auto sub =
    qbrt::method<C::fresh<std::minus<>, Rect *>, ReturnsObject>(kClass, "_sub", native, param<RectArg>("other"));
// The factor scales the position as well as the size: (1, 2, 3, 4) times 2 is (2, 4, 6, 8).
constexpr auto mul_scalar = qbrt::method<C::fresh<std::multiplies<>, float>, ReturnsObject>(
    kClass, "_mul_scalar", native, param<Float32>("factor"));
constexpr auto mul_rect = qbrt::method<C::fresh<std::multiplies<>, Rect *>, ReturnsObject>(
    kClass, "_mul_rect", native, param<RectArg>("other"));
// Changes self and returns a new reference to it. Passing self as other is fine, since each field
// is read on both sides before it is written.
constexpr auto iadd =
    qbrt::method<C::in_place<std::plus<>, Rect *>, ReturnsObject>(kClass, "_iadd", native, param<RectArg>("other"));
constexpr auto isub =
    qbrt::method<C::in_place<std::minus<>, Rect *>, ReturnsObject>(kClass, "_isub", native, param<RectArg>("other"));
constexpr auto imul = qbrt::method<C::in_place<std::multiplies<>, float>, ReturnsObject>(
    kClass, "_imul", native, param<Float32>("factor"));

// ---- geometry ----

// The smallest rectangle holding both.
PyObject *union_body(Rect *a, Rect *b) {
    if (!C::check(a, "self") || !C::check(b, "other")) return nullptr;
    // Works on edges, because sizes cannot be compared directly: (0, 0, 10, 10) and (5, 5, 10, 20)
    // reach right 15 and bottom 25, giving (0, 0, 15, 25). An empty rectangle still counts by its
    // position, so (20, 20, 0, 0) stretches the first one to (0, 0, 20, 20).
    float x = std::min(a->x, b->x), y = std::min(a->y, b->y);
    float right = std::max(a->x + a->w, b->x + b->w), bottom = std::max(a->y + a->h, b->y + b->h);
    return C::make(x, y, right - x, bottom - y);
}
constexpr auto union_ = qbrt::method<union_body, ReturnsObject>(kClass, "union", cpdef, param<RectArg>("other"));

// Overlap of the interiors; rectangles that only touch do not collide.
PyObject *collide_rect_body(Rect *a, Rect *b) {
    if (!C::check(a, "self") || !C::check(b, "other")) return nullptr;
    // The strict comparisons keep touching edges apart: for (0, 0, 10, 10) and (10, 0, 5, 5) the
    // test 10 < 10 fails. A rectangle of zero size lying strictly inside the other does collide.
    return PyBool_FromLong(a->x < b->x + b->w && b->x < a->x + a->w && a->y < b->y + b->h && b->y < a->y + a->h);
}
constexpr auto collide_rect =
    qbrt::method<collide_rect_body, qbrt::ReturnsTruth>(kClass, "collide_rect", cpdef, param<RectArg>("other"));

// ---- fields, pickling ----

constexpr auto x_property = C::number<Float32, &Rect::x>(kClass, "x");
// Values are stored in 32 bits, so 0.1 written from Python reads back as 0.10000000149011612.
constexpr auto y_property = C::number<Float32, &Rect::y>(kClass, "y");
constexpr auto w_property = C::number<Float32, &Rect::w>(kClass, "w");
constexpr auto h_property = C::number<Float32, &Rect::h>(kClass, "h");

// Python floats hold every 32-bit float exactly, so the four numbers survive pickling unchanged.
constexpr auto reduce = qbrt::method<C::reduce, ReturnsObject>(kClass, "__reduce__", def);

// ---- the class and its start ----

PyGetSetDef getset[] = {
    C::number_row<x_property>(), C::number_row<y_property>(), C::number_row<w_property>(),
    C::number_row<h_property>(), {},
};

// Holds the def and cpdef members; the native ones are reached through the method table alone.
constexpr qbrt::FunctionDef kMethods[] = {qbrt::row<reduce>(), qbrt::row<union_>(), qbrt::row<collide_rect>()};

// The slot list is positional and must follow the field order of QbRectVTable, since native
// modules call through that layout. A swapped pair with the same signature, such as add and sub,
// would compile and silently do the wrong operation.
constexpr Spec<QbRectVTable> kSpec = {
    "quba_ui.fast.qbrect.qbrect.QbRect",
    "QbRect(x, y, w, h)\n--\n\n",
    qbrt::tp_init<init>(),
    C::repr,
    C::richcompare<C::equal>,
    getset,
    {
        qbrt::slot<new_>(), qbrt::slot<add>(), qbrt::slot<sub>(), qbrt::slot<mul_scalar>(),
        qbrt::slot<mul_rect>(), qbrt::slot<iadd>(), qbrt::slot<isub>(), qbrt::slot<imul>(),
        qbrt::slot<union_>(), qbrt::slot<from_qbvector>(), qbrt::slot<from_qb_vector_t>(),
        qbrt::slot<collide_rect>(),
    },
    kMethods,
};

// Has to run before start, which publishes the table, installs methods on the finished type and
// reads its name.
int constants() { return C::ready(kSpec); }
int start(PyObject *) { return C::exec(core, kSpec); }

}  // namespace

QBRT_DEFINE_MODULE(qbrect, core, constants, start, nullptr)
