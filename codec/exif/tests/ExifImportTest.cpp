// The copy presets and the display record on Exif JPEGs made by exiftool,
// the test kit's generator and, where it runs, the example client, against
// exiftool's reading of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ExifDisplayInfo.h"
#include "ExifEx.h"
#include "ListedEntries.h"
#include "BaselineJpeg.h"
#include "ToolListings.h"
#include "codec/ExifJpegFile.h"

using namespace codec;

namespace {

// Paths are relative to the test's working directory: the JPEGs sit in one folder, the manifest
// and each file's .model answers in the other.
std::string jpegDir() { return "../fixtures/codec-exif/"; }
std::string modelDir() { return "../fixtures/codec-exif-model/"; }

// Takes the first word of each manifest line as a fixture name. A missing manifest gives an empty
// list, which fails only when QVR_CODEC_FIXTURES_REQUIRED is set.
std::vector<std::string> fixtures() {
    std::vector<std::string> out;
    std::ifstream m(modelDir() + "manifest.txt");
    for (std::string line; std::getline(m, line);) {
        std::istringstream words(line);
        std::string file;
        if (words >> file) out.push_back(file);
    }
    if (out.empty() && std::getenv("QVR_CODEC_FIXTURES_REQUIRED")) ADD_FAILURE() << "no fixtures in " << modelDir();
    return out;
}

// Member order matters: bytes and stream are built before file, which takes &stream in its
// initialiser. Load failures are only EXPECTs, so the caller's parse reports them.
struct Opened {
    std::vector<unsigned char> bytes;
    MemoryCodecStream stream;
    ExifJpegFile file{&stream};
    explicit Opened(const std::string& name) {
        EXPECT_TRUE(listing::readFile(jpegDir() + name, bytes)) << name;
        EXPECT_TRUE(exiflisting::loadInto(stream, bytes));
    }
};

}  // namespace

TEST(ExifImport, DisplayRecordAgreesWithExiftool) {
    int clients = 0;
    for (const std::string& name : fixtures()) {
        Opened o(name);
        ASSERT_EQ(o.file.parse(), kOk) << name;
        std::vector<std::string> want;
        std::ifstream in(modelDir() + name + ".model");
        for (std::string line; std::getline(in, line);) want.push_back(line);
        ASSERT_EQ(want.size(), 5u) << name;
        // Pass 0 imports with the summary preset and pass 1 with the full one; both must give the
        // same display record.
        for (int pass = 0; pass < 2; ++pass) {
            ExifEx exif;
            exif.clear();
            if (pass == 0)
                exif.importSummary(o.file);
            else
                exif.importFull(o.file);
            toolkit::ExifDisplayInfo info;
            info.fill(exif);
            for (int i = 0; i < 3; ++i) {
                if (want[i] == "-") {
                    EXPECT_EQ(info.line(i), nullptr) << name << " line " << i;
                } else {
                    EXPECT_STREQ(info.line(i), want[i].c_str()) << name << " line " << i;
                }
            }
            EXPECT_EQ(info.line(3), want[3] == "-" ? "" : want[3]) << name;
            EXPECT_EQ(info.line(4), want[4] == "-" ? "" : "F" + want[4]) << name;
            // Files named client_… carry a quality word: BASIC expects class 0, NORMAL 1, FINE 2,
            // none of them -2. BASIC is tested first, so a name holding both BASIC and FINE
            // expects 0.
            if (name.rfind("client_", 0) == 0) {
                const int expected = name.find("BASIC") != std::string::npos    ? 0
                                     : name.find("NORMAL") != std::string::npos ? 1
                                     : name.find("FINE") != std::string::npos   ? 2
                                                                                : -2;
                EXPECT_EQ(info.qualityClass, expected) << name;
                // Counted on pass 0 only, so each client file adds one.
                clients += pass == 0;
            }
        }
    }
    // With QVR_CODEC_CLIENT_REQUIRED set, exactly three client files must be present.
    if (std::getenv("QVR_CODEC_CLIENT_REQUIRED")) {
        EXPECT_EQ(clients, 3);
    }
}

namespace {

// Builds a generator field from numbers. For rational types each value is two consecutive numbers,
// so {1, 60} is one rational and {1, 60, 1, 2} two.
testkit::ExifField field(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
    testkit::ExifField f;
    f.tag = tag;
    f.type = type;
    f.values = std::move(values);
    return f;
}

// A 16×8 baseline JPEG carrying the Exif block built from spec; the pixels play no part in these
// tests.
std::vector<unsigned char> kitJpeg(const testkit::ExifBlockSpec& spec) {
    testkit::JpegImageSpec image;
    image.width = 16;
    image.height = 8;
    return testkit::encodeBaselineJpeg(image, testkit::buildExifTiff(spec));
}

// Returns the int code copyTags throws, or 1 when it returns normally, a value none of the
// expected codes share.
int thrownBy(ExifEx& exif, ExifTagList& list, const std::vector<std::uint16_t>& tags, ExifJpegFile& file,
             bool strict) {
    try {
        exif.copyTags(list, tags.data(), int(tags.size()), file, strict);
    } catch (int code) {
        return code;
    }
    return 1;  // nothing thrown
}

}  // namespace

// Runs for both byte orders. Tag 0x829A carries two rationals and 0x9214 five shorts, counts the
// copy table does not accept.
TEST(ExifImport, StrictStepsFailOnAMissedRowAndLenientOnesSkipIt) {
    for (bool bigEndian : {false, true}) {
        testkit::ExifBlockSpec spec;
        spec.bigEndian = bigEndian;
        spec.ifd0 = {field(274, testkit::kExifShort, {3})};
        spec.exifIfd = {field(0x829A, testkit::kExifRational, {1, 60, 1, 2}),  // the row wants one value
                        field(0x829D, testkit::kExifRational, {28, 10}),
                        field(0x8827, testkit::kExifShort, {100, 200, 400}),
                        field(0x9201, testkit::kExifSRational, {6, 1}),
                        field(0x9214, testkit::kExifShort, {1, 2, 3, 4, 5})};  // no SubjectArea row takes 5
        const std::vector<unsigned char> bytes = kitJpeg(spec);
        MemoryCodecStream stream;
        ASSERT_TRUE(exiflisting::loadInto(stream, bytes));
        ExifJpegFile file(&stream);
        ASSERT_EQ(file.parse(), kOk);

        ExifEx exif;
        // The strict copy goes in list order: 0x9214 ends up absent, 0x829D is copied, and
        // 0x829A's extra value throws -5001, so 0x8827 is never reached.
        EXPECT_EQ(thrownBy(exif, exif.exif, {0x9214, 0x829D, 0x829A, 0x8827}, file, true), -5001);
        EXPECT_NE(exif.exif.find(0x829D), nullptr);
        EXPECT_EQ(exif.exif.find(0x8827), nullptr);  // the strict step ended before it
        EXPECT_EQ(exif.exif.find(0x9214), nullptr);

        exif.clear();
        // The lenient copy skips 0x829A and carries on without throwing, so 0x8827 arrives with
        // all three values and 0x9201 is there for the exposure text.
        EXPECT_EQ(thrownBy(exif, exif.exif, {0x829A, 0x829D, 0x8827, 0x9201}, file, false), 1);
        EXPECT_EQ(exif.exif.find(0x829A), nullptr);
        const ExifEntry* iso = exif.exif.find(0x8827);
        ASSERT_NE(iso, nullptr);
        ASSERT_EQ(iso->count, 3u);
        const std::uint16_t isoWant[3] = {100, 200, 400};
        // Compared as host-order shorts in both byte orders, so the entry holds its values in
        // native order.
        EXPECT_EQ(0, std::memcmp(iso->data, isoWant, 6));
        EXPECT_STREQ(exif.apertureText(), "F2.8");
        EXPECT_STREQ(exif.exposureText(), "1/60");  // from ShutterSpeedValue

        exif.clear();
        // The summary preset must throw an int on this file, whose entries include the rejected
        // counts.
        EXPECT_THROW(exif.importSummary(file), int);
    }
}

// The maker note is built with the generator's default signature and with another. The four cases
// vary type, length and signature, and only the first should yield maker note tags.
TEST(ExifImport, GeneratorMakerNotesGiveTheirTags) {
    testkit::ExifField quality;
    quality.tag = 0x1000;
    quality.type = testkit::kExifAscii;
    quality.text = "NORMAL ";
    const std::vector<testkit::ExifField> noteFields = {quality, field(0x1001, testkit::kExifShort, {3}),
                                                        field(0x1011, testkit::kExifSRational, {3, 2}),
                                                        field(0x1023, testkit::kExifShort, {7, 9}),
                                                        field(0x1022, testkit::kExifShort, {1, 2})};  // a row of one
    const std::vector<std::uint8_t> note = testkit::buildMakerNote(noteFields);
    const std::vector<std::uint8_t> foreign = testkit::buildMakerNote(noteFields, "QUORIVAX");
    // Widens the first n bytes, at most the block's size, into the 32-bit values field takes; n =
    // 11 cuts the note short.
    auto bytes = [](const std::vector<std::uint8_t>& b, std::size_t n) {
        return std::vector<std::uint32_t>(b.begin(), b.begin() + std::ptrdiff_t(std::min(n, b.size())));
    };
    const struct {
        const char* what;
        std::uint16_t type;
        std::vector<std::uint32_t> block;
        bool tags;
    } cases[] = {
        {"the camera's", testkit::kExifUndefined, bytes(note, note.size()), true},
        {"another type", testkit::kExifByte, bytes(note, note.size()), false},
        {"11 bytes", testkit::kExifUndefined, bytes(note, 11), false},
        {"another signature", testkit::kExifUndefined, bytes(foreign, foreign.size()), false},
    };
    for (bool bigEndian : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? " MM" : " II"));
            testkit::ExifBlockSpec spec;
            spec.bigEndian = bigEndian;
            spec.exifIfd = {field(0x927C, c.type, c.block)};
            const std::vector<unsigned char> jpeg = kitJpeg(spec);
            MemoryCodecStream stream;
            ASSERT_TRUE(exiflisting::loadInto(stream, jpeg));
            ExifJpegFile file(&stream);
            ASSERT_EQ(file.parse(), kOk);
            // Preset 0 is summary, 1 standard, 2 full.
            for (int preset = 0; preset < 3; ++preset) {
                ExifEx exif;
                // A maker note stored as a type other than UNDEFINED makes the full preset throw
                // -5001 instead of skipping.
                if (preset == 2 && c.type != testkit::kExifUndefined) {
                    // The full preset copies MakerNote itself, strictly: its row wants UNDEFINED.
                    int code = 1;
                    try {
                        exif.importFull(file);
                    } catch (int thrown) {
                        code = thrown;
                    }
                    EXPECT_EQ(code, -5001);
                    continue;
                }
                ASSERT_NO_THROW(preset == 0 ? exif.importSummary(file)
                                : preset == 1 ? exif.importStandard(file)
                                              : exif.importFull(file));
                // Class 1 comes from the "NORMAL " text of tag 0x1000; without a usable maker note
                // the class is -1.
                EXPECT_EQ(exif.qualityClass(), c.tags ? 1 : -1) << preset;
                if (!c.tags) {
                    EXPECT_EQ(exif.makerNote.count(), 0) << preset;
                    continue;
                }
                if (preset == 0) continue;  // the quality only
                EXPECT_EQ(exif.makerNote.shortValue(0x1001), 3);
                const ExifEntry* zoom = exif.makerNote.find(0x1011);
                ASSERT_NE(zoom, nullptr);
                // The signed rational 3/2 of tag 0x1011 shows as "1.5".
                EXPECT_STREQ(exif.makerNoteZoomText(), "1.5");
                if (preset == 2) {
                    const ExifEntry* pair = exif.makerNote.find(0x1023);
                    ASSERT_NE(pair, nullptr);
                    const std::uint16_t want[2] = {7, 9};
                    EXPECT_EQ(0, std::memcmp(pair->data, want, 4));
                    EXPECT_EQ(exif.makerNote.find(0x1022), nullptr);  // two values for a row of one: skipped
                    // After the full import the raw 0x927C block is absent from the exif list,
                    // while its tags are in makerNote.
                    EXPECT_EQ(exif.exif.find(0x927C), nullptr);
                }
            }
        }
}

// Imports one rich fixture per byte order with the full preset and checks each directory against
// exiftool's listing, plus tags that must be present. A missing fixture is skipped unless
// QVR_CODEC_FIXTURES_REQUIRED is set.
TEST(ExifImport, TheFullPresetCopiesExiftoolsEntriesAsListed) {
    const struct {
        const char* file;
        std::uint16_t order;
        std::uint32_t iso, subjectArea;  // value counts
    } files[] = {{"rich_II.jpg", kOrderIntel, 1, 2}, {"rich_MM.jpg", kOrderMotorola, 3, 4}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const std::string path = "../fixtures/codec-exif-rich/" + std::string(f.file);
        std::vector<unsigned char> bytes;
        std::string text, why;
        if (!listing::readFile(path, bytes)) {
            if (std::getenv("QVR_CODEC_FIXTURES_REQUIRED")) ADD_FAILURE() << "missing " << path;
            continue;
        }
        ASSERT_TRUE(listing::readFile(path + ".exiftool.txt", text));
        listing::Listing listed;
        ASSERT_TRUE(listing::parseExiftool(text, listed, why)) << why;
        MemoryCodecStream stream;
        ASSERT_TRUE(exiflisting::loadInto(stream, bytes));
        ExifJpegFile file(&stream);
        ASSERT_EQ(file.parse(), kOk);
        ExifEx exif;
        exif.importFull(file);

        const struct {
            const char* name;
            const ExifTagList* list;
            std::vector<std::uint16_t> tags;  // what must have come over
        } dirs[] = {
            {"IFD0", &exif.ifd0, {0x10F, 0x110, 0x11A, 0x11B, 0x128}},
            {"ExifIFD", &exif.exif, {0x829A, 0x829D, 0x8827, 0x9003, 0x9201, 0x9214, 0x9286}},
            {"InteropIFD", &exif.interop, {1}},
            {"GPS", &exif.gps, {0, 1, 2, 6, 7, 0x1B}},
        };
        for (const auto& d : dirs) {
            SCOPED_TRACE(d.name);
            const listing::Directory* dir = listed.find(d.name);
            ASSERT_NE(dir, nullptr);
            exiflisting::expectListed(*d.list, *dir, f.order);
            for (std::uint16_t tag : d.tags) EXPECT_NE(d.list->find(tag), nullptr) << tag;
        }
        // The two files differ in value counts, 1 and 2 against 3 and 4, so each entry keeps its
        // own count.
        EXPECT_EQ(exif.exif.find(0x8827)->count, f.iso);
        EXPECT_EQ(exif.exif.find(0x9214)->count, f.subjectArea);
        EXPECT_STREQ(exif.exposureText(), "1/60");
        EXPECT_STREQ(exif.apertureText(), "F2.8");
        char comment[16];
        // "a comment" is 9 characters, so it fits the 16-byte buffer with its terminator.
        EXPECT_EQ(exif.userComment(comment, sizeof comment), 1);
        EXPECT_STREQ(comment, "a comment");
        EXPECT_EQ(exif.resolution(false).x, 300u);
        // The stamp is turned into local time, and only the time of day is checked: 12:30:15 is
        // 45015 seconds.
        const long long stamp = exif.gpsTimeStamp();
        const std::time_t t = static_cast<std::time_t>(stamp);
        const std::tm* local = std::localtime(&t);
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec, 12 * 3600 + 30 * 60 + 15);
    }
}
