// The counted base of every framework object.
//
// Life cycle: an object is born with count 0; the first holder (a `Ref`, a list
// of `Ref`s, any owning field) makes it 1, and the release that takes the count
// from 1 back to 0 destroys it through `deleteSelf`.  A factory answers a fresh
// object (count 0): the caller stores it in a holder, or releases it, before
// anything else can destroy it.  Back pointers (a component's container, the
// singletons' own pointers) are plain and not counted.
//
// Every class derives from `Object` virtually, so an object with several
// framework bases has exactly one count.  Counts are plain integers: one object
// is counted on one thread only.
#pragma once

#include <memory>

#include "Key.h"

namespace framework {

class Object {
public:
    Object() = default;
    // A copy is a new object: its count starts again at 0.
    Object(const Object&) {}
    Object& operator=(const Object&) { return *this; }

    // The object, part or interface that answers `key`, or null.  A class
    // answers its own keys and passes every other one to its bases; the key
    // names the type of the answer.  Never throws.
    virtual void* lookup(const Key& key);
    virtual ~Object();
    // Destroys the object through its virtual destructor.
    virtual void deleteSelf();

    int referenceCount() const { return count_; }

private:
    friend void addRef(Object* object);
    friend void releaseObject(Object* object);
    int count_ = 0;
};

inline void addRef(Object* object) { ++object->count_; }

// Drops one reference; the last one destroys the object.  A count that is
// already 0 is the caller's fault and is not detected.
inline void releaseObject(Object* object) {
    if (--object->count_ == 0) object->deleteSelf();
}

// Null-safe `deleteSelf`, for an object that no holder has taken yet.
inline void deleteObject(Object* object) {
    if (object) object->deleteSelf();
}

// Owner of a fresh object (count 0) until it is handed to its caller or a
// holder: `release()` gives it up, anything else destroys it.
struct ObjectDeleter {
    void operator()(Object* object) const { deleteObject(object); }
};
template <class T>
using Fresh = std::unique_ptr<T, ObjectDeleter>;

// `lookup` of `key` on `object` as the type the key names; null when the object
// is null or does not answer the key.
template <class T>
T* lookupAs(Object* object, const Key& key) {
    return object ? static_cast<T*>(object->lookup(key)) : nullptr;
}

// The first base of simple counted objects: handle holders, small values.
class RefObject : public virtual Object {};

}  // namespace framework
