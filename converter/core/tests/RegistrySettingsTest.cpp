// The converter's settings in the registry, under a key of the test's own in
// place of the program key: the window rectangle, the per-library entries
// and what values of a wrong type or size leave alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Parameter.h"
#include "RegistryRoot.h"
#include "SettingsRecord.h"

namespace converter::test {
namespace {

// Each test gets a fresh RegistryRoot, and with it a key of its own. `root` is declared before
// `settings`, so it is built first and destroyed last: the Parameter is released before the key
// tree is removed.
class RegistrySettings : public ::testing::Test {
protected:
    RegistryRoot root;
    // The Parameter gets the program key's text with its final backslash, so entry key names can
    // be appended to it directly.
    framework::Ref<Parameter> settings{new Parameter(root.programKey())};
};

// Appends each word's four bytes in memory order. For example, {0} gives four zero bytes, which is
// what a REG_DWORD of 0 reads back as through RegistryRoot::value.
std::string bytesOf(std::initializer_list<std::int32_t> words) {
    std::string out;
    for (std::int32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
}

// The queue worker makes a library's entry while the user-interface thread
// looks entries up.  Two adders of the same libraries stand for the worker
// (and show that finding and appending are one step); the lookups meanwhile
// see only whole entries, and each library has one entry afterwards.
TEST_F(RegistrySettings, EntriesMadeOnAWorkerAreSeenWholeAndOnceByLookupsMeanwhile) {
    // The count is large enough that the adders run long enough for the lookup loop to overlap
    // them many times.
    constexpr int kLibraries = 1500;
    // Builds "RD" plus six digits plus ".DLL", which is always 12 characters (i = 42 gives
    // "RD000042.DLL"). The torn check below depends on that length, and the 16-byte buffer holds
    // it with its NUL.
    const auto libraryName = [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "RD%06d.DLL", i);
        return std::string(name);
    };
    // Counts the adders still running. Each adder decrements it when its loop ends, and the lookup
    // loop spins until it reaches zero.
    std::atomic<int> adding{2};
    const auto add = [&] {
        for (int i = 0; i < kLibraries; ++i) settings->addEntry(libraryName(i).c_str());
        --adding;
    };
    std::thread first(add), second(add);
    const DWORD began = GetTickCount();
    int lookups = 0, torn = 0;
    // The 60-second cap stops the loop if an adder hangs. The unsigned subtraction stays correct
    // across a GetTickCount wraparound.
    while (adding.load() > 0 && GetTickCount() - began < 60000) {
        const int n = settings->entryCount();
        // No entry exists yet, so there is nothing to check; the loop keeps spinning.
        if (n == 0) continue;
        // The newest entry counts as torn if it is null, has a partial or foreign name, or is not
        // the pointer that findEntryByName returns for its own name.
        ParameterEntry* newest = settings->entryAt(n - 1);
        if (!newest || newest->name.size() != 12 || newest->name.compare(0, 2, "RD") != 0 ||
            settings->findEntryByName(newest->name.c_str()) != newest)
            ++torn;
        ++lookups;
    }
    // Both adders are joined before the final checks, so the counts below are settled.
    first.join();
    second.join();
    EXPECT_EQ(torn, 0) << "of " << lookups << " lookups";
    // Both adders added the same 1500 names, so exactly 1500 entries must remain. The set then
    // confirms that no name appears twice.
    ASSERT_EQ(settings->entryCount(), kLibraries);
    std::set<std::string> names;
    for (int i = 0; i < kLibraries; ++i) names.insert(settings->entryAt(i)->name);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kLibraries)) << "no library has two entries";
}

TEST_F(RegistrySettings, TheWindowRectangleIsTakenOnlyWhole) {
    struct Case {
        std::string stored;
        DWORD type;
        framework::Rectangle expected;
    };
    // A sentinel rectangle that must survive every case whose stored value is rejected.
    const framework::Rectangle before(1, 2, 3, 4);
    // Only a 16-byte REG_BINARY is accepted. The first case stores {900, 700, 10, 20} and expects
    // left 10, top 20, right 900, bottom 700, so swapped corners are put back in order.
    const Case cases[] = {
        {bytesOf({900, 700, 10, 20}), REG_BINARY, {10, 20, 900, 700}},  // corners ordered
        {bytesOf({5, 6, 70, 80}), REG_BINARY, {5, 6, 70, 80}},
        {bytesOf({900, 700, 10}), REG_BINARY, before},                   // 12 bytes
        {bytesOf({5, 6, 70, 80, 90}), REG_BINARY, before},               // 20 bytes
        {bytesOf({5, 6, 70, 80}), REG_SZ, before},                       // another type
    };
    for (const Case& c : cases) {
        // The empty `sub` writes WINDOWRECT directly under the program key. windowRect is reset
        // before each load, so a rejected case shows `before` and not the previous case's result.
        root.set("", "WINDOWRECT", c.type, c.stored.data(), static_cast<DWORD>(c.stored.size()));
        settings->windowRect = before;
        settings->load();
        const framework::Rectangle& r = settings->windowRect;
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.stored.size() << " bytes of type " << c.type;
    }
}

TEST_F(RegistrySettings, ALibrarySeenForTheFirstTimeKeepsTheInitialValues) {
    // readEntry returns 0 when the library has no key, and it leaves the entry list empty.
    EXPECT_EQ(settings->readEntry("RD0ADF36.DLL"), 0) << "no key yet";
    EXPECT_EQ(settings->entryCount(), 0) << "nothing is made without a key";

    // Without a stored key, the entry carries only the defaults the expectations below list.
    ParameterEntry* entry = settings->addEntry("RD0ADF36.DLL");
    EXPECT_EQ(entry->mode, 0);
    EXPECT_EQ(entry->savedMode, 0);
    EXPECT_EQ(entry->enableIcm, 1);
    EXPECT_EQ(entry->outSpace, "");
    EXPECT_EQ(entry->outBits, 16);
    EXPECT_EQ(entry->outFormat, 0xC0000001u);
    EXPECT_EQ(entry->blockSize, 0);
    EXPECT_EQ(entry->block, nullptr);
    EXPECT_EQ(entry->rotation, 0);
    // The lower-case spelling yields the same pointer, so names are compared without regard to
    // case.
    EXPECT_EQ(settings->addEntry("rd0adf36.dll"), entry) << "one entry per library, names without case";
    EXPECT_EQ(settings->findEntryByName("rd0adf36.dll"), entry);
    EXPECT_EQ(settings->findEntryByName("RD0ADED1.DLL"), nullptr);
    // Adding an entry does not make it the current library.
    EXPECT_STREQ(settings->currentLibrary(), "");
}

TEST_F(RegistrySettings, EntriesAreStoredUnderTheLibraryNameLessItsExtension) {
    // "PARAM DLL" holds the full name with its NUL: 12 characters plus one gives 13 bytes, while
    // the key drops ".DLL".
    settings->addEntry("RD0ADF36.DLL");
    settings->save();
    EXPECT_TRUE(root.exists("RD0ADF36"));
    EXPECT_FALSE(root.exists("RD0ADF36.DLL"));
    EXPECT_EQ(root.value("RD0ADF36", "PARAM DLL").bytes, std::string("RD0ADF36.DLL", 13));

    // A second Parameter on the same key reads what the first one saved. The stored name then
    // replaces the lower-case spelling it was asked with.
    framework::Ref<Parameter> later(new Parameter(root.programKey()));
    EXPECT_EQ(later->readEntry("rd0adf36.dll"), 1) << "the key is found by the name in lower case";
    ParameterEntry* entry = later->findEntryByName("rd0adf36.dll");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "RD0ADF36.DLL") << "the stored name replaces the one asked with";
}

TEST_F(RegistrySettings, AnEntryWithoutRecordSavesSizeZeroAndAnEmptyParam) {
    ParameterEntry* entry = settings->addEntry("RD0ADED1.DLL");
    // Setting outSpace here checks that it does not reach OutMode, which is still saved as a lone
    // NUL.
    entry->outSpace = "sRGB EX";
    settings->save();
    const RegistryRoot::Value size = root.value("RD0ADED1", "PARAM SIZE");
    const RegistryRoot::Value param = root.value("RD0ADED1", "PARAM");
    EXPECT_EQ(size.type, static_cast<DWORD>(REG_DWORD));
    // A missing block is saved as a REG_DWORD of zero (four zero bytes) with an empty REG_BINARY
    // next to it.
    EXPECT_EQ(size.bytes, bytesOf({0}));
    EXPECT_EQ(param.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(param.bytes, "");
    const RegistryRoot::Value mode = root.value("RD0ADED1", "OutMode");
    EXPECT_EQ(mode.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(mode.bytes, std::string(1, '\0')) << "always empty";
}

TEST_F(RegistrySettings, AllValuesRoundTrip) {
    settings->windowRect = framework::Rectangle(12, 34, 812, 634);
    ParameterEntry* first = settings->addEntry("RD0ADF36.DLL");
    first->mode = 2;  // neither saved nor read back
    first->enableIcm = 0;
    first->outSpace = "Adobe RGB (1998)";
    first->outBits = 8;
    first->outFormat = 0x40000003;
    first->rotation = 3;
    // blockSize has to match the record size before allocateBlock. Each byte gets i * 7 truncated
    // to 8 bits (i = 40 gives 280, stored as 24), so a shifted copy would not compare equal.
    first->blockSize = static_cast<std::int32_t>(kSettingsRecordSize);
    first->allocateBlock();
    for (std::size_t i = 0; i < kSettingsRecordSize; ++i) first->block[i] = static_cast<std::uint8_t>(i * 7);
    ParameterEntry* second = settings->addEntry("RD0ADED2.DLL");
    second->outFormat = 0x40000000;
    settings->save();

    // load restores only the window rectangle here; each entry has to be read back with its own
    // readEntry call.
    framework::Ref<Parameter> later(new Parameter(root.programKey()));
    later->load();
    EXPECT_EQ(later->windowRect.left, 12);
    EXPECT_EQ(later->windowRect.bottom, 634);
    ASSERT_EQ(later->readEntry("RD0ADF36.DLL"), 1);
    ASSERT_EQ(later->readEntry("RD0ADED2.DLL"), 1);
    ParameterEntry* a = later->findEntryByName("RD0ADF36.DLL");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mode, 0);
    EXPECT_EQ(a->enableIcm, 0);
    EXPECT_EQ(a->outSpace, "Adobe RGB (1998)");
    EXPECT_EQ(a->outBits, 8);
    EXPECT_EQ(a->outFormat, 0x40000003u);
    EXPECT_EQ(a->rotation, 3);
    ASSERT_EQ(a->blockSize, static_cast<std::int32_t>(kSettingsRecordSize));
    ASSERT_NE(a->block, nullptr);
    EXPECT_EQ(std::memcmp(a->block.get(), first->block.get(), kSettingsRecordSize), 0);
    ParameterEntry* b = later->findEntryByName("RD0ADED2.DLL");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->outFormat, 0x40000000u);
    EXPECT_EQ(b->blockSize, 0);
    EXPECT_EQ(b->block, nullptr);
}

TEST_F(RegistrySettings, ValuesOfAnotherTypeOrSizeLeaveTheirField) {
    const std::string sub = "RD0ADF36";
    const std::uint32_t eight = 8;
    // Each value is stored with a wrong type or length. OutBits is REG_BINARY, OutFormat is a
    // 2-byte DWORD and EnableICM is text, so each field keeps its default (16, 0xC0000001, 1).
    root.set(sub, "OutBits", REG_BINARY, &eight, sizeof eight);
    root.set(sub, "OutFormat", REG_DWORD, &eight, 2);  // short
    root.setText(sub, "EnableICM", "0");
    root.setDword(sub, "Rotate", 0x00010002);  // the low 16 bits count
    root.setText(sub, "PARAM DLL", "");         // an empty name keeps the one asked with
    ASSERT_EQ(settings->readEntry("RD0ADF36.DLL"), 1);
    ParameterEntry* entry = settings->findEntryByName("RD0ADF36.DLL");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "RD0ADF36.DLL");
    EXPECT_EQ(entry->outBits, 16);
    EXPECT_EQ(entry->outFormat, 0xC0000001u);
    EXPECT_EQ(entry->enableIcm, 1);
    EXPECT_EQ(entry->rotation, 2);
    EXPECT_EQ(entry->outSpace, "");
}

TEST_F(RegistrySettings, TheRecordIsTakenOnlyWhole) {
    struct Case {
        const char* what;
        DWORD size;     // "PARAM SIZE"
        DWORD length;   // the length of "PARAM"
        bool taken;
    };
    // Only a size word equal to the record size, together with a value of exactly that length, is
    // accepted. Every other case leaves blockSize 0 and block null.
    const DWORD record = static_cast<DWORD>(kSettingsRecordSize);
    const Case cases[] = {
        {"a whole record", record, record, true},
        {"a short value", record, 100, false},
        {"a long value", record, record + 4, false},
        {"another size", 100, 100, false},
        {"a huge size", 0x7FFFFFFF, record, false},
    };
    // The buffer is four bytes longer than a record so that the long case has real data. The 0x5A
    // fill lets the last byte of a taken record be checked.
    std::vector<std::uint8_t> bytes(record + 4, 0x5A);
    for (const Case& c : cases) {
        // Each case gets its own RegistryRoot. The constructor's counter gives each one a distinct
        // key, so no value carries over between cases.
        RegistryRoot own;
        own.setDword("RD0ADF36", "PARAM SIZE", c.size);
        own.set("RD0ADF36", "PARAM", REG_BINARY, bytes.data(), c.length);
        framework::Ref<Parameter> read(new Parameter(own.programKey()));
        ASSERT_EQ(read->readEntry("RD0ADF36.DLL"), 1) << c.what;
        ParameterEntry* entry = read->findEntryByName("RD0ADF36.DLL");
        EXPECT_EQ(entry->block != nullptr, c.taken) << c.what;
        EXPECT_EQ(entry->blockSize, c.taken ? static_cast<std::int32_t>(record) : 0) << c.what;
        if (c.taken) {
            EXPECT_EQ(entry->block[record - 1], 0x5A) << c.what;
        }
    }
}

TEST_F(RegistrySettings, HostileValuesLeaveTheEntryItsOwnAndBounded) {
    const std::string record(kSettingsRecordSize, 'A');
    // 16u << 20 is 16,777,216 bytes, or 16 MiB.
    const std::string huge(16u << 20, 'A');
    const std::string twoRecords = record + record;
    struct Case {
        const char* what;
        const char* value;
        DWORD type;
        const std::string* bytes;  // stored without a NUL of its own
        DWORD size;                // "PARAM SIZE", 0 for none
        const char* name;          // the entry's name afterwards
    };
    // A NUL is appended here because each value is stored with exactly its string's size, and
    // nothing adds one.
    const std::string other = std::string("RD0ADED1.DLL") + '\0', spelling = std::string("rd0adf36.dll") + '\0';
    const Case cases[] = {
        {"a 16 MiB record of the right size word", "PARAM", REG_BINARY, &huge, kSettingsRecordSize, "RD0ADF36.DLL"},
        {"a 16 MiB record and size", "PARAM", REG_BINARY, &huge, 16u << 20, "RD0ADF36.DLL"},
        {"two records and their size", "PARAM", REG_BINARY, &twoRecords, 2 * kSettingsRecordSize, "RD0ADF36.DLL"},
        {"a record of text", "PARAM", REG_SZ, &record, kSettingsRecordSize, "RD0ADF36.DLL"},
        {"a 16 MiB name without its NUL", "PARAM DLL", REG_SZ, &huge, 0, "RD0ADF36.DLL"},
        {"another library's name", "PARAM DLL", REG_SZ, &other, 0, "RD0ADF36.DLL"},
        {"the name in another spelling", "PARAM DLL", REG_SZ, &spelling, 0, "rd0adf36.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryRoot own;
        // A size of 0 means no "PARAM SIZE" is written for that case.
        if (c.size) own.setDword("RD0ADF36", "PARAM SIZE", c.size);
        own.set("RD0ADF36", c.value, c.type, c.bytes->data(), static_cast<DWORD>(c.bytes->size()));
        framework::Ref<Parameter> read(new Parameter(own.programKey()));
        // The entry exists before readEntry, so the test checks that reading refills that same
        // entry: its pointer still matches and the count stays 1.
        ParameterEntry* entry = read->addEntry("RD0ADF36.DLL");
        ASSERT_EQ(read->readEntry("RD0ADF36.DLL"), 1);
        // A foreign library's name is refused and the asked name stays. A spelling that differs
        // only in case is taken as stored.
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(read->findEntryByName("RD0ADF36.DLL"), entry) << "found under its own library";
        EXPECT_EQ(read->entryCount(), 1);
        EXPECT_EQ(entry->block, nullptr);
        EXPECT_EQ(entry->blockSize, 0);
        // Saving after a hostile read must write only under RD0ADF36; no key is made for the name
        // that was refused.
        read->save();
        EXPECT_FALSE(own.exists("RD0ADED1")) << "nothing lands in another library's key";
    }
}

}  // namespace
}  // namespace converter::test
