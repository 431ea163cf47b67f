// The framework's file: one path naming a file or folder, which need not exist
// yet.  A file object is a name, not an open file; reading and writing go
// through the streams of its `File::Storage` part.
//
// Files are counted objects: `clone` and `parent` answer fresh objects (count
// 0) that the caller stores in a `Ref`.  Operations that answer `File*` answer
// this object, so calls can be chained.  Failures are thrown as the codes of
// Failure.h; queries answer 0 or null.  A file object and its streams are used
// by one thread at a time.
//
// Parts reached through `lookup` are borrowed pointers, valid while the file
// object lives:
//   File::self       the File interface
//   File::storage    File::Storage, while the path is an existing file (not a folder)
//   File::directory  File::Directory, while the path is an existing folder
#pragma once

#include <cstdint>

#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"
#include "Stream.h"

namespace framework {

class File : public virtual Object {
public:
    class Storage;
    class Directory;
    class Visitor;

    static const Key self;
    static const Key storage;
    static const Key directory;

    // A new file object with the same path.
    virtual File* clone() = 0;
    // Makes the file (it must not exist yet): writable, or read-only for 0.
    virtual Storage* createFile(int writable) = 0;
    virtual Directory* createDirectory(int writable) = 0;
    virtual File* remove() = 0;
    // Moves the file or folder to `target`'s path; this object keeps its path.
    virtual File* moveTo(File& target) = 0;
    // Copies the file to `target`'s path, which must not exist yet.
    virtual File* copyTo(File& target) = 0;
    virtual File* setWritable(int writable) = 0;
    // 1 when moved, 0 when this system has no recycle bin.
    virtual int moveToRecycleBin() = 0;
    virtual int sameAs(File& other) = 0;
    virtual int exists() = 0;
    // 0 when `forWriting` and the file is read-only, else 1.
    virtual int isAccessible(int forWriting) = 0;
    // The last path component, or null; the text lives in this object until
    // its path changes.
    virtual const char* name() = 0;
    virtual File* setName(const char* name) = 0;
    // The text after the last dot of the name, or null (no dot, a leading
    // dot, nothing after the dot).
    virtual const char* extension() = 0;
    // Replaces the extension; null or "" removes it, one leading dot of the
    // text is ignored.
    virtual File* setExtension(const char* extension) = 0;
    // A new file object for the containing folder, or null.
    virtual File* parent() = 0;

    void* lookup(const Key& key) override;

    // A new, empty, writable file (folder) in `folder`, named from the clock:
    // "%08lX.tmp", then .001, .002 ... when the name is taken.  Throws
    // kCleanedUp when no name can be made or nothing can be created.
    static File* createTemporary(Directory& folder);
    static File* createTemporaryDirectory(Directory& folder);

    // The clock of the temporary names, seconds (time() unless replaced).
    // Answers the previous one.
    using Clock = long long (*)();
    static Clock setTemporaryClock(Clock clock);
};

// The contents of an existing file.
class File::Storage {
public:
    virtual File* file() = 0;
    // The size in bytes; -1 for a file of 4 GB or more.
    virtual std::int64_t size() = 0;
    // New streams on the file (count 0).  openWrite empties the file first;
    // openReadWrite keeps its contents.  A failure throws the cause's code.
    virtual Stream* openRead() = 0;
    virtual Stream* openWrite() = 0;
    virtual Stream* openReadWrite() = 0;

protected:
    ~Storage() = default;
};

// A caller's test or action for each entry of a folder walk.
class File::Visitor {
public:
    // Non-zero accepts the entry (collect, findFirst); forEach ignores it.
    virtual int visit(Ref<File>& entry) = 0;

protected:
    ~Visitor() = default;
};

// An existing folder: its children, walks over its entries and new temporary
// names in it.  Walks visit files and folders alike (hidden ones too), never
// "." or "..", in the order the file system answers; a folder that is missing
// or cannot be read has no entries.  A failure part-way through a walk (the
// visitor's or the list's exception, the file system's, no memory) reaches
// the caller after the walk has let go of what it held.
class File::Directory {
public:
    virtual File* file() = 0;
    // A new file object for the folder's path plus `name` (not checked).
    virtual File* child(const char* name) = 0;
    virtual Directory* forEach(Visitor& visitor) = 0;
    // Appends every accepted entry to `list`, in the order of the walk.
    virtual Directory* collect(Visitor& filter, List<Ref<File>>& list) = 0;
    // The first accepted entry, or null.
    virtual Ref<File> findFirst(Visitor& filter) = 0;

protected:
    ~Directory() = default;
};

}  // namespace framework
