// What the internal viewer's tests share: a picture file in a scratch
// folder with its medium (a JPEG-kind medium, or the raw-file kind made the
// way the converter makes it), a medium object that holds a given picture,
// Exif values and, when asked, a writer that counts its writes; and
// message boxes recorded instead of shown.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Alert.h"
#include "Event.h"
#include "ExifEx.h"
#include "codec/ExifJpegFile.h"
#include "codec/MemoryCodecStream.h"
#include "ImageFile.h"
#include "ImageFileMedium.h"
#include "ImageWriter.h"
#include "Medium.h"
#include "Ref.h"
#include "RgbImage.h"
#include "ScratchDir.h"
#include "Watchdog.h"
#include "WinFile.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"

namespace viewertest {

using framework::Point;
using framework::Ref;
using Rect = framework::Rectangle;  // <windows.h> has a Rectangle function

// A flat picture of `colour` (0x00RRGGBB) at `dpi`.
inline toolkit::RgbImage* flatPicture(Point size, std::uint32_t colour, int dpi = 72) {
    toolkit::RgbImage* image = toolkit::InlineRgbImage::create(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            std::uint8_t* p = image->row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(colour >> 16);
            p[1] = static_cast<std::uint8_t>(colour >> 8);
            p[2] = static_cast<std::uint8_t>(colour);
        }
    image->setResolution(dpi, dpi);
    return image;
}

inline std::uint32_t pixelOf(const toolkit::RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.row(y) + 3 * x;
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// A medium of the JPEG kind for a file the test names (that kind has no
// factory, so the test attaches the file itself).
class JpegMedium : public toolkit::ImageFileMedium {
public:
    int kind() override { return 0; }
    framework::Object* createObject(int) override { return nullptr; }
};

// A medium object holding a picture; its Exif fill imports an Exif JPEG's
// directories when given one (with the block's own copy preset, as the
// media do), then the date taken and the resolution when set; with
// `writable` it answers ImageWriter::self.
class PictureObject : public toolkit::ImageFile, public toolkit::ImageWriter {
public:
    PictureObject(toolkit::Medium* owner, framework::File* file, toolkit::RgbImage* picture, bool writable)
        : ImageFile(owner, 0), writable_(writable) {
        if (file) setFile(file);
        setImage(picture);
    }

    int fillExif(codec::ExifEx& exif) override {
        exif.clear();
        if (!exifJpeg.empty()) {
            codec::MemoryCodecStream stream;
            const auto size = static_cast<std::uint32_t>(exifJpeg.size());
            EXPECT_EQ(stream.reserve(size), codec::kOk);
            EXPECT_EQ(stream.load(size, exifJpeg.data()), codec::kOk);
            EXPECT_EQ(stream.seek(0), codec::kOk);
            codec::ExifJpegFile file(&stream);
            EXPECT_EQ(file.parse(), codec::kOk);
            exif.import(file);
        }
        if (!dateTaken.empty()) exif.exif.setAsciiValue(0x9003, dateTaken.c_str(), 0);
        if (dpi) exif.setResolution(dpi, dpi);
        return 1;
    }
    void ninthOperation(int, int) override {}
    toolkit::ExifDisplayInfo& fillInfo(toolkit::ExifDisplayInfo& record) override { return record; }
    void readFormat() override {}
    void* lookup(const framework::Key& key) override {
        if (key == ImageWriter::self) return writable_ ? static_cast<ImageWriter*>(this) : nullptr;
        return ImageFile::lookup(key);
    }

    void writeImage(framework::File& file, toolkit::RgbImage& image, codec::ExifEx&, const toolkit::ExifDisplayInfo*,
                    const char* date, bool) override {
        writes.push_back({file.name() ? file.name() : "", pixelOf(image, 0, 0), date ? date : ""});
        if (failWith) throw failWith;
    }

    struct Write {
        std::string name;
        std::uint32_t firstPixel;
        std::string date;
    };
    std::vector<Write> writes;
    std::vector<std::uint8_t> exifJpeg;  // imported by the Exif fill when not empty
    std::string dateTaken;   // DateTimeOriginal, none when empty
    std::uint32_t dpi = 0;   // the Exif resolution, none when 0
    int failWith = 0;        // thrown by the writer when not 0

private:
    bool writable_;
};

// A picture file of the JPEG or the raw kind in a scratch folder, its medium
// and a medium object showing `picture` (200 x 150 grey when not given).
struct PictureFile {
    explicit PictureFile(const char* name = "PICT0001.JPG", bool writable = true, toolkit::RgbImage* picture = nullptr) {
        path = dir.path() + "\\" + name;
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fputs("picture", f);
            std::fclose(f);
        }
        folder.assign(framework::WinFile::create(dir.path().c_str()));
        auto* directory = framework::lookupAs<framework::File::Directory>(folder.get(), framework::File::directory);
        Ref<framework::File> file;
        if (toolkit::mediumTypeOfName(name) == toolkit::Medium::kRawKind) {
            medium.assign(toolkit::Medium::createFor(name, *directory));
        } else {
            file.assign(framework::WinFile::create(path.c_str()));
            auto* jpeg = new JpegMedium;
            medium.assign(jpeg);
            jpeg->setFile(*file);
        }
        Ref<toolkit::RgbImage> shown(picture ? picture : flatPicture(Point(200, 150), 0x808080));
        object.assign(new PictureObject(medium.get(), file ? file.get() : medium->file(), shown.get(), writable));
    }

    testkit::ScratchDir dir;
    std::string path;
    Ref<framework::File> folder;
    Ref<toolkit::Medium> medium;
    Ref<PictureObject> object;
};

// Message boxes taken by the alert seam: "title: text" of each.
struct BoxRecorder {
    BoxRecorder() : previous(framework::setMessageBoxCall(record)) { boxes().clear(); }
    ~BoxRecorder() { framework::setMessageBoxCall(previous); }
    static std::vector<std::string>& boxes() {
        static std::vector<std::string> shown;
        return shown;
    }
    static int record(HWND, const char* text, const char* title, UINT) {
        boxes().push_back(std::string(title) + ": " + text);
        return IDOK;
    }
    framework::MessageBoxCall previous;
};

// The program's screen desktop and loader, as a program has them, and the
// message boxes recorded.
struct ScreenFixture : ::testing::Test {
    void SetUp() override {
        desktop = framework::WinScreenDesktop::create();
        new framework::WinLoader(GetModuleHandleA(nullptr));
        framework::Desktop::install(desktop);
    }
    void TearDown() override {
        framework::Event::Dispatcher::current()->removeHooksOf(desktop);
        framework::Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    framework::WinScreenDesktop* desktop = nullptr;
    BoxRecorder boxes;
};

}  // namespace viewertest
