// Writes parameter files ("QCP") and language patch files ("QCL") for tests.
//
// The writer lays out the TIFF structure itself, compresses it with bzip2 and
// enciphers it with triple DES in 64-bit CFB mode, as a camera's data files are
// shipped.  It shares nothing with the library's reader but the key material.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace paramgen {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kBlockSize = 75484;  // parameter block of this build

// Byte offsets of the option lists and values inside the parameter block.
namespace offsets {
constexpr std::uint32_t kDevelopSizes = 0;      // DevelopSize entries of 132 bytes from 4
constexpr std::uint32_t kOutputSizes = 1060;    // 8-byte entries
constexpr std::uint32_t kToneCurves = 1116;     // 36-byte entries, enabled when word 8 >= 0
constexpr std::uint32_t kLightSources = 1480;   // 144-byte entries
constexpr std::uint32_t kColourTemps = 2780;    // 12-byte entries
constexpr std::uint32_t kSensitization = 3936;  // 32-byte entries
constexpr std::uint32_t kSharpness = 6244;      // 36-byte entries, enabled when word 8 >= 0
constexpr std::uint32_t kColourSteps = 35788;   // 36-byte entries, enabled when word 8 >= 0
constexpr std::uint32_t kStepsWrite = 68312;    // 258-byte progress step tables
constexpr std::uint32_t kStepsDisplay = 68570;
constexpr std::uint32_t kStepsConvert = 68828;
constexpr std::uint32_t kUmitake = 69616;       // i32, i32, u16
constexpr std::uint32_t kFigures = 70524;       // four i32: handed out, plane sets, JPEG room, handed out
constexpr std::uint32_t kHana = 70540;          // two i32
}  // namespace offsets

// Where each camera build of the library reads (offsets in its block; 0 where
// the build has no such region).
struct BuildLayout {
    const char* name;              // "RD0ADED1"
    const char* camera;            // "KV712401"
    std::uint32_t blockSize;       // also the default tag-50446 value
    std::uint32_t stepTables;      // write, display and convert tables, 258 bytes each
    std::uint32_t jpegQuality;     // 8 bytes per format code
    std::uint32_t isoEntries;      // entries of each ISO-keyed table
    std::uint32_t toneCurves;      // u16 count, u16 default, 36-byte entries
    std::uint32_t toneTables;      // three table references per tone curve
    std::uint32_t indexTable;      // per-camera index table record
    std::uint32_t sharpness;       // u16 count, u16 default, 36-byte entries
    std::uint32_t colourModes;     // u16 count, u16 default, 36-byte entries
    std::uint32_t chromaBlocks;    // first chroma block
    std::uint32_t chromaStride;    // bytes per colour mode
    std::uint32_t demosaic;        // 150-byte entries
    std::uint32_t demosaicCount;
    std::uint32_t altDemosaicFlag; // u16 sensor layout flag
    std::uint32_t altDemosaic;     // alternative demosaic entries
    std::uint32_t codeTables;      // 144-byte records
    std::uint32_t codeTableCount;
    std::uint32_t figures;         // four i32 (KVQvrNejirinbou), where the engine's
                                   // order of regions puts them in the build's block
};
const BuildLayout* buildLayout(const std::string& name);

// Little-endian writes into a block.
class Block {
public:
    explicit Block(std::uint32_t size = kBlockSize, std::uint8_t fill = 0) : bytes(size, fill) {}

    Block& u8(std::uint32_t at, std::uint8_t v);
    Block& u16(std::uint32_t at, std::uint16_t v);
    Block& i32(std::uint32_t at, std::int32_t v);
    Block& i32s(std::uint32_t at, const std::vector<std::int32_t>& v);
    Block& raw(std::uint32_t at, const Bytes& v);

    // An option list at `at`: u16 count, u16 current, then the entries, each
    // `wordsPerEntry` signed 32-bit words.
    Block& optionList(std::uint32_t at, std::uint16_t current, std::uint32_t wordsPerEntry,
                      const std::vector<std::vector<std::int32_t>>& entries);
    // A progress step table: u16 count, then the percentages.
    Block& stepTable(std::uint32_t at, const std::vector<std::uint16_t>& percentages);

    Bytes bytes;
};

// A plausible block: every list and value read through the option-list exports
// filled with distinct values.
Block sampleBlock(std::uint32_t planeSets = 1, std::int32_t jpegRoom = 1 << 20);

struct Patch {
    std::uint32_t source;  // offset into the patch-source bytes (or the language file)
    std::uint32_t length;
    std::uint32_t dest;    // offset into the parameter block
};

struct ParamSet {
    std::string name;      // tag 50442, written with its terminator
    Bytes block;           // the parameter block
    std::vector<Patch> patches;
    Bytes profile;         // tag 50444
    std::uint32_t value = kBlockSize;  // tag 50446, the size a client allocates

    // For malformed files: tag 50443's data as given instead of block + patch list.
    bool rawBlockData = false;
    Bytes blockData;
    // Patch count written instead of patches.size().
    bool overrideCount = false;
    std::uint32_t count = 0;
    bool omitName = false, omitBlock = false, omitProfile = false, omitValue = false;
};

struct ParamFile {
    Bytes patchSource;     // tag 50445 of the first directory
    bool omitPatchSource = false;
    std::vector<ParamSet> sets;
    // For malformed files: the last directory links back to set k (0 the
    // patch-source directory, 1 the first set, ...) instead of ending the chain.
    int linkLastTo = -1;
    // The build the last `build` statement named ("" when none): qvrparamgen
    // writes NAME.QCP and NAME.QCL when it is given no output name.
    std::string build;
};

// One language's patches; the bytes of each patch are placed in the file.
struct LanguagePatch {
    Bytes bytes;
    std::uint32_t dest;
};
struct Language {
    std::uint32_t code;
    std::vector<LanguagePatch> patches;
};

// The decompressed form: a little-endian TIFF structure.
Bytes tiffImage(const ParamFile& file);
// u32 decompressed size (host order) followed by one bzip2 stream.
Bytes compressImage(const Bytes& tiff);
// Triple DES, 64-bit CFB, encrypt direction, with the given 24-byte key and vector.
Bytes encipher(const Bytes& plain, const std::uint8_t key[24], const std::uint8_t iv[8]);
// All three steps with the built-in key material.
Bytes qcpFile(const ParamFile& file);
Bytes qclFile(const std::vector<Language>& languages);

bool writeFile(const std::string& path, const Bytes& bytes);

// Reads a text description of a parameter file (format: Description.cpp) into
// the file and its languages.  Relative file names are taken from `baseDir`.  On a
// syntax error returns false and sets `error`.
bool fromDescription(const std::string& text, const std::string& baseDir, ParamFile& file,
                     std::vector<Language>& languages, std::string& error);

}  // namespace paramgen
