// Drives and volumes on a scripted machine, and the host's own C: drive.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Drive.h"
#include "Ref.h"
#include "VolumeCalls.h"
#include "WinDrive.h"
#include "WinFile.h"
#include "WinVolume.h"

// The suite's fixture takes the class's name, so the class is named in full.
namespace fw = framework;
using framework::Drive;
using framework::kLocalDrive;
using framework::kNetworkDrive;
using framework::List;
using framework::lookupAs;
using framework::Ref;
using framework::VolumeCalls;
using framework::WinDrive;
using framework::WinFile;
using framework::WinVolume;

namespace {

// A machine of drives and media, by root.
struct ScriptedMachine : VolumeCalls {
    // One root's scripted answers. The defaults describe a fixed drive with a medium, serial 1,
    // and 1000 clusters of one 512-byte sector each, which is 500 KB.
    struct Medium {
        UINT type = DRIVE_FIXED;
        bool present = true;
        DWORD serial = 1;
        std::string label;
        DWORD sectorsPerCluster = 1, bytesPerSector = 512, totalClusters = 1000;
    };
    // Keyed by the root exactly as the framework passes it, such as "E:\\" or
    // "\\\\server\\share\\". A test's operator[] creates an entry with the defaults above, so
    // naming a root is enough to make it exist.
    std::map<std::string, Medium> media;
    int reads = 0;

    // Only three-character roots are drive letters, so share roots never set a bit. For example,
    // "C:\\" sets bit 2 and "G:\\" sets bit 6, which are the drive numbers the walk test expects.
    DWORD logicalDrives() override {
        DWORD mask = 0;
        for (const auto& m : media)
            if (m.first.size() == 3) mask |= 1u << (m.first[0] - 'A');
        return mask;
    }
    // A root with no entry answers DRIVE_NO_ROOT_DIR. `present` plays no part here, so a drive
    // whose medium is out still has its type.
    UINT driveType(const char* root) override {
        auto it = media.find(root);
        return it == media.end() ? DRIVE_NO_ROOT_DIR : it->second.type;
    }
    // Fails for an unknown root or an absent medium; this is how tests take a medium out. The
    // label is copied through lstrcpynA, so it is cut to fit `size`.
    BOOL volumeInformation(const char* root, char* label, DWORD size, DWORD* serial) override {
        ++reads;
        auto it = media.find(root);
        if (it == media.end() || !it->second.present) return FALSE;
        if (label) lstrcpynA(label, it->second.label.c_str(), static_cast<int>(size));
        *serial = it->second.serial;
        return TRUE;
    }
    // Free clusters are always 0. The capacity test depends only on cluster size times total
    // clusters.
    BOOL diskFreeSpace(const char* root, DWORD* spc, DWORD* bps, DWORD* free, DWORD* total) override {
        auto it = media.find(root);
        if (it == media.end()) return FALSE;
        *spc = it->second.sectorsPerCluster;
        *bps = it->second.bytesPerSector;
        *free = 0;
        *total = it->second.totalClusters;
        return TRUE;
    }
};

class Volume : public testing::Test {
protected:
    // The previous hooks are kept so TearDown can reinstall them. Without that, later tests, and
    // the host-drive test that installs nullptr, would go on calling a machine that no longer
    // exists.
    void SetUp() override { previous = VolumeCalls::install(&machine); }
    void TearDown() override { VolumeCalls::install(previous); }
    ScriptedMachine machine;
    VolumeCalls* previous = nullptr;
};

}  // namespace

TEST_F(Volume, KindAndRemovableFollowTheDriveType) {
    const struct {
        UINT type;
        int kind, removable;
    } cases[] = {{0, 0, 0}, {DRIVE_NO_ROOT_DIR, 0, 0}, {DRIVE_REMOVABLE, 1, 1}, {DRIVE_FIXED, 1, 0},
                 {DRIVE_REMOTE, 3, 0}, {DRIVE_CDROM, 2, 1}, {DRIVE_RAMDISK, 1, 0}, {7, 0, 0}};
    // Every case reuses drive 4 (E:) and changes only its type. A volume is still made when the
    // kind is 0, because the medium stays present.
    for (const auto& c : cases) {
        machine.media["E:\\"].type = c.type;
        WinDrive drive(4);
        EXPECT_EQ(drive.kind(), c.kind) << c.type;
        EXPECT_EQ(drive.isRemovable(), c.removable) << c.type;
        Ref<fw::Volume> volume(WinVolume::forDrive(4));
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->kind(), c.kind) << c.type;
        EXPECT_EQ(volume->isRemovable(), c.removable) << c.type;
    }
}

// The drive hands back the same volume object while the medium looks the same. Changing either the
// serial or the label makes it read the volume again and return a new object.
TEST_F(Volume, ADriveReadsItsVolumeAgainWhenTheMediumChanges) {
    auto& medium = machine.media["F:\\"];
    medium.type = DRIVE_REMOVABLE;
    medium.label = "CARD";
    Ref<WinDrive> drive(new WinDrive(5));
    fw::Volume* first = drive->volume();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->label(), "CARD");
    EXPECT_EQ(first->driveNumber(), 5);
    EXPECT_STREQ(first->rootPath(), "F:\\");
    EXPECT_EQ(drive->volume(), first) << "the same medium";

    medium.serial = 2;
    fw::Volume* second = drive->volume();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    medium.label = "OTHER";
    fw::Volume* third = drive->volume();
    EXPECT_NE(third, second);
    EXPECT_STREQ(third->label(), "OTHER");

    // With serial 0 the medium cannot be told apart by serial, so the test expects each call to
    // read again and give a new object.
    medium.serial = 0;
    fw::Volume* zero = drive->volume();
    EXPECT_EQ(zero->checkChanged(), 3) << "a serial number of 0 is read again every time";
    EXPECT_NE(drive->volume(), zero);

    medium.present = false;
    EXPECT_EQ(drive->volume(), nullptr);
    EXPECT_EQ(WinVolume::forDrive(5), nullptr);
    // Drive numbers run from 0 to 25, for A to Z. Both 26 and -1 lie outside that range and give
    // no volume.
    EXPECT_EQ(WinVolume::forDrive(26), nullptr);
    EXPECT_EQ(WinVolume::forDrive(-1), nullptr);
}

// Capacity is sectors per cluster times bytes per sector times clusters, divided by 1024. For
// example, 8*512*1000 = 4,096,000 bytes, which is 4000 KB. The last two cases exceed 32 bits of
// kilobytes: 64*512*0xFFFFFFFF/1024 is 32 times the maximum. Both clamp to 0xFFFFFFFF instead of
// wrapping.
TEST_F(Volume, CapacityInKilobytesSaturates) {
    const struct {
        DWORD sectorsPerCluster, bytesPerSector, totalClusters;
        std::uint32_t kilobytes;
    } cases[] = {
        {1, 512, 1000, 500},
        {8, 512, 1000, 4000},
        {1, 512, 0x01000000, 0x00800000},  // 8 GiB of small clusters
        {64, 512, 0xFFFFFFFF, 0xFFFFFFFF},
        {128, 4096, 0x10000000, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        auto& medium = machine.media["D:\\"];
        medium.sectorsPerCluster = c.sectorsPerCluster;
        medium.bytesPerSector = c.bytesPerSector;
        medium.totalClusters = c.totalClusters;
        Ref<fw::Volume> volume(WinVolume::forDrive(3));
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->capacityKilobytes(), c.kilobytes) << c.sectorsPerCluster << " x " << c.bytesPerSector;
    }
}

// A share path is cut back to "\\\\server\\share\\", the root the machine knows. A share has no
// drive number, answers only the network facet, and reports no medium change.
TEST_F(Volume, SharesNeedServerShareAndBackslash) {
    machine.media["\\\\server\\share\\"].type = DRIVE_REMOTE;
    Ref<fw::Volume> share(WinVolume::forShare("\\\\server\\share\\dir\\x"));
    ASSERT_TRUE(share);
    EXPECT_STREQ(share->rootPath(), "\\\\server\\share\\");
    EXPECT_EQ(share->driveNumber(), -1);
    EXPECT_EQ(share->lookup(WinVolume::network), share.get());
    EXPECT_EQ(share->lookup(WinVolume::local), nullptr);
    EXPECT_EQ(share->kind(), kNetworkDrive);
    EXPECT_EQ(share->checkChanged(), 0);
    // Each refused form either lacks the final backslash, the server or the share name, or is a
    // drive path.
    for (const char* refused : {"\\\\server\\share", "\\\\server", "\\\\\\share\\", "\\server\\share\\", "C:\\"})
        EXPECT_EQ(WinVolume::forShare(refused), nullptr) << refused;
}

// E: has no medium but is still a drive, so the drive walk visits 2, 4 and 6 in letter order. The
// volume walk skips E: because reading its volume fails.
TEST_F(Volume, WalksGoOverTheDrivesInOrder) {
    machine.media["C:\\"].label = "SYSTEM";
    machine.media["E:\\"].present = false;
    machine.media["G:\\"].label = "DATA";
    std::vector<int> drives;
    Drive::forEachCall([](Drive* d, void* data) { static_cast<std::vector<int>*>(data)->push_back(d->number()); },
                       &drives);
    EXPECT_EQ(drives, (std::vector<int>{2, 4, 6}));

    std::vector<std::string> labels;
    fw::Volume::forEachCall([](fw::Volume* v, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(v->label()); },
                        &labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"SYSTEM", "DATA"})) << "drives without a medium are passed over";

    struct Labelled : fw::Volume::Visitor {
        int visit(Ref<fw::Volume>& v) override { return std::strcmp(v->label(), "DATA") == 0; }
    } data;
    // findFirst stops at the first volume whose visitor returns nonzero. Here that is G:, drive 6.
    // collect gathers every match, which is just one here.
    Ref<fw::Volume> found = fw::Volume::findFirst(data);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->driveNumber(), 6);
    List<Ref<fw::Volume>> list;
    fw::Volume::collect(data, list);
    ASSERT_EQ(list.count(), 1);

    struct Throwing : Drive::Visitor {
        int visit(Ref<Drive>&) override { throw -6000; }
    } throwing;
    // The visitor throws -6000, but the test expects the walk's caller to catch code 0.
    try {
        Drive::forEach(throwing);
        FAIL() << "no failure";
    } catch (int code) {
        EXPECT_EQ(code, 0);
    }
}

TEST_F(Volume, VolumeOfAPathOnCIsDriveTwo) {
    // With no hooks installed, the real system calls answer. TearDown still reinstalls the hooks
    // saved in SetUp.
    VolumeCalls::install(nullptr);  // the host's own drives
    for (const char* path : {"c:\\x", "C:\\x"}) {
        Ref<WinFile> file(WinFile::create(path));
        Ref<fw::Volume> volume(fw::Volume::volumeOf(file.get()));
        ASSERT_TRUE(volume) << path;
        EXPECT_EQ(volume->driveNumber(), 2);
        EXPECT_EQ(volume->lookup(WinVolume::local), volume.get());
        EXPECT_STREQ(lookupAs<WinFile::Spec>(volume->rootFolder(), WinFile::spec)->path(), "C:\\");
        EXPECT_EQ(volume->rootFolder(), volume->rootFolder());
    }
    EXPECT_EQ(fw::Volume::volumeOf(nullptr), nullptr);
}
