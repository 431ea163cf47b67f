/*
 * Builds the file groups of camera pictures. forFile makes a group of one given file. forPicture
 * reads the name's number through the DcfRules functions, collects every file of the same folder
 * carrying it, and records the single main file by index. Both keep the new group in a Fresh so
 * that a failure destroys it, and turn thrown codes into kCleanedUp.
 */
#include "DCFObject.h"

#include <new>

#include "DcfRules.h"
#include "Failure.h"

namespace framework {

namespace {
constexpr char kDCFObjectSelf[] = "DCFObject::self";
}  // namespace

const Key DCFObject::self(kDCFObjectSelf);

void* DCFObject::lookup(const Key& key) { return key == self ? this : nullptr; }

DCFObject* DCFObject::forFile(File* file) {
    Fresh<DCFObject> group(new (std::nothrow) DCFObject);
    if (!group) fail(kCleanedUp);
    try {
        // add throws kNoMemory, answered here as kCleanedUp.
        group->add(file);
    } catch (int) {
        fail(kCleanedUp);
    }
    return group.release();
}

DCFObject* DCFObject::forPicture(File& file) {
    const int number = dcfFileNumber(file.name());
    if (number == 0) return nullptr;
    Fresh<DCFObject> group(new (std::nothrow) DCFObject);
    if (!group) fail(kCleanedUp);
    try {
        Ref<File> folder(file.parent());
        if (!folder) fail(kPathNotFound);
        collectDcfFiles(number, *folder, group->files_);
        // mainIndex_ ends at the last main file seen, which is only kept when it is the only one.
        int mains = 0;
        for (int i = 0; i < group->files_.count(); ++i) {
            if (!isMainDcfFile(*group->files_.at(i))) continue;
            group->mainIndex_ = i;
            ++mains;
        }
        if (mains != 1) return nullptr;  // no picture, or two that claim the number
    } catch (int) {
        fail(kCleanedUp);
    } catch (long) {
        fail(kCleanedUp);
    }
    return group.release();
}

void DCFObject::add(File* file) {
    // Room first: a file nobody holds yet would die with the list's reference
    // if the append failed.
    files_.makeRoom();
    files_.append(Ref<File>(file));
}

int DCFObject::fileNumber() {
    // 0 when mainIndex_ lies beyond the list, as in an empty group.
    File* main = mainFile();
    return main ? dcfFileNumber(main->name()) : 0;
}

}  // namespace framework
