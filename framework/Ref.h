// A counted reference: one pointer to a framework object, or null, owning one
// reference to it.  The destructor releases it.  Single-threaded, like the
// counts it changes.
#pragma once

#include "Object.h"

namespace framework {

template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* object) { assign(object); }
    Ref(const Ref& other) { assign(other.object_); }
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    ~Ref() { release(); }

    Ref& operator=(const Ref& other) {
        assign(other.object_);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            release();
            object_ = other.object_;
            other.object_ = nullptr;
        }
        return *this;
    }
    Ref& operator=(T* object) {
        assign(object);
        return *this;
    }

    // Holds `object`.  The new object gains its reference before the old one
    // is released, so replacing an object by one that only the old one keeps
    // alive is safe; assigning the object already held changes nothing.
    void assign(T* object) {
        if (object == object_) return;
        T* old = object_;
        object_ = object;
        if (object) addRef(object);
        if (old) releaseObject(old);
    }

    // Drops the reference and forgets the object, whether or not other holders
    // keep it alive.
    void release() {
        T* old = object_;
        if (!old) return;
        object_ = nullptr;
        releaseObject(old);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.object_ == b.object_; }
    friend bool operator!=(const Ref& a, const Ref& b) { return a.object_ != b.object_; }

private:
    T* object_ = nullptr;
};

}  // namespace framework
