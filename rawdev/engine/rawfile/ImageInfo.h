// The image-information record (ImageInfo) that KVQvrGurukun fills and the
// develop exports take back.  The client allocates the fixed part plus the room
// for the embedded JPEG that KVQvrNejirinbou announces.  Little-endian.
#pragma once

#include <cstdint>

#include "Result.h"

namespace rawdev {

namespace info {
constexpr std::uint32_t kPlaneInfo1 = 4;
constexpr std::uint32_t kPlaneInfo2 = 2808;
constexpr std::uint32_t kExifBlock = 5612;        // 2060 bytes, filled by the develop export
constexpr std::uint32_t kIsoSpeed = 7672;         // u16, Exif 34855
constexpr std::uint32_t kExposureTime = 7676;     // u32 numerator, u32 denominator, Exif 33434
constexpr std::uint32_t kFlash = 7684;            // u16, Exif 37385
constexpr std::uint32_t kHeaderInfo = 7688;       // 148 bytes
constexpr std::uint32_t kShadingSkip = 7836;
constexpr std::uint32_t kDistortionSkip = 7837;
constexpr std::uint32_t kSecondPlaneSet = 7838;
// The pointer to the embedded JPEG is a native pointer: 4 bytes in the 32-bit
// product, 8 in a 64-bit build, which moves the two fields behind it.
constexpr std::uint32_t kJpegPointer = 7840;
constexpr std::uint32_t kJpegLength = kJpegPointer + sizeof(void*);
constexpr std::uint32_t kJpeg = kJpegLength + 4;
}  // namespace info

constexpr std::uint32_t kImageInfoFixedSize = info::kJpeg;
static_assert(sizeof(void*) != 4 || kImageInfoFixedSize == 7848, "ImageInfo's fixed part is 7848 bytes");

// The room for the embedded JPEG that the library told the client to allocate
// behind the fixed part of ImageInfo (KVQvrNejirinbou, KVQvrMandarin).
void announceJpegRoom(std::uint32_t room);
// False while no room has been announced.
bool announcedJpegRoom(std::uint32_t& room);

// The three flag bytes (shading-skip, distortion-skip, second plane set) from
// the two plane information records, before ParamsLocal is applied.
void planeFlags(const std::uint8_t* planeInfo1, const std::uint8_t* planeInfo2, std::uint8_t flags[3]);

}  // namespace rawdev

struct QvrHandle;

namespace rawdev {

// ParamsLocal (REG_BINARY, 2 bytes) under `root`'s library key: its low byte
// switches shading correction off, its high byte distortion correction.  Read
// with read access; a missing key is created with two zero bytes when the
// account may, and a missing key or value counts as 0.  kFailure for a value
// that cannot be read as 2 bytes.
Result readParamsLocal(void* root, std::uint16_t& value);

// Fills ImageInfo from an open raw file (KVQvrGurukun).  The embedded JPEG is
// copied only when it fits `jpegRoom` (false `roomKnown`: no room).  Every
// failure leaves the record cleared.
Result fillImageInfo(QvrHandle* handle, std::uint8_t* info, bool roomKnown, std::uint32_t jpegRoom);

}  // namespace rawdev
