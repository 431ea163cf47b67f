// The 16-bit TIFF reader with the library stand-in (testkit/standins/tiff16)
// beside the test program, on ImageMagick's 16-bit files: pixels against
// ImageMagick's 8-bit reading, the library's statuses, a missing library or
// export, and the library's start and end.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Ref.h"
#include "ScratchDir.h"
#include "Tiff16Reader.h"
#include "WinFile.h"

using codec::Tiff16Reader;
using framework::Ref;

extern "C" {
// The stand-in's own export (see Tiff16StandIn.cpp).
struct StandInState {
    // Fields the tests write before a call, to choose what the library answers: its statuses, the
    // row order it reports and a forced picture size.
    std::int32_t initStatus, readStatus, topDown, forceSize, forcedWidth, forcedHeight, libInfoStatus;
    // Call counters that only count up; the tests compare them before and after the reader's
    // calls, for example opens against closes once every read is over.
    std::int32_t inits, exits, libInfos, opens, closes, isTargets, reads, thumbnails;
    // Files the library has opened and not yet closed; every test expects 0 after its reads,
    // whether they succeeded or threw.
    std::int32_t openFiles;
    // Path of the last file opened, compared with fixture()'s full path, so it has to match the
    // form GetFullPathNameA gives.
    char lastPath[MAX_PATH];
};
}

namespace {

// Cuts the executable's path after its last backslash and keeps that backslash; n is the length
// GetModuleFileNameA reports.
std::string programFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    return p.substr(0, p.rfind('\\') + 1);
}

// Resolved against the current directory at the time of the call, which is why the current-folder
// test resolves its file before it changes directory.
std::string fixture(const std::string& name) {
    char full[MAX_PATH];
    GetFullPathNameA(("..\\fixtures\\codec-tiff16\\" + name).c_str(), sizeof full, full, nullptr);
    return full;
}

Ref<framework::File> fileOf(const std::string& name) {
    return Ref<framework::File>(framework::WinFile::create(fixture(name).c_str()));
}

// A stand-in variant beside the program as KVTIFF16.DLL while the object
// lives, loaded by the test too so that its counts outlive the reader's use.
class StandIn {
public:
    explicit StandIn(const char* variant = "KVTiff16.DLL") : path_(programFolder() + "KVTIFF16.DLL") {
        EXPECT_TRUE(CopyFileA((programFolder() + "standins\\" + variant).c_str(), path_.c_str(), FALSE)) << variant;
        pin_ = LoadLibraryA(path_.c_str());
        EXPECT_NE(pin_, nullptr);
        // Looks up the state export by name; a null result leaves the test on dummy_, so that
        // writes through state() still have somewhere to land.
        auto get = reinterpret_cast<StandInState* (*)()>(
            reinterpret_cast<void*>(GetProcAddress(pin_, "KVTiff16StandInState")));
        state_ = get ? get() : &dummy_;
        *state_ = StandInState{};
    }
    // Releases the test's own load before deleting the copy, and skips FreeLibrary when
    // unpinnedAndGone has already released it.
    ~StandIn() {
        if (pin_) FreeLibrary(pin_);
        DeleteFileA(path_.c_str());
    }
    // Copying is disabled because two objects would free the same handle and delete the same file.
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Points into the loaded library or at dummy_; once unpinnedAndGone has let the library go,
    // the memory behind it may no longer be mapped.
    StandInState& state() { return *state_; }
    // Lets the test's own load go: true when nothing else holds the library.
    bool unpinnedAndGone() {
        // Drops the test's reference. GetModuleHandleA on the full path returns null only when no
        // load is left at all, so true shows that the reader released its own load.
        FreeLibrary(pin_);
        pin_ = nullptr;
        return GetModuleHandleA(path_.c_str()) == nullptr;
    }

private:
    std::string path_;
    // Full path of the copy beside the program, which is used both for loading and for deleting.
    HMODULE pin_ = nullptr;
    // The test's own module handle, or null after unpinnedAndGone.
    StandInState* state_ = nullptr;
    // Target used when the library has no state export, so the tests can read and write the fields
    // without a null check.
    StandInState dummy_{};
};

// A binary P6 picture as the tool wrote it: 3 bytes a pixel, rows top-down.
struct Ppm {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Reads the text header "P6 width height maxval", then uses in.get() to skip the single whitespace
// byte before the samples, then reads width × height × 3 bytes. The check fails the test when the
// magic is not P6, when maxval is not 255 or when the read came up short.
Ppm readPpm(const std::string& path) {
    Ppm p;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();
    p.rgb.resize(std::size_t(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
    EXPECT_TRUE(magic == "P6" && maxval == 255 && in) << path;
    return p;
}

// Every pixel of `image` within 1 of the tool's pixel (x x step, y x step).
void expectPixels(const toolkit::RgbImage& image, const Ppm& want, int step, const std::string& what) {
    // The expected size is the tool's size divided by step and rounded up; for example, a width of
    // 23 at step 2 gives (23 + 1) / 2 = 12.
    const int w = (want.width + step - 1) / step, h = (want.height + step - 1) / step;
    ASSERT_EQ(image.raster().width, w) << what;
    ASSERT_EQ(image.raster().height, h) << what;
    // Every mismatch is counted, but only the first five are reported: bad++ < 5 holds while bad
    // is 0 to 4.
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int got = image.row(y)[3 * x + c];
                // Samples the tool's pixel at (x × step, y × step), so a thumbnail is compared
                // against every second pixel of every second row.
                const int expected = want.rgb[(std::size_t(y) * step * want.width + std::size_t(x) * step) * 3 + c];
                // A tolerance of 1 a channel allows for the rounding between the reader's
                // 16-to-8-bit scaling and the tool's.
                if (std::abs(got - expected) > 1 && bad++ < 5)
                    ADD_FAILURE() << what << " pixel " << x << "," << y << " channel " << c << ": " << got << " vs "
                                  << expected;
            }
}

// Returns the int the reader throws, or 1 when nothing is thrown; the tests use 1 to mean success.
int thrownBy(Tiff16Reader& reader, const std::string& name, Ref<toolkit::RgbImage>& image, bool thumbnail = false) {
    Ref<framework::File> file = fileOf(name);
    try {
        if (thumbnail)
            reader.readThumbnail(*file, image);
        else
            reader.readImage(*file, image);
    } catch (int code) {
        return code;
    }
    return 1;
}

// A non-empty 2 × 2 image, so that a test can see a failing read empty the reference.
Ref<toolkit::RgbImage> someImage() {
    return Ref<toolkit::RgbImage>(toolkit::InlineRgbImage::create(framework::Point(2, 2)));
}

}  // namespace

// Each file is read twice, once with each row order the library can report, and each time both as
// the full picture and as a thumbnail.
TEST(Tiff16Reader, ReadsPicturesAndThumbnailsInBothRowOrders) {
    StandIn standIn;
    Ref<Tiff16Reader> reader(Tiff16Reader::create());
    // Creating the reader must succeed with the library present before any reads are attempted.
    ASSERT_EQ(reader->errorCode(), 0);
    ASSERT_TRUE(reader->isReady());
    struct Case {
        const char* file;
        bool topDown;
    };
    // The file names pair with .ppm files holding the tool's 8-bit reading of the same picture.
    const Case cases[] = {{"rgb16_le", false}, {"rgb16_le", true}, {"rgb16_be", false},
                          {"rgb16_be", true},  {"rgb16_w1", false}, {"rgb16_w1", true}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.file) + (c.topDown ? " top-down" : " bottom-up");
        // Set before the read, so that the library reports this row order for the open that comes
        // next.
        standIn.state().topDown = c.topDown;
        const Ppm want = readPpm(fixture(std::string(c.file) + ".ppm"));
        Ref<toolkit::RgbImage> image;
        ASSERT_EQ(thrownBy(*reader, std::string(c.file) + ".tif", image), 1) << what;
        expectPixels(*image, want, 1, what);
        // The thumbnail is compared at step 2, so it must be half the picture's size, rounded up.
        ASSERT_EQ(thrownBy(*reader, std::string(c.file) + ".tif", image, true), 1) << what;
        expectPixels(*image, want, 2, what + " thumbnail");
    }
    // After all twelve reads no file remains open, each open had its close, and the last path is
    // the last file read.
    EXPECT_EQ(standIn.state().openFiles, 0);
    EXPECT_EQ(standIn.state().opens, standIn.state().closes);
    EXPECT_EQ(standIn.state().lastPath, fixture("rgb16_w1.tif"));

    // isTarget fills this 332-byte record and returns 1 for a file it takes; two of its bytes are
    // checked against the values the library reports for this file.
    std::uint8_t record[332] = {};
    Ref<framework::File> file = fileOf("rgb16_le.tif");
    EXPECT_EQ(reader->isTarget(*file, record), 1);
    EXPECT_EQ(record[4], 23);
    EXPECT_EQ(record[8], 7);
    // An 8-bit RGB file and a 16-bit grey file are both turned down: isTarget gives 0 even with a
    // null record, and a read throws kNotTarget and empties the image.
    for (const char* other : {"rgb8.tif", "gray16.tif"}) {
        Ref<framework::File> f = fileOf(other);
        EXPECT_EQ(reader->isTarget(*f, nullptr), 0) << other;
        Ref<toolkit::RgbImage> image = someImage();
        EXPECT_EQ(thrownBy(*reader, other, image), Tiff16Reader::kNotTarget) << other;
        EXPECT_FALSE(image) << other;
    }
    EXPECT_EQ(standIn.state().openFiles, 0);
}

TEST(Tiff16Reader, LibraryFailuresBecomeCodesAndTheFileIsClosed) {
    StandIn standIn;
    Ref<Tiff16Reader> reader(Tiff16Reader::create());
    ASSERT_TRUE(reader->isReady());
    const struct {
        std::int32_t status;
        int thrown;
    } statuses[] = {{-2, -1}, {-1, -5000}, {7, -5001}};
    for (const auto& s : statuses)
        for (bool thumbnail : {false, true}) {
            standIn.state().readStatus = s.status;
            Ref<toolkit::RgbImage> image = someImage();
            EXPECT_EQ(thrownBy(*reader, "rgb16_le.tif", image, thumbnail), s.thrown) << s.status;
            EXPECT_FALSE(image) << s.status;
            // The file is closed on every failing path as well.
            EXPECT_EQ(standIn.state().openFiles, 0) << s.status;
        }
    // The status is cleared so that the size cases below can fail only because of their sizes.
    standIn.state().readStatus = 0;
    // Sizes that cannot be read end the read before the library is asked for pixels.
    const struct {
        std::int32_t width, height;
    } sizes[] = {{0, 7}, {23, 0}, {-23, 7}, {23, -7}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x10000, 0x10000}};
    for (const auto& size : sizes) {
        standIn.state().forceSize = 1;
        standIn.state().forcedWidth = size.width;
        standIn.state().forcedHeight = size.height;
        // The read counter is taken beforehand, so an unchanged count shows that no pixels were
        // asked for.
        const int readsBefore = standIn.state().reads;
        Ref<toolkit::RgbImage> image = someImage();
        EXPECT_EQ(thrownBy(*reader, "rgb16_le.tif", image), -5001) << size.width << " x " << size.height;
        EXPECT_FALSE(image);
        EXPECT_EQ(standIn.state().reads, readsBefore);
    }
    EXPECT_EQ(standIn.state().openFiles, 0);
}

// While the reader lives, the library has been started and queried exactly once; destroying the
// reader ends the library and releases the reader's load.
TEST(Tiff16Reader, StartsOnceAndEndsAndUnloadsOnDestruction) {
    StandIn standIn;
    {
        Ref<Tiff16Reader> reader(Tiff16Reader::create());
        EXPECT_EQ(standIn.state().inits, 1);
        EXPECT_EQ(standIn.state().libInfos, 1);
        // memcmp over 8 bytes, because the expected info holds embedded zero bytes that a string
        // compare would stop at.
        EXPECT_EQ(0, std::memcmp(reader->libraryInfo(), "T16\0\1\0\0\0", 8));
        EXPECT_EQ(standIn.state().exits, 0);
    }
    EXPECT_EQ(standIn.state().exits, 1);
    EXPECT_TRUE(standIn.unpinnedAndGone());
}

// An init status of 5 makes creation record -1 and not be ready; after that, isTarget answers 0
// and reads throw -5000 without calling the library.
TEST(Tiff16Reader, AFailedInitialisationLeavesTheLibraryUncalled) {
    StandIn standIn;
    standIn.state().initStatus = 5;
    {
        Ref<Tiff16Reader> reader(Tiff16Reader::create());
        EXPECT_EQ(reader->errorCode(), -1);
        EXPECT_FALSE(reader->isReady());
        Ref<framework::File> file = fileOf("rgb16_le.tif");
        EXPECT_EQ(reader->isTarget(*file, nullptr), 0);
        Ref<toolkit::RgbImage> image = someImage();
        EXPECT_EQ(thrownBy(*reader, "rgb16_le.tif", image), -5000);
        EXPECT_FALSE(image);
    }
    EXPECT_EQ(standIn.state().inits, 1);
    // Each counter only counts up from 0, so a zero sum shows that none of these three entries was
    // called, exit included.
    EXPECT_EQ(standIn.state().libInfos + standIn.state().opens + standIn.state().exits, 0);
    EXPECT_TRUE(standIn.unpinnedAndGone());
}

// A query that fails after a successful init makes create throw the mapped code, and only after
// the library has been ended.
TEST(Tiff16Reader, AStartThatFailsAfterInitialisationEndsTheLibraryFirst) {
    const struct {
        std::int32_t status;
        int thrown;
    } cases[] = {{-2, -1}, {7, -5001}};
    for (const auto& c : cases) {
        // A fresh StandIn for each case replaces the copy, so every case starts with zeroed
        // counts.
        StandIn standIn;
        standIn.state().libInfoStatus = c.status;
        int code = 1;
        try {
            // The constructor throws, so the Ref never holds a reader.
            Ref<Tiff16Reader> reader(Tiff16Reader::create());
        } catch (int thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, c.thrown);
        EXPECT_EQ(standIn.state().inits, 1);
        EXPECT_EQ(standIn.state().exits, 1);
        EXPECT_TRUE(standIn.unpinnedAndGone());
    }
}

// Each variant lacks one of the entries the reader needs, so the reader records
// ERROR_PROC_NOT_FOUND and calls nothing in the library.
TEST(Tiff16Reader, AMissingExportLeavesTheLibraryUncalled) {
    for (const char* variant : {"KVTiff16NoInit.DLL", "KVTiff16NoQuery.DLL"}) {
        StandIn standIn(variant);
        {
            Ref<Tiff16Reader> reader(Tiff16Reader::create());
            EXPECT_EQ(reader->errorCode(), ERROR_PROC_NOT_FOUND) << variant;
            Ref<framework::File> file = fileOf("rgb16_le.tif");
            EXPECT_EQ(reader->isTarget(*file, nullptr), 0) << variant;
            Ref<toolkit::RgbImage> image = someImage();
            EXPECT_EQ(thrownBy(*reader, "rgb16_le.tif", image), -5000) << variant;
        }
        const StandInState& s = standIn.state();
        // All five counters add to 0, so none was called.
        EXPECT_EQ(s.inits + s.exits + s.libInfos + s.opens + s.isTargets, 0) << variant;
        EXPECT_TRUE(standIn.unpinnedAndGone()) << variant;
    }
}

// The library exists only in the current folder here, and the reader must not load it from there.
TEST(Tiff16Reader, WithoutTheLibraryBesideTheProgramACopyInTheCurrentFolderIsIgnored) {
    testkit::ScratchDir folder;
    ASSERT_TRUE(CopyFileA((programFolder() + "standins\\KVTiff16.DLL").c_str(), folder.file("KVTIFF16.DLL").c_str(),
                          FALSE));
    Ref<framework::File> file = fileOf("rgb16_le.tif");  // resolved before the move
    char previous[MAX_PATH];
    // Saves the current folder so that it can be restored once the reader is gone.
    GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.path().c_str()));
    {
        Ref<Tiff16Reader> reader(Tiff16Reader::create());
        EXPECT_NE(reader->errorCode(), 0);
        EXPECT_FALSE(reader->isReady());
        // Checked by base name, so any module loaded under that name would show up here.
        EXPECT_EQ(GetModuleHandleA("KVTIFF16.DLL"), nullptr);
        EXPECT_EQ(reader->isTarget(*file, nullptr), 0);
        Ref<toolkit::RgbImage> image;
        // readImage must throw -5000; reaching ADD_FAILURE means it returned normally.
        try {
            reader->readImage(*file, image);
            ADD_FAILURE() << "read without a library";
        } catch (int code) {
            EXPECT_EQ(code, -5000);
        }
    }
    // Puts back the folder saved before the change.
    SetCurrentDirectoryA(previous);
}
