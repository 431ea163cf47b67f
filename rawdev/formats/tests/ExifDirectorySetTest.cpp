// Writing a whole directory set and reading it back; malformed Exif structures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ExifDirectorySet.h"
#include "OffsetStream.h"
#include "Rgb48Raster.h"
#include "ExifIfdWriter.h"
#include "SampleStructure.h"

using namespace rawdev;

namespace {

// Checks a read directory against a template table. The walk stops at the first row whose count is
// 0. Each row's tag must have the row's field type and count. Only rows that carry a value pointer
// have their bytes compared: the value is read through the row's own getter into a buffer sized by
// valueSize, then compared with memcmp.
void expectValues(const TagDirectory* d, const TagTemplate* table) {
    ASSERT_NE(d, nullptr);
    for (const TagTemplate* row = table; row->count != 0; ++row) {
        SCOPED_TRACE(row->tag);
        ASSERT_EQ(d->entryType(row->tag), row->fieldType());
        ASSERT_EQ(d->entryCount(row->tag), row->count);
        if (!row->value) continue;
        std::vector<unsigned char> buf(d->valueSize(row->tag));
        ASSERT_EQ(row->getFrom(*d, buf.data()), kStatusOk);
        EXPECT_EQ(0, std::memcmp(buf.data(), row->value, buf.size()));
    }
}

// Runs the sample writer into a fresh 8192-byte memory stream and keeps its status. The tests read
// that same stream back, so the TIFF header sits at offset 0 of it.
struct Written {
    MemoryStream mem;
    Status status;
    Written(std::uint16_t order, const sample::Options& o = {}) {
        mem.allocate(8192);
        status = sample::write(mem, order, o);
    }
};

TEST(ExifDirectorySetIo, WrittenSetReadsBackInBothOrders) {
    for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
        // The same writer and reader serve both byte orders, and fileOrder must report the order
        // the header was written in.
        SCOPED_TRACE(order == kOrderIntel ? "II" : "MM");
        Written w(order);
        ASSERT_EQ(w.status, kStatusOk);
        TiffStream t(&w.mem);
        ExifDirectorySet set(&w.mem);
        ASSERT_EQ(set.read(t), kStatusOk);
        EXPECT_EQ(t.fileOrder(), order);
        expectValues(set.ifd0(), sample::kIfd0);
        expectValues(set.ifd0(), kResolutionTemplate);
        expectValues(set.exifIfd(), sample::kExif);
        expectValues(set.exifIfd(), kExifTemplate + 1);  // FlashpixVersion, ColorSpace
        char version[4];
        ASSERT_EQ(set.exifIfd()->getValue(kTagExifVersion, version), kStatusOk);
        EXPECT_EQ(0, std::memcmp(version, "0221", 4));
        expectValues(set.interop(), sample::kInterop);
        expectValues(set.gps(), sample::kGps);
        expectValues(set.ifd1(), sample::kIfd1);
        // The empty thumbnail Exif and GPS directories are neither written nor referenced.
        EXPECT_EQ(set.ifd1()->findEntry(kTagExifIfdPointer), nullptr);
        EXPECT_EQ(set.ifd1()->findEntry(kTagGpsIfdPointer), nullptr);
        EXPECT_EQ(set.thumbnailExif(), nullptr);
        EXPECT_EQ(set.thumbnailGps(), nullptr);
        // Tag 273 holds the strip's offset. It is counted from the start of the stream, because
        // the header sits at byte 0, so the image bytes can be compared in place in the stream's
        // memory.
        std::uint32_t strip;
        ASSERT_EQ(set.ifd0()->getValue(273, &strip), kStatusOk);
        EXPECT_EQ(0, std::memcmp(w.mem.data() + strip, sample::kImage, sample::kImageBytes));
        ASSERT_EQ(set.ifd1()->getValue(273, &strip), kStatusOk);
        EXPECT_EQ(0, std::memcmp(w.mem.data() + strip, sample::kThumb, sample::kThumbBytes));
    }
}

TEST(ExifDirectorySetIo, EmptyGpsAndInteropAreNotReferenced) {
    sample::Options o;
    // With GPS, interop and thumbnail all turned off, none of their pointer entries may appear.
    o.gps = o.interop = o.thumbnail = false;
    Written w(kOrderIntel, o);
    ASSERT_EQ(w.status, kStatusOk);
    TiffStream t(&w.mem);
    ExifDirectorySet set(&w.mem);
    ASSERT_EQ(set.read(t), kStatusOk);
    EXPECT_EQ(set.ifd0()->findEntry(kTagGpsIfdPointer), nullptr);
    EXPECT_EQ(set.exifIfd()->findEntry(kTagInteropIfdPointer), nullptr);
    EXPECT_EQ(set.gps(), nullptr);
    EXPECT_EQ(set.interop(), nullptr);
    EXPECT_EQ(set.ifd1(), nullptr);  // next offset 0
}

TEST(ExifDirectorySetIo, RewriteTouchesOnlyPlacedDirectories) {
    MemoryStream mem;
    ASSERT_EQ(mem.allocate(4096), kStatusOk);
    TiffStream t(&mem);
    ExifDirectorySet set(&mem);
    ASSERT_EQ(t.writeHeader(0), kStatusOk);
    ASSERT_EQ(set.createDirectories(t), kStatusOk);
    ASSERT_EQ(set.gps()->addEntry(1, kTypeAscii, 2), kStatusOk);  // has entries, never placed
    ASSERT_EQ(set.ifd0()->addEntry(256, kTypeLong, 1), kStatusOk);
    ASSERT_EQ(set.ifd0()->write(), kStatusOk);
    // The size after IFD0 is written is the baseline. Rewriting every directory must overwrite the
    // placed ones in place, and must add nothing for the GPS directory, which has an entry but no
    // position.
    const std::uint32_t size = mem.size();
    ASSERT_EQ(set.rewriteAll(), kStatusOk);
    EXPECT_EQ(mem.size(), size);
    EXPECT_FALSE(set.gps()->isPlaced());
    // After deleteDirectories, every step of the write sequence answers kStatusBadState.
    set.deleteDirectories();
    EXPECT_EQ(set.ifd0(), nullptr);
    EXPECT_EQ(set.prepareIfd0(), kStatusBadState);
    EXPECT_EQ(set.writeExif(), kStatusBadState);
    EXPECT_EQ(set.writeGps(), kStatusBadState);
    EXPECT_EQ(set.linkThumbnailExif(), kStatusBadState);
    EXPECT_EQ(set.finishIfd0(t), kStatusBadState);
}

// The 12 bytes of `tag` in the first directory of a little-endian structure.
unsigned char* entryBytes(MemoryStream& mem, std::uint16_t tag) {
    // Works on a little-endian structure only. The first IFD's offset comes from header bytes 4 to
    // 7 and its entry count from the two bytes there. Entries follow as 12-byte records (tag,
    // type, count, value), so entry i starts at ifd + 2 + 12·i. Returns null when the tag is
    // absent.
    unsigned char* p = mem.data();
    const std::uint32_t ifd = p[4] | p[5] << 8 | p[6] << 16 | std::uint32_t(p[7]) << 24;
    const unsigned n = p[ifd] | p[ifd + 1] << 8;
    for (unsigned i = 0; i < n; ++i) {
        unsigned char* e = p + ifd + 2 + 12 * i;
        if ((e[0] | e[1] << 8) == tag) return e;
    }
    return nullptr;
}

TEST(ExifDirectorySetIo, UnusableExifPointersGive1100) {
    struct Case {
        const char* what;
        std::uint16_t tag, type;
        std::uint32_t count, value;
    } cases[] = {
        {"SHORT pointer", kTagExifIfdPointer, kTypeShort, 1, 0},
        {"LONG of count 2", kTagExifIfdPointer, kTypeLong, 2, 0},
        {"no pointer", 34666, kTypeLong, 1, 0},
        {"pointer near 2^32", kTagExifIfdPointer, kTypeLong, 1, 0xFFFFFFF0u},
        {"pointer beyond the data", kTagExifIfdPointer, kTypeLong, 1, 8000},
    };
    // Each case starts from a freshly written Intel file and overwrites the Exif pointer entry's
    // tag, type and count. The value field is replaced only when the case gives a nonzero value,
    // so cases with 0 keep the written offset. Every case must fail the whole read and leave IFD0
    // unset as well as the Exif IFD.
    for (const Case& c : cases) {
        Written w(kOrderIntel);
        ASSERT_EQ(w.status, kStatusOk);
        unsigned char* e = entryBytes(w.mem, kTagExifIfdPointer);
        ASSERT_NE(e, nullptr);
        std::memcpy(e, &c.tag, 2);
        std::memcpy(e + 2, &c.type, 2);
        std::memcpy(e + 4, &c.count, 4);
        if (c.value) std::memcpy(e + 8, &c.value, 4);
        TiffStream t(&w.mem);
        ExifDirectorySet set(&w.mem);
        EXPECT_EQ(set.read(t), kStatusNoExif) << c.what;
        EXPECT_EQ(set.ifd0(), nullptr) << c.what;
        EXPECT_EQ(set.exifIfd(), nullptr) << c.what;
    }
}

TEST(ExifDirectorySetIo, HeaderAndIfd1FailuresArePassedOn) {
    MemoryStream mem;
    // Sixteen bytes that begin with text instead of a TIFF header make read answer kStatusNotTiff.
    ASSERT_EQ(mem.allocate(16), kStatusOk);
    ASSERT_EQ(mem.write(16, "JFIF............"), kStatusOk);
    TiffStream t(&mem);
    ExifDirectorySet set(&mem);
    EXPECT_EQ(set.read(t), kStatusNotTiff);

    Written w(kOrderIntel);
    TiffStream t0(&w.mem);
    ExifDirectorySet probe(&w.mem);
    ASSERT_EQ(probe.read(t0), kStatusOk);
    // IFD0's next offset (IFD1) moved beyond the data.
    const std::uint32_t at = probe.ifd0()->position() + 2 + 12 * probe.ifd0()->count();
    const std::uint32_t far = 0xFFFFFFFEu;
    std::memcpy(w.mem.data() + at, &far, 4);
    TiffStream t1(&w.mem);
    // A failure reading IFD1 fails the whole read. The set read earlier on the same object is not
    // kept: neither IFD0 nor IFD1 survives.
    EXPECT_EQ(probe.read(t1), kStatusNotTiff);
    EXPECT_EQ(probe.ifd0(), nullptr);
    EXPECT_EQ(probe.ifd1(), nullptr);
}

TEST(OffsetStreamTest, ShiftedAndLimitedView) {
    MemoryStream mem;
    ASSERT_EQ(mem.allocate(64), kStatusOk);
    ASSERT_EQ(mem.write(20, "0123456789abcdefghij"), kStatusOk);
    // A view from stream offset 4, limited to 10 bytes. View position p is stream position 4 + p,
    // and nothing at or past view position 10 can be read.
    OffsetStream v(&mem, 4, 10);
    EXPECT_EQ(v.size(), 10u);
    ASSERT_EQ(v.seek(2), kStatusOk);
    EXPECT_EQ(mem.tell(), 6u);
    EXPECT_EQ(v.tell(), 2u);
    char b[9] = {};
    // Reading 8 bytes from view position 2 takes stream bytes 6 to 13, "6789abcd", and leaves the
    // view exactly at its limit of 10.
    ASSERT_EQ(v.read(8, b), kStatusOk);
    EXPECT_STREQ(b, "6789abcd");
    EXPECT_EQ(v.read(1, b), kStatusBadArgument);  // the limit, though the stream goes on
    EXPECT_EQ(v.seek(11), kStatusBadArgument);
    ASSERT_EQ(v.seekEnd(), kStatusOk);
    EXPECT_EQ(v.tell(), 10u);
    // A write at the limit is refused with kStatusNoMemory, where a read past it gets
    // kStatusBadArgument.
    EXPECT_EQ(v.write(1, "x"), kStatusNoMemory);
    ASSERT_EQ(mem.seek(1), kStatusOk);
    // Moving the underlying stream to 1, before the base at 4, makes the view report position 0.
    EXPECT_EQ(v.tell(), 0u);
    EXPECT_EQ(v.read(1, b), kStatusBadArgument);  // standing before the base

    OffsetStream open(&mem, 12);  // unlimited: writes extend the stream
    ASSERT_EQ(open.seekEnd(), kStatusOk);
    ASSERT_EQ(open.write(4, "WXYZ"), kStatusOk);
    // Before the write the stream held 20 bytes, 8 of them past base 12. Four more bytes make the
    // stream 24 and the view 12.
    EXPECT_EQ(open.size(), 12u);
    EXPECT_EQ(mem.size(), 24u);
    OffsetStream beyond(&mem, 100);
    // A base past the stream's end gives a view of size 0 rather than an error.
    EXPECT_EQ(beyond.size(), 0u);
    // A memory stream takes any place; nothing can be read there.
    EXPECT_EQ(beyond.seek(0), kStatusOk);
    EXPECT_EQ(beyond.read(1, b), kStatusBadArgument);
}

TEST(SmallRecords, Rgb48RasterAndIfdWriter) {
    std::uint16_t row[4] = {};
    std::uint16_t* rows[1] = {row};
    std::uint16_t** planes[3] = {rows, rows, rows};
    Rgb48Raster r;
    // Zero width and negative height are argument errors. A nonzero last argument gets
    // kStatusBadState, the same status a second attach gets.
    EXPECT_EQ(r.attach(planes, 0, 1, 0), kStatusBadArgument);
    EXPECT_EQ(r.attach(planes, 4, -1, 0), kStatusBadArgument);
    EXPECT_EQ(r.attach(planes, 4, 1, 1), kStatusBadState);
    ASSERT_EQ(r.attach(planes, 4, 1, 0), kStatusOk);
    // 24 bytes per row: four pixels of three 16-bit samples.
    EXPECT_EQ(r.stride, 24u);
    EXPECT_EQ(r.layout, 1);
    EXPECT_EQ(r.owned, 0);
    EXPECT_EQ(r.attach(planes, 4, 1, 0), kStatusBadState);
    r.clear();
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.rows[0], nullptr);

    MemoryStream mem;
    ASSERT_EQ(mem.allocate(16), kStatusOk);
    ExifIfdWriter w(&mem);
    // In Motorola order the TIFF stream writes the most significant byte first, so 0x0102 starts
    // with byte 1.
    w.setByteOrder(kOrderMotorola);
    const std::uint16_t v = 0x0102;
    ASSERT_EQ(w.tiff().writeShorts(1, &v), kStatusOk);
    EXPECT_EQ(mem.data()[0], 1);
}

}  // namespace
