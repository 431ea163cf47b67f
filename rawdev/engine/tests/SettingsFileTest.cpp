// Development settings files through the loaded library: round trips, the
// file's structure, and files written by other means.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DevLibrary.h"
#include "RawDevApi.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Offset of the first 16-bit value in a record: the value count sits at 2440–2443, the settings
// bytes at 256–2439 and the text in 0–255.
constexpr std::size_t kValues = 2444;

// A file that cannot be opened reads as an empty vector, because the stream's iterator is at its
// end at once.
Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Little-endian reads: bytes 0x49, 0x49 give 0x4949.
std::uint16_t u16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | std::uint32_t(u16(b, at + 2)) << 16; }
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A record of `values` 16-bit values, every byte set.
Bytes makeRecord(const char* text, std::uint32_t values) {
    // The 64 bytes past the values stay zero, so a record of 40 values is 2444 + 80 + 64 = 2588
    // bytes.
    Bytes r(kValues + 2 * values + 64, 0);
    std::strcpy(reinterpret_cast<char*>(r.data()), text);
    // Every settings byte gets a position-dependent pattern, so a field that the library loses or
    // zeroes shows up as a difference.
    for (std::size_t i = 256; i < 2440; ++i) r[i] = static_cast<std::uint8_t>(i * 13 + 5);
    put32(r, 2440, values);
    for (std::size_t i = 0; i < 2 * values; ++i) r[kValues + i] = static_cast<std::uint8_t>(i * 3 + 1);
    return r;
}

// A hand-made settings file: little-endian TIFF, one directory.
struct RawEntry {
    std::uint16_t tag, type;
    std::uint32_t count;
    Bytes value;             // placed after the directory when longer than 4 bytes
    std::uint32_t forceOffset = 0;  // when not 0: written as the value offset
};

Bytes handMade(std::vector<RawEntry> entries) {
    // 'II' marks little-endian, 42 is the TIFF magic and 8 is the first directory's offset.
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // An 8-byte header, a 2-byte entry count, 12 bytes per entry and a zero next-directory offset;
    // with three entries the first out-of-line value lands at 50.
    b.resize(8 + 2 + 12 * entries.size() + 4, 0);
    // Only the low byte of the entry count is set, so this holds for fewer than 256 entries.
    b[8] = static_cast<std::uint8_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& e = entries[i];
        const std::size_t p = 10 + 12 * i;
        b[p] = static_cast<std::uint8_t>(e.tag), b[p + 1] = static_cast<std::uint8_t>(e.tag >> 8);
        b[p + 2] = static_cast<std::uint8_t>(e.type);
        put32(b, p + 4, e.count);
        // A forced offset is written without appending the value, so the entry can point anywhere,
        // including past the file's end.
        if (e.forceOffset) {
            put32(b, p + 8, e.forceOffset);
        } else if (e.value.size() <= 4) {
            // Short values are left-justified in the 4-byte field; the rest stays zero.
            std::copy(e.value.begin(), e.value.end(), b.begin() + p + 8);
        } else {
            // Long values are appended in entry order at the current end, with no padding between
            // them.
            put32(b, p + 8, static_cast<std::uint32_t>(b.size()));
            b.insert(b.end(), e.value.begin(), e.value.end());
        }
    }
    return b;
}

class SettingsFiles : public ::testing::Test {
protected:
    // Each test starts with the library loaded, all four exports resolved and the library
    // initialised with this string; the file name carries the process id so that concurrent runs
    // use different files.
    void SetUp() override {
        ASSERT_TRUE(lib.loaded());
        descent = lib.get<KVQvrDescentFn>("KVQvrDescent");
        ascent = lib.get<KVQvrAscentFn>("KVQvrAscent");
        save = lib.get<KVQvrAoyagaraFn>("KVQvrAoyagara");
        loadFn = lib.get<KVQvrHerayagaraFn>("KVQvrHerayagara");
        ASSERT_TRUE(descent && ascent && save && loadFn);
        ASSERT_EQ(0, descent("sRGB EX/0/"));
        path = "settings-" + std::to_string(GetCurrentProcessId()) + ".ucp";
    }
    void TearDown() override {
        // This also ends the second initialisation that StateAndArguments makes with a null
        // argument.
        ascent();
        DeleteFileA(path.c_str());
    }

    testkit::DevLibrary lib;
    KVQvrDescentFn descent = nullptr;
    KVQvrAscentFn ascent = nullptr;
    KVQvrAoyagaraFn save = nullptr;
    KVQvrHerayagaraFn loadFn = nullptr;
    std::string path;
};

TEST_F(SettingsFiles, RoundTripByteForByte) {
    const Bytes record = makeRecord("0123456789", 40);
    ASSERT_EQ(0, save(const_cast<std::uint8_t*>(record.data()), path.c_str()));
    const Bytes file = readFile(path);

    // 'II', 42, the directory at 8 with the five tags in order.
    ASSERT_GE(file.size(), 8u + 2 + 5 * 12 + 4);
    EXPECT_EQ(0x4949, u16(file, 0));
    EXPECT_EQ(42, u16(file, 2));
    ASSERT_EQ(8u, u32(file, 4));
    ASSERT_EQ(5, u16(file, 8));
    // The types are TIFF ASCII (2), BYTE (1), LONG (4) and SHORT (3); the text count of 11 is ten
    // characters plus the terminator, and 40 is the value count.
    const std::uint16_t tags[] = {50442, 50443, 50444, 50445, 50446}, types[] = {2, 1, 1, 4, 3};
    const std::uint32_t counts[] = {11, 8, 128, 512, 40};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tags[i], u16(file, 10 + 12 * i));
        EXPECT_EQ(types[i], u16(file, 12 + 12 * i));
        EXPECT_EQ(counts[i], u32(file, 14 + 12 * i));
    }
    // The next-directory offset follows the five 12-byte entries at 10 + 60.
    EXPECT_EQ(0u, u32(file, 10 + 60)) << "no next directory";

    // 0x55 marks every byte that the load does not write.
    Bytes loaded(record.size(), 0x55);
    ASSERT_EQ(0, loadFn(loaded.data(), 40, path.c_str()));
    // The text is NUL-padded on loading; everything else comes back as saved.
    EXPECT_STREQ("0123456789", reinterpret_cast<const char*>(loaded.data()));
    // Covers the settings fields, the count and all 40 values (80 bytes).
    EXPECT_TRUE(std::equal(record.begin() + 256, record.begin() + kValues + 80, loaded.begin() + 256));
    EXPECT_EQ(Bytes(64, 0x55), Bytes(loaded.end() - 64, loaded.end())) << "nothing past the capacity";

    // Saving what was loaded gives the same file.
    ASSERT_EQ(0, save(loaded.data(), path.c_str()));
    EXPECT_EQ(file, readFile(path));
}

// With no values, the values entry is left out, which gives four entries.
TEST_F(SettingsFiles, TextLimitsAndNoValues) {
    const std::string longText(255, 't');
    Bytes record = makeRecord(longText.c_str(), 0);
    ASSERT_EQ(0, save(record.data(), path.c_str()));
    Bytes file = readFile(path);
    ASSERT_EQ(4, u16(file, 8)) << "no values: four entries";
    EXPECT_EQ(256u, u32(file, 14)) << "255 characters and the terminator";

    Bytes loaded(record.size(), 0x55);
    // A capacity of 10 against a file with no values still sets the loaded count to 0.
    ASSERT_EQ(0, loadFn(loaded.data(), 10, path.c_str()));
    EXPECT_EQ(longText, std::string(reinterpret_cast<const char*>(loaded.data())));
    EXPECT_EQ(0u, u32(loaded, 2440));

    // A text that fills the field without a terminator is cut at 255 characters.
    std::memset(record.data(), 'u', 256);
    ASSERT_EQ(0, save(record.data(), path.c_str()));
    file = readFile(path);
    EXPECT_EQ(256u, u32(file, 14));
    ASSERT_EQ(0, loadFn(loaded.data(), 10, path.c_str()));
    EXPECT_EQ(std::string(255, 'u'), std::string(reinterpret_cast<const char*>(loaded.data())));
}

TEST_F(SettingsFiles, CapacityBoundsTheValues) {
    const Bytes record = makeRecord("cap", 40);
    ASSERT_EQ(0, save(const_cast<std::uint8_t*>(record.data()), path.c_str()));
    // Room for exactly ten values plus the 64-byte guard; of the 40 saved, only the first 20 bytes
    // may be written.
    Bytes loaded(kValues + 20 + 64, 0x55);
    ASSERT_EQ(0, loadFn(loaded.data(), 10, path.c_str()));
    EXPECT_EQ(10u, u32(loaded, 2440));
    EXPECT_TRUE(std::equal(record.begin() + kValues, record.begin() + kValues + 20, loaded.begin() + kValues));
    EXPECT_EQ(Bytes(64, 0x55), Bytes(loaded.end() - 64, loaded.end()));

    // With a capacity of 0, only the count is written, as 0, although the file holds 40 values.
    Bytes none(kValues + 2, 0x55);
    ASSERT_EQ(0, loadFn(none.data(), 0, path.c_str()));
    EXPECT_EQ(0u, u32(none, 2440));
}

TEST_F(SettingsFiles, FilesWrittenByOtherMeans) {
    // No identifier tag, an extra tag, a text longer than the field.
    writeFile(path, handMade({{50442, 2, 300, Bytes(300, 'x')}, {50444, 1, 4, {9, 8, 7, 6}}, {60000, 4, 1, {1, 0, 0, 0}}}));
    Bytes loaded(kValues + 64, 0x55);
    ASSERT_EQ(0, loadFn(loaded.data(), 8, path.c_str()));
    EXPECT_EQ(std::string(255, 'x'), std::string(reinterpret_cast<const char*>(loaded.data())));
    // A missing identifier comes back as eight ASCII '0' characters rather than zeros.
    EXPECT_EQ("00000000", std::string(loaded.begin() + 256, loaded.begin() + 264)) << "missing identifier";
    // The four inline bytes fill the start of the 128-byte field and the remainder is zeroed.
    EXPECT_EQ((Bytes{9, 8, 7, 6, 0, 0}), Bytes(loaded.begin() + 264, loaded.begin() + 270));
    // With tag 50445 absent, its 2048 bytes are zeroed rather than left at 0x55.
    EXPECT_EQ(Bytes(2048, 0), Bytes(loaded.begin() + 392, loaded.begin() + 2440));
    EXPECT_EQ(0u, u32(loaded, 2440));
}

// A tag that comes more than once: every entry is read as itself, so the
// last one's value stays, whether it is longer or shorter than the first.
TEST_F(SettingsFiles, DuplicatedTagsEachReadTheirOwnValue) {
    const Bytes text = {'y', 'z', 0};
    const Bytes shorts = {7, 0, 9, 0};
    const struct {
        const char* what;
        std::vector<RawEntry> entries;
        std::string text;
        Bytes values;
    } cases[] = {
        {"longer first", {{50442, 2, 300, Bytes(300, 'x')}, {50442, 2, 3, text}, {50446, 3, 40, Bytes(80, 1)},
                          {50446, 3, 2, shorts}},
         "yz", shorts},
        {"shorter first", {{50442, 2, 3, text}, {50442, 2, 300, Bytes(300, 'x')}, {50446, 3, 2, shorts},
                           {50446, 3, 8, Bytes(16, 1)}},
         std::string(255, 'x'), Bytes(16, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, handMade(c.entries));
        Bytes loaded(kValues + 20 + 64, 0x55);
        ASSERT_EQ(0, loadFn(loaded.data(), 10, path.c_str()));
        EXPECT_EQ(c.text, std::string(reinterpret_cast<const char*>(loaded.data())));
        // The loaded count is the value's byte length over two, for example 4 bytes giving 2.
        EXPECT_EQ(c.values.size() / 2, u32(loaded, 2440));
        EXPECT_EQ(c.values, Bytes(loaded.begin() + kValues, loaded.begin() + kValues + c.values.size()));
        EXPECT_EQ(Bytes(64, 0x55), Bytes(loaded.end() - 64, loaded.end()));
    }
}

TEST_F(SettingsFiles, MalformedFilesAreRefusedWithoutOverrun) {
    Bytes padded = handMade({{50445, 4, 512, {}, 2000}});
    // Offset 2000 plus 512 four-byte values ends at 4048, which is past the 3000-byte file.
    padded.resize(3000, 0);  // the value would run 1048 bytes past the end
    // Entries larger than the whole file are dropped when the directory is read.
    const struct {
        const char* what;
        Bytes file;
        bool refused;
    } cases[] = {
        {"values of 32 bits", handMade({{50446, 4, 40, Bytes(160, 1)}}), true},
        {"value running past the end", padded, true},
        {"value beyond the file", handMade({{50445, 4, 512, {}, 4000}}), false},
        {"count beyond the file", handMade({{50446, 3, 0x7FFFFFFF, {}, 20}}), false},
        {"count whose size wraps", handMade({{50445, 4, 0x40000001, {}, 20}}), false},
        {"not a TIFF", Bytes{'M', 'Z', 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"empty", Bytes{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.file);
        Bytes loaded(kValues + 20 + 64, 0x55);
        const std::int16_t r = loadFn(loaded.data(), 10, path.c_str());
        // Only the cases marked refused must fail; the others may load with the bad entry dropped,
        // so their result is not checked.
        if (c.refused) {
            EXPECT_NE(0, r);
        }
        const Bytes words(loaded.begin() + 392, loaded.begin() + 2440);
        // The 2048 bytes of tag 50445 must be either zeroed or untouched; neither state can hold
        // data from the file.
        EXPECT_TRUE(words == Bytes(2048, 0) || words == Bytes(2048, 0x55)) << "reset or untouched, nothing read";
        EXPECT_EQ(Bytes(64, 0x55), Bytes(loaded.end() - 64, loaded.end()));
        EXPECT_EQ(c.file, readFile(path)) << "a failed load leaves the file alone";
    }
}

TEST_F(SettingsFiles, StateAndArguments) {
    Bytes record = makeRecord("x", 1);
    // Null arguments give -8 while the library is initialised.
    EXPECT_EQ(-8, save(nullptr, path.c_str()));
    EXPECT_EQ(-8, save(record.data(), nullptr));
    EXPECT_EQ(-8, loadFn(nullptr, 1, path.c_str()));
    EXPECT_EQ(-8, loadFn(record.data(), 1, nullptr));
    // A path in a folder that does not exist gives -1 for both calls.
    EXPECT_EQ(-1, loadFn(record.data(), 1, "no-such-folder\\none.ucp")) << "open failure as it came";
    EXPECT_EQ(-1, save(record.data(), "no-such-folder\\none.ucp"));

    ascent();
    EXPECT_EQ(-1, save(record.data(), path.c_str())) << "not initialised";
    EXPECT_EQ(-1, loadFn(record.data(), 1, path.c_str()));
    // Initialising with a null argument succeeds, yet save and load still return -1 in that state.
    ASSERT_EQ(0, descent(nullptr));
    EXPECT_EQ(-1, save(record.data(), path.c_str())) << "information only";
    EXPECT_EQ(-1, loadFn(record.data(), 1, path.c_str()));
    // None of the failed calls left a file at the path.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

TEST_F(SettingsFiles, FailedSaveRemovesThePartialFile) {
    // A count whose values cannot be written (their size passes 32 bits) fails
    // after the header is written: the file must not stay behind.
    Bytes record = makeRecord("big", 0);
    // Doubling 0x80000001 gives 0x100000002, which is more than 32 bits can hold.
    put32(record, 2440, 0x80000001u);
    EXPECT_EQ(-1, save(record.data(), path.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

}  // namespace
