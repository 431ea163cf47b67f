/*
 * Writes a small fixed image file through TIFF and EXIF directory helpers: a 4 x 2 RGB strip with
 * a primary and an EXIF directory, plus interoperability, GPS and a 2 x 1 thumbnail directory as
 * the options ask. The tag tables are zero-terminated templates. write() adds their entries so the
 * directories can be laid out, writes them, fills in values, appends the pixel strips and rewrites
 * every directory once offsets are known.
 */
#include "SampleStructure.h"

using namespace rawdev;

namespace sample {

namespace {

const std::uint32_t kWidth = 4, kHeight = 2, kOne32 = 1, kThumbW = 2, kThumbH = 1;
const std::uint16_t kBits[3] = {8, 8, 8};
const std::uint16_t kOne = 1, kRgb = 2, kThree = 3, kIso = 200;
// The 4 x 2 image at three 8-bit samples per pixel gives 24 strip bytes, the 2 x 1 thumbnail 6.
const std::uint32_t kStripBytes = kImageBytes, kThumbStripBytes = kThumbBytes;
const Rational kExposure = {1, 125}, kFNumber = {28, 10};
const std::int32_t kBias[2] = {-1, 3};
const Rational kLatitude[3] = {{12, 1}, {30, 1}, {0, 1}};
const unsigned char kGpsVersion[4] = {2, 3, 0, 0};
const std::uint16_t kSubject[4] = {1, 2, 0xFFFF, 40000};

}  // namespace

const unsigned char kImage[kImageBytes] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
                                           0, 0, 0, 128, 128, 128, 10, 20, 30, 200, 100, 50};
const unsigned char kThumb[kThumbBytes] = {255, 0, 0, 0, 0, 255};

// A null value pointer leaves the value to be set later, as appendStrip does for tag 273; Ascii
// counts include the closing nul.
const TagTemplate kIfd0[] = {
    {256, kTypeLong, 1, &kWidth},
    {257, kTypeLong, 1, &kHeight},
    {258, kTypeShort, 3, kBits},
    {259, kTypeShort, 1, &kOne},
    {262, kTypeShort, 1, &kRgb},
    {271, kTypeAscii, 9, "Quorivan"},
    {272, kTypeAscii, 9, "KV712502"},
    {273, kTypeLong, 1, nullptr},  // set to the strip's place
    {274, kTypeShort, 1, &kOne},
    {277, kTypeShort, 1, &kThree},
    {278, kTypeLong, 1, &kHeight},
    {279, kTypeLong, 1, &kStripBytes},
    {284, kTypeShort, 1, &kOne},
    {305, kTypeAscii, 12, "DARVENTO EX"},
    {306, kTypeAscii, 20, "2024:05:06 07:08:09"},
    {0, 0, 0, nullptr},
};

// The undefined-type entry is an 8-byte character-code prefix followed by "Hi!" and its nul, 12
// bytes in all.
const TagTemplate kExif[] = {
    {33434, kTypeRational, 1, &kExposure},
    {33437, kTypeRational, 1, &kFNumber},
    {34855, kTypeShort, 1, &kIso},
    {36867, kTypeAscii, 20, "2024:05:06 07:08:09"},
    {37380, kTypeSRational, 1, kBias},
    {37396, kTypeShort, 4, kSubject},
    {37510, kTypeUndefined, 12, "ASCII\0\0\0Hi!\0"},
    {0, 0, 0, nullptr},
};

const TagTemplate kInterop[] = {
    {1, kTypeAscii, 4, "R98"},
    {2, kTypeUndefined, 4, "0100"},
    {0, 0, 0, nullptr},
};

const TagTemplate kGps[] = {
    {0, kTypeByte, 4, kGpsVersion},
    {1, kTypeAscii, 2, "N"},
    {2, kTypeRational, 3, kLatitude},
    {0, 0, 0, nullptr},
};

// Tags 282, 283 and 296 carry no values here; write() applies kResolutionTemplate to this
// directory after writing it.
const TagTemplate kIfd1[] = {
    {256, kTypeLong, 1, &kThumbW},
    {257, kTypeLong, 1, &kThumbH},
    {258, kTypeShort, 3, kBits},
    {259, kTypeShort, 1, &kOne},
    {262, kTypeShort, 1, &kRgb},
    {273, kTypeLong, 1, nullptr},
    {277, kTypeShort, 1, &kThree},
    {278, kTypeLong, 1, &kOne32},
    {279, kTypeLong, 1, &kThumbStripBytes},
    {282, kTypeRational, 1, nullptr},
    {283, kTypeRational, 1, nullptr},
    {296, kTypeShort, 1, nullptr},
    {0, 0, 0, nullptr},
};

// Returns the first failing status from the enclosing function, so each later step runs only after
// the earlier ones succeed.
#define TRY(expr)                          \
    do {                                   \
        Status s_ = (expr);                \
        if (s_ != kStatusOk) return s_;    \
    } while (0)

// Reserves n zero bytes at the stream's end, overwrites them with the pixels and stores their
// offset as tag 273, which the directory must already hold.
static Status appendStrip(TiffStream& t, TagDirectory& d, const unsigned char* data, std::uint32_t n) {
    std::uint32_t at;
    TRY(t.appendZeros(n, &at));
    TRY(t.seek(at));
    TRY(t.writeBytes(n, data));
    return d.setValue(273, &at);
}

// Entries must be added before prepareIfd0 and write() lay out the directories, and values only
// afterwards; ifd0's next offset is pointed at ifd1 before rewriteAll stores the final
// directories.
Status write(FormatStream& out, std::uint16_t order, const Options& options) {
    TiffStream t(&out);
    ExifDirectorySet set(&out);
    TRY(t.writeHeader(order));
    TRY(set.createDirectories(t));
    TagDirectory& ifd0 = *set.ifd0();
    TagDirectory& exif = *set.exifIfd();

    TRY(ifd0.addEntries(kIfd0));
    TRY(exif.addEntries(kExif));
    if (options.interop) TRY(set.interop()->addEntries(kInterop));
    if (options.gps) TRY(set.gps()->addEntries(kGps));

    TRY(set.prepareIfd0());
    TRY(ifd0.write());
    TRY(set.finishIfd0(t));
    TRY(ifd0.setValues(kIfd0));
    TRY(set.writeExif());
    TRY(exif.setValues(kExif));
    if (options.interop) TRY(set.interop()->setValues(kInterop));
    if (options.gps) TRY(set.gps()->setValues(kGps));
    TRY(appendStrip(t, ifd0, kImage, kImageBytes));

    if (options.thumbnail) {
        TagDirectory& ifd1 = *set.ifd1();
        TRY(ifd1.addEntries(kIfd1));
        TRY(ifd1.write());
        TRY(ifd1.setValues(kIfd1));
        TRY(ifd1.setValues(kResolutionTemplate));
        TRY(set.linkThumbnailExif());
        TRY(set.linkThumbnailGps());
        TRY(appendStrip(t, ifd1, kThumb, kThumbBytes));
        TRY(ifd0.setNextOffset(ifd1.position()));
    }
    TRY(set.rewriteAll());
    set.deleteDirectories();
    return kStatusOk;
}

}  // namespace sample
