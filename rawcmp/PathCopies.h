// The path copies that QvrCmpOpen made for path handles and that were not
// freed yet.
//
// A handle record belongs to the client, who sets only its kind before the
// first open: its size and data words may be left over from another use of
// the record, or never set at all.  So the library frees, and reads as a path,
// only a pointer it finds here; what it allocated is known on its side, never
// taken from the record.
//
// Calls are serialised by the client, as for every export; nothing here locks.
#pragma once

namespace qvrcmp {

class PathCopies {
public:
    // A new copy of `path` (kept here until released), or null when memory fails.
    static char* make(const char* path);
    // Whether `p` is a copy made by `make` and not released yet.
    static bool holds(const void* p);
    // Frees `p` when it is such a copy; anything else is left alone.  Answers
    // whether it freed.
    static bool release(const void* p);
};

}  // namespace qvrcmp
