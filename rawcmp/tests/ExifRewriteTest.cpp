// The embedded JPEG of the written file: its Exif block rebuilt through the
// tag templates with the client's texts, its thumbnail carried (or dropped
// when it no longer fits), everything after the APP1 unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "CmpSupport.h"
#include "FormatStream.h"
#include "JpegSection.h"
#include "JpegSegmentReader.h"
#include "QvrSourceFile.h"
#include "QvrHeader.h"
#include "TagDirectory.h"

namespace {

using namespace cmptest;
using namespace rawdev;
using testkit::QvrBuilder;

// The embedded JPEG of a raw file, parsed by the development library's reader.
struct Jpeg {
    // Copies the embedded JPEG out of the raw file: header word 5 (byte 84) gives its offset and
    // word 6 (byte 88) its length. The parse status is kept in `parsed` rather than asserted, so
    // each test checks it before using the reader.
    explicit Jpeg(const Bytes& file)
        : bytes(file.begin() + be32(file, 84), file.begin() + be32(file, 84) + be32(file, 88)) {
        stream.attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        reader = std::make_unique<JpegSegmentReader>(&stream);
        parsed = reader->parse();
    }
    // The reader reads through `stream`, so it is released before the stream is detached from
    // `bytes`.
    ~Jpeg() {
        reader.reset();
        stream.detach();
    }
    // Offset, within `bytes`, of the Exif block's TIFF header as the reader found it; every other
    // position in this struct is derived from it.
    std::uint32_t tiffAt() const { return reader->exifView()->base(); }
    // Everything after the Exif APP1 segment.
    Bytes afterApp1() const {
        // An Exif APP1 puts its two-byte length 8 bytes before the TIFF header, followed by the
        // six-byte "Exif" name. The length counts itself but not the marker, so the segment ends
        // at the length field plus that length. For example, a TIFF header at 30 puts the field at
        // 22, and a length of 4096 ends the segment at 4118.
        const std::uint32_t end = tiffAt() - 8 + be16(bytes, tiffAt() - 8);
        return Bytes(bytes.begin() + end, bytes.end());
    }
    std::string text(const TagDirectory* d, std::uint16_t tag) const {
        if (!d || d->entryType(tag) != kTypeAscii) return "<none>";
        // One zeroed byte more than the value keeps the string terminated even when the stored
        // value has no NUL; the result stops at the first NUL.
        std::vector<char> v(d->valueSize(tag) + 1, 0);
        d->getValue(tag, v.data());
        return v.data();
    }
    Bytes raw(const TagDirectory* d, std::uint16_t tag) const {
        // The value's bytes whatever its type; empty when the directory is null or the value size
        // is zero.
        Bytes v(d ? d->valueSize(tag) : 0);
        if (!v.empty()) d->getValue(tag, v.data());
        return v;
    }
    std::uint32_t number(const TagDirectory* d, std::uint16_t tag) const {
        std::uint32_t v[1] = {0};
        // Read only when the tag holds exactly one value; otherwise the answer stays 0.
        if (d && d->entryCount(tag) == 1) d->getLongs(tag, v);
        return v[0];
    }
    // Bytes at an offset counted from the TIFF header.
    Bytes at(std::uint32_t offset, std::uint32_t n) const {
        // IFD offsets such as the thumbnail's (tag 513) or strips' (273) count from the TIFF
        // header, not from the start of the JPEG.
        return Bytes(bytes.begin() + tiffAt() + offset, bytes.begin() + tiffAt() + offset + n);
    }

    Bytes bytes;
    MemoryStream stream;
    std::unique_ptr<JpegSegmentReader> reader;
    Status parsed;
};

class ExifRewrite : public CmpTest {
protected:
    void SetUp() override {
        // All texts start zeroed, so each test sets only the ones it replaces; the first test
        // shows that an all-zero record copies the template tags unchanged.
        std::memset(&texts, 0, sizeof texts);
        CmpTest::SetUp();
    }

    // Compression 1 with default settings; compressBytes copies `texts` into the output record and
    // points its target and size at out.QVR.
    Compression run(QvrBuilder& b) { return compressBytes(cmp, dir, b.bytes(), 1, nullptr, nullptr, "out.QVR", &texts); }

    // Kept across runs within one test, so a test can change a single text and compress the same
    // source again.
    qvrcmp::CompressOutput texts;
};

// A single 64 x 16 plane set shared by every description; the tests vary only the [jpeg] section.
const char kPlanes[] = "[planeset 1]\nwidth = 64\nheight = 16\n";

TEST_F(ExifRewrite, WithoutTextsTheTemplateTagsAreCopied) {
    // The same checks run on a big-endian and a little-endian Exif block.
    for (const char* order : {"be", "le"}) {
        SCOPED_TRACE(order);
        QvrBuilder b = QvrBuilder::fromDescription(std::string(kPlanes) + "[jpeg]\nexif_order = " + order + R"(
            ifd0 270 = ascii "A description"
            ifd0 305 = ascii "Camera firmware 1.0"
            ifd0 0xc4a5 = undefined 1 2 3 4 5 6
            exif 0x9286 = undefined 65 83 67 73 73 0 0 0 104 105
            exif 0x9999 = short 7
            exif 41987 = short 1
            comment_bytes = 50
        )");
        const Compression c = run(b);
        ASSERT_EQ(0, c.result);
        const Jpeg in(b.bytes()), out(c.out);
        ASSERT_EQ(0, out.parsed);
        const TagDirectory* ifd0 = out.reader->ifd0();
        const TagDirectory* exif = out.reader->exifIfd();
        // Make and Model (271, 272) come out with these texts, which are not among the source's
        // tags.
        EXPECT_EQ("QUORIVAN", out.text(ifd0, 271));
        EXPECT_EQ("QV-7125", out.text(ifd0, 272));
        EXPECT_EQ("A description", out.text(ifd0, 270));
        EXPECT_EQ("Camera firmware 1.0", out.text(ifd0, 305));
        // Present in the source, but a tag outside the templates is not written.
        EXPECT_EQ(nullptr, ifd0->findEntry(0xC4A5)) << "not in the IFD0 template";
        EXPECT_EQ(nullptr, exif->findEntry(0x9999)) << "not in the Exif template";
        EXPECT_EQ(in.raw(in.reader->exifIfd(), 0x9286), out.raw(exif, 0x9286));
        EXPECT_EQ(1u, out.number(exif, 41987));
        // ISO speed (34855) is written as 100 though the source sets none.
        EXPECT_EQ(100u, out.number(exif, 34855));
        EXPECT_EQ(in.raw(in.reader->exifIfd(), 33434), out.raw(exif, 33434));
        EXPECT_EQ(Bytes(4, 0), out.raw(exif, 36864)) << "ExifVersion is always there";
        // The source has no thumbnail, so the rewritten block has no IFD1.
        EXPECT_EQ(nullptr, out.reader->ifd1());
        EXPECT_EQ(in.afterApp1(), out.afterApp1()) << "the comment and the image data";
        // The TIFF header stays at the same offset, so everything before the APP1's length field
        // keeps its place.
        EXPECT_EQ(in.tiffAt(), out.tiffAt());
    }
}

TEST_F(ExifRewrite, TextsReplaceTheirTagsWhenTheyFit) {
    const std::string base = std::string(kPlanes) + R"([jpeg]
        ifd0 305 = ascii "Source software"
        ifd0 306 = ascii "2001:02:03 04:05:06"
        exif 36867 = ascii "2001:02:03 04:05:07"
    )";
    QvrBuilder b = QvrBuilder::fromDescription(base);
    // Texts of the longest length that fits, and of one more.
    std::memset(texts.software, 'S', 255);
    std::strcpy(texts.copyright, "(C) Somebody");
    std::strcpy(texts.dateTime, "2024:01:02 03:04:05");
    std::memset(texts.dateTimeOriginal, '9', 20);
    std::strcpy(texts.dateTimeDigitized, "2024:05:06 07:08:09");
    texts.userComment[8] = 'X';
    texts.userComment[255] = 'Z';
    Compression c = run(b);
    ASSERT_EQ(0, c.result);
    {
        const Jpeg out(c.out);
        ASSERT_EQ(0, out.parsed);
        const TagDirectory* ifd0 = out.reader->ifd0();
        const TagDirectory* exif = out.reader->exifIfd();
        EXPECT_EQ(std::string(255, 'S'), out.text(ifd0, 305));
        EXPECT_EQ(256u, ifd0->entryCount(305));
        EXPECT_EQ("(C) Somebody", out.text(ifd0, 33432));
        EXPECT_EQ("2024:01:02 03:04:05", out.text(ifd0, 306));
        EXPECT_EQ(20u, ifd0->entryCount(306));
        EXPECT_EQ("2001:02:03 04:05:07", out.text(exif, 36867)) << "20 characters do not fit";
        EXPECT_EQ("2024:05:06 07:08:09", out.text(exif, 36868));
        EXPECT_EQ(kTypeUndefined, exif->entryType(37510));
        EXPECT_EQ(Bytes(texts.userComment, texts.userComment + 256), out.raw(exif, 37510));
        EXPECT_EQ(100u, out.number(exif, 34855));
    }

    // With all 256 bytes used there is no terminator, so the software text is refused and the
    // source's value stays; the other texts are still set.
    std::memset(texts.software, 'S', 256);  // no room for the terminator
    c = run(b);
    ASSERT_EQ(0, c.result);
    const Jpeg out(c.out);
    EXPECT_EQ("Source software", out.text(out.reader->ifd0(), 305));
}

// The thumbnail must be located correctly whether or not a JFIF segment precedes the APP1, in both
// byte orders.
TEST_F(ExifRewrite, JpegThumbnailIsFoundWhereverTheApp1Starts) {
    for (const char* order : {"be", "le"}) {
        for (const char* jfif : {"no", "yes"}) {
            SCOPED_TRACE(std::string(order) + ", JFIF before the APP1: " + jfif);
            QvrBuilder b = QvrBuilder::fromDescription(std::string(kPlanes) + "[jpeg]\nthumbnail = jpeg\nexif_order = " +
                                                       order + "\njfif = " + jfif + "\nthumbnail_width = 24\n");
            std::strcpy(texts.software, "Compressor 1.0");
            const Compression c = run(b);
            ASSERT_EQ(0, c.result);
            const Jpeg in(b.bytes()), out(c.out);
            ASSERT_EQ(0, out.parsed);
            EXPECT_EQ(in.tiffAt(), out.tiffAt());
            // The segments before the APP1, its marker and its "Exif" name are copied.
            const std::uint32_t lengthField = in.tiffAt() - 8;
            EXPECT_EQ(Bytes(in.bytes.begin(), in.bytes.begin() + lengthField),
                      Bytes(out.bytes.begin(), out.bytes.begin() + lengthField));
            EXPECT_EQ(Bytes(in.bytes.begin() + lengthField + 2, in.bytes.begin() + in.tiffAt()),
                      Bytes(out.bytes.begin() + lengthField + 2, out.bytes.begin() + out.tiffAt()));
            const TagDirectory* ifd1 = out.reader->ifd1();
            ASSERT_NE(nullptr, ifd1);
            // JPEGInterchangeFormat (513) and its length (514) are read from IFD1; the offset is
            // relative to the TIFF header, as `at` expects.
            const std::uint32_t offset = out.number(ifd1, 513), length = out.number(ifd1, 514);
            const Bytes thumbnail = testkit::thumbnailBytes(b.spec().jpeg);
            EXPECT_EQ(thumbnail.size(), length);
            EXPECT_EQ(thumbnail, out.at(offset, length));
            // Compression 6 is the TIFF value for a JPEG thumbnail.
            EXPECT_EQ(6u, out.number(ifd1, 259));
            EXPECT_EQ(in.afterApp1(), out.afterApp1());
        }
    }
}

TEST_F(ExifRewrite, StripThumbnailIsMoved) {
    QvrBuilder b = QvrBuilder::fromDescription(std::string(kPlanes) +
                                               "[jpeg]\nthumbnail = strips\nthumbnail_strips = 3\nexif_order = le\n");
    std::strcpy(texts.copyright, "Moves every strip");
    const Compression c = run(b);
    ASSERT_EQ(0, c.result);
    const Jpeg out(c.out);
    ASSERT_EQ(0, out.parsed);
    const TagDirectory* ifd1 = out.reader->ifd1();
    ASSERT_NE(nullptr, ifd1);
    // Three strips were built, so three offsets (273) and three counts (279) are read.
    ASSERT_EQ(3u, ifd1->entryCount(273));
    std::uint32_t offsets[3], counts[3];
    ASSERT_EQ(0, ifd1->getLongs(273, offsets));
    ASSERT_EQ(0, ifd1->getLongs(279, counts));
    Bytes pixels;
    for (int i = 0; i < 3; ++i) {
        // Each strip is fetched at its rewritten offset, and their concatenation must equal the
        // builder's thumbnail bytes, in order.
        const Bytes strip = out.at(offsets[i], counts[i]);
        pixels.insert(pixels.end(), strip.begin(), strip.end());
    }
    EXPECT_EQ(testkit::thumbnailBytes(b.spec().jpeg), pixels);
    EXPECT_EQ(16u, out.number(ifd1, 256));
}

TEST_F(ExifRewrite, GpsAndInteropDirectoriesAreCarried) {
    // Rational values are compared as raw bytes, so numerator and denominator order is checked in
    // the block's own byte order.
    QvrBuilder b = QvrBuilder::fromDescription(std::string(kPlanes) + R"([jpeg]
        gps 1 = ascii "N"
        gps 2 = rational 35/1 40/1 1234/100
        gps 0x77 = short 1
        interop 1 = ascii "R98"
        interop 2 = undefined 48 49 48 48
    )");
    const Compression c = run(b);
    ASSERT_EQ(0, c.result);
    const Jpeg in(b.bytes()), out(c.out);
    ASSERT_EQ(0, out.parsed);
    ASSERT_NE(nullptr, out.reader->gps());
    ASSERT_NE(nullptr, out.reader->interop());
    EXPECT_EQ("N", out.text(out.reader->gps(), 1));
    EXPECT_EQ(in.raw(in.reader->gps(), 2), out.raw(out.reader->gps(), 2));
    // Tags outside the GPS template are dropped, just as in IFD0 and the Exif directory.
    EXPECT_EQ(nullptr, out.reader->gps()->findEntry(0x77)) << "not in the GPS template";
    EXPECT_EQ("R98", out.text(out.reader->interop(), 1));
    EXPECT_EQ((Bytes{48, 49, 48, 48}), out.raw(out.reader->interop(), 2));
}

TEST_F(ExifRewrite, ThumbnailThatNoLongerFitsIsDropped) {
    // An APP1 just under 64 KiB, mostly thumbnail; the texts push it over.
    QvrBuilder b = QvrBuilder::fromDescription(std::string(kPlanes) +
                                               "[jpeg]\nthumbnail = jpeg\nthumbnail_comment_bytes = 64400\ncomment_bytes = 70\n");
    {
        const Compression plain = run(b);
        ASSERT_EQ(0, plain.result);
        const Jpeg out(plain.out);
        ASSERT_EQ(0, out.parsed);
        EXPECT_NE(nullptr, out.reader->ifd1()) << "without texts it still fits";
    }
    std::memset(texts.copyright, 'C', 511);
    std::memset(texts.software, 'S', 255);
    const Compression c = run(b);
    ASSERT_EQ(0, c.result);
    const Jpeg in(b.bytes()), out(c.out);
    ASSERT_EQ(0, out.parsed);
    EXPECT_EQ(nullptr, out.reader->ifd1());
    // A next-IFD offset of 0 confirms that no IFD1 is chained after IFD0.
    EXPECT_EQ(0u, out.reader->ifd0()->nextOffset());
    EXPECT_EQ(std::string(511, 'C'), out.text(out.reader->ifd0(), 33432));
    EXPECT_LE(be16(out.bytes, out.tiffAt() - 8), 0xFFFF);
    // The 64400-byte thumbnail comment is gone, so the output is far smaller.
    EXPECT_LT(out.bytes.size(), 10000u);
    EXPECT_EQ(in.afterApp1(), out.afterApp1());
    // Dropping the thumbnail leaves the plane data loadable and identical.
    EXPECT_EQ(b.samples(1), loadPlane(c.out, 1));
}

TEST_F(ExifRewrite, UnusableExifBlocksFailTheCompression) {
    // Each case must fail with -1 and leave no output file behind.
    const char* cases[] = {
        "exif = no\n",              // no Exif APP1 before the image data
        "exif 34855 = long 100\n",  // a template tag of another type
        "ifd0 274 = short 1 1\n",   // a template tag of another count
    };
    for (const char* jpeg : cases) {
        SCOPED_TRACE(jpeg);
        QvrBuilder b = QvrBuilder::fromDescription(std::string(kPlanes) + "[jpeg]\n" + jpeg);
        const Compression c = run(b);
        EXPECT_EQ(-1, c.result);
        EXPECT_FALSE(fileExists(c.outPath));
    }
}

// An allocation of the rewrite that fails makes it answer -2 (out of memory),
// not the -1 of a rewrite that cannot be done, and the JPEG stays as it was;
// one whose failure is worked around (a smaller copy buffer) changes nothing.
// Either way nothing is left behind.  (Reading the source's Exif block comes
// first; it answers a sub-directory it cannot make as an unusable block.)
TEST_F(ExifRewrite, MemoryFailureAnywhereInTheRewriteIsOutOfMemory) {
    QvrBuilder b = QvrBuilder::fromDescription(std::string(kPlanes) + "[jpeg]\ncamera_exif = yes\n");
    Bytes file = b.bytes();
    // JpegSection::load needs the source's header words, so the file is opened from memory first.
    qvrcmp::QvrSourceFile source;
    ASSERT_EQ(0, source.openSource(file.data(), qvrcmp::kSourceMemory, static_cast<std::uint32_t>(file.size())));
    QvrHeaderInfo header;
    ASSERT_EQ(0, source.getHeader(&header));
    std::strcpy(texts.software, "Compressor 1.0");
    std::strcpy(texts.dateTimeOriginal, "2024:05:06 07:08:09");
    texts.userComment[8] = 'X';
    // The section's current JPEG: its stream's bytes up to its size.
    const auto contents = [](const qvrcmp::JpegSection& j) {
        return Bytes(j.stream()->data(), j.stream()->data() + j.size());
    };
    Bytes rewritten;
    {
        qvrcmp::JpegSection jpeg;
        ASSERT_EQ(0, jpeg.load(header.words, source));
        ASSERT_EQ(0, jpeg.applyExifEdits(texts));
        rewritten = contents(jpeg);
    }

    // The reader's parse allocations are counted so that the loop injects failures only past them,
    // into the rewrite's own allocations.
    long parsing = 0;
    {
        Bytes copy = b.jpeg();
        MemoryStream stream;
        stream.attach(copy.data(), static_cast<std::uint32_t>(copy.size()));
        testkit::failNothrowAllocation(0);
        JpegSegmentReader reader(&stream);
        ASSERT_EQ(0, reader.parse());
        parsing = testkit::nothrowAllocationsSinceArming();
        reader.clear();
        stream.detach();
    }

    long outOfMemory = 0;
    // Fails the nth allocation on each pass; the loop ends at the first n the rewrite never
    // reaches, meaning every allocation was passed.
    for (long n = parsing + 1;; ++n) {
        SCOPED_TRACE(n);
        // Covers the load, the rewrite and the section's destruction, so anything leaked on a
        // failure path is caught.
        testkit::AllocationScope scope;
        Result r;
        bool failed, unchanged, asRewritten;
        {
            qvrcmp::JpegSection jpeg;
            ASSERT_EQ(0, jpeg.load(header.words, source));
            {
                testkit::InjectedFailure fail(n);
                r = jpeg.applyExifEdits(texts);
                failed = fail.happened();
            }
            // Compared inside the block, while the section and its stream still exist.
            unchanged = contents(jpeg) == b.jpeg();
            asRewritten = contents(jpeg) == rewritten;
        }
        EXPECT_EQ(0, scope.leaked());
        if (!failed) {
            EXPECT_EQ(0, r);
            break;
        }
        // A failure that was worked around must still produce exactly the reference rewrite.
        if (r == 0) {
            EXPECT_TRUE(asRewritten);
        } else {
            EXPECT_EQ(-2, r);
            EXPECT_TRUE(unchanged) << "the JPEG stays as it was";
            ++outOfMemory;
        }
    }
    // At least one injected failure must have produced the out-of-memory answer.
    EXPECT_GT(outOfMemory, 0) << "the rewrite's own allocations were reached";
}

}  // namespace
