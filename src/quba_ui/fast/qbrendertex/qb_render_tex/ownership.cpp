// One owner per render target.
//
// copy.copy, copy.deepcopy and a pickle round trip in the same process give a
// second QbRenderTexture that names the same raylib render target, and both
// have `loaded` set; so does from_rl_render_texture of a target another object
// holds. Left alone, each would unload it when killed or dropped. The rule:
//
//  - A target is recognised by its raylib id (an exact int `id` on the binding
//    object, which deep copies and pickles keep), or, lacking one, by the
//    binding object's identity.
//  - Every object that has `loaded` set and holds a target is one of that
//    target's holders. The record of a target lists its holders and whether
//    it was unloaded.
//  - kill() unloads the target at once, whoever else holds it; every other
//    holder is then cleared to not loaded, like the killed object itself.
//  - Deallocation unloads only when the dying object is the last holder;
//    otherwise it just leaves the list.
//  - Once unloaded, a target's record stays (a raylib id is recorded until a
//    new load hands out the same id again), so that a state restored later
//    (pickle of a live object, unpickled after its kill) comes back not loaded,
//    and a `loaded` flag written true by hand on such an object is refused by
//    the loaded check, kill and deallocation alike.
//  - An unloaded target known by identity is kept only while something besides
//    the registry still references its binding object: once nothing else does,
//    nothing can hand that object back, and the record and its reference go.
//  - A fresh load always starts a new record for its id: raylib reuses the ids
//    of unloaded targets. from_rl_render_texture joins the record of a live
//    target of that id and starts a new one otherwise, for the same reason.
//
// So a target is unloaded at most once, and a holder never hands it to raylib
// afterwards, whichever object is killed or dropped first, with or without -O.
#include <unordered_map>
#include <vector>
#include "rtex.hpp"

namespace qb_render_tex::owner {

Py_ssize_t stale_claims = 0;

namespace {

struct Key {
    bool by_id;
    long long value;  // the raylib id, or the binding object's address
    bool operator==(const Key &o) const { return by_id == o.by_id && value == o.value; }
};

struct KeyHash {
    size_t operator()(const Key &k) const noexcept {
        return std::hash<long long>()(k.value) ^ (k.by_id ? 0x9e3779b97f4a7c15ull : 0);
    }
};

struct Target {
    Key key;
    PyObject *pin = nullptr;  // identity keys keep their object, so its address is not reused
    std::vector<Self *> holders;
    bool unloaded = false;
    bool listed = false;  // the current record for its key
    bool parked = false;  // an unloaded identity record in `parked`
};

// Leaky on purpose: the registry lives until the process ends, and its records
// must not be destroyed before the objects that refer to them.
auto &records = *new std::unordered_map<Key, Target *, KeyHash>;
auto &claims = *new std::unordered_map<Self *, Target *>;
// Unloaded identity records, swept once only the registry references their object.
auto &parked = *new std::vector<Target *>;

// A target's key; -1 only when the id lookup raised something other than an
// Exception (that stays pending), the key then being the identity.
int key_of(PyObject *rt, Key &key) {
    key = Key{false, static_cast<long long>(reinterpret_cast<uintptr_t>(rt))};
    PyObject *id = nullptr;
    int found = PyObject_GetOptionalAttr(rt, S.n.id, &id);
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

// Frees a record nobody holds unless it must be kept; returns the pin for the
// caller to release once the registry is consistent again (its release may
// run code that comes back here).
[[nodiscard]] PyObject *free_record(Target *t) {
    if (t->listed) records.erase(t->key);
    if (t->parked) std::erase(parked, t);
    PyObject *pin = t->pin;
    delete t;
    return pin;
}

[[nodiscard]] PyObject *maybe_free(Target *t) {
    if (!t->holders.empty()) return nullptr;
    if (t->listed && t->unloaded) {
        if (t->key.by_id) return nullptr;
        if (Py_REFCNT(t->pin) > 1) {
            if (!t->parked) {
                parked.push_back(t);
                t->parked = true;
            }
            return nullptr;
        }
    }
    return free_record(t);
}

// Frees the parked records whose object only the registry still references.
// The references go after the registry is consistent (a release may run code
// that comes back here).
void sweep_parked() {
    if (parked.empty()) return;
    std::vector<PyObject *> pins;
    for (size_t i = 0; i < parked.size();) {
        Target *t = parked[i];
        if (t->holders.empty() && Py_REFCNT(t->pin) == 1)
            pins.push_back(free_record(t));  // erases parked[i]
        else
            ++i;
    }
    for (PyObject *pin : pins) Py_XDECREF(pin);
}

[[nodiscard]] PyObject *drop_claim(Self *self) {
    auto it = claims.find(self);
    if (it == claims.end()) return nullptr;
    Target *t = it->second;
    claims.erase(it);
    if (t->unloaded) --stale_claims;
    std::erase(t->holders, self);
    return maybe_free(t);
}

}  // namespace

int resync(Self *self, How how) {
    sweep_parked();
    PyObject *rt = self->render_texture;
    bool wants = self->loaded && rt && rt != Py_None;
    Key key{};
    int result = 0;
    if (wants) {
        Py_INCREF(rt);
        result = key_of(rt, key);
        // The lookup may run code that rewrites the fields; that write resyncs itself.
        bool moved = self->render_texture != rt || !self->loaded;
        Py_DECREF(rt);
        if (moved) return result;
    }
    qbrt::Ref released = qbrt::Ref::steal(drop_claim(self));
    if (!wants) return result;
    qbrt::Ref replaced;
    try {
        auto it = records.find(key);
        Target *t = it == records.end() ? nullptr : it->second;
        bool fresh = !t || how == How::Loaded || (how == How::Wrapped && t->unloaded);
        if (!fresh && t->unloaded && how == How::Restored) {
            self->loaded = 0;
            return result;
        }
        if (fresh) {
            auto *n = new Target{key};
            n->holders.reserve(1);
            if (t) {
                t->listed = false;
                records.erase(it);
                replaced = qbrt::Ref::steal(maybe_free(t));
            }
            records.emplace(key, n);
            n->listed = true;
            if (!key.by_id) n->pin = Py_NewRef(rt);
            t = n;
        }
        t->holders.push_back(self);
        claims.emplace(self, t);
        if (t->unloaded) ++stale_claims;
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return -1;
    }
    return result;
}

void forget(Self *self) {
    Py_XDECREF(drop_claim(self));
    sweep_parked();
}

bool claim_unloaded(Self *self) {
    auto it = claims.find(self);
    return it != claims.end() && it->second->unloaded;
}

Share share_of(Self *self) {
    auto it = claims.find(self);
    if (it == claims.end()) return Share::Unclaimed;
    const Target *t = it->second;
    if (t->unloaded) return Share::Unloaded;
    return t->holders.size() > 1 ? Share::Shared : Share::Sole;
}

void unloaded_through(Self *self) {
    auto it = claims.find(self);
    if (it == claims.end()) return;
    Target *t = it->second;
    t->unloaded = true;
    for (Self *h : t->holders) {
        h->loaded = 0;
        claims.erase(h);
    }
    t->holders.clear();
    Py_XDECREF(maybe_free(t));
}

}  // namespace qb_render_tex::owner
