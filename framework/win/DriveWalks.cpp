// The walks over drives and volumes, built on the platform's drive enumeration
// and Volume::findVolume.
#include "Drive.h"

#include "WinDrive.h"

namespace framework {

// The volume is made on the first call, and made again whenever the held one reports a change
// through checkChanged; the new volume replaces the held reference.
Volume* Drive::volume() {
    if (!volume_ || volume_->checkChanged()) volume_.assign(createVolume());
    return volume_.get();
}

// The root folder is made once and then kept by this volume, so later calls answer the same
// object.
File* Volume::rootFolder() {
    if (!rootFolder_) rootFolder_.assign(createRootFolder());
    return rootFolder_.get();
}

namespace {

// Carries the list to fill and the filter with its data through the single void* argument that the
// enumerations pass to their callback.
template <class T>
struct ListAndFilter {
    List<Ref<T>>* list;
    int (*filter)(T*, void*);
    void* data;
};

// Adapters that turn a Visitor into the int(T*, void*) callbacks the walks take: visit passes on
// the visitor's answer, while visitIgnoring and collect answer 0, as findVolume's own callback
// does for a drive it passes over.
template <class T>
struct VisitorCall {
    static int visit(T* item, void* data) {
        // The visitor takes a Ref, so the item is held for the length of the call.
        Ref<T> held(item);
        return static_cast<typename T::Visitor*>(data)->visit(held);
    }
    static int visitIgnoring(T* item, void* data) {
        visit(item, data);
        return 0;
    }
    static int collect(T* item, void* data) {
        auto* c = static_cast<ListAndFilter<T>*>(data);
        Ref<T> held(item);
        if (c->filter(item, c->data)) c->list->append(held);
        return 0;
    }
};

// A plain function pointer stored as void* beside its data, so one callIgnoring per type serves
// every forEachCall.
struct FunctionAndData {
    void* fn;
    void* data;
};

template <class T>
int callIgnoring(T* item, void* data) {
    auto* c = static_cast<FunctionAndData*>(data);
    // Casts back to the exact type that forEachCall stored, so the call goes through the
    // function's real type.
    reinterpret_cast<void (*)(T*, void*)>(c->fn)(item, c->data);
    return 0;
}

}  // namespace

void Drive::forEach(Visitor& visitor) { WinDrive::enumerate(VisitorCall<Drive>::visitIgnoring, &visitor); }

void Drive::forEachCall(void (*fn)(Drive*, void*), void* data) {
    FunctionAndData c{reinterpret_cast<void*>(fn), data};
    WinDrive::enumerate(callIgnoring<Drive>, &c);
}

void Drive::collect(Visitor& filter, List<Ref<Drive>>& list) {
    ListAndFilter<Drive> c{&list, VisitorCall<Drive>::visit, &filter};
    WinDrive::enumerate(VisitorCall<Drive>::collect, &c);
}

void Drive::collectCall(int (*filter)(Drive*, void*), void* data, List<Ref<Drive>>& list) {
    ListAndFilter<Drive> c{&list, filter, data};
    WinDrive::enumerate(VisitorCall<Drive>::collect, &c);
}

// Answers whatever WinDrive::enumerate answers for a walk filtered by the visitor.
Ref<Drive> Drive::findFirst(Visitor& filter) { return WinDrive::enumerate(VisitorCall<Drive>::visit, &filter); }

void Volume::forEach(Visitor& visitor) { findVolume(VisitorCall<Volume>::visitIgnoring, &visitor); }

void Volume::forEachCall(void (*fn)(Volume*, void*), void* data) {
    FunctionAndData c{reinterpret_cast<void*>(fn), data};
    findVolume(callIgnoring<Volume>, &c);
}

void Volume::collect(Visitor& filter, List<Ref<Volume>>& list) {
    ListAndFilter<Volume> c{&list, VisitorCall<Volume>::visit, &filter};
    findVolume(VisitorCall<Volume>::collect, &c);
}

void Volume::collectCall(int (*filter)(Volume*, void*), void* data, List<Ref<Volume>>& list) {
    ListAndFilter<Volume> c{&list, filter, data};
    findVolume(VisitorCall<Volume>::collect, &c);
}

Ref<Volume> Volume::findFirst(Visitor& filter) { return findVolume(VisitorCall<Volume>::visit, &filter); }

// Asks each drive for its volume and skips drives that have none; the first volume the callback
// accepts is held in found, and the drive walk is given 1. When no volume is accepted, found stays
// empty.
Ref<Volume> Volume::findVolume(int (*callback)(Volume*, void*), void* data) {
    struct Search {
        int (*callback)(Volume*, void*);
        void* data;
        Ref<Volume> found;
    } search{callback, data, {}};
    WinDrive::enumerate(
        [](Drive* drive, void* s) {
            auto* search = static_cast<Search*>(s);
            // This may rebuild the drive's volume when the held one has changed.
            Volume* v = drive->volume();
            if (!v || !search->callback(v, search->data)) return 0;
            search->found.assign(v);
            return 1;
        },
        &search);
    return search.found;
}

}  // namespace framework
