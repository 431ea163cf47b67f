/*
 * Keeps the announced JPEG room in the library-wide state and derives the three ImageInfo flag
 * bytes from the two plane information records. Record fields are read by offset through memcpy,
 * so no alignment is assumed.
 */
#include "ImageInfo.h"

#include <cstring>

#include "LibraryState.h"

namespace rawdev {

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

std::uint16_t field(const std::uint8_t* record, std::uint32_t at) {
    std::uint16_t v;
    std::memcpy(&v, record + at, sizeof v);
    return v;
}

// Lens distortion is absent, or only the identity: fields 3-6 zero, fields 7
// and 8 one, fields 12-17 zero (fields numbered from 1).
bool noDistortion(const std::uint8_t* p) {
    using namespace planeinfo;
    if (!p[kHasDistortion]) return true;
    // f(n) reads the nth u16 field counted from 1, so f(3) lies at kDistortionFields + 4.
    auto f = [&](int n) { return field(p, kDistortionFields + 2 * (n - 1)); };
    for (int n = 3; n <= 6; ++n)
        if (f(n) != 0) return false;
    if (f(7) != 1 || f(8) != 1) return false;
    for (int n = 12; n <= 17; ++n)
        if (f(n) != 0) return false;
    return true;
}

bool hasShading(const std::uint8_t* p) {
    using namespace planeinfo;
    return p[kHasShadingBase] && (p[kHasShading1] || p[kHasShading2] || p[kHasShading3]);
}

}  // namespace

void planeFlags(const std::uint8_t* planeInfo1, const std::uint8_t* planeInfo2, std::uint8_t flags[3]) {
    using namespace planeinfo;
    std::uint32_t second;
    std::memcpy(&second, planeInfo2 + kSecondSetValue, sizeof second);
    // A second set counts only when its presence byte is set and its u32 value is nonzero.
    const bool twoSets = planeInfo2[kHasSecondSet] && second != 0;
    flags[2] = twoSets ? 1 : 0;
    flags[1] = noDistortion(planeInfo1) ? 1 : 0;
    flags[0] = 1;
    // Shading in the second record matters only when that record holds a second set; any counted
    // shading clears flags[0].
    if (hasShading(planeInfo1) || (twoSets && hasShading(planeInfo2))) flags[0] = 0;
}

}  // namespace rawdev
