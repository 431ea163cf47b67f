// The machine's logical drives (A: to Z:) and the volumes on them or on
// network shares.
//
// Drives and volumes are counted objects.  A drive keeps its current volume
// and a volume its root folder, made on first use.  The walks go over the
// drives from A: upward (Windows: WinDrive::enumerate) and over the readable
// volumes of those drives; a failure inside a walk, the callback's included,
// is thrown as kCleanedUp after the walk has let go of what it held.  One
// thread at a time.
#pragma once

#include <cstdint>

#include "File.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"

namespace framework {

class Volume;

// Kinds of drives and volumes.
enum : int {
    kNoDrive = 0,     // no drive, or a type not known
    kLocalDrive = 1,  // fixed, removable or RAM disk
    kCdRom = 2,
    kNetworkDrive = 3,
};

class Drive : public virtual Object {
public:
    class Visitor {
    public:
        virtual int visit(Ref<Drive>& drive) = 0;

    protected:
        ~Visitor() = default;
    };

    // 0 for A: to 25 for Z:.
    virtual int number() = 0;
    virtual int kind() = 0;
    // 1 for a removable drive or a CD-ROM.
    virtual int isRemovable() = 0;
    // A new volume for the medium in the drive, or null when none can be read.
    virtual Volume* createVolume() = 0;

    // The drive's volume, made again when there was none or the medium
    // changed; null without a readable medium.  Borrowed.
    Volume* volume();

    // Walks over every drive.
    static void forEach(Visitor& visitor);
    static void forEachCall(void (*fn)(Drive* drive, void* data), void* data);
    static void collect(Visitor& filter, List<Ref<Drive>>& list);
    static void collectCall(int (*filter)(Drive* drive, void* data), void* data, List<Ref<Drive>>& list);
    static Ref<Drive> findFirst(Visitor& filter);

private:
    Ref<Volume> volume_;
};

class Volume : public virtual Object {
public:
    class Visitor {
    public:
        virtual int visit(Ref<Volume>& volume) = 0;

    protected:
        ~Visitor() = default;
    };

    // 0 to 25 for a drive-letter volume, -1 for a network share.
    virtual int driveNumber() = 0;
    virtual int kind() = 0;
    // 0 while the medium is the one that was read.
    virtual int checkChanged() = 0;
    virtual int isRemovable() = 0;
    // The label read when the volume was made (at most 31 characters).
    virtual const char* label() = 0;
    // The total size in units of 1,024 bytes (0xFFFFFFFF for larger volumes),
    // 0 when it cannot be read.
    virtual std::uint32_t capacityKilobytes() = 0;
    // A new file object for the root; throws kCleanedUp when there is none.
    virtual File* createRootFolder() = 0;
    // C:\ or \\server\share\.
    virtual const char* rootPath() = 0;

    // The root folder, made on first use and kept.  Borrowed.
    File* rootFolder();

    // A new volume for the drive or share of `file`'s path, or null.
    static Volume* volumeOf(File* file);
    // The first readable volume, over the drives in order, for which
    // `callback` answers non-zero; null when there is none.
    static Ref<Volume> findVolume(int (*callback)(Volume* volume, void* data), void* data);

    static void forEach(Visitor& visitor);
    static void forEachCall(void (*fn)(Volume* volume, void* data), void* data);
    static void collect(Visitor& filter, List<Ref<Volume>>& list);
    static void collectCall(int (*filter)(Volume* volume, void* data), void* data, List<Ref<Volume>>& list);
    static Ref<Volume> findFirst(Visitor& filter);

private:
    Ref<File> rootFolder_;
};

}  // namespace framework
