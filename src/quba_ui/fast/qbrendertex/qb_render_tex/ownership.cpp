// Who unloads a render target that several objects name.
//
// copy.copy, copy.deepcopy, a pickle round trip and from_rl_render_texture of
// a held target give a second QbRenderTexture that names the same raylib
// target. The rules:
//
//  - Holders of one target share one record, made when the target is loaded
//    or first wrapped. Its key (the raylib id, an exact int `id` of the
//    binding object, else nothing) never changes afterwards. An object joins
//    the record of a holder that holds the very same binding object, else the
//    record listed for its id.
//  - `assign` is the only writer of `render_texture` and `loaded`. An object
//    with `loaded` set and a binding object is a holder (its `claim`); so is a
//    copy or restored state of a holder, loaded or not. A holder stays one,
//    whatever is written to `loaded`, until its binding object changes.
//  - A record is marked Unloading before the binding is called and Unloaded
//    after; only a Live record is usable or unloadable. So whatever runs
//    during the call (another thread, a callback, a finaliser) cannot unload
//    it again: the target is unloaded at most once.
//  - kill() unloads at once and clears `loaded` on every holder; deallocation
//    unloads only when no other holder has `loaded` set.
//  - The registry holds no reference to any object: a holder's entry names
//    the object its own field holds, and goes when the field changes or the
//    holder dies. A record goes with its last holder, so what is remembered
//    (that a target was unloaded, for a state restored later) is bounded by
//    what is alive.
#include <algorithm>
#include <utility>
#include <unordered_map>
#include "rtex.hpp"

namespace qb_render_tex::owner {

// Leaky on purpose: the registry must outlive every object that refers to it.
std::vector<Record> &records = *new std::vector<Record>(1);  // index 0: no claim

namespace {

struct Key {
    bool by_id = false;
    long long id = 0;
};

uint32_t free_head = 0;
auto &by_id = *new std::unordered_map<long long, uint32_t>;
auto &by_object = *new std::unordered_map<PyObject *, uint32_t>;

// The id key of a binding object; -1 only when the lookup raised something
// other than an Exception (that stays pending). May run Python code.
int key_of(PyObject *rt, Key &key) {
    key = Key{};
    PyObject *id = nullptr;
    int found = _PyObject_LookupAttr(rt, S.n.id, &id);
    if (found < 0) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) return -1;
        PyErr_Clear();
        return 0;
    }
    if (found == 0) return 0;
    if (PyLong_CheckExact(id)) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(id, &overflow);
        if (!overflow && !(v == -1 && PyErr_Occurred())) key = Key{true, v};
        PyErr_Clear();
    }
    Py_DECREF(id);
    return 0;
}

bool holds(const Record &r, PyObject *obj) {
    return std::any_of(r.holders.begin(), r.holders.end(), [obj](const Holder &h) { return h.obj == obj; });
}

// The record to join for `rt`: a holder of the same object first, else the id's.
uint32_t find(PyObject *rt, const Key &key) {
    if (auto it = by_object.find(rt); it != by_object.end() && holds(records[it->second], rt)) return it->second;
    if (key.by_id)
        if (auto it = by_id.find(key.id); it != by_id.end()) return it->second;
    return 0;
}

// A new record, listed for its id. Throws std::bad_alloc.
uint32_t make_record(const Key &key) {
    uint32_t index = free_head;
    if (index) {
        free_head = records[index].next_free;
    } else {
        records.emplace_back();
        index = static_cast<uint32_t>(records.size() - 1);
    }
    Record &r = records[index];
    r = Record{};
    r.in_use = true;
    r.by_id = key.by_id;
    r.id = key.id;
    if (key.by_id) by_id.insert_or_assign(key.id, index);
    return index;
}

void free_if_unused(uint32_t index) {
    Record &r = records[index];
    if (!r.in_use || !r.holders.empty() || r.pins) return;
    if (r.by_id)
        if (auto it = by_id.find(r.id); it != by_id.end() && it->second == index) by_id.erase(it);
    r.holders = {};
    r.next_free = free_head;
    r.in_use = false;
    free_head = index;
}

// Drops the claim of `self`, if any. Never runs Python code.
void leave(Self *self) {
    uint32_t index = std::exchange(self->claim, 0u);
    if (!index) return;
    Record &r = records[index];
    auto it = std::find_if(r.holders.begin(), r.holders.end(), [self](const Holder &h) { return h.self == self; });
    QB_ASSERT(it != r.holders.end());
    if (it == r.holders.end()) return;
    PyObject *obj = it->obj;
    r.holders.erase(it);
    if (!holds(r, obj))
        if (auto o = by_object.find(obj); o != by_object.end() && o->second == index) by_object.erase(o);
    free_if_unused(index);
}

// Makes `self` (fields already written) a holder of record `index`. Throws std::bad_alloc.
void join(uint32_t index, Self *self) {
    Record &r = records[index];
    r.holders.push_back(Holder{self, self->render_texture});
    self->claim = index;
    by_object.insert_or_assign(self->render_texture, index);
}

}  // namespace

int assign(Self *self, PyObject *rt, int loaded, How how) {
    if (how != How::Loaded && self->claim && rt == self->render_texture) {
        // The same target: the claim stays whatever `loaded` says, so a flag
        // written back on a killed object still finds its target unloaded.
        if (how == How::Restored && records[self->claim].phase != Phase::Live) loaded = 0;
        self->loaded = loaded;
        return 0;
    }
    qbrt::Ref target = qbrt::Ref::borrow(rt);
    // A restored or written object joins a known record even when not loaded,
    // so that it too remembers the target's fate.
    bool known = rt != Py_None && (loaded || how == How::Restored || how == How::Written);
    Key key;
    // The key is read before anything changes: the lookup may run code that
    // rewrites these fields, and this write then simply comes last.
    if (known && key_of(rt, key) < 0) return -1;
    // No Python code runs from here until the old object is released. The old
    // record is pinned: it may be the one to join.
    uint32_t old = self->claim;
    if (old) ++records[old].pins;
    leave(self);
    uint32_t index = 0;
    if (known && how != How::Loaded) {
        index = find(rt, key);
        if (index && loaded && records[index].phase != Phase::Live) {
            if (how == How::Restored)
                loaded = 0;  // restored after its target was unloaded
            else if (how == How::Wrapped)
                index = 0;  // raylib reuses the ids of unloaded targets
        }
    }
    bool holder = loaded ? rt != Py_None : index != 0;
    qbrt::Ref released = qbrt::Ref::steal(std::exchange(self->render_texture, Py_NewRef(rt)));
    self->loaded = loaded;
    int result = 0;
    if (holder) {
        try {
            if (!index) index = make_record(key);
            join(index, self);
        } catch (const std::bad_alloc &) {
            // Not a holder, so not loaded: the target may leak, it is never unloaded twice.
            if (self->claim)
                leave(self);
            else if (index)
                free_if_unused(index);
            self->loaded = 0;
            PyErr_NoMemory();
            result = -1;
        }
    }
    if (old) {
        --records[old].pins;
        free_if_unused(old);
    }
    check(self);
    return result;
}

void forget(Self *self) { leave(self); }

bool begin_unload(Self *self, Whose whose, uint32_t &ticket) {
    ticket = self->claim;
    if (!ticket) return true;  // not a holder: `loaded` written over an empty field
    Record &r = records[ticket];
    if (r.phase != Phase::Live) return false;
    if (whose == Whose::LastHolder &&
        std::any_of(r.holders.begin(), r.holders.end(),
                    [self](const Holder &h) { return h.self != self && h.self->loaded; }))
        return false;
    r.phase = Phase::Unloading;
    ++r.pins;  // kept across the binding call, whoever leaves meanwhile
    return true;
}

void end_unload(Self *self, uint32_t ticket, Outcome outcome) {
    if (!ticket) {
        if (outcome == Outcome::Unloaded && !self->claim) self->loaded = 0;
        return;
    }
    Record &r = records[ticket];
    QB_ASSERT(r.phase == Phase::Unloading && r.pins > 0);
    if (outcome == Outcome::Unloaded) {
        r.phase = Phase::Unloaded;
        for (const Holder &h : r.holders) h.self->loaded = 0;
    } else {
        r.phase = Phase::Live;
    }
    --r.pins;
    free_if_unused(ticket);
}

void check([[maybe_unused]] Self *self) {
#ifdef QB_CHECKS
    if (!self->claim) return;
    const Record &r = records[self->claim];
    QB_ASSERT(r.in_use);
    int mine = 0;
    for (const Holder &h : r.holders) {
        QB_ASSERT(h.self->claim == self->claim);
        QB_ASSERT(h.obj == h.self->render_texture);
        mine += h.self == self;
    }
    QB_ASSERT(mine == 1);
#endif
}

size_t live_records() {
    size_t n = 0;
    for (const Record &r : records) n += r.in_use;
    return n;
}

}  // namespace qb_render_tex::owner
