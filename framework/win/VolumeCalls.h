// The Windows calls behind drives and volumes, in one replaceable place: a
// host shows only the drives it has (Wine: fixed ones), so tests put their own
// machine here.  The system's calls unless replaced; one thread at a time.
#pragma once

#include <windows.h>

namespace framework {

class VolumeCalls {
public:
    virtual ~VolumeCalls() = default;
    virtual DWORD logicalDrives();
    virtual UINT driveType(const char* root);
    // GetVolumeInformationA asking only for the label and the serial number.
    virtual BOOL volumeInformation(const char* root, char* label, DWORD labelSize, DWORD* serial);
    virtual BOOL diskFreeSpace(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                               DWORD* freeClusters, DWORD* totalClusters);

    // The calls in use.
    static VolumeCalls& current();
    // Puts `calls` in use (null: the system's) and answers the previous ones.
    static VolumeCalls* install(VolumeCalls* calls);
};

}  // namespace framework
