// Test-only module: every kind of default a declaration can have, through the
// generated Python functions the modules get. Each function returns what its
// body received; its `_plain` twin declares the same kinds with no default,
// so a test can hand a defaulted parameter any object and compare with the
// same object converted and tested the plain way.
#include <Python.h>
#include "qbrt/python_function.hpp"
#include "qbrt/qbrt.hpp"
#include "qbrt/state.hpp"

namespace {

using qbrt::AnyObject, qbrt::Float32, qbrt::Float64, qbrt::Int32, qbrt::Truth, qbrt::StrOrNone, qbrt::param;
using qbrt::ReturnsObject;
using OnlyTuple = qbrt::ExactKind<&PyTuple_Type, qbrt::kExactType>;  // no subclass, no None
constexpr auto def = qbrt::OpKind::def;

struct Constants {
    qbrt::Held<> int_0, float_minus_0, float_tenth;  // what the fixed numbers' makers say to make
    qbrt::Held<> pair;                               // (1, 2): a plain object default
};
struct Imports {
    qbrt::Held<> label;  // filled when `objects` is made
    qbrt::Held<> exact;  // (3, 4), an exact tuple: taken as it is
};
qbrt::ModuleState<Constants, Imports> S{{"qb_defaults_probe", "qb_defaults_probe", "tests/defaults_probe/probe.cpp"}};
constexpr Constants &K = S.constants.value;
constexpr Imports &I = S.imports.value;

int read_label() { return I.label.adopt(PyUnicode_FromString("read when made")) ? 0 : -1; }

constexpr qbrt::Default kZero = qbrt::number_default(K.int_0.slot(), 0);
constexpr qbrt::Default kMinusZero = qbrt::float_default(K.float_minus_0.slot(), -0.0);
constexpr qbrt::Default kTenth = qbrt::float_default(K.float_tenth.slot(), 0.1);
constexpr qbrt::Default kPair = qbrt::object_default(K.pair.slot());
constexpr qbrt::Default kLabel = qbrt::read_at_start(I.label.slot(), read_label);
constexpr qbrt::Default kExact = qbrt::taken_as_is(I.exact.slot());

PyObject *numbers_body(PyObject *tag, int i, int on, int off, double d, float f) {
    return Py_BuildValue("(Oiiidd)", tag, i, on, off, d, static_cast<double>(f));
}
constexpr auto numbers = qbrt::op<numbers_body, ReturnsObject>(
    S.core, "numbers", def, param<AnyObject>("tag"), param<Int32>("i", kZero),
    param<Truth>("on", qbrt::truth_default(true)), param<Truth>("off", qbrt::truth_default(false)),
    param<Float64>("d", kMinusZero), param<Float32>("f", kTenth));
constexpr auto numbers_plain =
    qbrt::op<numbers_body, ReturnsObject>(S.core, "numbers_plain", def, param<AnyObject>("tag"), param<Int32>("i"),
                                          param<Truth>("on"), param<Truth>("off"), param<Float64>("d"),
                                          param<Float32>("f"));

PyObject *objects_body(PyObject *tag, PyObject *none, PyObject *pair, PyObject *label, PyObject *exact) {
    return PyTuple_Pack(5, tag, none, pair, label, exact);
}
constexpr auto objects = qbrt::op<objects_body, ReturnsObject>(
    S.core, "objects", def, param<AnyObject>("tag"), param<AnyObject>("none", qbrt::none_default()),
    param<qbrt::ExactTuple>("pair", kPair), param<StrOrNone>("label", kLabel), param<OnlyTuple>("exact", kExact));
constexpr auto objects_plain = qbrt::op<objects_body, ReturnsObject>(
    S.core, "objects_plain", def, param<AnyObject>("tag"), param<AnyObject>("none"),
    param<qbrt::ExactTuple>("pair"), param<StrOrNone>("label"), param<OnlyTuple>("exact"));

constexpr qbrt::FunctionDef kFunctions[] = {qbrt::row<numbers>(), qbrt::row<numbers_plain>(), qbrt::row<objects>(),
                                            qbrt::row<objects_plain>()};

int make_constants(Constants &k) {
    if (!k.int_0.adopt(PyLong_FromLong(0)) || !k.float_minus_0.adopt(PyFloat_FromDouble(-0.0)) ||
        !k.float_tenth.adopt(PyFloat_FromDouble(0.1)) || !k.pair.adopt(Py_BuildValue("(ii)", 1, 2)))
        return -1;
    return qbrt::ready_function_type();
}
int constants() { return S.make_constants(make_constants); }
void drop_imports() { S.drop_imports(); }

int exec_steps(PyObject *) {
    if (!I.exact.adopt(Py_BuildValue("(ii)", 3, 4))) return -1;
    return qbrt::install_functions(S.core, nullptr, kFunctions);
}

}  // namespace

QBRT_DEFINE_MODULE(qb_defaults_probe, S.core, constants, exec_steps, drop_imports)
