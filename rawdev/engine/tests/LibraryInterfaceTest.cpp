// The initialisation exports, called through the loaded library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DevLibrary.h"
#include "RawDevApi.h"

namespace {

class LibraryInterface : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.loaded()) << "RD0ADF36.DLL did not load";
        descent = lib.get<KVQvrDescentFn>("KVQvrDescent");
        ascent = lib.get<KVQvrAscentFn>("KVQvrAscent");
        napoleon = lib.get<KVQvrNapoleonFn>("KVQvrNapoleon");
        ASSERT_TRUE(descent && ascent && napoleon);
    }
    void TearDown() override {
        if (ascent) ascent();  // leave the library uninitialised for the next test
    }

    testkit::DevLibrary lib;
    KVQvrDescentFn descent = nullptr;
    KVQvrAscentFn ascent = nullptr;
    KVQvrNapoleonFn napoleon = nullptr;
};

struct SpecCase {
    const char* given;
    const char* stored;  // null: refused with -10
};

// The stored specification is not exported; it is visible through its effect
// here only as accept/refuse.  The normalised text itself is checked against
// the engine directly in OutputSpecTest.
const SpecCase kSpecs[] = {
    {"QUORIVAN Adobe RGB (1998)/16/", "QUORIVAN Adobe RGB (1998)/16/"},
    {"QUORIVAN Adobe RGB (1998)/48/", "QUORIVAN Adobe RGB (1998)/48/"},
    {"QUORIVAN Adobe RGB (1998)/8/", "QUORIVAN Adobe RGB (1998)/0/"},
    {"QUORIVAN Adobe RGB (1998)", "QUORIVAN Adobe RGB (1998)/0/"},
    {"QUORIVAN Pellora RGB 1.8/16/", "QUORIVAN Pellora RGB 1.8/0/"},
    {"sRGB IEC61966-2.1/48/", "sRGB IEC61966-2.1/0/"},
    {"sRGB EX/0/", "sRGB EX/0/"},
    {"srgb ex/0/", nullptr},
    {"", nullptr},
    {"Adobe RGB (1998)/16/", nullptr},
    {"sRGB EX /0/", nullptr},
};

TEST_F(LibraryInterface, AcceptsKnownColourSpacesAndRefusesOthers) {
    for (const SpecCase& c : kSpecs) {
        SCOPED_TRACE(c.given);
        const std::int16_t r = descent(c.given);
        if (c.stored) {
            EXPECT_EQ(0, r);
            EXPECT_EQ(0, ascent());
        } else {
            EXPECT_EQ(-10, r);
            EXPECT_EQ(-1, ascent()) << "a refused specification must leave the library uninitialised";
        }
    }
}

TEST_F(LibraryInterface, RefusesOverlongSpecificationWithoutOverrun) {
    std::string spec = "sRGB EX/0/";
    spec.append(400, 'x');
    EXPECT_EQ(-10, descent(spec.c_str()));
    EXPECT_EQ(-1, ascent());
    spec.resize(255);  // longest the stored field can hold: still an unknown bit field, accepted
    EXPECT_EQ(0, descent(spec.c_str()));
}

TEST_F(LibraryInterface, StateRules) {
    std::int32_t pair[2] = {-5, -5};
    EXPECT_EQ(-1, napoleon(pair)) << "not initialised";
    EXPECT_EQ(-1, ascent());

    ASSERT_EQ(0, descent("sRGB EX/0/"));
    EXPECT_EQ(-1, descent("sRGB IEC61966-2.1/0/")) << "second initialisation";
    EXPECT_EQ(-1, descent(nullptr));
    EXPECT_EQ(-1, napoleon(nullptr));
    ASSERT_EQ(0, napoleon(pair));
    EXPECT_EQ(4, pair[0]);
    EXPECT_EQ(0, pair[1]);
    EXPECT_EQ(0, ascent());
    EXPECT_EQ(-1, ascent()) << "second end";

    // Information-only mode.
    ASSERT_EQ(0, descent(nullptr));
    pair[0] = pair[1] = -5;
    EXPECT_EQ(0, napoleon(pair));
    EXPECT_EQ(4, pair[0]);
    EXPECT_EQ(-1, descent("sRGB EX/0/"));
    EXPECT_EQ(0, ascent());
}

TEST_F(LibraryInterface, ExportsOnlyBuiltNamesUndecorated) {
    // Undecorated C names; no stdcall "@n" forms.
    EXPECT_EQ(nullptr, GetProcAddress(lib.module(), "_KVQvrDescent"));
    EXPECT_EQ(nullptr, GetProcAddress(lib.module(), "KVQvrDescent@4"));
}

}  // namespace
