// The light edition's registry settings under a scratch program key: the
// output format as text, and a light run leaving the full edition's values
// as they were.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "LightFixture.h"
#include "Parameter.h"
#include "RegistryRoot.h"
#include "SettingsRecord.h"

namespace light::test {
namespace {

using namespace converter;
using converter::test::RegistryRoot;

// The library's name as readEntry and addEntry take it, and the subkey of the program key that its
// values sit under; the tests store values under kKey and read them back through kLibrary.
constexpr char kLibrary[] = "RD0ADF36.DLL";
constexpr char kKey[] = "RD0ADF36";

// Every value below `sub`: name -> type and bytes.
std::map<std::string, std::pair<DWORD, std::string>> allValues(const RegistryRoot& registry, const std::string& sub) {
    std::map<std::string, std::pair<DWORD, std::string>> values;
    // The key opened here is closed once the walk ends, whatever index stopped it.
    HKEY key = registry.open(sub);
    // The walk stops at the first index RegEnumValueA does not answer with ERROR_SUCCESS, which
    // includes the index past the last value.
    for (DWORD i = 0;; ++i) {
        char name[256];
        // RegEnumValueA overwrites nameSize with the length it wrote, so it is reset to the
        // buffer's full size on every pass.
        DWORD nameSize = sizeof name;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // The enumeration only yields the name; type and bytes come from a second read through the
        // registry helper.
        const RegistryRoot::Value v = registry.value(sub, name);
        // A map keyed by value name makes two snapshots compare equal whatever order the registry
        // lists the values in.
        values[name] = {v.type, v.bytes};
    }
    RegCloseKey(key);
    return values;
}

TEST(LightRegistry, AnEntryIsReadWithItsFormatAsText) {
    LightEditionScope light;
    // Every row that stores a record stores the first bytes of this one, all 0x5A.
    const std::string record(kSettingsRecordSize, '\x5A');
    const struct {
        const char* what;
        std::function<void(const RegistryRoot&)> store;  // into the library's key
        const char* format;
        std::int32_t blockSize;
    } rows[] = {
        {"format text", [](const RegistryRoot& r) { r.setText(kKey, "OutFormat", "TIFF 8"); }, "TIFF 8", 0},
        {"format word", [](const RegistryRoot& r) { r.setDword(kKey, "OutFormat", 0x40000000); }, "", 0},
        {"a whole settings record",
         [&record](const RegistryRoot& r) {
             // The stored size and the binary value's length agree at the full record size, so
             // this row expects the block to be loaded with blockSize kSettingsRecordSize.
             r.setDword(kKey, "PARAM SIZE", kSettingsRecordSize);
             r.set(kKey, "PARAM", REG_BINARY, record.data(), kSettingsRecordSize);
         },
         "", static_cast<std::int32_t>(kSettingsRecordSize)},
        {"a record of another size",
         [&record](const RegistryRoot& r) {
             // Size and bytes agree here too, but at 16 rather than kSettingsRecordSize, and this
             // row expects no block and blockSize 0.
             r.setDword(kKey, "PARAM SIZE", 16);
             r.set(kKey, "PARAM", REG_BINARY, record.data(), 16);
         },
         "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RegistryRoot registry;
        row.store(registry);
        // The colour space is stored in every row and must come back unchanged whatever the format
        // row holds.
        registry.setText(kKey, "OutSpace", "sRGB IEC61966-2.1/0/");
        framework::Ref<Parameter> settings(new Parameter(registry.programKey()));
        ParameterEntry* entry = settings->addEntry(kLibrary);
        // The stale text shows that readEntry overwrites outFormatText, down to an empty string
        // when OutFormat holds a DWORD.
        entry->outFormatText = "left over";
        ASSERT_EQ(1, settings->readEntry(kLibrary));
        EXPECT_EQ(row.format, entry->outFormatText);
        // A DWORD under OutFormat does not reach the numeric format in the light edition; it stays
        // at the default.
        EXPECT_EQ(kDefaultOutputFormat, entry->outFormat) << "the word is not the light edition's";
        EXPECT_EQ("sRGB IEC61966-2.1/0/", entry->outSpace);
        EXPECT_EQ(row.blockSize, entry->blockSize);
        // A block exists exactly when a block size was read, so the 16-byte row leaves both empty.
        EXPECT_EQ(row.blockSize != 0, entry->block != nullptr);
    }
}

TEST(LightRegistry, NamesWithoutAKeyOfTheirOwnReadNothing) {
    LightEditionScope light;
    RegistryRoot registry;
    // A value written straight into the program key: a name that resolved to no subkey of its own
    // would read this instead of nothing.
    registry.setText("", "OutFormat", "program key");  // what a short name would reach
    framework::Ref<Parameter> settings(new Parameter(registry.programKey()));
    // Null, empty, a single letter and a bare extension give no subkey name; kLibrary is included
    // because nothing was stored under kKey in this registry.
    for (const char* name : {static_cast<const char*>(nullptr), "", "A", ".DLL", "RD0ADF36.DLL"}) {
        SCOPED_TRACE(name ? name : "null");
        EXPECT_EQ(0, settings->readEntry(name));
    }
    // Failed reads must not add entries either.
    EXPECT_EQ(0, settings->entryCount());
}

TEST(LightRegistry, TheFormatTextIsWrittenAndAnEmptyOneLeavesTheStoredValue) {
    LightEditionScope light;
    RegistryRoot registry;
    // RD0ADED2's entry gets no format text below, so this DWORD must survive the write untouched.
    registry.setDword("RD0ADED2", "OutFormat", 0x40000003);
    framework::Ref<Parameter> settings(new Parameter(registry.programKey()));
    settings->addEntry(kLibrary)->outFormatText = "TIFF 8";
    settings->addEntry("RD0ADED2.DLL");
    settings->windowRect.set(10, 20, 650, 296);
    settings->writeRegistry();
    const RegistryRoot::Value text = registry.value(kKey, "OutFormat");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), text.type);
    // A REG_SZ value's bytes include the terminating null, so six characters are stored as seven
    // bytes.
    EXPECT_EQ(std::string("TIFF 8", 7), text.bytes);
    const RegistryRoot::Value word = registry.value("RD0ADED2", "OutFormat");
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), word.type);
    // The DWORD is kept as it was, stored little-endian: 0x40000003 reads as 03 00 00 40.
    EXPECT_EQ(std::string("\x03\x00\x00\x40", 4), word.bytes);
    const RegistryRoot::Value rect = registry.value("", "WINDOWRECT");
    // The window rectangle is stored as four 32-bit integers; offset 8 holds the third one, the
    // right edge set to 650.
    ASSERT_EQ(16u, rect.bytes.size());
    EXPECT_EQ(650, *reinterpret_cast<const std::int32_t*>(rect.bytes.data() + 8));
}

TEST(LightRegistry, ALightRunKeepsTheFullEditionsValuesByteForByte) {
    // This part runs before any LightEditionScope, so the values below are written as the full
    // edition writes them.
    RegistryRoot registry;
    {
        // The full converter's values, as it writes them.
        framework::Ref<Parameter> full(new Parameter(registry.programKey()));
        ParameterEntry* entry = full->addEntry(kLibrary);
        entry->outSpace = "sRGB EX/0/";
        entry->outFormat = 0x40000002;
        entry->enableIcm = 0;
        entry->rotation = 3;
        entry->blockSize = static_cast<std::int32_t>(kSettingsRecordSize);
        // allocateBlock is called after blockSize is set, and the loop fills exactly blockSize
        // bytes.
        entry->allocateBlock();
        // i * 7 truncated to a byte gives a pattern that a rewrite of different bytes would break.
        for (std::int32_t i = 0; i < entry->blockSize; ++i) entry->block[i] = static_cast<std::uint8_t>(i * 7);
        full->windowRect.set(30, 40, 934, 719);
        full->writeRegistry();
    }
    const auto programBefore = allValues(registry, "");
    const auto libraryBefore = allValues(registry, kKey);
    // Nine values under the library's key after the full edition's write; the light run must keep
    // every one of them.
    ASSERT_EQ(9u, libraryBefore.size());

    // From here on the light edition is in force, until the end of the test.
    LightEditionScope light;
    framework::Ref<Parameter> settings(new Parameter(registry.programKey()));
    settings->load();
    // The window rectangle left by the full edition is read back in the light edition.
    EXPECT_EQ(30, settings->windowRect.left);
    // Even the library's entry read and written back changes nothing.
    ASSERT_EQ(1, settings->readEntry(kLibrary));
    settings->writeRegistry();
    // Each snapshot compares every value's type and bytes, so a rewrite with the same bytes under
    // another type would also fail.
    EXPECT_EQ(programBefore, allValues(registry, ""));
    EXPECT_EQ(libraryBefore, allValues(registry, kKey));
}

}  // namespace
}  // namespace light::test
