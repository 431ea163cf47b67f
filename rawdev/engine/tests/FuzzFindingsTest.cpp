// Faults the fuzz targets of the native sanitizer build found in the engine,
// each with the smallest input that shows it.  The native run's sanitizers
// report the out-of-bounds accesses themselves; the guard bytes here show
// them in both runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "SettingsFile.h"

using namespace rawdev;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Loading with a capacity of 0 cleared "the first 16-bit value" of a record
// that has none: two bytes past the client's record.
TEST(FuzzFindings, SettingsLoadWithoutCapacityWritesNothingPastTheRecord) {
    const std::string path = "fuzzfinding-" + std::to_string(GetCurrentProcessId()) + ".ucp";
    {
        Bytes record(settings::kValues + 2, 0);
        std::strcpy(reinterpret_cast<char*>(record.data()), "text");
        const std::uint32_t one = 1;
        std::memcpy(&record[settings::kCount], &one, 4);
        SettingsFile file;
        ASSERT_EQ(kOk, file.openForWrite(path.c_str()));
        file.attach(record.data());
        ASSERT_EQ(kOk, file.write());
        ASSERT_EQ(kOk, file.close());
    }
    Bytes record(settings::kValues + 8, 0x55);  // the record proper, then guard bytes
    const std::uint32_t capacity = 0;
    std::memcpy(&record[settings::kCount], &capacity, 4);
    SettingsFile file;
    ASSERT_EQ(kOk, file.openForRead(path.c_str()));
    file.attach(record.data());
    EXPECT_EQ(kOk, file.read());
    file.close();
    DeleteFileA(path.c_str());
    EXPECT_STREQ("text", reinterpret_cast<const char*>(record.data()));
    EXPECT_EQ(Bytes(4, 0), Bytes(record.begin() + settings::kCount, record.begin() + settings::kValues));
    EXPECT_EQ(Bytes(8, 0x55), Bytes(record.begin() + settings::kValues, record.end()));
}

}  // namespace
