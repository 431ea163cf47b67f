/*
 * Defines the per-directory tables named in ExifTagTemplates.h as static arrays of TagTemplate
 * rows, one array per directory kind. Each row gives a tag, its allowed field type (plus a flag
 * for any count) and its count, and each array ends with an all-zero row. Within every table the
 * rows are in ascending tag order, the order in which TIFF directory entries are written. The Exif
 * IFD table lists an InteroperabilityIFDPointer row, which links that directory to the
 * Interoperability table at the end of this file. IFD0 and the strip-thumbnail table list the Exif
 * and GPS pointers.
 */
#include "ExifTagTemplates.h"

namespace rawdev {

namespace {

// The flag is ORed into the type half of a row, so a single 16-bit value carries both the field
// type and the any-count permission.
constexpr std::uint16_t kAny = TagTemplate::kFreeCount;
// Used alone, this gives type 0 (SHORT or LONG). ORed with kAny, as for StripOffsets, the type
// bits stay 0 and only the free-count flag is set.
constexpr std::uint16_t kShortOrLong = 0;

// Every ASCII row carries the free-count flag, so a string is not held to its row's count. The
// count 20 of DateTime still matches 19 characters of "YYYY:MM:DD HH:MM:SS" plus the terminating
// NUL.
constexpr std::uint16_t kAscii = kTypeAscii | kAny;
// Opaque byte blocks of any length, such as MakerNote, UserComment or the GPS processing method.
constexpr std::uint16_t kBlock = kTypeUndefined | kAny;

}  // namespace

// ORing two uint16_t values yields an int, so the cast keeps the braced initialiser from
// narrowing. The fourth member is null in every row.
#define ROW(tag, type, count) {tag, static_cast<std::uint16_t>(type), count, nullptr}
// The GPS table's first row also has tag 0. This end row differs from it only in having type 0 and
// count 0.
#define END {0, 0, 0, nullptr}

// The primary image's directory. It has no dimension or strip tags, and it includes the two
// pointers through which the Exif and GPS directories are reached.
const TagTemplate kIfd0Template[] = {
    ROW(270, kAscii, 1),            // ImageDescription
    ROW(271, kAscii, 1),            // Make
    ROW(272, kAscii, 1),            // Model
    ROW(274, kTypeShort, 1),        // Orientation
    ROW(282, kTypeRational, 1),     // XResolution
    ROW(283, kTypeRational, 1),     // YResolution
    ROW(296, kTypeShort, 1),        // ResolutionUnit
    ROW(301, kTypeShort, 768),      // TransferFunction
    ROW(305, kAscii, 1),            // Software
    ROW(306, kAscii, 20),           // DateTime
    ROW(315, kAscii, 1),            // Artist
    ROW(318, kTypeRational, 2),     // WhitePoint
    ROW(319, kTypeRational, 6),     // PrimaryChromaticities
    ROW(529, kTypeRational, 3),     // YCbCrCoefficients
    ROW(531, kTypeShort, 1),        // YCbCrPositioning
    ROW(532, kTypeRational, 6),     // ReferenceBlackWhite
    ROW(33432, kAscii, 1),          // Copyright
    ROW(34665, kTypeLong, 1),       // ExifIFDPointer
    ROW(34853, kTypeLong, 1),       // GPSInfoIFDPointer
    END,
};

// The IFD1 of an uncompressed thumbnail. StripOffsets and StripByteCounts take any count because
// there is one value per strip. BitsPerSample takes three values, one per component.
const TagTemplate kStripThumbnailTemplate[] = {
    ROW(256, kShortOrLong, 1),      // ImageWidth
    ROW(257, kShortOrLong, 1),      // ImageLength
    ROW(258, kTypeShort, 3),        // BitsPerSample
    ROW(259, kTypeShort, 1),        // Compression
    ROW(262, kTypeShort, 1),        // PhotometricInterpretation
    ROW(270, kAscii, 1),            // ImageDescription
    ROW(271, kAscii, 1),            // Make
    ROW(272, kAscii, 1),            // Model
    ROW(273, kShortOrLong | kAny, 1), // StripOffsets
    ROW(274, kTypeShort, 1),        // Orientation
    ROW(277, kTypeShort, 1),        // SamplesPerPixel
    ROW(278, kShortOrLong, 1),      // RowsPerStrip
    ROW(279, kShortOrLong | kAny, 1), // StripByteCounts
    ROW(282, kTypeRational, 1),     // XResolution
    ROW(283, kTypeRational, 1),     // YResolution
    ROW(284, kTypeShort, 1),        // PlanarConfiguration
    ROW(296, kTypeShort, 1),        // ResolutionUnit
    ROW(301, kTypeShort, 768),      // TransferFunction
    ROW(305, kAscii, 1),            // Software
    ROW(306, kAscii, 20),           // DateTime
    ROW(315, kAscii, 1),            // Artist
    ROW(318, kTypeRational, 2),     // WhitePoint
    ROW(319, kTypeRational, 6),     // PrimaryChromaticities
    ROW(529, kTypeRational, 3),     // YCbCrCoefficients
    ROW(530, kTypeShort, 2),        // YCbCrSubSampling
    ROW(531, kTypeShort, 1),        // YCbCrPositioning
    ROW(532, kTypeRational, 6),     // ReferenceBlackWhite
    ROW(33432, kAscii, 1),          // Copyright
    ROW(34665, kTypeLong, 1),       // ExifIFDPointer
    ROW(34853, kTypeLong, 1),       // GPSInfoIFDPointer
    END,
};

const TagTemplate kJpegThumbnailTemplate[] = {
    ROW(256, kShortOrLong, 1),      // ImageWidth
    ROW(257, kShortOrLong, 1),      // ImageLength
    ROW(258, kTypeShort, 3),        // BitsPerSample
    ROW(259, kTypeShort, 1),        // Compression
    ROW(262, kTypeShort, 1),        // PhotometricInterpretation
    ROW(270, kAscii, 1),            // ImageDescription
    ROW(271, kAscii, 1),            // Make
    ROW(272, kAscii, 1),            // Model
    ROW(274, kTypeShort, 1),        // Orientation
    ROW(277, kTypeShort, 1),        // SamplesPerPixel
    ROW(282, kTypeRational, 1),     // XResolution
    ROW(283, kTypeRational, 1),     // YResolution
    ROW(284, kTypeShort, 1),        // PlanarConfiguration
    ROW(296, kTypeShort, 1),        // ResolutionUnit
    ROW(305, kAscii, 1),            // Software
    ROW(306, kAscii, 20),           // DateTime
    ROW(513, kTypeLong, 1),         // JPEGInterchangeFormat
    ROW(514, kTypeLong, 1),         // JPEGInterchangeFormatLength
    ROW(529, kTypeRational, 3),     // YCbCrCoefficients
    ROW(530, kTypeShort, 2),        // YCbCrSubSampling
    ROW(531, kTypeShort, 1),        // YCbCrPositioning
    ROW(532, kTypeRational, 6),     // ReferenceBlackWhite
    END,
};

// Capture settings directory. PixelXDimension and PixelYDimension take SHORT or LONG, so a width
// of 70000, which is larger than a SHORT can hold, can still be stored. SubjectArea is SHORT with
// any count. ExifVersion, FlashpixVersion and ComponentsConfiguration are four undefined bytes
// each.
const TagTemplate kExifIfdTemplate[] = {
    ROW(33434, kTypeRational, 1),   // ExposureTime
    ROW(33437, kTypeRational, 1),   // FNumber
    ROW(34850, kTypeShort, 1),      // ExposureProgram
    ROW(34852, kAscii, 1),          // SpectralSensitivity
    ROW(34855, kTypeShort | kAny, 1), // ISOSpeedRatings
    ROW(34856, kBlock, 1),          // OECF
    ROW(34864, kTypeShort, 1),      // SensitivityType
    ROW(34866, kTypeLong, 1),       // RecommendedExposureIndex
    ROW(36864, kTypeUndefined, 4),  // ExifVersion
    ROW(36867, kAscii, 20),         // DateTimeOriginal
    ROW(36868, kAscii, 20),         // DateTimeDigitized
    ROW(37121, kTypeUndefined, 4),  // ComponentsConfiguration
    ROW(37122, kTypeRational, 1),   // CompressedBitsPerPixel
    ROW(37377, kTypeSRational, 1),  // ShutterSpeedValue
    ROW(37378, kTypeRational, 1),   // ApertureValue
    ROW(37379, kTypeSRational, 1),  // BrightnessValue
    ROW(37380, kTypeSRational, 1),  // ExposureBiasValue
    ROW(37381, kTypeRational, 1),   // MaxApertureValue
    ROW(37382, kTypeRational, 1),   // SubjectDistance
    ROW(37383, kTypeShort, 1),      // MeteringMode
    ROW(37384, kTypeShort, 1),      // LightSource
    ROW(37385, kTypeShort, 1),      // Flash
    ROW(37386, kTypeRational, 1),   // FocalLength
    ROW(37396, kTypeShort | kAny, 2), // SubjectArea
    ROW(37500, kBlock, 1),          // MakerNote
    ROW(37510, kBlock, 1),          // UserComment
    ROW(37520, kAscii, 1),          // SubSecTime
    ROW(37521, kAscii, 1),          // SubSecTimeOriginal
    ROW(37522, kAscii, 1),          // SubSecTimeDigitized
    ROW(40960, kTypeUndefined, 4),  // FlashpixVersion
    ROW(40961, kTypeShort, 1),      // ColorSpace
    ROW(40962, kShortOrLong, 1),    // PixelXDimension
    ROW(40963, kShortOrLong, 1),    // PixelYDimension
    ROW(40964, kAscii, 13),         // RelatedSoundFile
    ROW(40965, kTypeLong, 1),       // InteroperabilityIFDPointer
    ROW(41483, kTypeRational, 1),   // FlashEnergy
    ROW(41484, kBlock, 1),          // SpatialFrequencyResponse
    ROW(41486, kTypeRational, 1),   // FocalPlaneXResolution
    ROW(41487, kTypeRational, 1),   // FocalPlaneYResolution
    ROW(41488, kTypeShort, 1),      // FocalPlaneResolutionUnit
    ROW(41492, kTypeShort, 2),      // SubjectLocation
    ROW(41493, kTypeRational, 1),   // ExposureIndex
    ROW(41495, kTypeShort, 1),      // SensingMethod
    ROW(41728, kTypeUndefined, 1),  // FileSource
    ROW(41729, kTypeUndefined, 1),  // SceneType
    ROW(41730, kBlock, 1),          // CFAPattern
    ROW(41985, kTypeShort, 1),      // CustomRendered
    ROW(41986, kTypeShort, 1),      // ExposureMode
    ROW(41987, kTypeShort, 1),      // WhiteBalance
    ROW(41988, kTypeRational, 1),   // DigitalZoomRatio
    ROW(41989, kTypeShort, 1),      // FocalLengthIn35mmFilm
    ROW(41990, kTypeShort, 1),      // SceneCaptureType
    ROW(41991, kTypeShort, 1),      // GainControl
    ROW(41992, kTypeShort, 1),      // Contrast
    ROW(41993, kTypeShort, 1),      // Saturation
    ROW(41994, kTypeShort, 1),      // Sharpness
    ROW(41995, kBlock, 1),          // DeviceSettingDescription
    ROW(41996, kTypeShort, 1),      // SubjectDistanceRange
    ROW(42016, kAscii, 33),         // ImageUniqueID
    ROW(42036, kAscii, 1),          // LensModel
    ROW(42240, kTypeRational, 1),   // Gamma
    END,
};

// The GPS directory, whose tags are numbered from 0. The Ref rows are ASCII with count 2, one
// letter plus NUL. Coordinates and the time stamp are three RATIONALs each. GPSDateStamp's 11
// covers "YYYY:MM:DD" plus NUL.
const TagTemplate kGpsIfdTemplate[] = {
    ROW(0, kTypeByte, 4),           // GPSVersionID
    ROW(1, kAscii, 2),              // GPSLatitudeRef
    ROW(2, kTypeRational, 3),       // GPSLatitude
    ROW(3, kAscii, 2),              // GPSLongitudeRef
    ROW(4, kTypeRational, 3),       // GPSLongitude
    ROW(5, kTypeByte, 1),           // GPSAltitudeRef
    ROW(6, kTypeRational, 1),       // GPSAltitude
    ROW(7, kTypeRational, 3),       // GPSTimeStamp
    ROW(8, kAscii, 1),              // GPSSatellites
    ROW(9, kAscii, 2),              // GPSStatus
    ROW(10, kAscii, 2),             // GPSMeasureMode
    ROW(11, kTypeRational, 1),      // GPSDOP
    ROW(12, kAscii, 2),             // GPSSpeedRef
    ROW(13, kTypeRational, 1),      // GPSSpeed
    ROW(14, kAscii, 2),             // GPSTrackRef
    ROW(15, kTypeRational, 1),      // GPSTrack
    ROW(16, kAscii, 2),             // GPSImgDirectionRef
    ROW(17, kTypeRational, 1),      // GPSImgDirection
    ROW(18, kAscii, 1),             // GPSMapDatum
    ROW(19, kAscii, 2),             // GPSDestLatitudeRef
    ROW(20, kTypeRational, 3),      // GPSDestLatitude
    ROW(21, kAscii, 2),             // GPSDestLongitudeRef
    ROW(22, kTypeRational, 3),      // GPSDestLongitude
    ROW(23, kAscii, 2),             // GPSDestBearingRef
    ROW(24, kTypeRational, 1),      // GPSDestBearing
    ROW(25, kAscii, 2),             // GPSDestDistanceRef
    ROW(26, kTypeRational, 1),      // GPSDestDistance
    ROW(27, kBlock, 1),             // GPSProcessingMethod
    ROW(28, kBlock, 1),             // GPSAreaInformation
    ROW(29, kAscii, 11),            // GPSDateStamp
    ROW(30, kTypeShort, 1),         // GPSDifferential
    END,
};

// The directory reached through the Exif IFD's InteroperabilityIFDPointer. InteroperabilityIndex's
// count 4 is three characters plus NUL. The related-image dimensions take SHORT or LONG, as the
// pixel dimensions do.
const TagTemplate kInteropIfdTemplate[] = {
    ROW(1, kAscii, 4),              // InteroperabilityIndex
    ROW(2, kTypeUndefined, 4),      // InteroperabilityVersion
    ROW(4096, kAscii, 1),           // RelatedImageFileFormat
    ROW(4097, kShortOrLong, 1),     // RelatedImageWidth
    ROW(4098, kShortOrLong, 1),     // RelatedImageLength
    END,
};

#undef ROW
#undef END

}  // namespace rawdev
