// QbVector2: a 2D vector of doubles. Stand-in for the package's own class; the
// drawing modules read its record and call slot 0 of its method table. Every
// member is declared once below; what the stand-ins share is qb_standin.hpp.
#include <functional>
#include "qb_standin.hpp"

namespace {

using namespace qb_standin;
using qbrt::AnyObject, qbrt::Float32, qbrt::Float64, qbrt::Int32;
using Vec = QbVector2Object;

// The one place that fixes the component order, x then y. Whatever hands values over by position,
// such as the `std::array{x, y}` of the two sadd bodies, has to follow it. The pointers lead into
// the object itself, so they hold only while `v` is alive.
std::array<double *, 2> numbers(Vec *v) { return {&v->data.x, &v->data.y}; }
using C = NumberRow<Vec, QbVector2VTable, numbers>;
using VecArg = qbrt::InstanceOf<Vec, C::type_of>;

// A bare core, without a ModuleState around it: this module keeps no constants or imports of its
// own.
qbrt::ModuleCore core{"qbvector2", "quba_ui.fast.qbvector2.qbvector2", "quba_ui/fast/qbvector2/qbvector2.cpp"};
constexpr qbrt::Class<Vec> kClass{&core, "QbVector2", &C::type};

// ---- construction ----

constexpr auto init = qbrt::init<C::assign<double, double>>(kClass, param<Float64>("x"), param<Float64>("y"));

// Trailing underscore because `new` is a C++ keyword; the registered name has none.
constexpr auto new_ = qbrt::static_method<C::make<double, double>, ReturnsObject>(
    kClass, "new", native, param<Float64>("x"), param<Float64>("y"));
// Every 32-bit int fits a double exactly, so nothing is rounded here.
constexpr auto cfrom_ints = qbrt::static_method<C::make<int, int>, ReturnsObject>(
    kClass, "cfrom_ints", native, param<Int32>("x"), param<Int32>("y"));
// Widening keeps the float's own rounding: a caller's 0.1f is stored as 0.10000000149011612, not
// as 0.1.
constexpr auto cfrom_floats = qbrt::static_method<C::make<float, float>, ReturnsObject>(
    kClass, "cfrom_floats", native, param<Float32>("x"), param<Float32>("y"));

// A pair of numbers from any two-item sequence.
PyObject *from_pair(PyObject *seq, const char *kind) {
    // Checked before the sequence call, so that a native caller's null ends as a TypeError. `kind`
    // serves only the messages: cfrom_list takes a tuple just as well, and cfrom_tuple a list.
    if (!seq) {
        PyErr_Format(PyExc_TypeError, "expected a %s of two numbers, got NULL", kind);
        return nullptr;
    }
    // A list or tuple comes back as itself with a new reference; any other iterable is first
    // collected into a new list, so its length can be read below.
    qbrt::Ref fast = qbrt::Ref::steal(PySequence_Fast(seq, "expected a sequence of two numbers"));
    if (!fast) return nullptr;
    // Exactly two items: three given to cfrom_list raise ValueError with "expected a list of two
    // numbers, got 3 items".
    if (PySequence_Fast_GET_SIZE(fast.get()) != 2) {
        PyErr_Format(PyExc_ValueError, "expected a %s of two numbers, got %zd items", kind,
                     PySequence_Fast_GET_SIZE(fast.get()));
        return nullptr;
    }
    // A list is not copied: both items are held before either converts,
    // since a __float__ may empty the list.
    qbrt::Ref a = qbrt::Ref::borrow(PySequence_Fast_GET_ITEM(fast.get(), 0));
    qbrt::Ref b = qbrt::Ref::borrow(PySequence_Fast_GET_ITEM(fast.get(), 1));
    // One at a time, x first: when x fails, its exception is the one reported and y's conversion
    // never runs.
    double x = qbrt::as_double(a.get());
    if (qbrt::double_failed(x)) return nullptr;
    double y = qbrt::as_double(b.get());
    if (qbrt::double_failed(y)) return nullptr;
    return C::make(x, y);
}

PyObject *cfrom_list_body(PyObject *list) { return from_pair(list, "list"); }
constexpr auto cfrom_list =
    qbrt::static_method<cfrom_list_body, ReturnsObject>(kClass, "cfrom_list", native, param<AnyObject>("list"));

PyObject *cfrom_tuple_body(PyObject *tuple) { return from_pair(tuple, "tuple"); }
constexpr auto cfrom_tuple =
    qbrt::static_method<cfrom_tuple_body, ReturnsObject>(kClass, "cfrom_tuple", native, param<AnyObject>("tuple"));

PyObject *cfrom_qbvector2_body(Vec *other) { return C::copy(other, "other"); }
constexpr auto cfrom_qbvector2 = qbrt::static_method<cfrom_qbvector2_body, ReturnsObject>(
    kClass, "cfrom_qbvector2", native, param<VecArg>("other"));

// For two separate Python objects, where cfrom_list takes them as a pair. Both are borrowed and
// converting x may run Python code, so the caller must keep y alive until this returns.
PyObject *cfrom_xy_body(PyObject *x, PyObject *y) {
    if (!x || !y) {
        PyErr_SetString(PyExc_TypeError, "cfrom_xy needs two numbers");
        return nullptr;
    }
    double dx = qbrt::as_double(x);
    if (qbrt::double_failed(dx)) return nullptr;
    double dy = qbrt::as_double(y);
    if (qbrt::double_failed(dy)) return nullptr;
    return C::make(dx, dy);
}
constexpr auto cfrom_xy = qbrt::static_method<cfrom_xy_body, ReturnsObject>(
    kClass, "cfrom_xy", native, param<AnyObject>("x"), param<AnyObject>("y"));

PyObject *copy_body(Vec *self) { return C::copy(self, "self"); }
constexpr auto copy = qbrt::method<copy_body, ReturnsObject>(kClass, "copy", cpdef);

// ---- (int(x), int(y)), truncated ----

PyObject *int_tuple_body(Vec *self) {
    if (!C::check(self, "self")) return nullptr;
    // PyLong_FromDouble cuts toward zero, so (2.9, -2.9) gives (2, -2). The ints have no size
    // limit, but a NaN raises ValueError and an infinity OverflowError.
    qbrt::Ref x = qbrt::Ref::steal(PyLong_FromDouble(self->data.x));
    if (!x) return nullptr;
    qbrt::Ref y = qbrt::Ref::steal(PyLong_FromDouble(self->data.y));
    // PyTuple_Pack takes references of its own, so `x` and `y` can drop theirs on return.
    return y ? PyTuple_Pack(2, x.get(), y.get()) : nullptr;
}
constexpr auto c_get_int_tuple = qbrt::method<int_tuple_body, ReturnsObject>(kClass, "c_get_int_tuple", native);
// Same body as the native entry, under the name Python callers see.
constexpr auto get_int_tuple = qbrt::method<int_tuple_body, ReturnsObject>(kClass, "get_int_tuple", def);

// ---- arithmetic ----

constexpr auto add =
    qbrt::method<C::fresh<std::plus<>, Vec *>, ReturnsObject>(kClass, "_add", native, param<VecArg>("other"));
// Operand order matters here: self minus other.
constexpr auto sub =
    qbrt::method<C::fresh<std::minus<>, Vec *>, ReturnsObject>(kClass, "_sub", native, param<VecArg>("other"));
constexpr auto iadd =
    qbrt::method<C::in_place<std::plus<>, Vec *>, ReturnsObject>(kClass, "_iadd", native, param<VecArg>("other"));
// Unlike `_sub`, this writes the result into self, so every holder of the object sees the change.
constexpr auto isub =
    qbrt::method<C::in_place<std::minus<>, Vec *>, ReturnsObject>(kClass, "_isub", native, param<VecArg>("other"));
// One factor scales both components: (2, 3) times 1.5 becomes (3, 4.5).
constexpr auto imul = qbrt::method<C::in_place<std::multiplies<>, double>, ReturnsObject>(
    kClass, "_imul", native, param<Float64>("factor"));

// Adds plain numbers without a second vector: (1, 2) with x = 3, y = 4 becomes (4, 6) in self.
PyObject *sadd_in_place_body(Vec *self, double x, double y) { return C::in_place<std::plus<>>(self, std::array{x, y}); }
// Registered as `_sadd`; only the underscore tells it from `sadd` below, which leaves self as it
// was.
constexpr auto sadd_in_place = qbrt::method<sadd_in_place_body, ReturnsObject>(
    kClass, "_sadd", native, param<Float64>("x"), param<Float64>("y"));

PyObject *sadd_body(Vec *self, double x, double y) { return C::fresh<std::plus<>>(self, std::array{x, y}); }
constexpr auto sadd =
    qbrt::method<sadd_body, ReturnsObject>(kClass, "sadd", cpdef, param<Float64>("x"), param<Float64>("y"));

// ---- fields, pickling ----

constexpr auto x_property = C::number<Float64, &Vec::data, &qb_vector2_t::x>(kClass, "x");
constexpr auto y_property = C::number<Float64, &Vec::data, &qb_vector2_t::y>(kClass, "y");

constexpr auto reduce = qbrt::method<C::reduce, ReturnsObject>(kClass, "__reduce__", def);

// ---- the class and its start ----

PyGetSetDef getset[] = {C::number_row<x_property>(), C::number_row<y_property>(), {}};

// The def and cpdef members only. Native ones are reached through the method table in kSpec; copy
// and sadd, being cpdef, stand in both.
constexpr qbrt::FunctionDef kMethods[] = {
    qbrt::row<reduce>(), qbrt::row<copy>(), qbrt::row<sadd>(), qbrt::row<get_int_tuple>()};

// The braces with the slots fill QbVector2VTable by position, and native callers pick functions by
// that position. `new_` must stay first, as the drawing modules call slot 0; a changed order would
// send callers to a different function.
constexpr Spec<QbVector2VTable> kSpec = {
    "quba_ui.fast.qbvector2.qbvector2.QbVector2",
    "QbVector2(x, y)\n--\n\n",
    qbrt::tp_init<init>(),
    C::repr,
    C::richcompare<C::equal>,
    getset,
    {
        qbrt::slot<new_>(), qbrt::slot<cfrom_list>(), qbrt::slot<cfrom_ints>(), qbrt::slot<cfrom_floats>(),
        qbrt::slot<cfrom_tuple>(), qbrt::slot<cfrom_qbvector2>(), qbrt::slot<cfrom_xy>(),
        qbrt::slot<c_get_int_tuple>(), qbrt::slot<add>(), qbrt::slot<sub>(), qbrt::slot<iadd>(),
        qbrt::slot<isub>(), qbrt::slot<imul>(), qbrt::slot<sadd_in_place>(), qbrt::slot<copy>(),
        qbrt::slot<sadd>(),
    },
    kMethods,
};

// No constant objects to build first, so this step only readies the type.
int constants() { return C::ready(kSpec); }
int start(PyObject *) { return C::exec(core, kSpec); }

}  // namespace

QBRT_DEFINE_MODULE(qbvector2, core, constants, start, nullptr)
