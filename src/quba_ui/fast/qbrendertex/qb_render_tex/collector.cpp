// What the collector reclaims without calling back: the records that remember
// a binding object weakly are watched, and swept at the end of each
// collection (gc.callbacks), a few at each new record and when their list
// has doubled (ownership.hpp, rule 4).
#include "ownership_impl.hpp"
#include "qbrt/compat.hpp"
#include "qbrt/errors.hpp"
#include "qbrt/ref.hpp"

namespace qb_render_tex::owner::impl {

namespace {

using qbrt::Forever;
using qbrt::Vec;

// Records that began remembering a binding object since the collector last
// ended (or since the last sweep): the collector may clear a weak reference
// made while it finalises without calling back (3.14 and later do, and
// 3.13 since a patch release: 3.13.15 does, 3.13.0 does not), and
// then only a look tells that the object has died.
struct Watched {
    uint32_t record;
    uint64_t serial;  // the record's `dead_serial` when watched: stale once they differ
};
Forever<Vec<Watched>> watched;
uint64_t last_serial = 0;
// Unloads begun and not ended (nested in the binding's call, or on other
// threads while it releases the interpreter lock): each has a place of its
// own kept in `watched`, so that no end has to allocate.
uint32_t unloads_under_way = 0;
size_t sweep_above = 64;  // a sweep without the collector's word, past this many

// Forgets every watched record whose binding object died unseen. After a
// collection (`collected`) the others are no longer watched: a weak
// reference that outlived the collection it was made in calls back when its
// object dies. Runs no code.
void sweep_watched(bool collected) {
    size_t kept = 0;
    for (const Watched w : *watched) {
        Record &r = at(w.record);
        if (!r.dead || r.dead_serial != w.serial) continue;  // forgotten since, through the callback
        if (dead_unseen(r))
            forget(w.record);
        else if (!collected)
            (*watched)[kept++] = w;
    }
    watched->truncate(kept);
    sweep_above = 2 * kept > 64 ? 2 * kept : 64;
}

// gc.callbacks: at the end of each collection, forget the records whose
// binding object it reclaimed without calling back.
PyObject *after_collection(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    if (nargs >= 1 && PyUnicode_Check(args[0]) && PyUnicode_CompareWithASCIIString(args[0], "stop") == 0)
        sweep_watched(true);
    Py_RETURN_NONE;
}

PyMethodDef after_collection_def = {"forget_collected_unloaded", reinterpret_cast<PyCFunction>(after_collection),
                                    METH_FASTCALL, nullptr};
PyObject *after_collection_fn = nullptr;  // made once, kept for the process

}  // namespace

// Whether the weak reference a record remembers its binding object by is dead.
bool dead_unseen(const Record &r) {
    PyObject *alive = nullptr;
    if (PyWeakref_GetRef(r.dead, &alive) > 0) {
        Py_DECREF(alive);  // others hold it: not the last reference
        return false;
    }
    PyErr_Clear();  // r.dead is a weak reference: nothing can fail but the referent
    return true;
}

// Looks at up to `n` watched records from a cursor that goes round the list:
// each forgotten since or dead unseen leaves it (the last entry takes its
// place), the others are passed. Runs no code.
size_t sweep_cursor = 0;
void sweep_some(size_t n) {
    for (; n && !watched->empty(); --n) {
        if (sweep_cursor >= watched->size()) sweep_cursor = 0;
        const Watched w = (*watched)[sweep_cursor];
        Record &r = at(w.record);
        const bool stale = !r.dead || r.dead_serial != w.serial;
        if (!stale && !dead_unseen(r)) {
            ++sweep_cursor;
            continue;
        }
        (*watched)[sweep_cursor] = (*watched)[watched->size() - 1];
        watched->truncate(watched->size() - 1);
        if (!stale) forget(w.record);
    }
}

// Watches record `index` (its `dead` just set; room was made).
void note_dead(uint32_t index) {
    Record &r = at(index);
    r.dead_serial = ++last_serial;
    watched->push_back(Watched{index, r.dead_serial});
    // Bounded even when nothing reports the collector's ends (gc.callbacks
    // cleared): a sweep once the list has doubled, amortised constant cost.
    if (watched->size() > sweep_above) sweep_watched(false);
}


bool watch_room() { return watched->reserve_more(size_t{unloads_under_way} + 1); }
void unload_began() { ++unloads_under_way; }
void unload_ended() {
    QB_ASSERT(unloads_under_way > 0);
    --unloads_under_way;
}

bool watch_collections() {
    if (!after_collection_fn && !(after_collection_fn = PyCFunction_New(&after_collection_def, nullptr)))
        return false;
    // In gc.callbacks once, whoever cleared the list since.
    qbrt::Ref gc = qbrt::Ref::steal(PyImport_ImportModule("gc"));
    qbrt::Ref callbacks = gc ? qbrt::Ref::steal(PyObject_GetAttrString(gc.get(), "callbacks")) : qbrt::Ref();
    if (!callbacks) return false;
    if (!PyList_Check(callbacks.get())) {
        PyErr_SetString(PyExc_TypeError, "gc.callbacks is not a list");
        return false;
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(callbacks.get()); ++i)
        if (PyList_GET_ITEM(callbacks.get(), i) == after_collection_fn) return true;
    return PyList_Append(callbacks.get(), after_collection_fn) == 0;
}

}  // namespace qb_render_tex::owner::impl
