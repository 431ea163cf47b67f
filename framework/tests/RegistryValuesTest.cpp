// Typed registry values round trip under a test key of the current user.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "RegistryValues.h"

using namespace framework;

namespace {

class RegistryValues : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = "Software\\QvrTests\\RegistryValues-" + std::to_string(GetCurrentProcessId());
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                  nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(key_);
        RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
    }
    // The value as read with the expected type: its bytes, or "none".
    std::string read(const char* name, DWORD type) {
        HeapBuffer buffer;
        buffer.allocate(3);  // emptied by every read
        if (!readRegistryBinary(key_, name, buffer, type)) return buffer.size() == 0 ? "none" : "none, not emptied";
        return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(buffer.size()));
    }

    std::string path_;
    HKEY key_ = nullptr;
};

}  // namespace

TEST_F(RegistryValues, WrittenValuesReadBackWithTheirType) {
    EXPECT_EQ(writeRegistryDword(key_, "Count", 0x01020304), 1);
    EXPECT_EQ(writeRegistryString(key_, "Name", "Vexlor"), 1);
    const std::uint8_t block[] = {0, 1, 2, 0xFF};
    EXPECT_EQ(writeRegistryBinary(key_, "Block", block, sizeof block), 1);
    EXPECT_EQ(writeRegistryRect(key_, "WINDOWRECT", framework::Rectangle(10, 20, 300, -4)), 1);
    EXPECT_EQ(writeRegistryBinary(key_, "Empty", block, 0), 1);

    const std::int32_t rect[] = {10, 20, 300, -4};
    struct {
        const char* name;
        DWORD type;
        std::string expected;
    } cases[] = {
        {"Count", REG_DWORD, std::string("\x04\x03\x02\x01", 4)},
        {"Name", REG_SZ, std::string("Vexlor", 7)},
        {"Block", REG_BINARY, std::string(reinterpret_cast<const char*>(block), 4)},
        {"WINDOWRECT", REG_BINARY, std::string(reinterpret_cast<const char*>(rect), 16)},
        {"Count", REG_BINARY, "none"},  // another type
        {"Name", REG_BINARY, "none"},
        {"Empty", REG_BINARY, "none"},  // size 0
        {"Missing", REG_BINARY, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.name, c.type), c.expected) << c.name;
}

TEST_F(RegistryValues, ANullTextDeletesAndTextsAlwaysEndInANul) {
    writeRegistryString(key_, "Name", "gone soon");
    EXPECT_EQ(writeRegistryString(key_, "Name", nullptr), 1);
    EXPECT_EQ(RegQueryValueExA(key_, "Name", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(writeRegistryString(key_, "Name", nullptr), 1) << "deleting a missing value is no failure";

    // Stored by someone else without its NUL: every character is kept.  The
    // byte after the counted ones is no NUL, or the system would count it.
    RegSetValueExA(key_, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abcX"), 3);
    EXPECT_EQ(read("Bare", REG_SZ), std::string("abc", 4));
    RegSetValueExA(key_, "One", 0, REG_SZ, reinterpret_cast<const BYTE*>("xy"), 1);
    EXPECT_EQ(read("One", REG_SZ), std::string("x", 2));
}
