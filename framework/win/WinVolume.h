// Volumes of Windows: one on a drive letter (root C:\) or on a network share
// (root \\server\share\).  The serial number and label are read when the
// object is made; without a readable medium there is no object.  A drive
// volume answers `WinVolume::local`, a share `WinVolume::network`.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Drive.h"
#include "Key.h"

namespace framework {

// The kind and removability of a GetDriveTypeA answer.
int driveKindOf(UINT driveType);
int isRemovableType(UINT driveType);

class WinVolume : public Volume {
public:
    static const Key local;
    static const Key network;

    // The volume of drive `index` (0 for A:), or null.
    static Volume* forDrive(int index);
    // The volume of the share that `path` begins with (\\server\share\...), or null.
    static Volume* forShare(const char* path);

    int kind() override;
    int isRemovable() override;
    const char* label() override;
    std::uint32_t capacityKilobytes() override;
    File* createRootFolder() override;

protected:
    WinVolume() = default;
    // Reads the serial number and label of the root; false without a medium.
    bool read();

    DWORD serial_ = 0;
    char label_[32] = {};
};

}  // namespace framework
