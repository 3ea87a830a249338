// The ownership records of render targets (rules at the top of ownership.hpp).
#include "ownership_impl.hpp"
#include "rtex.hpp"

namespace qb_render_tex::owner {

using namespace impl;

namespace {

using qbrt::Forever;
using qbrt::HashMap;

// Binding objects held by a record, with how many of its holders name each
// (a record may be named through several objects with the same id).
struct ObjectEntry {
    uint32_t record;
    uint32_t holders;
};

uint32_t free_head = 0;
Forever<HashMap<uint32_t>> by_id;         // id -> the record listed for it
Forever<HashMap<ObjectEntry>> by_object;  // binding object address -> its record


uint64_t address(PyObject *o) { return reinterpret_cast<uintptr_t>(o); }

struct Key {
    bool by_id = false;
    int64_t id = 0;
};

// The key of a binding object; -1 only when the lookup raised something
// other than an Exception (that stays pending). May run Python code.
int key_of(PyObject *rt, Key &key) {
    key = Key{};
    if (qb_raylib::is_null_cdata(rt)) return 0;  // no id to read: known by itself alone
    if (const char *rec = target_record(rt)) {
        // the binding's own record: its unsigned id, read where it sits
        key = Key{true, reinterpret_cast<const qb_raylib::RenderTexture2D *>(rec)->id};
        return 0;
    }
    PyObject *id = nullptr;
    int found = PyObject_GetOptionalAttr(rt, K.str_id, &id);
    if (found < 0) {
        if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) return -1;
        PyErr_Clear();
        return 0;
    }
    if (found && PyLong_CheckExact(id)) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(id, &overflow);
        if (!overflow && !(v == -1 && PyErr_Occurred())) key = Key{true, v};
        PyErr_Clear();  // an int cannot fail here but by overflow, which is no key
    }
    Py_XDECREF(id);
    return 0;
}

void set_flag(Self *self, int loaded) {
    if (self->claim && self->loaded != loaded) {
        Record &r = at(self->claim);
        r.loaded_holders += loaded ? 1 : -1;
    }
    self->loaded = loaded;
}

void free_if_unused(uint32_t index) {
    Record &r = at(index);
    if (r.phase == Phase::Free || r.nholders || r.pins || r.dead) return;
    if (r.by_id) {
        uint32_t *listed = by_id->find(static_cast<uint64_t>(r.id));
        if (listed && *listed == index) by_id->erase(static_cast<uint64_t>(r.id));
    }
    PyMem_Free(r.holders);
    r = Record{};
    r.next_free = free_head;
    free_head = index;
}

// Drops the claim of `self` (its field still holds what it joined with).
void leave(Self *self) {
    uint32_t index = self->claim;
    if (!index) return;
    Record &r = at(index);
    if (self->loaded) --r.loaded_holders;
    self->claim = 0;
    for (uint32_t i = 0; i < r.nholders; ++i)
        if (r.holders[i] == self) {
            r.holders[i] = r.holders[--r.nholders];
            break;
        }
    uint64_t obj = address(self->render_texture);
    ObjectEntry *e = by_object->find(obj);
    // The object a record is being or was unloaded through stays listed
    // without holders: wrapping it again must find that record, not its id's.
    if (e && e->record == index && --e->holders == 0 && r.dead_object != obj) by_object->erase(obj);
    free_if_unused(index);
}

// What joining needs, allocated before anything changes.
struct Room {
    Self **fresh_holders = nullptr;  // the holder array of a new record
    ~Room() { PyMem_Free(fresh_holders); }
};

bool make_room(uint32_t index, const Key &key, Room &room) {
    if (index) {
        Record &r = at(index);
        if (r.nholders == r.capacity) {
            uint32_t capacity = r.capacity ? r.capacity * 2 : 2;
            auto *grown = static_cast<Self **>(PyMem_Realloc(r.holders, capacity * sizeof(Self *)));
            if (!grown) {
                PyErr_NoMemory();
                return false;
            }
            r.holders = grown;
            r.capacity = capacity;
        }
    } else {
        // A new record: a few watched records looked at on the way, so that
        // what the collector reclaimed unseen goes even when nothing reports
        // its ends (gc.callbacks emptied): constant cost per record.
        sweep_some(4);
        room.fresh_holders = static_cast<Self **>(PyMem_Malloc(2 * sizeof(Self *)));
        if (!room.fresh_holders) {
            PyErr_NoMemory();
            return false;
        }
        if (!free_head && !records->reserve_more(1)) return false;
        if (key.by_id && !by_id->reserve(by_id->size() + 1)) return false;
    }
    return by_object->reserve(by_object->size() + 1);
}

// A new record (room made), listed for its id.
uint32_t make_record(const Key &key, Room &room) {
    uint32_t index = free_head;
    if (index) {
        free_head = at(index).next_free;
    } else {
        index = static_cast<uint32_t>(records->size());
        records->push_back(Record{});
    }
    Record &r = at(index);
    r = Record{};
    r.holders = std::exchange(room.fresh_holders, nullptr);
    r.capacity = 2;
    r.phase = Phase::Live;
    r.by_id = key.by_id;
    r.id = key.id;
    if (key.by_id) by_id->set(static_cast<uint64_t>(key.id), index);
    return index;
}

// Makes `self` (its field already set) a holder of `index`; the room was made.
void join(uint32_t index, Self *self) {
    Record &r = at(index);
    r.holders[r.nholders++] = self;
    self->claim = index;
    if (self->loaded) ++r.loaded_holders;
    uint64_t obj = address(self->render_texture);
    ObjectEntry *e = by_object->find(obj);
    if (e && e->record == index)
        ++e->holders;
    else
        by_object->set(obj, ObjectEntry{index, 1});
}

// Stops listing the object a record was being or was unloaded through, unless holders name it.
void unlist_dead_object(uint32_t index) {
    Record &r = at(index);
    ObjectEntry *e = by_object->find(r.dead_object);
    if (e && e->record == index && e->holders == 0) by_object->erase(r.dead_object);
    r.dead_object = 0;
}



// Whether the record still exists after forgetting a remembered binding
// object that died unseen: the collector may clear a weak reference made
// during finalisation without calling back (3.14 does), and that address
// may then be another object's.
bool prune(uint32_t index) {
    Record &r = at(index);
    if (!r.dead || !dead_unseen(r)) return true;
    forget(index);
    return at(index).phase != Phase::Free;
}

// The record a binding object names: its own, else the one listed for its id.
uint32_t find(PyObject *rt, const Key &key, bool &same_object) {
    same_object = false;
    if (ObjectEntry *e = by_object->find(address(rt))) {
        uint32_t index = e->record;
        if (prune(index) && by_object->find(address(rt))) {
            same_object = true;
            return index;
        }
    }
    if (key.by_id)
        if (uint32_t *listed = by_id->find(static_cast<uint64_t>(key.id))) {
            uint32_t index = *listed;
            if (prune(index)) return index;
        }
    return 0;
}

// The weak reference's callback: the binding object an Unloaded record
// remembers has died, and with it the need to remember.
PyObject *forget_dead(PyObject *index_obj, PyObject *weak) {
    auto index = static_cast<uint32_t>(PyLong_AsUnsignedLong(index_obj));
    if (index && index < records->size() && at(index).dead == weak) forget(index);
    Py_RETURN_NONE;
}

PyMethodDef forget_dead_def = {"forget_unloaded", forget_dead, METH_O, nullptr};

// A weak reference to `obj` for record `index`, or null: with MemoryError set
// (-1), or none because `obj` takes no weak references (0). Runs no code.
int remember_weakly(PyObject *obj, uint32_t index, PyObject **out) {
    *out = nullptr;
    qbrt::Ref key = qbrt::Ref::steal(PyLong_FromUnsignedLong(index));
    if (!key) return -1;
    qbrt::Ref callback = qbrt::Ref::steal(PyCFunction_New(&forget_dead_def, key.get()));
    if (!callback) return -1;
    *out = PyWeakref_NewRef(obj, callback.get());
    if (*out || !PyErr_ExceptionMatches(PyExc_TypeError)) return *out ? 0 : -1;
    PyErr_Clear();  // no weak references to this kind of object: remembered while held only
    return 0;
}

}  // namespace

// Stops remembering the binding object an Unloaded record was unloaded through.
void impl::forget(uint32_t index) {
    Record &r = at(index);
    unlist_dead_object(index);
    PyObject *weak = std::exchange(r.dead, nullptr);
    free_if_unused(index);
    Py_XDECREF(weak);  // runs no code: a weak reference's callback is ours
}

// The other binding objects its holders name when a target has been
// unloaded (copies of the one it went through: deepcopy, a pickle round
// trip, another object with its id) are remembered as unloaded too, each by
// a record of its own that lives as long as that object: wrapped, restored
// or written once its holders have gone, it is still not a new target. Best
// effort, as nothing after the binding's call may fail: without memory (or
// for an object that takes no weak references) a copy is remembered while
// it is held only. Runs no code.
void remember_twin([[maybe_unused]] uint32_t of, PyObject *obj) {
    PyObject *weak = nullptr;
    if (!watch_room() || (!free_head && !records->reserve_more(1))) {
        PyErr_Clear();
        return;
    }
    uint32_t g = free_head;
    if (g)
        free_head = at(g).next_free;
    else {
        g = static_cast<uint32_t>(records->size());
        records->push_back(Record{});  // room was made
    }
    if (remember_weakly(obj, g, &weak) < 0 || !weak) {
        PyErr_Clear();
        Record &gr = at(g);
        gr = Record{};
        gr.next_free = free_head;
        free_head = g;
        return;
    }
    Record &gr = at(g);
    gr = Record{};
    gr.phase = Phase::Unloaded;
    gr.dead = weak;
    gr.dead_object = address(obj);
    // the copy's holders stay holders of `of`; the listing is the copy's record's now
    ObjectEntry *e = by_object->find(gr.dead_object);
    QB_ASSERT(e && e->record == of);
    *e = ObjectEntry{g, 0};
    note_dead(g);
}

void remember_twins(uint32_t index) {
    for (uint32_t i = 0; i < at(index).nholders; ++i) {
        PyObject *obj = at(index).holders[i]->render_texture;
        const ObjectEntry *e = by_object->find(address(obj));
        if (address(obj) != at(index).dead_object && e && e->record == index) remember_twin(index, obj);
    }
}

bool ready() {
    if (records->empty()) {
        Record none{};
        none.phase = Phase::Live;
        if (!records->push_back(none)) return false;
    }
    return watch_collections();
}

void init(Self *self) {
    self->render_texture = Py_NewRef(Py_None);
    self->loaded = 0;
    self->claim = 0;
}

int assign(Self *self, PyObject *rt, int loaded, How how) {
    if (how != How::Loaded && self->claim && rt == self->render_texture) {
        // The same target: the claim stays, so a flag written back on a
        // killed object still finds its target unloaded.
        if (how == How::Restored && at(self->claim).phase != Phase::Live) loaded = 0;
        set_flag(self, loaded);
        return 0;
    }
    qbrt::Ref target = qbrt::Ref::borrow(rt);
    // A restored or written object joins a known record even when not loaded,
    // so that it too remembers the target's fate.
    const bool known = rt != Py_None && (loaded || how == How::Restored || how == How::Written);
    Key key;
    // Read before anything changes: code it runs may rewrite these fields,
    // and this write then simply comes last.
    if (known && key_of(rt, key) < 0) return -1;

    // No Python code runs from here until the old object is released.
    bool same_object = false;
    uint32_t index = known && how != How::Loaded ? find(rt, key, same_object) : 0;
    if (index && loaded && at(index).phase != Phase::Live) {
        if (how == How::Restored) loaded = 0;  // restored after its target was unloaded
        if (how == How::Wrapped) {
            // The very object being or already unloaded, or any object with
            // its id while the binding's call is under way (the id is not free
            // again before it returns): not loaded. Another object with the id
            // of an unloaded target: the id was handed out again, a new target.
            if (same_object || at(index).phase == Phase::Unloading)
                loaded = 0;
            else
                index = 0;
        }
    }
    const bool holder = loaded ? rt != Py_None : index != 0;
    Room room;
    if (holder && !make_room(index, key, room)) return -1;

    uint32_t old = self->claim;
    if (old) ++at(old).pins;  // it may be the one to join
    leave(self);
    qbrt::Ref released = qbrt::Ref::steal(std::exchange(self->render_texture, Py_NewRef(rt)));
    self->loaded = loaded;
    if (holder) join(index ? index : make_record(key, room), self);
    if (old) {
        --at(old).pins;
        free_if_unused(old);
    }
    return 0;
}

int begin_unload(Self *self, Whose whose, Unload &u) {
    u = Unload{};
    if (!self->loaded) return 0;
    uint32_t index = self->claim;
    PyObject *obj = self->render_texture;
    if (index) {
        Record &r = at(index);
        if (r.phase != Phase::Live) return 0;
        if (whose == Whose::LastHolder && r.loaded_holders > 1) return 0;
        // Made now, so that nothing after the binding's call can fail.
        if (!watch_room() || remember_weakly(obj, index, &u.weak) < 0)
            return -1;
        QB_ASSERT(r.dead_object == 0 && by_object->find(address(obj)) && by_object->find(address(obj))->record == index);
        r.phase = Phase::Unloading;
        r.dead_object = address(obj);  // listed from now on, whoever leaves during the call
        ++r.pins;                      // kept across the binding's call
        unload_began();
    }
    u.self = self;
    u.record = index;
    u.target = Py_NewRef(obj);
    return 1;
}

void end_unload(Unload &u, bool unloaded) {
    if (!u.record) {
        // not a holder: `loaded` was written over a field of its own
        if (unloaded && !u.self->claim) set_flag(u.self, 0);
    } else {
        Record &r = at(u.record);
        QB_ASSERT(r.phase == Phase::Unloading && r.pins > 0);
        r.phase = unloaded ? Phase::Unloaded : Phase::Live;
        if (unloaded) {
            for (uint32_t i = 0; i < r.nholders; ++i) r.holders[i]->loaded = 0;
            r.loaded_holders = 0;
        }
        unload_ended();
        if (unloaded && u.weak) {
            r.dead = std::exchange(u.weak, nullptr);
            note_dead(u.record);  // in the place begin_unload kept
            remember_twins(u.record);
        } else {
            // Live again, or unloaded through an object that takes no weak
            // references: its address is listed no longer than it is held.
            unlist_dead_object(u.record);
        }
        --at(u.record).pins;  // (remember_twins may have moved the records)
        free_if_unused(u.record);
    }
    Py_CLEAR(u.weak);
    Py_CLEAR(u.target);  // may run code: last
}

void settle(Self *self) {
    leave(self);
    self->loaded = 0;
}

void release(Self *self, bool keep_none) {
    leave(self);
    self->loaded = 0;
    if (keep_none)
        Py_XSETREF(self->render_texture, Py_NewRef(Py_None));
    else
        Py_CLEAR(self->render_texture);
}

}  // namespace qb_render_tex::owner
