/*
 * Presents the logical drives that the volume calls report as Drive objects, each known by a
 * letter index from 0 for A:. enumerate builds them in letter order and stops at the first one the
 * callback accepts. The other queries ask the volume calls about the drive's root each time they
 * are called.
 */
#include "WinDrive.h"

#include <new>

#include "Failure.h"
#include "VolumeCalls.h"
#include "WinVolume.h"

namespace framework {

namespace {
constexpr char kWinDriveAccess[] = "WinDrive::access";
}  // namespace

const Key WinDrive::access(kWinDriveAccess);

Ref<Drive> WinDrive::enumerate(int (*callback)(Drive*, void*), void* data) {
    try {
        const DWORD drives = VolumeCalls::current().logicalDrives();
        for (int index = 0; index < 26; ++index) {
            // Bit n of the mask is drive n: a mask of 12 (bits 2 and 3) visits C: and D: only.
            if (!(drives & (1u << index))) continue;
            Ref<Drive> drive(throwIfNull(new (std::nothrow) WinDrive(index)));
            if (callback(drive.get(), data)) return drive;
        }
    } catch (...) {
        fail(kCleanedUp);
    }
    return Ref<Drive>();
}

int WinDrive::number() { return index_; }

namespace {
UINT typeOf(int index) {
    const char root[4] = {static_cast<char>('A' + index), ':', '\\', '\0'};
    return VolumeCalls::current().driveType(root);
}
}  // namespace

int WinDrive::kind() { return driveKindOf(typeOf(index_)); }

int WinDrive::isRemovable() { return isRemovableType(typeOf(index_)); }

Volume* WinDrive::createVolume() { return WinVolume::forDrive(index_); }

void* WinDrive::lookup(const Key& key) { return key == access ? this : nullptr; }

}  // namespace framework
