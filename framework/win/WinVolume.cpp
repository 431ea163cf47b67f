/*
 * Makes Volume objects for drive letters and network shares. Both kinds read the serial number and
 * label through WinVolume::read using VolumeCalls::current(). A volume is handed out only after
 * that read succeeds. Later, checkChanged compares a new query with the stored values. volumeOf
 * picks one of the two factories from the first character of a file's path.
 */
#include "WinVolume.h"

#include <cstring>
#include <memory>
#include <new>

#include "Failure.h"
#include "PathText.h"
#include "VolumeCalls.h"
#include "WinFile.h"

namespace framework {

namespace {

constexpr char kWinVolumeLocal[] = "WinVolume::local";
constexpr char kWinVolumeNetwork[] = "WinVolume::network";

class DriveVolume final : public WinVolume {
public:
    // Example: index 2 gives the root "C:\".
    explicit DriveVolume(int index) : root_{static_cast<char>('A' + index), ':', '\\', '\0'} {}
    using WinVolume::read;

    int driveNumber() override { return root_[0] - 'A'; }
    const char* rootPath() override { return root_; }
    int checkChanged() override {
        char label[32] = {};
        DWORD serial = 0;
        // Answers 1 when the medium cannot be read or its serial or label differ from the stored
        // ones.
        if (!VolumeCalls::current().volumeInformation(root_, label, sizeof label, &serial)) return 1;
        if (serial != serial_ || lstrcmpA(label, label_) != 0) return 1;
        return serial != 0 ? 0 : 3;  // a serial number of 0 tells nothing: read again
    }
    void* lookup(const Key& key) override { return key == local ? this : nullptr; }

private:
    char root_[4];
};

class ShareVolume final : public WinVolume {
public:
    // forShare keeps root shorter than MAX_PATH.
    explicit ShareVolume(const char* root) { std::strcpy(root_, root); }
    using WinVolume::read;

    int driveNumber() override { return -1; }
    const char* rootPath() override { return root_; }
    // A share only checks that its root still answers; the serial number is not compared.
    int checkChanged() override {
        DWORD serial = 0;
        return VolumeCalls::current().volumeInformation(root_, nullptr, 0, &serial) ? 0 : 1;
    }
    void* lookup(const Key& key) override { return key == network ? this : nullptr; }

private:
    char root_[MAX_PATH];
};

}  // namespace

const Key WinVolume::local(kWinVolumeLocal);
const Key WinVolume::network(kWinVolumeNetwork);

// Any type not listed, such as an unknown type or no root directory, is kNoDrive.
int driveKindOf(UINT type) {
    switch (type) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
    case DRIVE_RAMDISK:
        return kLocalDrive;
    case DRIVE_REMOTE:
        return kNetworkDrive;
    case DRIVE_CDROM:
        return kCdRom;
    default:
        return kNoDrive;
    }
}

int isRemovableType(UINT type) { return type == DRIVE_REMOVABLE || type == DRIVE_CDROM; }

Volume* WinVolume::forDrive(int index) {
    if (index < 0 || index > 25) return nullptr;
    // The object reaches the caller only after read succeeds.
    Fresh<DriveVolume> volume(new (std::nothrow) DriveVolume(index));
    if (!volume || !volume->read()) return nullptr;
    return volume.release();
}

Volume* WinVolume::forShare(const char* path) {
    if (!path || path[0] != '\\' || path[1] != '\\') return nullptr;
    const char* server = path + 2;
    // Example: "\\srv\data\docs\a.txt" gives the root "\\srv\data\". An empty server or share name
    // gives null, as does a path without the backslash after the share, such as "\\srv\data".
    const char* afterServer = findCharOrEnd(server, '\\');
    if (afterServer == server || !*afterServer) return nullptr;
    const char* share = afterServer + 1;
    const char* afterShare = findCharOrEnd(share, '\\');
    if (afterShare == share || !*afterShare) return nullptr;
    const std::size_t length = static_cast<std::size_t>(afterShare + 1 - path);
    if (length >= MAX_PATH) return nullptr;
    char root[MAX_PATH];
    std::memcpy(root, path, length);
    root[length] = '\0';
    Fresh<ShareVolume> volume(new (std::nothrow) ShareVolume(root));
    if (!volume || !volume->read()) return nullptr;
    return volume.release();
}

bool WinVolume::read() {
    return VolumeCalls::current().volumeInformation(rootPath(), label_, sizeof label_, &serial_) != 0;
}

int WinVolume::kind() { return driveKindOf(VolumeCalls::current().driveType(rootPath())); }

int WinVolume::isRemovable() { return isRemovableType(VolumeCalls::current().driveType(rootPath())); }

const char* WinVolume::label() { return label_; }

std::uint32_t WinVolume::capacityKilobytes() {
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!VolumeCalls::current().diskFreeSpace(rootPath(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                                              &totalClusters))
        return 0;
    const std::uint64_t cluster = std::uint64_t{sectorsPerCluster} * bytesPerSector;
    const std::uint64_t kilobytes =
        cluster >= 1024 ? cluster / 1024 * totalClusters : cluster * totalClusters / 1024;
    return kilobytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kilobytes);
}

File* WinVolume::createRootFolder() {
    try {
        return WinFile::create(rootPath());
    } catch (...) {
        // Any failure of WinFile::create becomes kCleanedUp.
        fail(kCleanedUp);
    }
}

Volume* Volume::volumeOf(File* file) {
    auto* spec = lookupAs<WinFile::Spec>(file, WinFile::spec);
    if (!spec) return nullptr;
    const char* path = spec->path();
    if (path[0] == '\\') return WinVolume::forShare(path);
    const unsigned char letter = static_cast<unsigned char>(path[0]);
    // Lower-case letters are folded to upper case. A first character that is not a letter gives an
    // index outside 0..25, so forDrive answers null.
    const int upper = letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter;
    return WinVolume::forDrive(upper - 'A');
}

}  // namespace framework
