/*
 * Fills the image-information record from an open raw file: header info, both plane information
 * records, three correction flag bytes, the embedded JPEG behind the fixed part, and three Exif
 * values read from that JPEG. The JPEG room is shared library state set by announceJpegRoom, and
 * it must be known and large enough before any JPEG byte is copied. The flag bytes come from the
 * plane records and, in builds that enable it, are ORed with the ParamsLocal registry value. Every
 * failure, a thrown exception included, clears the fixed part and any JPEG bytes copied.
 */
#include "ImageInfo.h"

#include <windows.h>

#include <cstring>

#include "BuildConfig.h"
#include "JpegSegmentReader.h"
#include "Library.h"
#include "RawFile.h"
#include "RawFileRecords.h"
#include "TagDirectory.h"

#include "LibraryState.h"
#include "PlaneInfo.h"

namespace rawdev {

// Stores the room and marks it known, so announcedJpegRoom can tell a room of 0 from no
// announcement.
void announceJpegRoom(std::uint32_t room) {
    LibraryState& s = libraryState();
    s.jpegRoom = room;
    s.jpegRoomKnown = 1;
}

bool announcedJpegRoom(std::uint32_t& room) {
    const LibraryState& s = libraryState();
    room = s.jpegRoom;
    return s.jpegRoomKnown != 0;
}

namespace {

// Reads a u16 at any offset through memcpy, in native order, without an aligned load.
std::uint16_t field(const std::uint8_t* record, std::uint32_t at) {
    std::uint16_t v;
    std::memcpy(&v, record + at, sizeof v);
    return v;
}

// Lens distortion is absent, or only the identity: fields 3-6 zero, fields 7
// and 8 one, fields 12-17 zero (fields numbered from 1).
bool noDistortion(const std::uint8_t* p) {
    using namespace planeinfo;
    // A record without the distortion flag counts as no distortion, so flags[1] becomes 1.
    if (!p[kHasDistortion]) return true;
    // Field n sits 2·(n-1) bytes past kDistortion, so field 7 is at kDistortion + 12.
    auto f = [&](int n) { return field(p, kDistortion + 2 * (n - 1)); };
    for (int n = 3; n <= 6; ++n)
        if (f(n) != 0) return false;
    if (f(7) != 1 || f(8) != 1) return false;
    for (int n = 12; n <= 17; ++n)
        if (f(n) != 0) return false;
    return true;
}

bool hasShading(const std::uint8_t* p) {
    using namespace planeinfo;
    // Shading counts only when the general flag and at least one of the three specific flags are
    // set.
    return p[kHasShading] && (p[kHasShading9510] || p[kHasShading9520] || p[kHasShading9521]);
}

}  // namespace

void planeFlags(const std::uint8_t* planeInfo1, const std::uint8_t* planeInfo2, std::uint8_t flags[3]) {
    using namespace planeinfo;
    std::uint32_t second;
    std::memcpy(&second, planeInfo2 + kSecondSet, sizeof second);
    // A second set exists only when its flag is set and its 32-bit word is non-zero.
    const bool twoSets = planeInfo2[kHasSecondSet] && second != 0;
    flags[2] = twoSets ? 1 : 0;
    flags[1] = noDistortion(planeInfo1) ? 1 : 0;
    flags[0] = 1;
    // flags[0] starts at 1 and drops to 0 when a record in use has shading; the second record is
    // checked only when the second set exists.
    if (hasShading(planeInfo1) || (twoSets && hasShading(planeInfo2))) flags[0] = 0;
}

}  // namespace rawdev


namespace rawdev {

Result readParamsLocal(void* rootKey, std::uint16_t& value) {
    value = 0;
    HKEY root = static_cast<HKEY>(rootKey);
    HKEY key;
    const LONG opened = RegOpenKeyExA(root, libraryRegistryKey(), 0, KEY_QUERY_VALUE, &key);
    // A missing key yields 0 whether or not the create below succeeds.
    if (opened == ERROR_FILE_NOT_FOUND) {
        // Leave the default in place for later edits when the account may
        // create the key; an account that may not still reads 0.
        if (RegCreateKeyExA(root, libraryRegistryKey(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            const BYTE zeros[2] = {0, 0};
            RegSetValueExA(key, "ParamsLocal", 0, REG_BINARY, zeros, sizeof zeros);
            RegCloseKey(key);
        }
        return kOk;
    }
    // Any other open error, such as denied access, is a failure.
    if (opened != ERROR_SUCCESS) return kFailure;
    BYTE bytes[2] = {0, 0};
    DWORD type = 0, size = sizeof bytes;
    const LONG read = RegQueryValueExA(key, "ParamsLocal", nullptr, &type, bytes, &size);
    // The key is closed before the read is judged, and a failed close fails the whole call.
    const bool closed = RegCloseKey(key) == ERROR_SUCCESS;
    if (read == ERROR_FILE_NOT_FOUND) return closed ? kOk : kFailure;
    if (read != ERROR_SUCCESS || type != REG_BINARY || size != sizeof bytes || !closed) return kFailure;
    // Low byte first: the bytes 0x01 0x00 give 1, which switches shading correction off.
    value = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    return kOk;
}

namespace {

// One Exif IFD tag of at most `room` bytes into `destination`.
Result exifTag(const TagDirectory& exif, std::uint16_t tag, void* destination, std::uint32_t room) {
    const std::uint32_t size = exif.valueSize(tag);
    // The value must be non-empty and fit the destination field, which is never more than the
    // 8-byte buffer; a 4-byte ISO speed is a bad file.
    if (size == 0 || size > room) return kBadFile;
    std::uint8_t value[8] = {};
    if (exif.getValue(tag, value) != kStatusOk) return kBadFile;
    std::memcpy(destination, value, size);
    return kOk;
}

Result readExifValues(std::uint8_t* info, std::uint8_t* jpeg, std::uint32_t length) {
    MemoryStream stream;
    // The stream borrows the JPEG in place and is detached only after the reader's scope has
    // ended.
    stream.attach(jpeg, length);
    Result r = kBadFile;
    {
        JpegSegmentReader reader(&stream);
        if (reader.parse() == kStatusOk && reader.exifIfd()) {
            const TagDirectory& exif = *reader.exifIfd();
            // The three values are read in order and the first failure stops the rest; a JPEG
            // without an Exif IFD answers kBadFile.
            r = exifTag(exif, 34855, info + info::kIsoSpeed, 2);
            if (r == kOk) r = exifTag(exif, 33434, info + info::kExposureTime, 8);
            if (r == kOk) r = exifTag(exif, 37385, info + info::kFlash, 2);
        }
    }
    stream.detach();
    return r;
}

Result fill(RawFile& raw, std::uint8_t* info, bool roomKnown, std::uint32_t jpegRoom) {
    Result r = raw.getHeaderInfo(reinterpret_cast<QvrHeaderInfo*>(info + info::kHeaderInfo));
    if (r == kOk) r = raw.copyPlaneInfo1(info + info::kPlaneInfo1);
    if (r == kOk) r = raw.copyPlaneInfo2(info + info::kPlaneInfo2);
    if (r != kOk) return r;

    std::uint8_t flags[3];
    planeFlags(info + info::kPlaneInfo1, info + info::kPlaneInfo2, flags);
    // The registry override, in the builds that have it.
    std::uint16_t local = 0;
    if (buildConfig().paramsLocal && readParamsLocal(HKEY_LOCAL_MACHINE, local) != kOk) return kFailure;
    // The low byte is ORed into shading-skip and the high byte into distortion-skip, so a value of
    // 0x0100 with flags {0, 0, x} gives 0 and 1.
    info[info::kShadingSkip] = flags[0] | static_cast<std::uint8_t>(local & 0xFF);
    info[info::kDistortionSkip] = flags[1] | static_cast<std::uint8_t>(local >> 8);
    info[info::kSecondPlaneSet] = flags[2];

    // The JPEG goes behind the fixed part, only into the room the client was
    // told to allocate.
    const std::uint32_t length = raw.header().words[kWordJpegLength];
    // The JPEG is refused before any byte is copied when no room was announced or its length
    // exceeds the room.
    if (!roomKnown || length > jpegRoom) return kBadArgument;
    std::uint8_t* jpeg = info + info::kJpeg;
    r = raw.readJpegBlock(jpeg);
    if (r != kOk) return r;
    // The stored pointer is the JPEG's address inside the client's record itself.
    std::memcpy(info + info::kJpegPointer, &jpeg, sizeof jpeg);
    std::memcpy(info + info::kJpegLength, &length, sizeof length);
    return readExifValues(info, jpeg, length);
}

}  // namespace

Result fillImageInfo(QvrHandle* handle, std::uint8_t* info, bool roomKnown, std::uint32_t jpegRoom) {
    if (!handle || !info) return kBadArgument;
    RawFile* raw = handle->object;
    if (!raw || raw->isClosed()) return kNotOpen;
    std::memset(info, 0, kImageInfoFixedSize);
    Result r;
    try {
        r = fill(*raw, info, roomKnown, jpegRoom);
    } catch (...) {
        r = kNoMemory;
    }
    if (r != kOk) {
        // Neither the fixed part nor a copied JPEG stays behind.
        const std::uint32_t copied = raw->headerRead() ? raw->header().words[kWordJpegLength] : 0;
        if (roomKnown && copied <= jpegRoom) std::memset(info + info::kJpeg, 0, copied);
        std::memset(info, 0, kImageInfoFixedSize);
    }
    return r;
}

}  // namespace rawdev
