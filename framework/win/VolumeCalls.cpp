/*
 * Routes drive and volume questions through an object whose virtual members call the ANSI Windows
 * functions directly. A file-level pointer selects the object in use, starting at a built-in
 * instance. install swaps it and answers the old one, so a caller can put that back.
 */
#include "VolumeCalls.h"

namespace framework {

namespace {
VolumeCalls systemCalls;
VolumeCalls* installed = &systemCalls;
}  // namespace

DWORD VolumeCalls::logicalDrives() { return GetLogicalDrives(); }

UINT VolumeCalls::driveType(const char* root) { return GetDriveTypeA(root); }

BOOL VolumeCalls::volumeInformation(const char* root, char* label, DWORD labelSize, DWORD* serial) {
    return GetVolumeInformationA(root, label, labelSize, serial, nullptr, nullptr, nullptr, 0);
}

BOOL VolumeCalls::diskFreeSpace(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                                DWORD* freeClusters, DWORD* totalClusters) {
    return GetDiskFreeSpaceA(root, sectorsPerCluster, bytesPerSector, freeClusters, totalClusters);
}

VolumeCalls& VolumeCalls::current() { return *installed; }

VolumeCalls* VolumeCalls::install(VolumeCalls* calls) {
    VolumeCalls* previous = installed;
    // Null restores the built-in object, so current() always has an object to dereference.
    installed = calls ? calls : &systemCalls;
    return previous;
}

}  // namespace framework
