#include "DevelopSample.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace devsample {

namespace {

using paramgen::Block;

testkit::CfaRecord record32(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    testkit::CfaRecord r;
    r.tag = tag;
    for (std::uint32_t v : values)
        for (int s = 24; s >= 0; s -= 8) r.data.push_back(static_cast<std::uint8_t>(v >> s));
    return r;
}

// The reader stores eight- and four-value records with their pairs exchanged;
// this writes `stored` so that it reads back in the given order.
std::vector<std::uint16_t> exchanged(const std::vector<std::uint16_t>& stored) {
    std::vector<std::uint16_t> v = stored;
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
    return v;
}

unsigned patchOf(const SampleOptions& o, unsigned rawColumn) {
    const unsigned n = static_cast<unsigned>(o.patches.size());
    return std::min(n - 1, rawColumn * n / o.width);
}

unsigned patchRowOf(const SampleOptions& o, unsigned y) {
    if (o.patchRows <= 1) return 0;
    const unsigned rows = o.height / 8 / o.patchRows * 8;  // raw rows per patch row
    return std::min(o.patchRows - 1, y / (rows ? rows : 8));
}

// --- entries of the block -------------------------------------------------------

// Demosaic entry (150 bytes): filter sets whose even and odd taps each carry
// half the divisor, so flat areas stay flat.
void demosaicEntry(Block& b, std::uint32_t e, std::uint16_t key) {
    b.u16(e + 0, key);
    b.u16(e + 2, 200).u16(e + 4, 100).u16(e + 6, 300).u16(e + 8, 500);  // t1-t4
    const std::uint16_t diag[12] = {200, 200, 100, 100, 50, 50, 20, 20, 400, 400, 300, 300};
    for (unsigned i = 0; i < 12; ++i) b.u16(e + 10 + 2 * i, diag[i]);
    b.u16(e + 34, 2).u16(e + 36, 1).u16(e + 38, 2).u16(e + 40, 1);  // k1-k4
    // Set 1 at 66, set 2 at 106: divisor, seven taps, smoothing mode, edge, flat.
    const std::uint16_t taps1[7] = {0, 0, 0, 1, 2, 3, 4}, taps2[7] = {1, 2, 3, 4, 5, 6, 6};
    b.u16(e + 66, 16);
    for (unsigned i = 0; i < 7; ++i) b.u16(e + 68 + 2 * i, taps1[i]);
    b.u16(e + 100, 1).u16(e + 102, 4000).u16(e + 104, 500);
    b.u16(e + 106, 48);
    for (unsigned i = 0; i < 7; ++i) b.u16(e + 108 + 2 * i, taps2[i]);
    b.u16(e + 140, 2).u16(e + 142, 3000).u16(e + 144, 300);
    b.u16(e + 146, 512);  // blend level
    b.u16(e + 148, 0);    // chroma filter
}

// Alternative demosaic entry (268 bytes).
void altDemosaicEntry(Block& b, std::uint32_t e, std::uint16_t key) {
    b.u16(e, key);
    const std::uint16_t t[4] = {400, 200, 100, 50}, w[4] = {2, 3, 4, 5}, d[4] = {300, 300, 150, 150},
                        h[4] = {2, 2, 1, 1};
    for (unsigned s = 0; s < 3; ++s)
        for (unsigned i = 0; i < 4; ++i) {
            b.u16(e + 2 + 8 * s + 2 * i, t[i]);
            b.u16(e + 34 + 8 * s + 2 * i, w[i]);
            b.u16(e + 136 + 8 * s + 2 * i, d[i]);
            b.u16(e + 168 + 8 * s + 2 * i, h[i]);
        }
    b.u16(e + 66, 0).u16(e + 68, 1).u16(e + 70, 8);  // chroma filter, mix type, mix strength
    const std::uint16_t ev[4] = {200, 200, 100, 100}, fv[4] = {2, 2, 1, 1};
    for (unsigned i = 0; i < 4; ++i) b.u16(e + 72 + 2 * i, ev[i]).u16(e + 104 + 2 * i, fv[i]);
    b.u16(e + 80, 100).u16(e + 82, 100).u16(e + 112, 2).u16(e + 114, 2);
    b.u16(e + 200, 0);  // no luma filter
    const std::uint16_t k[8] = {512, 64, 32, 16, 2, 2, 4, 3};
    for (unsigned i = 0; i < 8; ++i) b.u16(e + 202 + 2 * i, k[i]);
    b.u16(e + 234, 0);  // mean of the chroma blanks
    const std::uint16_t c[7] = {36, 36, 26, 20, 12, 8, 8};
    for (unsigned i = 0; i < 7; ++i) b.u16(e + 236 + 2 * i, c[i]);
}

// Sharpen entry (488 bytes): the detail is added back once; flat areas have
// none.  It names no tone curve (offset 482 is 0).
void sharpenEntry(Block& b, std::uint32_t e, std::uint16_t key) {
    b.u16(e + 0, key);
    b.u16(e + 68, 1).u16(e + 70, 3).u16(e + 72, 1).u16(e + 74, 1);  // operator modes and weights
    b.u16(e + 144, 1);                                             // coring divisor
    b.u16(e + 346, 1).u16(e + 348, 256);                           // gain scale, level gain divisor
    for (unsigned n = 0; n < 8; ++n) b.u16(e + 414 + 2 * n, 256 + 32);
    b.u16(e + 446, 65535).u16(e + 448, 256).u16(e + 450, 256).u16(e + 452, 1).u16(e + 454, 0);
    b.u16(e + 460, 1).u16(e + 466, 1).u16(e + 472, 1);             // global constants
    b.u16(e + 474, 1);                                             // global gain scale
    b.u16(e + 476, 65535).u16(e + 478, 65535).u16(e + 480, 65535);
}

// Chroma entry (28 bytes): the identity mix with a unit gain table.
void chromaEntry(Block& b, std::uint32_t e, std::uint16_t key, std::uint32_t unitGainTable) {
    b.u16(e, key).u16(e + 2, 1).u16(e + 4, 1);
    b.u16(e + 6, 1).u16(e + 8, 0).u16(e + 10, 0).u16(e + 12, 1);
    b.u16(e + 14, 1);
    b.i32(e + 16, 1).i32(e + 20, static_cast<std::int32_t>(unitGainTable)).i32(e + 24, 65536);
}

// Dynamic-range entry (532 bytes): no highlight compression (slope 0), a knee
// at the top, both tables 0; the second plane adds s1 x s2 / 65535.
void rangeEntry(Block& b, std::uint32_t e, std::uint16_t key) {
    b.u16(e, key);
    b.i32(e + 4, 1).i32(e + 8, 1);   // exposure threshold 1/1 s
    b.i32(e + 12, 1).i32(e + 16, 1); // floor and slope divisors
    for (unsigned set : {20u, 276u})
        for (unsigned s = 0; s < 32; ++s) {
            const std::uint32_t r = e + set + 8 * s;
            b.u16(r, 0).u16(r + 2, 65535).u16(r + 4, 0).u8(r + 6, 0x00);
        }
}

void tableReference(Block& b, std::uint32_t at, std::uint32_t type, std::uint32_t offset, std::uint32_t size) {
    b.i32(at, static_cast<std::int32_t>(type)).i32(at + 4, static_cast<std::int32_t>(offset));
    b.i32(at + 8, static_cast<std::int32_t>(size));
}

// The option lists' names as the panels show them: English in the block,
// German (Windows-1252 text) through the language file.  Each name lies at the
// start of its entry, NUL-padded to the room the entry leaves before its
// first value the library reads.
struct OptionName {
    std::uint32_t at, room;
    const char* english;
    const char* german;
};

// How many tone curves the build's list holds: three, unless the list lies
// before the output sizes and three would run into them (a list at 976 ends
// at 1,052 with two).
std::uint32_t toneCurveCount(const Layout& L) {
    std::uint32_t n = 3;
    while (L.toneCurves < paramgen::offsets::kOutputSizes && L.toneCurves + 4 + 36 * n > paramgen::offsets::kOutputSizes)
        --n;
    return n;
}

std::vector<OptionName> optionNames(const Layout& L) {
    static const char* const kTone[3][2] = {{"Standard", "Standard"}, {"Hard", "Hart"}, {"Soft", "Weich"}};
    static const char* const kLight[9][2] = {
        {"Daylight", "Tageslicht"},           {"Cloudy", "Bew\xF6lkt"},
        {"Fluorescent 1", "Leuchtstoff 1"},   {"Fluorescent 2", "Leuchtstoff 2"},
        {"Fluorescent 3", "Leuchtstoff 3"},   {"Incandescent", "Gl\xFChlampe"},
        {"Flash", "Blitz"},                   {"Shade", "Schatten"},
        {"Evening sun", "Abendsonne"}};
    static const char* const kSensitization[3][2] = {{"Normal", "Normal"}, {"+1 step", "+1 Stufe"}, {"+2 steps", "+2 Stufen"}};
    static const char* const kSharpness[3][2] = {{"Standard", "Standard"}, {"Hard", "Stark"}, {"Soft", "Schwach"}};
    static const char* const kColour[3][2] = {{"Standard", "Standard"}, {"Vivid", "Lebhaft"}, {"Natural", "Nat\xFCrlich"}};
    std::vector<OptionName> names;
    for (std::uint32_t i = 0; i < toneCurveCount(L); ++i)
        names.push_back({L.toneCurves + 4 + 36 * i, 32, kTone[i][0], kTone[i][1]});
    for (std::uint32_t i = 0; i < 9; ++i) names.push_back({L.lightSources + 4 + 144 * i, 128, kLight[i][0], kLight[i][1]});
    for (std::uint32_t i = 0; i < 3; ++i)
        names.push_back({L.sensitization + 4 + 32 * i, 32, kSensitization[i][0], kSensitization[i][1]});
    for (std::uint32_t i = 0; i < 3; ++i) names.push_back({L.sharpness + 4 + 36 * i, 32, kSharpness[i][0], kSharpness[i][1]});
    for (std::uint32_t i = 0; i < 3; ++i) names.push_back({L.colourModes + 4 + 36 * i, 32, kColour[i][0], kColour[i][1]});
    return names;
}

// A name NUL-padded to its room.
paramgen::Bytes nameBytes(const char* text, std::uint32_t room) {
    paramgen::Bytes bytes(room, 0);
    for (std::uint32_t i = 0; text[i] && i + 1 < room; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
    return bytes;
}

}  // namespace

// --- layouts -----------------------------------------------------------------------

const Layout& layoutOf(const SampleOptions& o) {
    // name, camera, block size, ISO entries; tone curves, tone tables, index
    // table; light sources, colour temperatures, sensitization and its
    // factors; sharpness, colour modes, chroma blocks and stride; step tables,
    // stage 3, demosaic and count, temperature; umitake, maker tables,
    // figures, hana, margins; dynamic-range tables and entries, camera table,
    // layout flag, alternative demosaic; JPEG quality.
    static const Layout kLayouts[] = {
        {"RD0ADF36", "KV712502", 75484, 3, 1116, 1300, 0, 1480, 2780, 3936, 5988, 6244, 35788, 36008, 5384, 68312,
         69086, 69136, 3, 69588, 69616, 69628, 70524, 70540, 70548, 70556, 70736, 72340, 72812, 72814, 75212},
        {"RD0ADED1", "KV712401", 42452, 3, 1116, 1300, 1104, 1480, 2780, 3936, 5988, 6244, 35788, 36008, 176, 37064,
         37838, 37888, 3, 38340, 38368, 38380, 39276, 39292, 39300, 0, 0, 39308, 39780, 39782, 42180},
        {"RD0ADDA5", "KV712101", 26716, 7, 976, 1088, 964, 1196, 2496, 3652, 5704, 5960, 16236, 16384, 400, 17984,
         18758, 18808, 7, 19860, 19888, 19900, 20796, 20812, 20820, 0, 0, 20828, 20828, 20830, 26444, 6072, 12},
        {"RD0ADED2", "KV712402", 39896, 3, 976, 1160, 964, 1340, 2640, 3796, 5848, 6104, 35648, 35868, 176, 36924,
         37698, 37748, 3, 38200, 38228, 38240, 39136, 39152, 39160, 0, 0, 39168, 0, 0, 39624},
        {"RD0ADF35", "KV712501", 51588, 2, 976, 1160, 0, 1340, 2640, 3796, 5848, 6104, 25888, 26108, 3592, 47660,
         48434, 48484, 2, 48784, 48812, 48824, 49720, 49736, 49744, 49752, 49932, 51004, 0, 0, 51316},
    };
    const std::string name = o.build.empty() ? "RD0ADF36" : o.build;
    for (const Layout& l : kLayouts)
        if (name == l.name) return l;
    throw std::invalid_argument("no sample layout for build " + name);
}

// --- raw file ----------------------------------------------------------------------

unsigned patchAt(const SampleOptions& o, unsigned y, unsigned x) {
    return (patchOf(o, x) + patchRowOf(o, y)) % static_cast<unsigned>(o.patches.size());
}

std::uint16_t rawValue(const SampleOptions& o, int set, unsigned y, unsigned x) {
    const Patch& p = o.patches.at(patchAt(o, y, x));
    std::uint16_t v;
    if (layoutOf(o).turned()) {
        v = x % 2 == 1 ? p.green : ((y % 2 == 0) == ((x / 2) % 2 == 0)) ? p.red : p.blue;
    } else if (y % 2 == 1) {
        v = p.green;
    } else {
        const bool redOnEven = (y / 2) % 2 == 0;
        v = ((x % 2 == 0) == redOnEven) ? p.red : p.blue;
    }
    if (set == 2) v = static_cast<std::uint16_t>(v / 4);
    return static_cast<std::uint16_t>(v + o.black);
}

void patchColumns(const SampleOptions& o, unsigned i, unsigned& first, unsigned& end) {
    unsigned lo = o.width, hi = 0;
    for (unsigned x = 0; x < o.width; ++x)
        if (patchOf(o, x) == i) {
            lo = std::min(lo, x);
            hi = std::max(hi, x + 1);
        }
    // A raw column gives two picture columns, or one picture row when turned.
    const unsigned scale = layoutOf(o).turned() ? 1 : 2;
    first = scale * lo;
    end = scale * hi;
}

std::uint16_t importedValue(const SampleOptions& o, unsigned patch, unsigned channel) {
    const Patch& p = o.patches.at(patch);
    const unsigned v = channel == 0 ? p.red : channel == 1 ? p.green : p.blue;
    return static_cast<std::uint16_t>(std::min(65535u, v << (16 - layoutOf(o).rawBits)));
}

testkit::QvrSpec rawSpec(const SampleOptions& o) {
    if (o.width % 4 || o.height % 8 || o.patches.empty()) throw std::invalid_argument("sample size");
    const Layout& L = layoutOf(o);
    testkit::QvrSpec spec;
    spec.camera = L.camera;
    spec.jpeg.image.width = 64;
    spec.jpeg.image.height = 48;
    spec.jpeg.iso = o.iso;
    spec.jpeg.exposure[0] = o.exposure[0];
    spec.jpeg.exposure[1] = o.exposure[1];
    spec.planeSets.clear();
    if (L.turned() && o.width % 8) throw std::invalid_argument("sample size of a turned readout");
    const std::uint16_t W = static_cast<std::uint16_t>(o.width), H = static_cast<std::uint16_t>(o.height);
    const std::uint16_t mosaicW = static_cast<std::uint16_t>(L.turned() ? 2 * H : 2 * W);
    const std::uint16_t mosaicH = static_cast<std::uint16_t>(L.turned() ? W / 2 : H / 2);
    const std::uint32_t black = o.black | (std::uint32_t(o.black) << 16);
    for (int set = 1; set <= (o.secondPlaneSet ? 2 : 1); ++set) {
        testkit::QvrPlaneSetSpec p;
        p.width = W;
        p.height = H;
        p.fill = testkit::SampleFill::Values;
        for (unsigned y = 0; y < H; ++y)
            for (unsigned x = 0; x < W; ++x) p.values.push_back(rawValue(o, set, y, x));
        p.compressed = set == 2;
        // The cameras of the 4.0 builds write a compressed section as one block.
        if (L.v40()) p.blockWordIsLength = true;
        // Frame: picture and data area both the whole mosaic (height, width; top, left).
        p.tags.push_back(testkit::CfaRecord::of16(0x120, {mosaicH, mosaicW}));
        p.tags.push_back(testkit::CfaRecord::of16(0x121, {0, 0}));
        p.tags.push_back(testkit::CfaRecord::of16(0x110, {mosaicH, mosaicW}));
        p.tags.push_back(testkit::CfaRecord::of16(0x111, {0, 0}));
        p.tags.push_back(record32(0x140, {0}));
        // The 12-bit camera names its pattern by colour indices (red first).
        if (L.rawBits == 12) p.tags.push_back(record32(0x130, {0x00010201u}));
        p.samplesBigEndian = L.rawBits == 12;
        p.tags.push_back(record32(0x4000, {black, black, black, black}));
        p.tags.push_back(record32(0x4100, {0}));
        p.tags.push_back(record32(0x1800, {512}));
        // White balance: every record neutral (as shot, light sources, the
        // sixteen records of 0x2f00), and two reference temperatures.
        const std::vector<std::uint16_t> unit(8, 512);
        for (std::uint16_t tag : {0x2000, 0x2100, 0x2200, 0x2300, 0x2301, 0x2302, 0x2400, 0x2ff0})
            p.tags.push_back(testkit::CfaRecord::of16(tag, exchanged(unit)));
        {
            testkit::CfaRecord r = testkit::CfaRecord::of16(0x2f00, {});
            r.data.assign(4, 0);
            for (int i = 0; i < 16; ++i) {
                const testkit::CfaRecord one = testkit::CfaRecord::of16(0, exchanged(unit));
                r.data.insert(r.data.end(), one.data.begin(), one.data.end());
            }
            p.tags.push_back(r);
        }
        p.tags.push_back(testkit::CfaRecord::of16(0x3000, exchanged({3000, 512, 512, 512, 7000, 512, 512, 512})));
        p.tags.push_back(record32(0x1100, {kSharpnessId}));
        p.tags.push_back(record32(0x1110, {0}));
        p.tags.push_back(record32(0x1120, {kColourId}));
        p.tags.push_back(record32(0x1130, {kToneId}));
        p.tags.push_back(record32(0x1020, {o.cameraKey}));
        p.tags.push_back(testkit::CfaRecord::of16(0x9540, {100, 1, 250, 1}));
        if (o.distortion) {
            // Field 3 set makes it distortion data; with a radius factor of 0
            // the map is the identity.
            std::vector<std::uint16_t> lens(20, 0);
            lens[2] = 1;
            lens[6] = lens[7] = 1;
            p.tags.push_back(testkit::CfaRecord::of16(0x9530, lens));
        }
        spec.planeSets.push_back(p);
    }
    return spec;
}

void addClass1Records(testkit::QvrSpec& spec) {
    auto words = [](std::uint16_t tag, std::vector<std::uint16_t> v, std::size_t count) {
        v.resize(count, 0);
        return testkit::CfaRecord::of16(tag, v);
    };
    std::vector<std::uint16_t> colour(28, 0);
    colour[14] = colour[15] = colour[17] = 1;
    for (testkit::QvrPlaneSetSpec& p : spec.planeSets) {
        p.tags.push_back(words(0x0122, {}, 4));
        p.tags.push_back(words(0x9300, {1, 45, 1, 1}, 16));
        p.tags.push_back(words(0x9500, {}, 2));
        p.tags.push_back(words(0x9510, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 14));
        p.tags.push_back(words(0x9520, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 14));
        p.tags.push_back(words(0x9521, colour, 28));
        p.tags.push_back(words(0x9530, {0, 0, 0, 0, 0, 0, 1, 1}, 20));
    }
}

testkit::QvrSpec cameraRawSpec(const SampleOptions& o) {
    testkit::QvrSpec spec = rawSpec(o);
    // Two of the cameras write their second plane set compressed (behind a
    // little-endian size word, their profile); the others write plain data.
    const bool compresses = spec.camera == "KV712402" || spec.camera == "KV712501";
    for (testkit::QvrPlaneSetSpec& p : spec.planeSets) {
        testkit::applyProfile(spec.camera, p);
        if (!compresses) p.compressed = false;
    }
    // The decimal field at byte 60 reads "0100", as in the cameras' files.
    spec.word60 = 0x3031;
    spec.word62 = 0x3030;
    spec.jpeg.cameraExif = true;
    if (spec.camera == "KV712101") addClass1Records(spec);
    return spec;
}

// --- development size --------------------------------------------------------------------

std::vector<std::int32_t> developSize(const SampleOptions& o) {
    std::vector<std::int32_t> w(33, 0);
    const bool turned = layoutOf(o).turned();
    w[0] = static_cast<std::int32_t>(turned ? 2 * o.height : 2 * o.width);
    w[1] = static_cast<std::int32_t>(turned ? o.width / 2 : o.height / 2);
    if (o.cropMargin % 4 || 2 * o.cropMargin >= std::uint32_t(2 * w[1])) throw std::invalid_argument("sample crop margin");
    const std::int32_t m = static_cast<std::int32_t>(o.cropMargin);
    w[2] = m;
    w[3] = m;
    w[4] = w[0] - 2 * m;
    w[5] = 2 * w[1] - 2 * m;
    w[6] = w[4];
    w[7] = w[5];
    w[8] = 0 | (1 << 8);          // kernel 0, step 1, band row mode 0, plain crop
    w[9] = 1;                     // phase 0 / 1
    w[10] = 1;                    // filter divisor 1, k42 = 0
    w[14] = 1 << 16;              // k58 = 1
    // The 4.0 builds resize only when byte 34 asks for it.
    if (layoutOf(o).v40()) w[8] |= 1 << 16;
    return w;
}

// --- parameter block ------------------------------------------------------------------------

std::uint32_t blockBytes() { return at::kTableAreaEnd; }

std::uint32_t blockBytes(const SampleOptions& o) { return layoutOf(o).blockSize + (at::kTableAreaEnd - kTableArea); }

Block developBlock(const SampleOptions& o) {
    using namespace paramgen::offsets;
    const Layout& L = layoutOf(o);
    Block b(blockBytes(o));
    const std::int32_t planeSets = o.secondPlaneSet ? 2 : 1;
    // The table area behind the build's block.
    const std::uint32_t identityTable = L.blockSize + (at::kIdentityTable - kTableArea);
    const std::uint32_t unitGainTable = L.blockSize + (at::kUnitGainTable - kTableArea);
    const std::uint32_t temperatureTable = L.blockSize + (at::kTemperatureTable - kTableArea);
    const std::uint32_t toneCurveTable = L.blockSize + (at::kToneCurveTable - kTableArea);
    // Keys of an ISO-keyed table: 100, 0, 400, then further speeds.
    auto isoKey = [](std::uint32_t k) -> std::uint16_t {
        static const std::uint16_t first[3] = {100, 0, 400};
        return k < 3 ? first[k] : static_cast<std::uint16_t>(800 * (k - 2));
    };

    // Development sizes: the sample's own and one at half the output size.
    std::vector<std::int32_t> full = developSize(o), half = full;
    half[6] = full[6] / 2;
    half[7] = full[7] / 2;
    b.optionList(kDevelopSizes, 0, 33, {full, half});
    b.optionList(kOutputSizes, 0, 2, {{full[6], full[7]}, {half[6], half[7]}});

    // Tone curves: enabled entries whose identifiers (word 8) are 0, 1, 2,
    // each naming the identity table for all three channels (as many as the
    // build's list has room for).
    std::vector<std::vector<std::int32_t>> curves = {
        {1, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0, 1}, {3, 0, 0, 0, 0, 0, 0, 0, 2}};
    curves.resize(toneCurveCount(L));
    b.optionList(L.toneCurves, 0, 9, curves);
    const std::uint32_t tone = o.toneCurve ? toneCurveTable : identityTable;
    for (std::uint32_t i = 0; i < curves.size(); ++i)
        for (std::uint32_t k = 0; k < 3; ++k) tableReference(b, L.toneTables + 36 * i + 12 * k, 3, tone, 131072);
    // The 4.0 builds compose each tone table with the per-camera index table:
    // the identity keeps the tone table as it is.
    if (L.indexTable) tableReference(b, L.indexTable, 3, identityTable, 131072);

    // Light sources: nine entries whose code (word 32) names a white-balance
    // tag; as 16-bit words, 66 is the base value the gains are counted in and
    // 67-69 the red, green and blue gains (neutral: each the base).  A base of
    // 0 leaves a custom white balance without gains, which fails.
    constexpr std::int32_t kGainBase = 1024;
    constexpr std::int32_t kTwoGains = kGainBase | kGainBase << 16;
    const std::int32_t codes[9] = {256, 512, 768, 769, 770, 1024, 3840, 3841, 3842};
    std::vector<std::vector<std::int32_t>> lights;
    for (int i = 0; i < 9; ++i) {
        std::vector<std::int32_t> e(36, 0);
        e[0] = i + 1;
        e[32] = codes[i];
        e[33] = kTwoGains;  // base, red
        e[34] = kTwoGains;  // green, blue
        lights.push_back(e);
    }
    b.optionList(L.lightSources, 0, 36, lights);
    // Colour temperatures, as 16-bit words: Kelvin, base, red, green, blue.
    b.optionList(L.colourTemps, 1, 3,
                 {{3000 | kGainBase << 16, kTwoGains, kGainBase},
                  {5000 | kGainBase << 16, kTwoGains, kGainBase},
                  {6500 | kGainBase << 16, kTwoGains, kGainBase}});
    b.optionList(L.sensitization, 0, 8, {{0, 100}, {1, 200}, {2, 400}});
    for (std::uint32_t i = 0; i < 3; ++i) b.u16(L.sensitizationFactors + 4 * i, 1).u16(L.sensitizationFactors + 4 * i + 2, 1);

    // Sharpness: three steps (identifiers 0-2); each has its blocks with and
    // without distortion data behind the list, each block two halves of an
    // entry per ISO key and a threshold of 1/30 s.
    b.optionList(L.sharpness, 0, 9, {{1, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0, 1}, {3, 0, 0, 0, 0, 0, 0, 0, 2}});
    // A build of single blocks: one per step and one more, the entries 484 bytes
    // apart; three fill the room before the colour modes.
    if (L.sharpnessBlocks)
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t k = 0; k < L.isoEntries; ++k)
                sharpenEntry(b, L.sharpnessBlocks + 484 * (L.isoEntries * i + k), isoKey(k));
    const std::uint32_t sharpenHalf = 488 * L.isoEntries, sharpenBlock = 2 * sharpenHalf + 8;
    const std::uint32_t firstSharpenBlock = L.sharpness + (at::kSharpenShort - kSharpness);
    for (std::uint32_t i = 0; i < (L.sharpnessBlocks ? 0u : 3u); ++i)
        for (std::uint32_t shift : {0u, 1u}) {
            const std::uint32_t T = firstSharpenBlock + sharpenBlock * (2 * i + shift);
            b.i32(T + 2 * sharpenHalf, 30).i32(T + 2 * sharpenHalf + 4, 1);
            for (std::uint32_t h = 0; h < 2; ++h)
                for (std::uint32_t k = 0; k < L.isoEntries; ++k) sharpenEntry(b, T + sharpenHalf * h + 488 * k, isoKey(k));
        }

    // Colour: three modes (identifiers 0-2), each a block of two words (the
    // exposure threshold 1/30 s) and neutral chroma entries keyed by ISO
    // speed.  The engine's block holds both exposure halves for each of 32
    // dynamic-range steps; the 4.0 blocks hold the two halves alone.
    b.optionList(L.colourModes, 0, 9, {{1, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0, 1}, {3, 0, 0, 0, 0, 0, 0, 0, 2}});
    const std::uint32_t half_ = 28 * L.isoEntries;
    const std::uint32_t steps_ = L.chromaStride == 8 + 2 * half_ ? 1 : 32;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t C = L.chromaBlocks + L.chromaStride * i;
        b.i32(C, 30).i32(C + 4, 1);
        for (std::uint32_t d = 0; d < steps_; ++d)
            for (std::uint32_t h = 0; h < 2; ++h)
                for (std::uint32_t k = 0; k < L.isoEntries; ++k)
                    chromaEntry(b, C + 8 + 2 * half_ * d + half_ * h + 28 * k, isoKey(k), unitGainTable);
    }

    // Progress step tables: many small steps, so that every step reports.
    std::vector<std::uint16_t> steps;
    for (std::uint16_t i = 1; i <= 100; ++i) steps.push_back(i);
    b.stepTable(L.steps, steps).stepTable(L.steps + 258, steps).stepTable(L.steps + 516, steps);

    // Mosaic colour: grey area size, no highlight compression, identity matrices.
    const std::uint32_t highlight = L.stage3 + 2, matrixA = L.stage3 + 10, matrixB = L.stage3 + 30;
    b.u16(L.stage3, 16);
    b.u8(highlight, 0).u16(highlight + 2, 60000).u16(highlight + 4, 100).u16(highlight + 6, 100);
    for (std::uint32_t m : {matrixA, matrixB}) {
        b.u16(m, 1);
        for (std::uint32_t i = 0; i < 3; ++i) b.u16(m + 2 + 2 * (4 * i), 1);
    }
    for (std::uint32_t k = 0; k < L.demosaicCount; ++k) demosaicEntry(b, L.demosaic + 150 * k, isoKey(k));

    // Colour temperature: base 2000, scale 1, tables A and B linear in the
    // temperature.
    b.u16(L.temperature, 1).u16(L.temperature + 2, 2000);
    tableReference(b, L.temperature + 4, 3, temperatureTable, 2 * 16385);
    tableReference(b, L.temperature + 16, 3, temperatureTable, 2 * 16385);

    // The Exif and maker-note value tables: flagged values (bit 16 set).
    for (std::uint32_t p = 0; p < 70268 - at::kExifValues; p += 4)
        b.i32(L.makerTables + p, static_cast<std::int32_t>(0x10000 | (p / 4)));

    b.i32s(L.umitake, {123456, -654321});
    b.i32s(L.figures, {17, planeSets, 1 << 20, 4096});
    b.i32s(L.hana, {640, 480});
    b.i32(L.margins, 16).i32(L.margins + 4, static_cast<std::int32_t>(o.bandOverlap));

    // Dynamic range: the identity table for both planes, an entry per ISO
    // key, no pre-filter.
    if (L.rangeTables) {
        tableReference(b, L.rangeTables + 4, 3, identityTable, 131072);
        tableReference(b, L.rangeTables + 80, 3, identityTable, 131072);
        for (std::uint32_t k = 0; k < L.isoEntries; ++k) rangeEntry(b, L.rangeEntries + 532 * k, isoKey(k));
        b.u8(L.rangeEntries + 532 * L.isoEntries, 0).u16(L.rangeEntries + 532 * L.isoEntries + 2, 1);
    }

    // Camera defaults: one camera, three ISO sub-entries naming identifiers 0
    // (a build whose layout flag lies on the table has none).
    if (L.cameraTable != L.altFlag) {
        b.u16(L.cameraTable, 1);
        b.i32(L.cameraTable + 4, static_cast<std::int32_t>(o.cameraKey));
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t s = L.cameraTable + 8 + 16 * k;
            b.u16(s, isoKey(k));
            b.i32(s + 4, kToneId).i32(s + 8, kColourId).i32(s + 12, kSharpnessId);
        }
    }

    // Alternative demosaic: three classes of an entry per ISO key.
    if (L.altSets) {
        b.u16(L.altFlag, o.altDemosaic ? 1 : 0);
        for (std::uint32_t s = 0; s < 3; ++s)
            for (std::uint32_t k = 0; k < L.isoEntries; ++k)
                altDemosaicEntry(b, L.altSets + 268 * L.isoEntries * s + 268 * k, isoKey(k));
    }

    // JPEG quality entries of formats 2 to 4 (the 4.0 builds' samples, and
    // the engine's when asked for).
    if (L.v40() || o.jpegQuality)
        for (std::uint32_t code = 2; code <= 4; ++code) b.i32(L.jpegQuality + 8 * code, 1024).i32(L.jpegQuality + 8 * code + 4, 1024);

    // The names the panels show, over the first words of the entries, which
    // the library reads nowhere.
    for (const OptionName& n : optionNames(L)) b.raw(n.at, nameBytes(n.english, n.room));

    // The table area.
    for (std::uint32_t i = 0; i < 65536; ++i) b.u16(identityTable + 2 * i, static_cast<std::uint16_t>(i));
    for (std::uint32_t i = 0; i < 65536; ++i) b.u8(unitGainTable + i, 1);
    for (std::uint32_t i = 0; i < 16385; ++i) b.u16(temperatureTable + 2 * i, static_cast<std::uint16_t>(i));
    for (std::uint32_t i = 0; i < 65536; ++i) {
        const double lifted = std::min(1.0, 2.5 * i / 65535.0);
        b.u16(toneCurveTable + 2 * i, static_cast<std::uint16_t>(std::lround(65535.0 * std::pow(lifted, 1 / 2.2))));
    }
    return b;
}

std::vector<std::string> outputSpecifications() {
    return {"QUORIVAN Adobe RGB (1998)/0/", "QUORIVAN Adobe RGB (1998)/16/", "QUORIVAN Adobe RGB (1998)/48/",
            "QUORIVAN Pellora RGB 1.8/0/", "sRGB IEC61966-2.1/0/", "sRGB EX/0/"};
}

paramgen::Bytes languageFile(const SampleOptions& o) {
    paramgen::Language german{195591, {}};
    for (const OptionName& n : optionNames(layoutOf(o))) german.patches.push_back({nameBytes(n.german, n.room), n.at});
    return paramgen::qclFile({{64521, {}}, german, {130060, {}}, {785425, {}}});
}

paramgen::Bytes languageFile() { return languageFile(SampleOptions()); }

paramgen::ParamFile paramFile(const SampleOptions& o, bool tablesAsPatches, const paramgen::Bytes& profile) {
    const Block full = developBlock(o);
    const std::uint32_t blockSize = layoutOf(o).blockSize;
    paramgen::ParamFile f;
    if (tablesAsPatches) f.patchSource.assign(full.bytes.begin() + blockSize, full.bytes.end());
    else f.patchSource = {0};
    for (const std::string& name : outputSpecifications()) {
        paramgen::ParamSet s;
        s.name = name;
        s.block.assign(full.bytes.begin(), full.bytes.begin() + blockSize);
        s.profile = profile.empty() ? paramgen::Bytes{0} : profile;
        s.value = blockBytes(o);
        if (tablesAsPatches)
            s.patches.push_back({0, static_cast<std::uint32_t>(full.bytes.size() - blockSize), blockSize});
        f.sets.push_back(s);
    }
    return f;
}

}  // namespace devsample
