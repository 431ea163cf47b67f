// What the format-layer fuzz targets share: reading every value of a
// directory the ways the library's users read them, and seed structures
// written by the library itself and by the test generator.
#pragma once

#include <algorithm>
#include <vector>

#include "BaselineJpeg.h"
#include "ExifDirectorySet.h"
#include "FormatStream.h"
#include "FuzzSupport.h"
#include "SampleStructure.h"
#include "TagDirectory.h"

namespace formatsfuzz {

using fuzz::formatStatus;
using namespace rawdev;

// Every entry's value by getValue, getLongs and the template row operations,
// into buffers of exactly the size the directory announces.
inline void readValues(const TagDirectory& d) {
    for (std::uint32_t i = 0; i < d.count(); ++i) {
        const DirectoryEntry* e = d.entryAt(i);
        QVR_FUZZ_CHECK(e != nullptr);
        const std::uint32_t size = d.valueSize(e->tag);
        if (size > (1u << 20)) continue;
        std::vector<std::uint8_t> value(size ? size : 1);
        Status s = d.getValue(e->tag, value.data());
        QVR_FUZZ_CHECK(formatStatus(s));
        const DirectoryEntry* first = d.findEntry(e->tag);
        QVR_FUZZ_CHECK(first != nullptr);
        if ((first->type == kTypeShort || first->type == kTypeLong) && first->count <= (1u << 18)) {
            std::vector<std::uint32_t> longs(first->count ? first->count : 1);
            QVR_FUZZ_CHECK(formatStatus(d.getLongs(e->tag, longs.data())));
            const TagTemplate anyWidth = {e->tag, 0, first->count, nullptr};
            QVR_FUZZ_CHECK(formatStatus(anyWidth.getFrom(d, longs.data())));
        }
        const TagTemplate row = {e->tag, first->type, first->count, nullptr};
        QVR_FUZZ_CHECK(formatStatus(row.getFrom(d, value.data())));
    }
}

// Copies a directory into a new one on a stream of its own (addMissingFrom,
// write, copyValuesFrom, write) and reads that back: the same entries.
inline void copyAndReadBack(const TagDirectory& from, std::uint16_t order) {
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < from.count(); ++i) total += from.valueSize(from.entryAt(i)->tag);
    if (total > (1u << 20)) return;
    MemoryStream out;
    QVR_FUZZ_CHECK(out.allocate(std::uint32_t(total) * 2 + 12 * from.count() + 4096) == kStatusOk);
    TiffStream tiff(&out);
    QVR_FUZZ_CHECK(tiff.writeHeader(order) == kStatusOk);
    TagDirectory copy(&tiff);
    Status s = copy.addMissingFrom(from);
    QVR_FUZZ_CHECK(formatStatus(s));
    if (s != kStatusOk) return;
    QVR_FUZZ_CHECK(copy.write() == kStatusOk);
    s = copy.copyValuesFrom(from);
    QVR_FUZZ_CHECK(formatStatus(s));
    QVR_FUZZ_CHECK(copy.write() == kStatusOk);
    QVR_FUZZ_CHECK(tiff.setFirstIfdOffset(copy.position()) == kStatusOk);

    TiffStream again(&out);
    QVR_FUZZ_CHECK(again.readHeader() == kStatusOk);
    TagDirectory back(&again);
    QVR_FUZZ_CHECK(back.read(again.firstIfdOffset()) == kStatusOk);
    QVR_FUZZ_CHECK(back.count() == copy.count());
    for (std::uint32_t i = 0; i < back.count(); ++i) {
        QVR_FUZZ_CHECK(back.entryAt(i)->tag == copy.entryAt(i)->tag);
        QVR_FUZZ_CHECK(back.entryAt(i)->type == copy.entryAt(i)->type);
        QVR_FUZZ_CHECK(back.entryAt(i)->count == copy.entryAt(i)->count);
    }
}

inline void readSet(const ExifDirectorySet& set) {
    for (const TagDirectory* d : {set.ifd0(), set.ifd1(), set.exifIfd(), set.gps(), set.thumbnailExif(),
                                  set.thumbnailGps(), set.interop()})
        if (d) readValues(*d);
}

inline fuzz::Bytes sampleStructure(std::uint16_t order, const sample::Options& options) {
    MemoryStream mem;
    QVR_FUZZ_CHECK(mem.allocate(16384) == kStatusOk);
    QVR_FUZZ_CHECK(sample::write(mem, order, options) == kStatusOk);
    return fuzz::Bytes(mem.data(), mem.data() + mem.size());
}

inline std::vector<testkit::ExifField> exifFields() {
    using testkit::ExifField;
    return {ExifField{34855, testkit::kExifShort, {200}, {}}, ExifField{33434, testkit::kExifRational, {1, 60}, {}},
            ExifField{37385, testkit::kExifShort, {1}, {}}, ExifField{36867, testkit::kExifAscii, {}, "2004:01:02 03:04:05"},
            ExifField{37500, testkit::kExifUndefined, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}}};
}

inline std::vector<testkit::ExifField> ifd0Fields() {
    using testkit::ExifField;
    return {ExifField{271, testkit::kExifAscii, {}, "Quorivan"}, ExifField{274, testkit::kExifShort, {1}, {}},
            ExifField{282, testkit::kExifRational, {72, 1}, {}}};
}

// TIFF structures in both byte orders: the library's sample structure with
// and without its optional directories, and generated Exif blocks.
inline void addTiffSeeds(fuzz::Seeds& seeds) {
    for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
        const std::string o = order == kOrderIntel ? "ii" : "mm";
        seeds.add("sample-full-" + o, sampleStructure(order, {}));
        sample::Options bare;
        bare.gps = bare.interop = bare.thumbnail = false;
        seeds.add("sample-bare-" + o, sampleStructure(order, bare));
        seeds.add("exif-" + o, testkit::buildExifTiff(ifd0Fields(), exifFields(), order == kOrderMotorola));
    }
}

}  // namespace formatsfuzz
