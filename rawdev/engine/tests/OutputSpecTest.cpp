/*
 * Checks rawdev::normaliseOutputSpec, rawdev::descend and rawdev::ascend, and
 * rawdev::locateParameterFiles. The first function turns an output specification (a profile name
 * with an optional "/depth/" suffix) into the stored form, or refuses it with -10. The descend
 * test reads the engine's shared LibraryState straight after each call. The last test checks that
 * the two data files are looked for beside the running executable.
 */
#include <gtest/gtest.h>

#include <string>

#include "Library.h"
#include "LibraryState.h"

namespace {

using rawdev::normaliseOutputSpec;

TEST(OutputSpec, Normalises) {
    // Each case pairs an input with the text expected in out. The depths 16 and 48 are kept only
    // for the Adobe RGB name. A missing trailing slash is added, and any other depth, or none,
    // becomes 0: "/24/" and "/160/" are both stored as "/0/".
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"QUORIVAN Adobe RGB (1998)/16/", "QUORIVAN Adobe RGB (1998)/16/"},
        {"QUORIVAN Adobe RGB (1998)/48", "QUORIVAN Adobe RGB (1998)/48/"},
        {"QUORIVAN Adobe RGB (1998)/24/", "QUORIVAN Adobe RGB (1998)/0/"},
        {"QUORIVAN Adobe RGB (1998)/160/", "QUORIVAN Adobe RGB (1998)/0/"},
        {"QUORIVAN Adobe RGB (1998)", "QUORIVAN Adobe RGB (1998)/0/"},
        {"QUORIVAN Adobe RGB (1998)/", "QUORIVAN Adobe RGB (1998)/0/"},
        {"QUORIVAN Pellora RGB 1.8/48/", "QUORIVAN Pellora RGB 1.8/0/"},
        {"sRGB IEC61966-2.1/16/", "sRGB IEC61966-2.1/0/"},
        {"sRGB IEC61966-2.1/48/", "sRGB IEC61966-2.1/0/"},
        {"sRGB EX", "sRGB EX/0/"},
    };
    for (const auto& c : cases) {
        char out[256];
        // ASSERT ends the whole test at the first refusal, because out would then hold nothing
        // worth comparing.
        ASSERT_EQ(0, normaliseOutputSpec(c.given, out)) << c.given;
        EXPECT_STREQ(c.stored, out) << c.given;
    }
}

TEST(OutputSpec, Refuses) {
    // Refused inputs are an empty string, a known name in different case, an unknown bare name, a
    // leading slash and a space before the slash. Each must also leave out as an empty string.
    const char* refused[] = {"", "SRGB EX/0/", "sRGB", "/sRGB EX/0/", "QUORIVAN Adobe RGB (1998) /16/"};
    for (const char* spec : refused) {
        char out[256];
        EXPECT_EQ(-10, normaliseOutputSpec(spec, out)) << spec;
        EXPECT_STREQ("", out);
    }
    char out[256];
    EXPECT_EQ(-10, normaliseOutputSpec(nullptr, out));
    // The input has 8 + 300 = 308 characters, more than the 256-byte buffer, and it is refused
    // with -10 rather than cut short.
    const std::string longSpec = "sRGB EX/" + std::string(300, '0');
    EXPECT_EQ(-10, normaliseOutputSpec(longSpec.c_str(), out));
}

TEST(OutputSpec, DescentStoresNormalisedTextAndFailureClearsIt) {
    // s refers to the engine's one state, so every descend or ascend below shows up in its fields
    // at once.
    rawdev::LibraryState& s = rawdev::libraryState();
    ASSERT_EQ(0, rawdev::descend("sRGB IEC61966-2.1/48/"));
    EXPECT_STREQ("sRGB IEC61966-2.1/0/", s.outputSpec);
    EXPECT_EQ(1, s.initialised);
    EXPECT_EQ(0, s.informationOnly);
    ASSERT_EQ(0, rawdev::ascend());
    EXPECT_STREQ("", s.outputSpec);

    // Lower-case "ex" is not a known name, so descend fails with the same -10 and leaves the state
    // uninitialised with an empty spec.
    EXPECT_EQ(-10, rawdev::descend("sRGB ex/0/"));
    EXPECT_EQ(0, s.initialised);
    EXPECT_STREQ("", s.outputSpec);
}

TEST(OutputSpec, DataFilesLieBesideTheModule) {
    rawdev::LibraryState& s = rawdev::libraryState();
    ASSERT_EQ(0, rawdev::locateParameterFiles());
    // Passing nullptr makes GetModuleFileNameA give the executable's own path. The expected file
    // paths are that path with its extension replaced by .QCP and .QCL.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string base(self);
    base.erase(base.rfind('.'));
    EXPECT_EQ(base + ".QCP", s.parameterFilePath);
    EXPECT_EQ(base + ".QCL", s.languageFilePath);
}

}  // namespace
