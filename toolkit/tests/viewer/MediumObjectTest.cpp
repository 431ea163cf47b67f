// The raw file's medium object: the library check before every reading
// operation, what it answers without a reader, and the thumbnail and Exif
// block read through a reader over a generated raw file's embedded JPEG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ExifEx.h"
#include "QVRFile.h"
#include "QVRFileMedium.h"
#include "QvrBuilder.h"
#include "RawFileBinding.h"
#include "ViewerTestSupport.h"

using framework::Ref;
using toolkit::QVRFileMedium;
using toolkit::RgbImage;
using viewertest::Point;

namespace {

// The binding as the converter registers it, with a library open or not.
class Binding : public toolkit::RawFileBinding {
public:
    explicit Binding(bool open) : open_(open) { toolkit::registerRawFileBinding(this); }
    ~Binding() { toolkit::unregisterRawFileBinding(this); }
    std::int16_t openRawFile(const char*) override { return 0; }
    bool isLibraryOpen() override { return open_; }

private:
    bool open_;
};

// The medium object of a raw file in a scratch folder.
struct RawObject {
    // The initializer reads file.medium, which works only because file is declared before object
    // and members are built in declaration order. The raw-kind name makes PictureFile build the
    // medium through Medium::createFor, which is why the cast to QVRFile is made, and the 3 passed
    // here is what value() later answers.
    RawObject() : object(static_cast<toolkit::QVRFile*>(file.medium.get())->createObject(3)) {}
    viewertest::PictureFile file{"CIMG0001.QVR"};
    Ref<QVRFileMedium> object;
};

// Runs step on object and returns the int it throws, or 0 when it returns normally; exceptions of
// other types pass through. For example, a step that throws kNoLibrary makes this return
// kNoLibrary.
int codeOf(void (*step)(QVRFileMedium&), QVRFileMedium& object) {
    try {
        step(object);
    } catch (int code) {
        return code;
    }
    return 0;
}

}  // namespace

TEST(QVRFileMedium, WithoutAnOpenLibraryEveryReadingStepThrows) {
    // Two passes, one with no binding registered and one with a binding whose library is closed,
    // and both must refuse every read with kNoLibrary. In the first pass the unique_ptr holds
    // null, so context() is compared with nullptr.
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "a binding without a library" : "no binding");
        std::unique_ptr<Binding> binding(registered ? new Binding(false) : nullptr);
        RawObject r;
        ASSERT_TRUE(r.object);
        EXPECT_EQ(r.object->owner(), r.file.medium.get());
        EXPECT_EQ(r.object->value(), 3);
        // Static because the lambdas below must stay capture-free to convert to the function
        // pointer codeOf takes, and such a lambda can reach a static local. Make is set first so
        // that an empty block afterwards proves fillExif cleared it.
        static codec::ExifEx exif;
        exif.ifd0.setAsciiValue(271, "Maker", 0);
        EXPECT_EQ(codeOf([](QVRFileMedium& o) { o.fillExif(exif); }, *r.object), QVRFileMedium::kNoLibrary);
        // The block is empty even though fillExif threw, so the clear comes before the library
        // check.
        EXPECT_EQ(exif.ifd0.count(), 0) << "cleared first";
        EXPECT_EQ(codeOf([](QVRFileMedium& o) {
                      Ref<RgbImage> thumbnail;
                      o.thumbnail(thumbnail);
                  }, *r.object),
                  QVRFileMedium::kNoLibrary);
        EXPECT_EQ(codeOf([](QVRFileMedium& o) { o.thirdOperation(); }, *r.object), QVRFileMedium::kNoLibrary);
        EXPECT_EQ(r.object->context(), binding.get());
    }
}

// With the library open but no reader, each step returns quietly: fillExif answers 0 after
// clearing, thumbnail leaves its argument alone and formatValue stays 0.
TEST(QVRFileMedium, WithALibraryButNoReaderNothingIsRead) {
    Binding binding(true);
    RawObject r;
    codec::ExifEx exif;
    exif.ifd0.setAsciiValue(271, "Maker", 0);
    EXPECT_EQ(r.object->fillExif(exif), 0);
    EXPECT_EQ(exif.ifd0.count(), 0);
    // A non-empty reference is passed in so that any overwrite, even with null, would be seen.
    Ref<RgbImage> kept(viewertest::flatPicture(Point(2, 2), 0));
    Ref<RgbImage> thumbnail(kept);
    r.object->thumbnail(thumbnail);
    EXPECT_EQ(thumbnail.get(), kept.get()) << "the caller's reference stays";
    r.object->thirdOperation();
    EXPECT_EQ(r.object->formatValue(), 0);
    EXPECT_EQ(r.object->context(), &binding);
    // No image and an empty record, which stays empty when asked for.
    EXPECT_EQ(r.object->lookup(toolkit::Medium::image), nullptr);
    EXPECT_FALSE(r.object->info().lines);
    EXPECT_EQ(r.object->lookup(toolkit::ImageFile::self), &r.object->info());
    EXPECT_EQ(r.object->isFormat(0), 0) << "a raw file has no save format of its own";
    // With no image held, publishing the size leaves the medium at the zero Point.
    r.object->publishSize();
    EXPECT_EQ(r.file.medium->size(), Point());
}

TEST(QVRFileMedium, AReaderOverTheEmbeddedJpegGivesItsThumbnailAt72Dpi) {
    Binding binding(true);
    testkit::QvrSpec spec;
    spec.jpeg.thumbnail = testkit::ExifThumbnail::Jpeg;
    spec.jpeg.thumbnailWidth = 24;
    spec.jpeg.thumbnailHeight = 16;
    testkit::ExifField make;
    make.tag = 271;  // Make
    make.type = testkit::kExifAscii;
    make.text = "QUORIVAN";
    spec.jpeg.ifd0.push_back(make);
    testkit::QvrBuilder builder(spec);
    const std::vector<std::uint8_t>& jpeg = builder.jpeg();
    RawObject r;
    // The builder's embedded JPEG bytes are handed over with their size narrowed to 32 bits, and
    // everything below depends on this returning kOk.
    ASSERT_EQ(r.object->openReader(jpeg.data(), static_cast<std::uint32_t>(jpeg.size())), codec::kOk);

    Ref<RgbImage> thumbnail;
    r.object->thumbnail(thumbnail);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), Point(24, 16));
    EXPECT_EQ(thumbnail->xDpi(), 72);
    EXPECT_EQ(thumbnail->yDpi(), 72);
    testkit::JpegImageSpec drawn;
    drawn.width = 24;
    drawn.height = 16;
    // Sums the absolute differences over every channel of all 24 x 16 pixels, which is 1152
    // samples, so a mean under 8 allows a total up to 9215. That leaves room for JPEG loss while
    // still matching the gradient drawn at the thumbnail's own size.
    long difference = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            std::uint8_t want[3];
            testkit::gradientPixel(drawn, static_cast<unsigned>(x), static_cast<unsigned>(y), want);
            for (int i = 0; i < 3; ++i) difference += std::abs(thumbnail->row(y)[3 * x + i] - want[i]);
        }
    EXPECT_LT(difference / (24 * 16 * 3), 8) << "the thumbnail's gradient, not the main picture";

    codec::ExifEx exif;
    // With a reader, fillExif answers 1 and the block carries the Make tag written into the
    // embedded JPEG.
    EXPECT_EQ(r.object->fillExif(exif), 1);
    EXPECT_STREQ(exif.ifd0.asciiValue(271, 0), "QUORIVAN");
    r.object->thirdOperation();
    // After thirdOperation with a reader, formatValue changes from the 0 it gave without one.
    EXPECT_EQ(r.object->formatValue(), 16);

    // Bytes that are no Exif JPEG give no reader.
    const std::uint8_t junk[16] = {0x12, 0x34};
    // Only the first two of the 16 bytes are set and the rest are zero. A failed open drops the
    // reader that the earlier success left in place.
    EXPECT_NE(r.object->openReader(junk, sizeof junk), codec::kOk);
    EXPECT_EQ(r.object->reader(), nullptr);
}
