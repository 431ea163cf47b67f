// A growable list: an `Array` used as storage (its count is the capacity) and a
// count of the entries in use.  Every list grows by `growBy`, capacity / 3 + 4,
// so an empty list grows to 4, 9, 16, 25, 37 ... entries.  A list of `Ref`s owns
// one reference per entry in use; entries beyond the count are empty.
// Single-threaded.
#pragma once

#include <cstdint>

#include "Array.h"
#include "Ref.h"

namespace framework {

template <class T>
class List {
public:
    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    virtual ~List() = default;
    virtual int growBy() const { return storage_.count() / 3 + 4; }

    int count() const { return count_; }
    int capacity() const { return storage_.count(); }
    T& at(int i) { return storage_.at(i); }
    const T& at(int i) const { return storage_.at(i); }

    // Appends `value` and answers its index.  Throws kNoMemory, with the list
    // unchanged, when the storage cannot grow.
    int append(const T& value) {
        if (count_ == storage_.count()) {
            T kept = value;  // `value` may live in the storage about to move
            storage_.resize(storage_.count() + growBy());
            storage_.at(count_) = kept;
        } else {
            storage_.at(count_) = value;
        }
        return count_++;
    }

    // Grows the storage when it is full, so that the next append cannot fail.
    // Throws kNoMemory, with the list unchanged, when it cannot grow.  A caller
    // that must not make the entry's value before it knows there is room (a
    // reference that would be a fresh object's only one, and would destroy it
    // when the append failed) makes room first.
    void makeRoom() {
        if (count_ == storage_.count()) storage_.resize(storage_.count() + growBy());
    }

    // Removes entry i, keeping the order of the others.  The removed entry is
    // destroyed only after the list is consistent again; removing the last
    // entry frees the storage.
    void removeAt(int i) {
        if (i < 0 || i >= count_) return;
        if (count_ == 1) {
            count_ = 0;
            storage_.resize(0);
            return;
        }
        [[maybe_unused]] T removed = storage_.at(i);  // destroyed once the list is consistent
        --count_;
        for (int k = i; k < count_; ++k) storage_.at(k) = storage_.at(k + 1);
        storage_.at(count_) = T();
    }

    // Removes entry i by moving the last entry into its place (the order of the
    // others is not kept); the storage stays.
    void removeAtMovingLast(int i) {
        if (i < 0 || i >= count_) return;
        [[maybe_unused]] T removed = storage_.at(i);  // destroyed once the list is consistent
        --count_;
        if (i != count_) storage_.at(i) = storage_.at(count_);
        storage_.at(count_) = T();
    }

    // The first index whose entry equals `value`, or count when there is none.
    int indexOf(const T& value) const {
        for (int i = 0; i < count_; ++i)
            if (storage_.at(i) == value) return i;
        return count_;
    }

    // Calls fn(&entry, argument) for each entry in index order.  The count is
    // read again after every call, so entries appended during the walk are
    // visited too.
    void forEach(void (*fn)(T* entry, void* argument), void* argument) {
        forEachEntry([&](T& entry) { fn(&entry, argument); });
    }
    template <class F>
    void forEachEntry(F&& fn) {
        for (int i = 0; i < count_; ++i) fn(storage_.at(i));
    }

    // Frees the storage; count and capacity become 0.
    void clear() {
        count_ = 0;
        storage_.resize(0);
    }

private:
    Array<T> storage_;
    std::int32_t count_ = 0;
};

// A list of counted references.
template <class T>
using RefArray = List<Ref<T>>;

}  // namespace framework
