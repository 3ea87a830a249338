// A check made once about a class, kept while the class's version tag says the
// class is unchanged.
//
// Assumptions, each what CPython guarantees for 3.12 and 3.13:
//  - a tag of 0, or on 3.12 a class without Py_TPFLAGS_VALID_VERSION_TAG,
//    vouches for nothing: such a class is never remembered (tags can run out);
//  - assigning or deleting any attribute of the class or of any of its bases
//    (PyType_Modified) drops its tag, and the next lookup gives it a new one;
//  - tags are never handed out twice in a process, so a class freed and
//    another made at the same address cannot match: `type` is compared, never
//    dereferenced, and needs no reference;
//  - the check itself reads only what the tag covers (the class's MRO dicts
//    through qbrt::type_lookup), never the instance or the metaclass.
#pragma once
#include "compat.hpp"

namespace qbrt {

struct TypeTagGuard {
    PyTypeObject *type = nullptr;  // the class checked, or null
    unsigned int tag = 0;          // its version tag when checked

    // True when `t` is the class remembered and unchanged since (a
    // remembered tag is never 0, the tag of a changed class).
    bool valid(PyTypeObject *t) const { return t == type && type_version_tag(t) == tag; }

    // True when `t` has a tag that can vouch for a check.
    static bool has_tag(PyTypeObject *t) { return type_has_version_tag(t); }

    // Remembers `t`, just checked, at its current tag; false (nothing kept)
    // when the class has no tag to vouch for the check.
    bool remember(PyTypeObject *t) {
        if (!has_tag(t)) return false;
        type = t;
        tag = type_version_tag(t);
        return true;
    }
};

}  // namespace qbrt
