// Who unloads a render target that several objects name.
//
// copy.copy, copy.deepcopy, a pickle round trip and from_rl_render_texture of
// a held target give a second QbRenderTexture naming the same raylib target.
//
//  - Holders of one target share one record, made when it is loaded or first
//    wrapped; its key (an exact int `id` of the binding object, else none)
//    never changes. An object joins the record of a holder of the very same
//    binding object, else the record listed for its id.
//  - `assign` is the only writer of `render_texture` and `loaded`, and drops
//    the claim before the field changes: a holder's field always holds the
//    object it joined with. Holders are objects with `loaded` set, and copies
//    or restored states of a holder; a holder stays one, whatever `loaded`
//    says, until its binding object changes or it dies.
//  - A record is marked Unloading before the binding is called, then Unloaded
//    (or Live again if the call failed). Only a Live record is usable or
//    unloadable, so nothing that runs during the call (another thread, a
//    callback, a finaliser) unloads it a second time.
//  - kill() clears `loaded` on every holder; deallocation unloads only when
//    no other holder has `loaded` set.
//  - No reference to any object is held, and a record goes with its last
//    holder: what is remembered is bounded by what is alive.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include "rtex.hpp"

namespace qb_render_tex::owner {

// Leaky on purpose: the registry must outlive every object that refers to it.
std::vector<Record> &records = *new std::vector<Record>(1);  // index 0: no claim

namespace {

uint32_t free_head = 0;
auto &by_id = *new std::unordered_map<long long, uint32_t>;       // the listed record of an id
auto &by_object = *new std::unordered_map<PyObject *, uint32_t>;  // a record holding that object

struct Key {
    bool by_id = false;
    long long id = 0;
};

// The key of a binding object; -1 only when the lookup raised something
// other than an Exception (that stays pending). May run Python code.
int key_of(PyObject *rt, Key &key) {
    key = Key{};
    PyObject *id = nullptr;
    int found = PyObject_GetOptionalAttr(rt, S.str_id, &id);
    if (found < 0) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) return -1;
        PyErr_Clear();
        return 0;
    }
    if (found && PyLong_CheckExact(id)) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(id, &overflow);
        if (!overflow && !(v == -1 && PyErr_Occurred())) key = Key{true, v};
        PyErr_Clear();
    }
    Py_XDECREF(id);
    return 0;
}

bool holds(const Record &r, PyObject *obj) {
    return std::any_of(r.holders.begin(), r.holders.end(), [obj](Self *h) { return h->render_texture == obj; });
}

uint32_t find(PyObject *rt, const Key &key) {
    if (auto it = by_object.find(rt); it != by_object.end() && holds(records[it->second], rt)) return it->second;
    if (auto it = by_id.find(key.id); key.by_id && it != by_id.end()) return it->second;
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
    records[index] = Record{{}, key.id, 0, 0, Phase::Live, key.by_id};
    if (key.by_id) by_id.insert_or_assign(key.id, index);
    return index;
}

void free_if_unused(uint32_t index) {
    Record &r = records[index];
    if (r.phase == Phase::Free || !r.holders.empty() || r.pins) return;
    if (auto it = by_id.find(r.id); r.by_id && it != by_id.end() && it->second == index) by_id.erase(it);
    r = Record{};
    r.next_free = std::exchange(free_head, index);
}

// Drops the claim of `self` (its field still holds what it joined with).
void leave(Self *self) {
    uint32_t index = std::exchange(self->claim, 0u);
    if (!index) return;
    Record &r = records[index];
    std::erase(r.holders, self);
    PyObject *obj = self->render_texture;
    if (auto it = by_object.find(obj); it != by_object.end() && it->second == index && !holds(r, obj))
        by_object.erase(it);
    free_if_unused(index);
}

// Throws std::bad_alloc.
void join(uint32_t index, Self *self) {
    records[index].holders.push_back(self);
    self->claim = index;
    by_object.insert_or_assign(self->render_texture, index);
}

}  // namespace

int assign(Self *self, PyObject *rt, int loaded, How how) {
    if (how != How::Loaded && self->claim && rt == self->render_texture) {
        // The same target: the claim stays, so a flag written back on a
        // killed object still finds its target unloaded.
        if (how == How::Restored && records[self->claim].phase != Phase::Live) loaded = 0;
        self->loaded = loaded;
        return 0;
    }
    qbrt::Ref target = qbrt::Ref::borrow(rt);
    // A restored or written object joins a known record even when not loaded,
    // so that it too remembers the target's fate.
    bool known = rt != Py_None && (loaded || how == How::Restored || how == How::Written);
    Key key;
    // Read before anything changes: code it runs may rewrite these fields,
    // and this write then simply comes last.
    if (known && key_of(rt, key) < 0) return -1;
    // No Python code runs from here until the old object is released. The old
    // record is pinned: it may be the one to join.
    uint32_t old = self->claim;
    if (old) ++records[old].pins;
    leave(self);
    uint32_t index = known && how != How::Loaded ? find(rt, key) : 0;
    if (index && loaded && records[index].phase != Phase::Live) {
        if (how == How::Restored) loaded = 0;  // restored after its target was unloaded
        if (how == How::Wrapped) index = 0;    // raylib reuses the ids of unloaded targets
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
            // Left not loaded: the target may leak, it is never unloaded twice.
            if (self->claim) leave(self);
            if (index) free_if_unused(index);
            self->loaded = 0;
            PyErr_NoMemory();
            result = -1;
        }
    }
    if (old) {
        --records[old].pins;
        free_if_unused(old);
    }
    QB_ASSERT(!self->claim || holds(records[self->claim], self->render_texture));
    return result;
}

void forget(Self *self) { leave(self); }

bool begin_unload(Self *self, Whose whose, uint32_t &ticket) {
    ticket = self->claim;
    if (!ticket) return true;  // not a holder: `loaded` written over an empty field
    Record &r = records[ticket];
    if (r.phase != Phase::Live) return false;
    if (whose == Whose::LastHolder &&
        std::any_of(r.holders.begin(), r.holders.end(), [self](Self *h) { return h != self && h->loaded; }))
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
    r.phase = outcome == Outcome::Unloaded ? Phase::Unloaded : Phase::Live;
    if (outcome == Outcome::Unloaded)
        for (Self *h : r.holders) h->loaded = 0;
    --r.pins;
    free_if_unused(ticket);
}

}  // namespace qb_render_tex::owner
