/*
 * Defines the codec's tag tables for IFD0, a YCbCr TIFF IFD, the Exif IFD, the GPS IFD and the
 * Interoperability IFD, along with the default values their rows point at. Each table is an array
 * of TagDef rows closed by END, and TagDef::find scans it in order and takes the first match, so
 * row order matters only for duplicate tags. A row's type and count decide how many values of its
 * default are read, so each default array holds at least that many. The defaults are file-scope
 * constants, so the pointers stay valid for the whole program.
 */
#include "TagTables.h"

#include "Rational.h"
#include "TiffIfd.h"

namespace codec {

// Holds 256 SHORT values, matching the count 256 of both TransferFunction rows. A default read
// through getVariable therefore needs room for 256 values; a smaller room gives kCountMismatch.
const std::uint16_t kTransferTable[256] = {
    0, 0, 2, 4, 7, 11, 17, 24, 32, 42, 53, 65,
    79, 94, 111, 129, 148, 169, 192, 216, 242, 270, 299, 330,
    362, 396, 432, 469, 508, 549, 591, 635, 681, 729, 779, 830,
    883, 938, 995, 1053, 1113, 1175, 1239, 1305, 1373, 1443, 1514, 1587,
    1663, 1740, 1819, 1900, 1983, 2068, 2155, 2243, 2334, 2427, 2521, 2618,
    2717, 2817, 2920, 3024, 3131, 3240, 3350, 3463, 3578, 3694, 3813, 3934,
    4057, 4182, 4309, 4438, 4570, 4703, 4838, 4976, 5115, 5257, 5401, 5547,
    5695, 5845, 5998, 6152, 6309, 6468, 6629, 6792, 6957, 7124, 7294, 7466,
    7640, 7816, 7994, 8175, 8358, 8543, 8730, 8919, 9111, 9305, 9501, 9699,
    9900, 10102, 10307, 10515, 10724, 10936, 11150, 11366, 11585, 11806, 12029, 12254,
    12482, 12712, 12944, 13179, 13416, 13655, 13896, 14140, 14386, 14635, 14885, 15138,
    15394, 15652, 15912, 16174, 16439, 16706, 16975, 17247, 17521, 17798, 18077, 18358,
    18642, 18928, 19216, 19507, 19800, 20095, 20393, 20694, 20996, 21301, 21609, 21919,
    22231, 22546, 22863, 23182, 23504, 23829, 24156, 24485, 24817, 25151, 25487, 25826,
    26168, 26512, 26858, 27207, 27558, 27912, 28268, 28627, 28988, 29351, 29717, 30086,
    30457, 30830, 31206, 31585, 31966, 32349, 32735, 33124, 33514, 33908, 34304, 34702,
    35103, 35507, 35913, 36321, 36732, 37146, 37562, 37981, 38402, 38825, 39252, 39680,
    40112, 40546, 40982, 41421, 41862, 42306, 42753, 43202, 43654, 44108, 44565, 45025,
    45487, 45951, 46418, 46888, 47360, 47835, 48313, 48793, 49275, 49761, 50249, 50739,
    51232, 51728, 52226, 52727, 53230, 53736, 54245, 54756, 55270, 55787, 56306, 56828,
    57352, 57879, 58409, 58941, 59476, 60014, 60554, 61097, 61642, 62190, 62741, 63295,
    63851, 64410, 64971, 65535,
};

namespace {

// The flag sits in bit 14, above kTypeMask, so a row written as kShort | kVar still reports kShort
// from type().
constexpr std::uint16_t kVar = TagDef::kVariable;

// Defaults.  Texts are as long as their row's count, padded with zeros.
const std::uint16_t kOne[] = {1};
// The default of ResolutionUnit, FocalPlaneResolutionUnit and tag 41733.
const std::uint16_t kTwo[] = {2};
// The default of ExposureProgram, MeteringMode, LightSource, Flash and GPSDifferential.
const std::uint16_t kZero[] = {0};
// SamplesPerPixel in kYccTiffTags defaults to 3, unlike the strip readers' table, which defaults
// it to 1.
const std::uint16_t kThree[] = {3};
// Three values, one for each of the three samples of the BitsPerSample row.
const std::uint16_t kEights[] = {8, 8, 8};
// Two values, matching the count 2 of YCbCrSubSampling.
const std::uint16_t kTwoByTwo[] = {2, 2};
// A reader that clamps RowsPerStrip to the height, as StripReader::openStrips does, treats this
// default as a single strip.
const std::uint32_t kAllRows[] = {4294967295u};
// The four rational defaults that follow hold 2, 6, 3 and 6 values, matching the counts of rows
// 318, 319, 529 and 532.
const Rational kWhitePoint[] = {{2831, 10000}, {2970, 10000}};
const Rational kPrimaries[] = {{625, 1000}, {340, 1000}, {280, 1000}, {595, 1000}, {155, 1000}, {70, 1000}};
const Rational kLumaCoefficients[] = {{299, 1000}, {587, 1000}, {114, 1000}};
const Rational kBlackWhite[] = {{0, 1}, {255, 1}, {128, 1}, {255, 1}, {128, 1}, {255, 1}};

// Four bytes, matching the count 4 of ComponentsConfiguration.
const std::uint8_t kComponents[] = {1, 2, 3, 0};
// Written as four characters with no trailing NUL, so the array holds exactly the 4 UNDEFINED
// values of the FlashpixVersion row.
const char kFlashpix[4] = {'0', '1', '0', '0'};
// One-byte defaults for the count-1 UNDEFINED rows FileSource and SceneType.
const std::uint8_t kFileSource[] = {3};
const std::uint8_t kSceneType[] = {1};

// Four BYTE values, matching GPSVersionID's count 4.
const std::uint8_t kGpsVersion[] = {2, 2, 0, 0};
// String literals carry a trailing NUL, but their rows have count 1, so a default read takes only
// the first character.
const char kNorth[] = "N";
const char kEast[] = "E";
const char kVoid[] = "V";
const char kTwoDimensional[] = "2";
const char kKilometres[] = "K";
const char kMagnetic[] = "M";
const char kNoSatellites[64] = {};
// Padded with zeros to 64 bytes, the row's count, so reading all 64 values of the default stays
// inside the array.
const char kTokyo[64] = "TOKYO";
// One BYTE for GPSAltitudeRef.
const std::uint8_t kAboveSea[] = {0};
// Each of the two GPS position defaults holds 3 rationals, as GPSLatitude and GPSLongitude expect.
const Rational kLatitude[] = {{35, 1}, {48, 1}, {132, 100}};
const Rational kLongitude[] = {{139, 1}, {35, 1}, {140, 100}};
const Rational kZeroAltitude[] = {{0, 1}};
// Three rationals for the count-3 GPSTimeStamp row.
const Rational kMidnight[] = {{0, 1}, {0, 1}, {0, 1}};
// Single rationals shared by rows of count 1: GPSDOP and GPSSpeed use the tenths, GPSTrack and
// GPSImgDirection the hundredths.
const Rational kZeroTenths[] = {{0, 10}};
const Rational kZeroHundredths[] = {{0, 100}};
// Three rationals each for GPSDestLatitude and GPSDestLongitude.
const Rational kDestLatitude[] = {{35, 1}, {39, 1}, {238, 10}};
const Rational kDestLongitude[] = {{139, 1}, {43, 1}, {208, 10}};
// Single rationals for GPSDestBearing and GPSDestDistance.
const Rational kDestBearing[] = {{15000, 100}};
const Rational kDestDistance[] = {{178, 10}};

// The InteroperabilityIndex default; with the row's count 1, only its first character is read.
const char kSeg[] = "SEG";
// Four bytes for the count-4 InteroperabilityVersion row.
const std::uint8_t kInteropVersion[] = {0, 1, 0, 0};

}  // namespace

// The cast is needed because a type combined with kVar is an int expression, and typeAndFlags is
// 16 bits wide.
#define ROW(tag, type, count, value) {tag, static_cast<std::uint16_t>(type), count, value}
// Count 0 is the end marker TagDef::find stops at, so no real row may have count 0.
#define END {0, 0, 0, nullptr}

// Text rows are variable with a nominal count of 1: get would give kCountMismatch for any longer
// entry, so they are read through getVariable. Both pointer rows are LONG with no default, so an
// absent one gives kTagMissing.
const TagDef kIfd0Tags[] = {
    ROW(270, kAscii | kVar, 1, nullptr),          // ImageDescription
    ROW(271, kAscii | kVar, 1, nullptr),          // Make
    ROW(272, kAscii | kVar, 1, nullptr),          // Model
    ROW(274, kShort, 1, kOne),                    // Orientation
    ROW(282, kRational, 1, nullptr),              // XResolution
    ROW(283, kRational, 1, nullptr),              // YResolution
    ROW(296, kShort, 1, kTwo),                    // ResolutionUnit
    ROW(301, kShort | kVar, 256, kTransferTable), // TransferFunction
    ROW(305, kAscii | kVar, 1, nullptr),          // Software
    ROW(306, kAscii | kVar, 1, nullptr),          // DateTime
    ROW(315, kAscii | kVar, 1, nullptr),          // Artist
    ROW(318, kRational, 2, kWhitePoint),          // WhitePoint
    ROW(319, kRational, 6, kPrimaries),           // PrimaryChromaticities
    ROW(529, kRational, 3, kLumaCoefficients),    // YCbCrCoefficients
    ROW(531, kShort, 1, kOne),                    // YCbCrPositioning
    ROW(532, kRational, 6, kBlackWhite),          // ReferenceBlackWhite
    ROW(33432, kAscii | kVar, 1, nullptr),        // Copyright
    ROW(34665, kLong, 1, nullptr),                // ExifIFDPointer
    ROW(34853, kLong, 1, nullptr),                // GPSInfoIFDPointer
    END,
};

// Adds the image-structure rows to those of kIfd0Tags. StripOffsets and StripByteCounts are
// variable, since their count equals the number of strips rather than 1.
const TagDef kYccTiffTags[] = {
    ROW(256, kShortOrLong, 1, nullptr),           // ImageWidth
    ROW(257, kShortOrLong, 1, nullptr),           // ImageLength
    ROW(258, kShort, 3, kEights),                 // BitsPerSample
    ROW(259, kShort, 1, kOne),                    // Compression
    ROW(262, kShort, 1, nullptr),                 // PhotometricInterpretation
    ROW(270, kAscii | kVar, 1, nullptr),          // ImageDescription
    ROW(271, kAscii | kVar, 1, nullptr),          // Make
    ROW(272, kAscii | kVar, 1, nullptr),          // Model
    ROW(273, kShortOrLong | kVar, 1, nullptr),    // StripOffsets
    ROW(274, kShort, 1, kOne),                    // Orientation
    ROW(277, kShort, 1, kThree),                  // SamplesPerPixel
    ROW(278, kShortOrLong, 1, kAllRows),          // RowsPerStrip
    ROW(279, kShortOrLong | kVar, 1, nullptr),    // StripByteCounts
    ROW(282, kRational, 1, nullptr),              // XResolution
    ROW(283, kRational, 1, nullptr),              // YResolution
    ROW(284, kShort, 1, kOne),                    // PlanarConfiguration
    ROW(296, kShort, 1, kTwo),                    // ResolutionUnit
    ROW(301, kShort | kVar, 256, kTransferTable), // TransferFunction
    ROW(305, kAscii | kVar, 1, nullptr),          // Software
    ROW(306, kAscii | kVar, 1, nullptr),          // DateTime
    ROW(315, kAscii | kVar, 1, nullptr),          // Artist
    ROW(318, kRational, 2, kWhitePoint),          // WhitePoint
    ROW(319, kRational, 6, kPrimaries),           // PrimaryChromaticities
    ROW(529, kRational, 3, kLumaCoefficients),    // YCbCrCoefficients
    ROW(530, kShort, 2, kTwoByTwo),               // YCbCrSubSampling
    ROW(531, kShort, 1, kOne),                    // YCbCrPositioning
    ROW(532, kRational, 6, kBlackWhite),          // ReferenceBlackWhite
    ROW(33432, kAscii | kVar, 1, nullptr),        // Copyright
    ROW(34665, kLong, 1, nullptr),                // ExifIFDPointer
    ROW(34853, kLong, 1, nullptr),                // GPSInfoIFDPointer
    END,
};

// The rows are not in tag order (SubjectArea follows 41733); find scans linearly, so lookups still
// work. RelatedSoundFile and ImageUniqueID are fixed-count ASCII rows, so get accepts only entries
// of exactly 13 and 33 values.
const TagDef kExifTags[] = {
    ROW(33434, kRational, 1, nullptr),            // ExposureTime
    ROW(33437, kRational, 1, nullptr),            // FNumber
    ROW(34850, kShort, 1, kZero),                 // ExposureProgram
    ROW(34852, kAscii | kVar, 1, nullptr),        // SpectralSensitivity
    ROW(34855, kShort | kVar, 1, nullptr),        // ISOSpeedRatings
    ROW(34856, kUndefined | kVar, 1, nullptr),    // OECF
    ROW(36864, kUndefined, 4, nullptr),           // ExifVersion
    ROW(36867, kAscii | kVar, 1, nullptr),        // DateTimeOriginal
    ROW(36868, kAscii | kVar, 1, nullptr),        // DateTimeDigitized
    ROW(37121, kUndefined, 4, kComponents),       // ComponentsConfiguration
    ROW(37122, kRational, 1, nullptr),            // CompressedBitsPerPixel
    ROW(37377, kSRational, 1, nullptr),           // ShutterSpeedValue
    ROW(37378, kRational, 1, nullptr),            // ApertureValue
    ROW(37379, kSRational, 1, nullptr),           // BrightnessValue
    ROW(37380, kSRational, 1, nullptr),           // ExposureBiasValue
    ROW(37381, kRational, 1, nullptr),            // MaxApertureValue
    ROW(37382, kRational, 1, nullptr),            // SubjectDistance
    ROW(37383, kShort, 1, kZero),                 // MeteringMode
    ROW(37384, kShort, 1, kZero),                 // LightSource
    ROW(37385, kShort, 1, kZero),                 // Flash
    ROW(37386, kRational, 1, nullptr),            // FocalLength
    ROW(37500, kUndefined | kVar, 1, nullptr),    // MakerNote
    ROW(37510, kUndefined | kVar, 1, nullptr),    // UserComment
    ROW(37520, kAscii | kVar, 1, nullptr),        // SubSecTime
    ROW(37521, kAscii | kVar, 1, nullptr),        // SubSecTimeOriginal
    ROW(37522, kAscii | kVar, 1, nullptr),        // SubSecTimeDigitized
    ROW(40960, kUndefined, 4, kFlashpix),         // FlashpixVersion
    ROW(40961, kShort, 1, kOne),                  // ColorSpace
    ROW(40962, kLong, 1, nullptr),                // PixelXDimension
    ROW(40963, kLong, 1, nullptr),                // PixelYDimension
    ROW(40964, kAscii, 13, nullptr),              // RelatedSoundFile
    ROW(40965, kLong, 1, nullptr),                // InteroperabilityIFDPointer
    ROW(41483, kRational, 1, nullptr),            // FlashEnergy
    ROW(41484, kUndefined | kVar, 1, nullptr),    // SpatialFrequencyResponse
    ROW(41486, kRational, 1, nullptr),            // FocalPlaneXResolution
    ROW(41487, kRational, 1, nullptr),            // FocalPlaneYResolution
    ROW(41488, kShort, 1, kTwo),                  // FocalPlaneResolutionUnit
    ROW(41492, kShort, 2, nullptr),               // SubjectLocation
    ROW(41493, kRational, 1, nullptr),            // ExposureIndex
    ROW(41495, kShort, 1, nullptr),               // SensingMethod
    ROW(41728, kUndefined, 1, kFileSource),       // FileSource
    ROW(41729, kUndefined, 1, kSceneType),        // SceneType
    ROW(41730, kUndefined | kVar, 1, nullptr),    // CFAPattern
    ROW(41731, kRational, 1, nullptr),            // (no standard name)
    ROW(41732, kRational, 1, nullptr),            // (no standard name)
    ROW(41733, kShort, 1, kTwo),                  // (no standard name)
    ROW(37396, kShort, 4, nullptr),               // SubjectArea
    ROW(41985, kShort, 1, nullptr),               // CustomRendered
    ROW(41986, kShort, 1, nullptr),               // ExposureMode
    ROW(41987, kShort, 1, nullptr),               // WhiteBalance
    ROW(41988, kRational, 1, nullptr),            // DigitalZoomRatio
    ROW(41989, kShort, 1, nullptr),               // FocalLengthIn35mmFilm
    ROW(41990, kShort, 1, nullptr),               // SceneCaptureType
    ROW(41991, kShort, 1, nullptr),               // GainControl
    ROW(41992, kShort, 1, nullptr),               // Contrast
    ROW(41993, kShort, 1, nullptr),               // Saturation
    ROW(41994, kShort, 1, nullptr),               // Sharpness
    ROW(41995, kUndefined, 1, nullptr),           // DeviceSettingDescription
    ROW(41996, kShort, 1, nullptr),               // SubjectDistanceRange
    ROW(42016, kAscii, 33, nullptr),              // ImageUniqueID
    END,
};

// Tag 0 is a valid row here because the end test is the count, not the tag. Every row except
// GPSProcessingMethod, GPSAreaInformation and GPSDateStamp has a default, so get succeeds for
// those tags even when the GPS IFD lacks them.
const TagDef kGpsTags[] = {
    ROW(0, kByte, 4, kGpsVersion),                // GPSVersionID
    ROW(1, kAscii | kVar, 1, kNorth),             // GPSLatitudeRef
    ROW(2, kRational, 3, kLatitude),              // GPSLatitude
    ROW(3, kAscii | kVar, 1, kEast),              // GPSLongitudeRef
    ROW(4, kRational, 3, kLongitude),             // GPSLongitude
    ROW(5, kByte, 1, kAboveSea),                  // GPSAltitudeRef
    ROW(6, kRational, 1, kZeroAltitude),          // GPSAltitude
    ROW(7, kRational, 3, kMidnight),              // GPSTimeStamp
    ROW(8, kAscii | kVar, 64, kNoSatellites),     // GPSSatellites
    ROW(9, kAscii | kVar, 1, kVoid),              // GPSStatus
    ROW(10, kAscii | kVar, 1, kTwoDimensional),   // GPSMeasureMode
    ROW(11, kRational, 1, kZeroTenths),           // GPSDOP
    ROW(12, kAscii | kVar, 1, kKilometres),       // GPSSpeedRef
    ROW(13, kRational, 1, kZeroTenths),           // GPSSpeed
    ROW(14, kAscii | kVar, 1, kMagnetic),         // GPSTrackRef
    ROW(15, kRational, 1, kZeroHundredths),       // GPSTrack
    ROW(16, kAscii | kVar, 1, kMagnetic),         // GPSImgDirectionRef
    ROW(17, kRational, 1, kZeroHundredths),       // GPSImgDirection
    ROW(18, kAscii | kVar, 64, kTokyo),           // GPSMapDatum
    ROW(19, kAscii | kVar, 1, kNorth),            // GPSDestLatitudeRef
    ROW(20, kRational, 3, kDestLatitude),         // GPSDestLatitude
    ROW(21, kAscii | kVar, 1, kEast),             // GPSDestLongitudeRef
    ROW(22, kRational, 3, kDestLongitude),        // GPSDestLongitude
    ROW(23, kAscii | kVar, 1, kMagnetic),         // GPSDestBearingRef
    ROW(24, kRational, 1, kDestBearing),          // GPSDestBearing
    ROW(25, kAscii | kVar, 1, kKilometres),       // GPSDestDistanceRef
    ROW(26, kRational, 1, kDestDistance),         // GPSDestDistance
    ROW(27, kUndefined, 64, nullptr),             // GPSProcessingMethod
    ROW(28, kUndefined, 64, nullptr),             // GPSAreaInformation
    ROW(29, kAscii, 11, nullptr),                 // GPSDateStamp
    ROW(30, kShort, 1, kZero),                    // GPSDifferential
    END,
};

// Only the first two rows carry defaults; the related-image rows give kTagMissing when absent.
const TagDef kInteropTags[] = {
    ROW(1, kAscii | kVar, 1, kSeg),               // InteroperabilityIndex
    ROW(2, kUndefined, 4, kInteropVersion),       // InteroperabilityVersion
    ROW(4096, kAscii | kVar, 1, nullptr),         // RelatedImageFileFormat
    ROW(4097, kShortOrLong, 1, nullptr),          // RelatedImageWidth
    ROW(4098, kShortOrLong, 1, nullptr),          // RelatedImageLength
    END,
};

}  // namespace codec
