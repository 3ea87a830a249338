// Containers over the interpreter's allocator (PyMem_*): a growable array and
// a hash map of 64-bit keys. A failed allocation is a MemoryError like any
// other (and the allocation-failure sweeps reach it); no C++ exception, no
// out-of-line libstdc++ symbol.
//
// Rules of use:
//  - elements are trivially copyable and moved with memcpy;
//  - every growing call returns false with MemoryError set when it fails, the
//    container unchanged;
//  - the destructor frees the storage: a container meant to live for the
//    process is allocated once and never destroyed (the interpreter may be gone
//    when static destructors run).
#pragma once
#include <Python.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace qbrt {

template <class T>
class Vec {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    constexpr Vec() noexcept = default;
    Vec(const Vec &) = delete;
    Vec &operator=(const Vec &) = delete;
    Vec(Vec &&o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)),
                            capacity_(std::exchange(o.capacity_, 0)) {}
    Vec &operator=(Vec &&o) noexcept {
        Vec tmp(std::move(o));
        swap(tmp);
        return *this;
    }
    ~Vec() { PyMem_Free(data_); }

    void swap(Vec &o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
    }

    T *begin() noexcept { return data_; }
    T *end() noexcept { return data_ + size_; }
    const T *begin() const noexcept { return data_; }
    const T *end() const noexcept { return data_ + size_; }
    T *data() noexcept { return data_; }
    const T *data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T &operator[](size_t i) noexcept { return data_[i]; }
    const T &operator[](size_t i) const noexcept { return data_[i]; }

    // Room for `n` elements in all; false with MemoryError when it cannot be had.
    bool reserve(size_t n) {
        if (n <= capacity_) return true;
        if (n > PY_SSIZE_T_MAX / sizeof(T)) {
            PyErr_NoMemory();
            return false;
        }
        void *grown = PyMem_Realloc(data_, n * sizeof(T));
        if (!grown) {
            PyErr_NoMemory();
            return false;
        }
        data_ = static_cast<T *>(grown);
        capacity_ = n;
        return true;
    }

    // Room for `extra` more elements, the storage at least doubled when it
    // grows: amortised constant cost per element added.
    bool reserve_more(size_t extra) {
        if (extra <= capacity_ - size_) return true;
        if (extra > PY_SSIZE_T_MAX / sizeof(T) - size_) {
            PyErr_NoMemory();
            return false;
        }
        size_t doubled = capacity_ ? capacity_ * 2 : 4;
        return reserve(size_ + extra > doubled ? size_ + extra : doubled);
    }

    bool push_back(const T &value) {
        if (size_ == capacity_ && !reserve(capacity_ ? capacity_ * 2 : 4)) return false;
        std::memcpy(static_cast<void *>(data_ + size_), &value, sizeof(T));
        ++size_;
        return true;
    }

    // Removes every element equal to `value`, keeping the order of the rest.
    void erase_value(const T &value) noexcept {
        size_t kept = 0;
        for (size_t i = 0; i < size_; ++i)
            if (!(data_[i] == value)) data_[kept++] = data_[i];
        size_ = kept;
    }

    // Keeps the first `n` elements (n <= size()).
    void truncate(size_t n) noexcept {
        if (n < size_) size_ = n;
    }

    void clear() noexcept { size_ = 0; }

    // Hands the storage out (to be freed with PyMem_Free); the array is empty after.
    T *release(size_t &size) noexcept {
        size = std::exchange(size_, 0);
        capacity_ = 0;
        return std::exchange(data_, nullptr);
    }

private:
    T *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Static storage for a container that lives as long as the process: built
// by constant initialisation, never destroyed (static destructors may run after
// the interpreter is gone).
template <class T>
union Forever {
    T value;
    constexpr Forever() : value() {}
    ~Forever() {}
    T &operator*() noexcept { return value; }
    T *operator->() noexcept { return &value; }
};

// Open addressing with linear probing; deletion shifts the following entries
// back, so no tombstones build up. Keys are 64-bit words (numbers or addresses).
template <class V>
class HashMap {
    static_assert(std::is_trivially_copyable_v<V>);

public:
    constexpr HashMap() noexcept = default;
    HashMap(const HashMap &) = delete;
    HashMap &operator=(const HashMap &) = delete;
    ~HashMap() { PyMem_Free(slots_); }

    size_t size() const noexcept { return count_; }

    // The value of `key`, or null.
    V *find(uint64_t key) noexcept {
        if (!count_) return nullptr;
        for (size_t i = index(key);; i = next(i)) {
            Slot &s = slots_[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
        }
    }

    // Sets the value of `key`; false with MemoryError (the map unchanged) when
    // a new key needs room that cannot be had.
    bool set(uint64_t key, const V &value) {
        if (V *v = find(key)) {
            *v = value;
            return true;
        }
        if ((count_ + 1) * 2 > capacity_ && !grow()) return false;
        place(key, value);
        return true;
    }

    // Room for `n` keys in all, so that as many sets of new keys cannot fail.
    bool reserve(size_t n) {
        while (n * 2 > capacity_)
            if (!grow()) return false;
        return true;
    }

    void erase(uint64_t key) noexcept {
        if (!count_) return;
        size_t i = index(key);
        for (;; i = next(i)) {
            if (!slots_[i].used) return;
            if (slots_[i].key == key) break;
        }
        // Backward shift: each later entry of the run moves into the hole when
        // its home does not lie between the hole and itself.
        size_t hole = i;
        for (size_t j = next(i); slots_[j].used; j = next(j)) {
            size_t home = index(slots_[j].key);
            bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays) continue;
            slots_[hole] = slots_[j];
            hole = j;
        }
        slots_[hole].used = false;
        --count_;
    }

    // Calls f(key, value&) for every entry; f must not change the map.
    template <class F>
    void each(F &&f) {
        for (size_t i = 0; i < capacity_; ++i)
            if (slots_[i].used) f(slots_[i].key, slots_[i].value);
    }

private:
    struct Slot {
        uint64_t key;
        V value;
        bool used;
    };

    static uint64_t mix(uint64_t k) noexcept {
        // Addresses and small ids share their low bits: spread them (splitmix64's finaliser).
        k ^= k >> 30;
        k *= 0xbf58476d1ce4e5b9ull;
        k ^= k >> 27;
        k *= 0x94d049bb133111ebull;
        return k ^ (k >> 31);
    }
    size_t index(uint64_t key) const noexcept { return static_cast<size_t>(mix(key)) & (capacity_ - 1); }
    size_t next(size_t i) const noexcept { return (i + 1) & (capacity_ - 1); }

    void place(uint64_t key, const V &value) noexcept {
        size_t i = index(key);
        while (slots_[i].used) i = next(i);
        slots_[i].key = key;
        slots_[i].value = value;
        slots_[i].used = true;
        ++count_;
    }

    bool grow() {
        size_t capacity = capacity_ ? capacity_ * 2 : 16;
        auto *fresh = static_cast<Slot *>(PyMem_Calloc(capacity, sizeof(Slot)));
        if (!fresh) {
            PyErr_NoMemory();
            return false;
        }
        Slot *old = std::exchange(slots_, fresh);
        size_t old_capacity = std::exchange(capacity_, capacity);
        count_ = 0;
        for (size_t i = 0; i < old_capacity; ++i)
            if (old[i].used) place(old[i].key, old[i].value);
        PyMem_Free(old);
        return true;
    }

    Slot *slots_ = nullptr;
    size_t capacity_ = 0;  // a power of two, or 0
    size_t count_ = 0;
};

// The layout of libstdc++'s std::vector<T> (start, finish, end of storage),
// for native entries whose signature passes one by value. It has a destructor
// of its own, so it is passed the way std::vector is: by the address of a
// temporary the caller builds and destroys. An entry only reads it. One made
// here owns PyMem storage.
template <class T>
struct StdVectorLayout {
    T *start = nullptr;
    T *finish = nullptr;
    T *end_of_storage = nullptr;

    StdVectorLayout() noexcept = default;
    StdVectorLayout(const StdVectorLayout &) = delete;
    StdVectorLayout &operator=(const StdVectorLayout &) = delete;
    ~StdVectorLayout() { PyMem_Free(start); }

    // Takes over the storage of `v`.
    void adopt(Vec<T> &v) noexcept {
        PyMem_Free(start);
        size_t n;
        start = v.release(n);
        finish = end_of_storage = start + n;
    }

    const T *data() const noexcept { return start; }
    size_t size() const noexcept { return static_cast<size_t>(finish - start); }
    bool empty() const noexcept { return start == finish; }
};
static_assert(sizeof(StdVectorLayout<float>) == 3 * sizeof(void *));

}  // namespace qbrt
