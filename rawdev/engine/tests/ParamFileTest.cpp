// The parameter-file exports on generated data files laid beside a private
// copy of the library, and the kept output profile through the engine itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageInfo.h"
#include "Library.h"
#include "LibraryState.h"
#include "ParamFileGen.h"
#include "PrivateLibrary.h"
#include "RawDevApi.h"

namespace {

using paramgen::Bytes;
constexpr std::uint32_t kBlock = paramgen::kBlockSize;
// These names are already in the stored form that normaliseOutputSpec produces, so descent with
// them selects the set as written.
const char* const kSrgb = "sRGB IEC61966-2.1/0/";
const char* const kAdobe16 = "QUORIVAN Adobe RGB (1998)/16/";

// Reads the whole file as raw bytes. A file that cannot be opened gives empty bytes.
Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A block whose bytes show where they came from: byte i = i * 7 + set.
Bytes markedBlock(std::uint8_t set) {
    // Only bytes 20000 to 29999 are marked, so the patch targets 20000 and 25000 show which set
    // they came from. For set 2, byte 25000 holds (25000*7+2) mod 256 = 154.
    Bytes b = paramgen::sampleBlock().bytes;
    for (std::uint32_t i = 20000; i < 30000; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + set);
    return b;
}

paramgen::ParamSet makeSet(const std::string& name, std::uint8_t mark, Bytes profile) {
    paramgen::ParamSet s;
    s.name = name;
    s.block = markedBlock(mark);
    s.profile = std::move(profile);
    return s;
}

// Three sets; the sRGB set patches two ranges from the patch source.
paramgen::ParamFile standardFile() {
    paramgen::ParamFile f;
    // The 64 source bytes run from 0xA0 to 0xDF, so a patch copying from offset 0 writes 0xA0
    // first, which later tests look for at 20000.
    for (int i = 0; i < 64; ++i) f.patchSource.push_back(static_cast<std::uint8_t>(0xA0 + i));
    f.sets.push_back(makeSet(kAdobe16, 1, {1, 1, 1, 1, 1}));
    paramgen::ParamSet srgb = makeSet(kSrgb, 2, {2, 2, 2, 2, 2, 2, 2});
    // Each patch is {source offset, length, destination}. The first copies 4 bytes from 0 to
    // 20000. The second copies 6 bytes from 10 to kBlock-6, so it ends exactly on the block's last
    // byte.
    srgb.patches = {{0, 4, 20000}, {10, 6, kBlock - 6}};
    f.sets.push_back(srgb);
    f.sets.push_back(makeSet("sRGB EX/0/", 3, {3}));
    return f;
}

// Each language patches its own mark at 25000.
std::vector<paramgen::Language> standardLanguages() {
    // Each language is {code, patches}, and each patch is {bytes, destination}. The 64521 entry
    // also writes '!' at offset 0, so tests can tell that its whole list was applied.
    return {{195591, {{{'D', 'E'}, 25000}}}, {64521, {{{'E', 'N', 'G'}, 25000}, {{'!'}, 0}}}, {785425, {{{'J'}, 25000}}}};
}

class ParamFileExports : public ::testing::Test {
protected:
    void SetUp() override {
        // Every export comes from a private copy of the library, so the data files written beside
        // that copy are the ones it reads. SetUp fails if any export is missing.
        ASSERT_TRUE(priv.lib().loaded());
        auto& l = priv.lib();
        descent = l.get<KVQvrDescentFn>("KVQvrDescent");
        ascent = l.get<KVQvrAscentFn>("KVQvrAscent");
        anchor = l.get<KVQvrAnchorFn>("KVQvrAnchor");
        entry = l.get<KVQvrEntryFn>("KVQvrEntry");
        blenny = l.get<KVQvrBlennyFn>("KVQvrBlenny");
        mandarin = l.get<KVQvrMandarinFn>("KVQvrMandarin");
        ASSERT_TRUE(descent && ascent && anchor && entry && blenny && mandarin);
    }
    // Calling ascent after each test drops whatever descent left behind, so no state carries into
    // the next test.
    void TearDown() override { ascent(); }

    // Both files are written under the private copy's base name, and by default they carry the
    // three standard languages.
    void write(const paramgen::ParamFile& f, const std::vector<paramgen::Language>& langs = standardLanguages()) {
        ASSERT_TRUE(priv.writeFile(priv.base() + ".QCP", paramgen::qcpFile(f)));
        ASSERT_TRUE(priv.writeFile(priv.base() + ".QCL", paramgen::qclFile(langs)));
    }

    // Mandarin into a buffer of `size` bytes followed by a guard.
    std::int16_t load(Bytes& buffer, std::uint32_t size) {
        // The whole buffer starts as 0xEE, so both bytes Mandarin never touched and any write into
        // the last 64 bytes can be seen.
        buffer.assign(size + 64, 0xEE);
        return mandarin(buffer.data());
    }

    testkit::PrivateLibrary priv;
    KVQvrDescentFn descent = nullptr;
    KVQvrAscentFn ascent = nullptr;
    KVQvrAnchorFn anchor = nullptr;
    KVQvrEntryFn entry = nullptr;
    KVQvrBlennyFn blenny = nullptr;
    KVQvrMandarinFn mandarin = nullptr;
};

TEST_F(ParamFileExports, CountsAndNamesTheSetsWithoutInitialisation) {
    paramgen::ParamFile f = standardFile();
    // A 300-character name tests the 255-character limit of each 256-byte name slot.
    const std::string longName(300, 'n');
    f.sets.push_back(makeSet(longName, 4, {4}));
    write(f);

    std::int32_t count = -1;
    // Anchor and Entry are called without any descent and read the files on their own.
    ASSERT_EQ(0, anchor(&count));
    EXPECT_EQ(4, count);

    // There are five slots for four names. The fifth must stay all 'x', which shows Entry writes
    // exactly count slots of 256 bytes.
    std::vector<char> names(256 * 5, 'x');
    ASSERT_EQ(0, entry(names.data()));
    EXPECT_STREQ(kAdobe16, &names[0]);
    EXPECT_STREQ(kSrgb, &names[256]);
    EXPECT_STREQ("sRGB EX/0/", &names[512]);
    EXPECT_EQ(std::string(255, 'n'), std::string(&names[768])) << "at most 255 characters, terminated";
    EXPECT_EQ(0, names[768 + 255]);
    EXPECT_EQ(std::vector<char>(256, 'x'), std::vector<char>(names.begin() + 1024, names.end()));
    for (int i = 0; i < 3; ++i)  // shorter names are NUL-padded to the end of the slot
        for (int k = static_cast<int>(std::strlen(&names[256 * i])); k < 256; ++k) ASSERT_EQ(0, names[256 * i + k]);

    // Null output pointers are refused with -1.
    EXPECT_EQ(-1, anchor(nullptr));
    EXPECT_EQ(-1, entry(nullptr));
}

TEST_F(ParamFileExports, PatchSourceOnlyHasNoSets) {
    paramgen::ParamFile f;
    f.patchSource = {1, 2, 3};
    write(f);
    std::int32_t count = -1;
    ASSERT_EQ(0, anchor(&count));
    EXPECT_EQ(0, count);
    // Descent succeeds although no set exists. The lack of a set shows only at Blenny, which
    // returns -1 and leaves size unchanged.
    ASSERT_EQ(0, descent(kSrgb));
    std::int32_t size = -1;
    EXPECT_EQ(-1, blenny(&size));
    EXPECT_EQ(-1, size);
}

TEST_F(ParamFileExports, BlockOfTheNamedSetIsPatchedAndLocalised) {
    paramgen::ParamFile f = standardFile();
    f.sets[1].value = kBlock + 100;  // the client allocates more than the block
    write(f);

    Bytes buffer;
    std::int32_t size = 0;
    EXPECT_EQ(-1, blenny(&size)) << "not initialised";
    EXPECT_EQ(-1, load(buffer, kBlock));
    // Descent with a null spec succeeds, but only for information, as the refusals that follow
    // show.
    ASSERT_EQ(0, descent(nullptr));
    EXPECT_EQ(-1, blenny(&size)) << "information only";
    EXPECT_EQ(-1, load(buffer, kBlock));
    ASSERT_EQ(0, ascent());

    ASSERT_EQ(0, descent("sRGB IEC61966-2.1/48/"));  // normalised to the set's name
    ASSERT_EQ(0, blenny(&size));
    // Blenny reports the set's declared value, kBlock+100, not the block's own length.
    ASSERT_EQ(static_cast<std::int32_t>(kBlock + 100), size);
    EXPECT_EQ(-1, blenny(nullptr));
    EXPECT_EQ(-1, mandarin(nullptr));

    // The process's language is English: code 64521.
    ASSERT_EQ(64521u, rawdev::selectLanguageCode());
    ASSERT_EQ(0, load(buffer, size));
    // The expected block is the set's block with its set patches applied first, then the 64521
    // language patches, including '!' at byte 0.
    Bytes expected = f.sets[1].block;
    std::memcpy(&expected[20000], &f.patchSource[0], 4);
    std::memcpy(&expected[kBlock - 6], &f.patchSource[10], 6);
    std::memcpy(&expected[25000], "ENG", 3);
    expected[0] = '!';
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin())) << "block, set patches, language patches";
    // The 100 bytes between the block and the reported size are zero-filled.
    EXPECT_EQ(Bytes(100, 0), Bytes(buffer.begin() + kBlock, buffer.begin() + kBlock + 100)) << "rest of the client's size";
    EXPECT_EQ(Bytes(64, 0xEE), Bytes(buffer.end() - 64, buffer.end())) << "nothing past the announced size";
}

// Tables behind the 75,484-byte block travel as set patches into the room
// the set tells the client to allocate (through KVQvrBlenny), and not past
// it.  A client that sizes its buffer from the block alone, without asking,
// gets nothing written past the block, whatever the set declares.
TEST_F(ParamFileExports, SetPatchesReachTheAllocatedRoomBehindTheBlock) {
    const struct {
        const char* what;
        // The four cases cross telling the client the room or not with a patch inside or past the
        // buffer that the client allocated.
        bool asked;               // KVQvrBlenny before KVQvrMandarin
        std::uint32_t patchEnd;   // 0: no patch behind the block
        std::uint32_t allocated;  // the client's buffer
        std::int16_t result;
    } cases[] = {
        {"told room, patch up to its end", true, kBlock + 100, kBlock + 100, 0},
        {"told room, patch one byte past it", true, kBlock + 101, kBlock + 100, -1},
        {"block only, patch behind it", false, kBlock + 100, kBlock, -1},
        {"block only, nothing behind it", false, 0, kBlock, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        paramgen::ParamFile f = standardFile();
        f.sets[1].value = kBlock + 100;
        // The extra patch copies 10 source bytes from offset 20 so that it ends at patchEnd. For
        // example, kBlock+101 places it at kBlock+91 to kBlock+100, one byte past a room of
        // kBlock+100.
        if (c.patchEnd) f.sets[1].patches.push_back({20, 10, c.patchEnd - 10});
        write(f);
        ASSERT_EQ(0, descent(kSrgb));
        if (c.asked) {
            std::int32_t size = 0;
            ASSERT_EQ(0, blenny(&size));
            ASSERT_EQ(static_cast<std::int32_t>(c.allocated), size);
        }
        // A guard longer than the set's room follows the client's buffer.
        Bytes buffer(c.allocated + 256, 0xEE);
        // Without Blenny first, Mandarin only assumes a buffer of kBlock bytes, so a patch behind
        // the block is refused even though the set declares more room.
        EXPECT_EQ(c.result, mandarin(buffer.data()));
        EXPECT_EQ(Bytes(256, 0xEE), Bytes(buffer.end() - 256, buffer.end())) << "nothing past the client's buffer";
        if (c.result == 0) {
            EXPECT_EQ(0xA0, buffer[20000]) << "set patch applied";
            // Behind the block: zeros, and the patch where it lands.
            Bytes behind(c.allocated - kBlock, 0);
            if (c.patchEnd)
                std::copy(f.patchSource.begin() + 20, f.patchSource.begin() + 30, behind.end() - (c.allocated - c.patchEnd) - 10);
            EXPECT_EQ(behind, Bytes(buffer.begin() + kBlock, buffer.begin() + c.allocated));
        }
        // Each case ascends, so the next descent starts from a fresh state.
        ascent();
    }
}

TEST_F(ParamFileExports, NamesMatchWholeAndTheFirstOfTwoSetsWins) {
    paramgen::ParamFile f;
    f.patchSource = {0};
    // The first name only starts with kSrgb and must not match. The other two share a name but
    // differ in value (kBlock+2 against kBlock+3) and in mark (2 against 3), so the results show
    // which one won.
    f.sets.push_back(makeSet(std::string(kSrgb) + "x", 1, {1}));
    f.sets.push_back(makeSet(kSrgb, 2, {2}));
    f.sets.push_back(makeSet(kSrgb, 3, {3}));
    f.sets[1].value = kBlock + 2;
    f.sets[2].value = kBlock + 3;
    write(f);
    ASSERT_EQ(0, descent(kSrgb));
    std::int32_t size = 0;
    ASSERT_EQ(0, blenny(&size));
    EXPECT_EQ(static_cast<std::int32_t>(kBlock + 2), size);
    Bytes buffer;
    ASSERT_EQ(0, load(buffer, size));
    // These sets have no patches, so byte 20000 keeps the mark (20000*7+2) mod 256 = 226 of the
    // second set.
    EXPECT_EQ(static_cast<std::uint8_t>(20000 * 7 + 2), buffer[20000]);
}

TEST_F(ParamFileExports, LanguageWithoutPatchesLeavesTheSetPatchedBlock) {
    // No listed language is 64521, so Mandarin returns -1. The block with the set patches applied
    // is still in the buffer.
    write(standardFile(), {{195591, {{{'D'}, 25000}}}, {785425, {{{'J'}, 25000}}}});
    ASSERT_EQ(0, descent(kSrgb));
    Bytes buffer;
    EXPECT_EQ(-1, load(buffer, kBlock));
    EXPECT_EQ(0xA0, buffer[20000]) << "set patch applied";
    EXPECT_EQ(static_cast<std::uint8_t>(25000 * 7 + 2), buffer[25000]) << "no language patch";
}

// A malformed set or language file: Mandarin refuses without writing out of
// bounds.  `written` tells whether the set-patched block reaches the buffer
// (only language-file faults leave it there).
struct MalformedCase {
    const char* what;
    void (*damage)(paramgen::ParamFile&, std::vector<paramgen::Language>&);
    bool written;
};

// Each fault lies just past a limit. Source 60+5 = 65 is past 64 bytes. 0xFFFFFFFE+4 wraps to 2 in
// 32 bits. kBlock-4+8 ends 4 bytes past the block. 0xFFFFFFFC+8 wraps to 4. The language faults
// work the same way with 4 bytes.
const MalformedCase kMalformed[] = {
    {"block data shorter than a block",
     [](paramgen::ParamFile& f, std::vector<paramgen::Language>&) {
         // rawBlockData stores blockData as given, here one byte short of kBlock.
         f.sets[1].rawBlockData = true;
         f.sets[1].blockData.assign(f.sets[1].block.begin(), f.sets[1].block.end() - 1);
     },
     false},
    {"declared block size smaller than a block",
     [](paramgen::ParamFile& f, std::vector<paramgen::Language>&) { f.sets[1].value = kBlock - 4; }, false},
    {"patch source range past the source",
     [](paramgen::ParamFile& f, std::vector<paramgen::Language>&) { f.sets[1].patches.push_back({60, 5, 0}); }, false},
    {"patch source offset wraps",
     [](paramgen::ParamFile& f, std::vector<paramgen::Language>&) { f.sets[1].patches.push_back({0xFFFFFFFE, 4, 0}); }, false},
    {"patch destination past the block",
     [](paramgen::ParamFile& f, std::vector<paramgen::Language>&) { f.sets[1].patches.push_back({0, 8, kBlock - 4}); }, false},
    {"patch destination wraps",
     [](paramgen::ParamFile& f, std::vector<paramgen::Language>&) { f.sets[1].patches.push_back({0, 8, 0xFFFFFFFC}); }, false},
    {"patch count beyond the tag",
     [](paramgen::ParamFile& f, std::vector<paramgen::Language>&) {
         // The count written is 3, while the set has only two patches.
         f.sets[1].overrideCount = true;
         f.sets[1].count = 3;
     },
     false},
    {"language patch destination past the block",
     [](paramgen::ParamFile&, std::vector<paramgen::Language>& l) { l[1].patches.push_back({{1, 2, 3, 4}, kBlock - 2}); }, true},
    {"language patch destination wraps",
     [](paramgen::ParamFile&, std::vector<paramgen::Language>& l) { l[1].patches.push_back({{1, 2, 3, 4}, 0xFFFFFFFE}); }, true},
};

TEST_F(ParamFileExports, MalformedPatchesAreRefusedWithoutOverrun) {
    for (const MalformedCase& c : kMalformed) {
        SCOPED_TRACE(c.what);
        paramgen::ParamFile f = standardFile();
        std::vector<paramgen::Language> langs = standardLanguages();
        c.damage(f, langs);
        write(f, langs);
        ASSERT_EQ(0, descent(kSrgb));
        Bytes buffer;
        // Every case fails, and the 64 guard bytes after kBlock stay 0xEE.
        EXPECT_EQ(-1, load(buffer, kBlock));
        EXPECT_EQ(Bytes(64, 0xEE), Bytes(buffer.end() - 64, buffer.end()));
        if (c.written) {
            EXPECT_EQ(0xA0, buffer[20000]);
            EXPECT_EQ(static_cast<std::uint8_t>(25000 * 7 + 2), buffer[25000]) << "no language patch applied";
        } else {
            EXPECT_EQ(Bytes(kBlock, 0xEE), Bytes(buffer.begin(), buffer.begin() + kBlock)) << "buffer untouched";
        }
        ascent();
    }
}

// Language files whose own structure lies: raw bytes.
TEST_F(ParamFileExports, MalformedLanguageFilesAreRefused) {
    // Appends v as four little-endian bytes, the integer layout used for every field of these
    // files.
    auto u32 = [](Bytes& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    std::vector<Bytes> files;
    {
        Bytes b;  // count larger than the table
        u32(b, 1000);
        u32(b, 64521), u32(b, 16), u32(b, 0);
        files.push_back(b);
    }
    {
        Bytes b;  // list offset past the end
        u32(b, 1);
        u32(b, 64521), u32(b, 0xFFFFFFF0), u32(b, 0);
        files.push_back(b);
    }
    {
        Bytes b;  // list count larger than the file
        u32(b, 1);
        u32(b, 64521), u32(b, 16), u32(b, 0);
        // The list at offset 16 claims 50 entries, but the file ends 4 bytes later.
        u32(b, 50);
        files.push_back(b);
    }
    {
        Bytes b;  // patch source past the end of the file
        u32(b, 1);
        u32(b, 64521), u32(b, 16), u32(b, 0);
        // The file is 32 bytes long, so 4 bytes taken from offset 30 would run 2 bytes past its
        // end.
        u32(b, 1), u32(b, 30), u32(b, 4), u32(b, 100);
        files.push_back(b);
    }
    files.push_back({1, 0});  // shorter than its count
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        // A good parameter file is rewritten each time, so only the language file is at fault.
        ASSERT_TRUE(priv.writeFile(priv.base() + ".QCP", paramgen::qcpFile(standardFile())));
        ASSERT_TRUE(priv.writeFile(priv.base() + ".QCL", files[i]));
        ASSERT_EQ(0, descent(kSrgb));
        Bytes buffer;
        EXPECT_EQ(-1, load(buffer, kBlock));
        // Byte 25000 keeps the set's mark, 154, which shows no language patch was applied.
        EXPECT_EQ(static_cast<std::uint8_t>(25000 * 7 + 2), buffer[25000]);
        EXPECT_EQ(Bytes(64, 0xEE), Bytes(buffer.end() - 64, buffer.end()));
        ascent();
    }
}

TEST_F(ParamFileExports, DamagedOrMissingFilesFailEveryExport) {
    struct Case {
        const char* what;
        void (*damage)(paramgen::ParamFile&);
        bool countable;  // the count does not read the names
    };
    // The chain links make the list of sets loop, either back to an earlier set or to the last set
    // itself. Every case breaks only the parameter file.
    const Case cases[] = {
        {"set without profile", [](paramgen::ParamFile& f) { f.sets[2].omitProfile = true; }, false},
        {"set without name", [](paramgen::ParamFile& f) { f.sets[0].omitName = true; }, true},
        {"set without block size", [](paramgen::ParamFile& f) { f.sets[1].omitValue = true; }, false},
        {"empty profile", [](paramgen::ParamFile& f) { f.sets[1].profile.clear(); }, false},
        {"no patch source", [](paramgen::ParamFile& f) { f.omitPatchSource = true; }, false},
        {"chain loops back", [](paramgen::ParamFile& f) { f.linkLastTo = 1; }, false},
        {"chain loops to itself", [](paramgen::ParamFile& f) { f.linkLastTo = 3; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paramgen::ParamFile f = standardFile();
        c.damage(f);
        write(f);
        std::int32_t count = -5;
        EXPECT_EQ(c.countable ? 0 : -1, anchor(&count));
        // On failure Anchor leaves count at its -5 sentinel.
        EXPECT_EQ(c.countable ? 3 : -5, count);
        std::vector<char> names(256 * 4, 'x');
        EXPECT_EQ(-1, entry(names.data()));
        EXPECT_EQ(std::vector<char>(256 * 4, 'x'), names) << "no names written on failure";
    }

    // The damaged files are half of a good file, a good file with one bit flipped in the middle,
    // an empty file, and a compressed image that was never enciphered.
    const Bytes good = paramgen::qcpFile(standardFile());
    std::vector<Bytes> broken;
    broken.push_back(Bytes(good.begin(), good.begin() + good.size() / 2));  // truncated
    broken.push_back(good);
    broken.back()[good.size() / 2] ^= 0x40;  // damaged
    broken.push_back({});                     // empty
    broken.push_back(paramgen::compressImage(paramgen::tiffImage(standardFile())));  // not enciphered
    for (std::size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(priv.writeFile(priv.base() + ".QCP", broken[i]));
        std::int32_t count = -5;
        EXPECT_EQ(-1, anchor(&count));
        // Descent still succeeds on these files. The failure shows only when Mandarin reads the
        // file, and it writes nothing anywhere in the buffer.
        ASSERT_EQ(0, descent(kSrgb));
        Bytes buffer;
        EXPECT_EQ(-1, load(buffer, kBlock));
        EXPECT_EQ(Bytes(kBlock + 64, 0xEE), buffer);
        ascent();
    }

    // Both files are restored and then removed one at a time. Anchor fails as soon as either one
    // is gone.
    write(standardFile());
    DeleteFileA((priv.base() + ".QCL").c_str());
    std::int32_t count = -5;
    EXPECT_EQ(-1, anchor(&count)) << "no language file";
    DeleteFileA((priv.base() + ".QCP").c_str());
    EXPECT_EQ(-1, anchor(&count)) << "no parameter file";
}

// The kept output profile and the announced JPEG room live in the library's
// state: checked on the engine linked into this program, with the data files
// of a private folder.
class KeptProfile : public ::testing::Test {
protected:
    void SetUp() override {
        // Calling ascend first clears anything an earlier test left, so descend starts from a
        // clean state.
        rawdev::ascend();
        ASSERT_EQ(0, rawdev::descend(kSrgb));
        rawdev::LibraryState& s = rawdev::libraryState();
        // The paths are set after descend, so the engine linked into this program reads the
        // private folder's files.
        std::snprintf(s.parameterFilePath, sizeof s.parameterFilePath, "%s.QCP", priv.base().c_str());
        std::snprintf(s.languageFilePath, sizeof s.languageFilePath, "%s.QCL", priv.base().c_str());
    }
    void TearDown() override { rawdev::ascend(); }

    testkit::PrivateLibrary priv;
};

TEST_F(KeptProfile, MandarinKeepsTheSetsProfileAndAscentDropsIt) {
    const Bytes large = readFile("testdata/icc/large.icc");
    ASSERT_GT(large.size(), 65519u);
    paramgen::ParamFile f = standardFile();
    f.sets[1].profile = large;
    // sampleBlock(1, 123456) gives a block that announces 123456 bytes of JPEG room, which
    // announcedJpegRoom must report after Mandarin.
    f.sets[1].block = paramgen::sampleBlock(1, 123456).bytes;
    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCP", paramgen::qcpFile(f)));
    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCL", paramgen::qclFile(standardLanguages())));

    Bytes buffer(kBlock);
    // This is the linked engine's own KVQvrMandarin, not the private copy's, so its effects show
    // in libraryState().
    ASSERT_EQ(0, KVQvrMandarin(buffer.data()));
    const rawdev::LibraryState& s = rawdev::libraryState();
    ASSERT_EQ(large.size(), s.outputProfileSize);
    EXPECT_TRUE(std::equal(large.begin(), large.end(), s.outputProfile));
    std::uint32_t room = 0;
    ASSERT_TRUE(rawdev::announcedJpegRoom(room));
    EXPECT_EQ(123456u, room);

    // A failing Mandarin still replaces the kept profile: by none here.
    DeleteFileA((priv.base() + ".QCP").c_str());
    EXPECT_EQ(-1, KVQvrMandarin(buffer.data()));
    EXPECT_EQ(nullptr, s.outputProfile);
    EXPECT_EQ(0u, s.outputProfileSize);

    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCP", paramgen::qcpFile(f)));
    // Running Mandarin again on the restored file keeps the profile, and ascend must then free it.
    ASSERT_EQ(0, KVQvrMandarin(buffer.data()));
    ASSERT_NE(nullptr, s.outputProfile);
    ASSERT_EQ(0, rawdev::ascend());
    EXPECT_EQ(nullptr, s.outputProfile);
    EXPECT_EQ(0u, s.outputProfileSize);
}

TEST_F(KeptProfile, LanguageFailureStillKeepsTheProfile) {
    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCP", paramgen::qcpFile(standardFile())));
    // The only language has no patches and is not 64521, so Mandarin fails at the language step.
    // By then it has already kept the set's seven-byte profile of 2s.
    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCL", paramgen::qclFile({{195591, {}}})));
    Bytes buffer(kBlock);
    EXPECT_EQ(-1, KVQvrMandarin(buffer.data()));
    const rawdev::LibraryState& s = rawdev::libraryState();
    ASSERT_EQ(7u, s.outputProfileSize);
    EXPECT_EQ(2, s.outputProfile[0]);
}

}  // namespace

namespace {

// Run by ctest once per locale (QVR_EXPECT_LANGUAGE names the locale's key):
// Mandarin applies the patches listed under that key, with and without LanSel.
TEST(LanguageLocale, MandarinAppliesThePatchesOfTheLanguage) {
    char expected[16] = "64521";
    GetEnvironmentVariableA("QVR_EXPECT_LANGUAGE", expected, sizeof expected);
    // strtoul reads the decimal code from the variable, or from the "64521" the buffer starts
    // with.
    const std::uint32_t code = static_cast<std::uint32_t>(strtoul(expected, nullptr, 10));

    testkit::PrivateLibrary priv;
    ASSERT_TRUE(priv.lib().loaded());
    auto descent = priv.lib().get<KVQvrDescentFn>("KVQvrDescent");
    auto ascent = priv.lib().get<KVQvrAscentFn>("KVQvrAscent");
    auto mandarin = priv.lib().get<KVQvrMandarinFn>("KVQvrMandarin");
    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCP", paramgen::qcpFile(standardFile())));
    const std::vector<paramgen::Language> langs = {
        {195591, {{{'D'}, 25000}}}, {130060, {{{'F'}, 25000}}}, {785425, {{{'J'}, 25000}}}, {64521, {{{'E'}, 25000}}}};
    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCL", paramgen::qclFile(langs)));
    // A code other than the three named ones expects 'E', the mark of the 64521 entry.
    const char mark = code == 195591 ? 'D' : code == 130060 ? 'F' : code == 785425 ? 'J' : 'E';

    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, rawdev::libraryRegistryKey(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    for (DWORD lanSel : {0u, 3u}) {
        SCOPED_TRACE(lanSel);
        // LanSel 0 leaves the value unset, while 3 writes it as a DWORD. Both runs must show the
        // same language mark.
        if (lanSel) RegSetValueExA(key, "LanSel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&lanSel), sizeof lanSel);
        ASSERT_EQ(0, descent(kSrgb));
        Bytes buffer(kBlock);
        EXPECT_EQ(0, mandarin(buffer.data()));
        EXPECT_EQ(mark, static_cast<char>(buffer[25000]));
        ascent();
    }
    // Removing LanSel means later tests run without it.
    RegDeleteValueA(key, "LanSel");
    RegCloseKey(key);
}

}  // namespace

namespace {

// The generator's text description, as the qvrparamgen tool reads it.
TEST(ParamDescription, DescribedFilesLoadThroughTheLibrary) {
    // Each indented line fills the set or language above it. The source lines build 0x11 0x22 0x33
    // 0x44 followed by four 0x55 bytes. u16 and i32 write little-endian values, and "patch 2 4
    // 40010" copies source bytes 2 to 5 (0x33 0x44 0x55 0x55) to 40010.
    const std::string text = R"(# two sets
source hex 0x11 0x22 0x33 0x44
source fill 4 0x55
set sRGB IEC61966-2.1/0/
  sample 2 70000
  value 75500
  profile testdata/icc/srgb.icc
  u16 40000 0xBEEF
  i32 40004 -2
  patch 2 4 40010
set sRGB EX/0/
  hex 100 1 2 3
  profile testdata/icc/pellora18.icc
language 64521
  text 50000 Hello, world
  hex 50020 0xAA 0xBB
)";
    paramgen::ParamFile f;
    std::vector<paramgen::Language> langs;
    std::string error;
    ASSERT_TRUE(paramgen::fromDescription(text, "", f, langs, error)) << error;
    ASSERT_EQ(2u, f.sets.size());
    // Profile paths in the description are read as files, so the set holds the bytes of srgb.icc.
    EXPECT_EQ(readFile("testdata/icc/srgb.icc"), f.sets[0].profile);

    testkit::PrivateLibrary priv;
    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCP", paramgen::qcpFile(f)));
    ASSERT_TRUE(priv.writeFile(priv.base() + ".QCL", paramgen::qclFile(langs)));
    auto descent = priv.lib().get<KVQvrDescentFn>("KVQvrDescent");
    auto ascent = priv.lib().get<KVQvrAscentFn>("KVQvrAscent");
    auto blenny = priv.lib().get<KVQvrBlennyFn>("KVQvrBlenny");
    auto mandarin = priv.lib().get<KVQvrMandarinFn>("KVQvrMandarin");
    ASSERT_EQ(0, descent(kSrgb));
    std::int32_t size = 0;
    ASSERT_EQ(0, blenny(&size));
    // Blenny reports the described value, 75500, not the block length.
    ASSERT_EQ(75500, size);
    Bytes block(static_cast<std::size_t>(size));
    ASSERT_EQ(0, mandarin(block.data()));
    EXPECT_EQ(0xEF, block[40000]);
    EXPECT_EQ(0xBE, block[40001]);
    EXPECT_EQ((Bytes{0xFE, 0xFF, 0xFF, 0xFF}), Bytes(block.begin() + 40004, block.begin() + 40008));
    EXPECT_EQ((Bytes{0x33, 0x44, 0x55, 0x55}), Bytes(block.begin() + 40010, block.begin() + 40014));
    EXPECT_EQ("Hello, world", std::string(block.begin() + 50000, block.begin() + 50012));
    EXPECT_EQ((Bytes{0xAA, 0xBB}), Bytes(block.begin() + 50020, block.begin() + 50022));
    EXPECT_EQ(2, block[70528]) << "plane sets of the sample block";
    ascent();

    std::string bad;
    EXPECT_FALSE(paramgen::fromDescription("set x\n  u16 80000 1\n", "", f, langs, bad));
    EXPECT_NE(std::string::npos, bad.find("line 2")) << bad;
}

}  // namespace
