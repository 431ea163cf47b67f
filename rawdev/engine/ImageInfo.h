// The image-information record (ImageInfo) that KVQvrGurukun fills and the
// develop exports take back.  The client allocates the fixed part plus the room
// for the embedded JPEG that KVQvrNejirinbou announces.  Little-endian.
#pragma once

#include <cstdint>

namespace rawdev {

constexpr std::uint32_t kImageInfoFixedSize = 7848;

namespace info {
constexpr std::uint32_t kPlaneInfo1 = 4;
constexpr std::uint32_t kPlaneInfo2 = 2808;
constexpr std::uint32_t kPlaneInfoSize = 2804;
constexpr std::uint32_t kExifBlock = 5612;        // 2060 bytes, filled by the develop export
constexpr std::uint32_t kIsoSpeed = 7672;         // u16, Exif 34855
constexpr std::uint32_t kExposureTime = 7676;     // u32 numerator, u32 denominator, Exif 33434
constexpr std::uint32_t kFlash = 7684;            // u16, Exif 37385
constexpr std::uint32_t kHeaderInfo = 7688;       // 148 bytes
constexpr std::uint32_t kShadingSkip = 7836;
constexpr std::uint32_t kDistortionSkip = 7837;
constexpr std::uint32_t kSecondPlaneSet = 7838;
constexpr std::uint32_t kJpegPointer = 7840;
constexpr std::uint32_t kJpegLength = 7844;
constexpr std::uint32_t kJpeg = 7848;
}  // namespace info

// Plane information record: presence bytes and fields used for the flags.
namespace planeinfo {
constexpr std::uint32_t kHasSecondSet = 36;      // tag 0x1010
constexpr std::uint32_t kSecondSetValue = 0xa14;
constexpr std::uint32_t kHasShadingBase = 42;    // tag 0x9500
constexpr std::uint32_t kHasShading1 = 43;       // tag 0x9510
constexpr std::uint32_t kHasShading2 = 44;       // tag 0x9520
constexpr std::uint32_t kHasShading3 = 45;       // tag 0x9521
constexpr std::uint32_t kHasDistortion = 46;     // tag 0x9530
constexpr std::uint32_t kDistortionFields = 0xac6;  // 18 u16 fields
constexpr std::uint32_t kDynamicRange = 0xaea;   // tag 0x9540: 4 u16
}  // namespace planeinfo

// The room for the embedded JPEG that the library told the client to allocate
// behind the fixed part of ImageInfo (KVQvrNejirinbou, KVQvrMandarin).
void announceJpegRoom(std::uint32_t room);
// False while no room has been announced.
bool announcedJpegRoom(std::uint32_t& room);

// The three flag bytes (shading-skip, distortion-skip, second plane set) from
// the two plane information records, before ParamsLocal is applied.
void planeFlags(const std::uint8_t* planeInfo1, const std::uint8_t* planeInfo2, std::uint8_t flags[3]);

}  // namespace rawdev
