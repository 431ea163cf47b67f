// The model's output side: preparing the lists for a file of this program,
// writing them into directories being built, the thumbnail and the stream
// adapter.  The written structures go into Exif JPEGs in
// fixtures/codec-exif-written, which exiftool lists (check_exif_written.sh);
// the read-back test compares every entry of the listings with the model.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "BaselineJpeg.h"
#include "ExifEx.h"
#include "ExifStreamAdapter.h"
#include "ListedEntries.h"
#include "Loader.h"
#include "RgbImage.h"
#include "ScratchDir.h"
#include "ToolListings.h"
#include "WinFile.h"
#include "codec/ExifJpegFile.h"

using namespace codec;

namespace {

// Written files go to the second folder, where the read-back test looks for their exiftool
// listings.
std::string sourceDir() { return "../fixtures/codec-exif/"; }
std::string writtenDir() { return "../fixtures/codec-exif-written/"; }

// Answers "DARVENTO EX" for the program name's string while it is current.
class NameLoader : public framework::Loader {
public:
    int run() override { return 0; }
    // Gives "DARVENTO EX" for id 1065 and an empty string for any other id, cut to size by
    // snprintf.
    char* loadResourceString(int id, char* buffer, int size) override {
        std::snprintf(buffer, std::size_t(size), "%s", id == 1065 ? "DARVENTO EX" : "");
        return buffer;
    }
    const char* mapResourceName(const char* name) override { return name; }
    int mapStringId(int id) override { return id + 1000; }
};

// The count includes the terminating zero, so "RT-8" is stored with count 5.
void setText(ExifTagList& list, std::uint16_t tag, const char* s) {
    list.set(tag, kAscii, std::uint32_t(std::strlen(s) + 1), s);
}

// Returns the int f throws, or 1 when f returns normally.
int thrown(void (*f)(void*), void* arg) {
    try {
        f(arg);
    } catch (int code) {
        return code;
    }
    return 1;
}

// The model every written file carries: exiftool's file (imported with the
// full preset) with tags of every kind added, prepared for output.
void buildModel(ExifEx& model, const std::string& source, int quality) {
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(listing::readFile(sourceDir() + source, bytes)) << source;
    MemoryCodecStream stream;
    ASSERT_TRUE(exiflisting::loadInto(stream, bytes));
    ExifJpegFile file(&stream);
    ASSERT_EQ(file.parse(), kOk) << source;
    // The full import brings the source's entries; the sets below replace or add entries so that
    // each value type appears.
    model.importFull(file);
    const std::uint16_t iso[2] = {200, 400}, area[3] = {10, 20, 5};
    model.exif.set(0x8827, kShort, 2, iso);
    model.exif.set(0x9214, kShort, 3, area);
    const std::int32_t shutter[2] = {6, 1};
    model.exif.set(0x9201, kSRational, 1, shutter);
    model.setUserComment("written by the tests");
    model.setCopyright("photographer", 0);
    model.setCopyright("editor", 1);
    model.setImageDescription("a picture");
    const std::uint8_t version[4] = {2, 3, 0, 0};
    model.gps.set(0, kByte, 4, version);
    setText(model.gps, 1, "N");
    // Three rationals as numerator and denominator pairs: 35/1, 4012/100 and 0/1.
    const std::uint32_t latitude[6] = {35, 1, 4012, 100, 0, 1};
    model.gps.set(2, kRational, 3, latitude);
    // An 8-byte UNDEFINED value: the five letters of "ASCII" and three zero bytes.
    model.gps.set(27, kUndefined, 8, "ASCII\0\0\0");
    const std::uint16_t lens = 3;
    model.makerNote.set(0x1001, kShort, 1, &lens);
    model.setResolution(300, 300);
    // Quality 0 later reads back as class 2; true keeps an interop list in the output.
    model.prepareForOutput(quality, true);
}

// Writes the model into a 65000-byte memory stream: header in the given byte order, then the
// directories, then the entries, returning the stream's whole content. EXPECT is used because
// gtest's ASSERT macros only work in functions returning void.
std::vector<unsigned char> writeStructure(const ExifEx& model, std::uint16_t order) {
    MemoryCodecStream stream;
    EXPECT_EQ(stream.reserve(65000), kOk);
    TiffHeader header(&stream);
    EXPECT_EQ(header.begin(order), kOk);
    ExifOutputDirectories file(&stream);
    EXPECT_EQ(file.createDirectories(header), kOk);
    model.writeToFile(file);
    std::vector<unsigned char> bytes(stream.size());
    EXPECT_EQ(stream.copyOut(stream.size(), bytes.data()), kOk);
    return bytes;
}

// Wraps TIFF bytes as the Exif block of a 16×8 baseline JPEG.
std::vector<unsigned char> asJpeg(const std::vector<unsigned char>& tiff) {
    testkit::JpegImageSpec image;
    image.width = 16;
    image.height = 8;
    return testkit::encodeBaselineJpeg(image, tiff);
}

// The lists and the directory names exiftool gives them.
struct Named {
    const char* name;
    const ExifTagList ExifEx::*list;
};
// Kept in the order of the tests' directory arrays (IFD0, Exif, Interop, GPS), which index both
// with the same d.
const Named kLists[] = {{"IFD0", &ExifEx::ifd0}, {"ExifIFD", &ExifEx::exif}, {"InteropIFD", &ExifEx::interop},
                        {"GPS", &ExifEx::gps}};

// Output names take characters 3 and 4 of these, so "ex_MM.jpg" written in Intel order becomes
// "out_MM_II.jpg".
const char* const kSources[] = {"ex_II.jpg", "ex_MM.jpg"};

}  // namespace

// Before preparation the lists hold entries output drops (0x106, 0x100, 0x8769, 0x9102, 0x9290)
// and entries it keeps (272, 0x9003).
TEST(ExifOutput, PreparationForAFileOfThisProgram) {
    const struct {
        int quality;
        int qualityClass;
    } qualities[] = {{0, 2}, {1, 1}, {2, 0}, {3, -1}, {-1, -1}};
    for (const auto& q : qualities) {
        for (bool withInterop : {false, true}) {
            ExifEx exif;
            const std::uint16_t photometric = 2, width = 640;
            exif.ifd0.set(0x106, kShort, 1, &photometric);
            exif.ifd0.set(0x100, kShort, 1, &width);
            const std::uint32_t pointer = 8;
            exif.ifd0.set(0x8769, kLong, 1, &pointer);
            setText(exif.ifd0, 272, "RT-8");
            setText(exif.exif, 0x9003, "2020:01:02 03:04:05");
            setText(exif.exif, 0x9290, "12");
            const std::uint32_t bits[2] = {7, 5};
            exif.exif.set(0x9102, kRational, 1, bits);
            setText(exif.interop, 1, "THM");
            exif.prepareForOutput(q.quality, withInterop);

            for (std::uint16_t tag : {0x106, 0x100, 0x8769}) EXPECT_EQ(exif.ifd0.find(tag), nullptr) << tag;
            EXPECT_EQ(exif.exif.find(0x9102), nullptr);
            EXPECT_EQ(exif.exif.find(0x9290), nullptr);
            // Tag 271 is filled in although none was given, while tag 272 keeps its own text.
            EXPECT_STREQ(exif.ifd0.asciiValue(271, 0), "QUORIVAN");
            EXPECT_STREQ(exif.ifd0.asciiValue(272, 0), "RT-8");  // kept
            ASSERT_NE(exif.exif.find(0x9000), nullptr);
            // Four characters with no terminator, so exactly 4 bytes are compared.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(exif.exif.value(0x9000)), 4), "0220");
            EXPECT_STREQ(exif.exif.asciiValue(0x9003, 0), "2020:01:02 03:04:05");
            // Without a source value, 0x9004 receives a blank pattern of spaces and colons.
            EXPECT_STREQ(exif.exif.asciiValue(0x9004, 0), "    :  :     :  :  ");
            EXPECT_EQ(exif.gps.count(), 0);  // the version only replaces one
            // With interop kept the list ends with two entries, and tag 1's "THM" is replaced by
            // "R98".
            EXPECT_EQ(exif.interop.count(), withInterop ? 2 : 0);
            if (withInterop) {
                EXPECT_STREQ(exif.interop.asciiValue(1, 0), "R98");
            }
            EXPECT_EQ(exif.qualityClass(), q.qualityClass) << q.quality;
            // The maker note carries the quality and its version.
            ASSERT_NE(exif.exif.find(0x927C), nullptr);
            ExifEx back;
            back.exif.copyEntry(0x927C, exif.exif);
            back.importMakerNote();
            EXPECT_EQ(back.qualityClass(), q.qualityClass);
            ASSERT_NE(back.makerNote.find(0), nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.makerNote.value(0)), 4), "0130");
            // Tag 306 receives the current time as YYYY:MM:DD HH:MM:SS.
            EXPECT_TRUE(std::regex_match(exif.ifd0.asciiValue(306, 0), std::regex(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d)")));
            EXPECT_EQ(exif.ifd0.find(305), nullptr);  // no program strings here
        }
    }
}

// While the NameLoader is current, stampDateTime takes the program name from it into tag 305; the
// loader is released right after the stamp.
TEST(ExifOutput, TheDateStampNamesTheProgram) {
    auto* loader = new NameLoader;
    ExifEx exif;
    setText(exif.exif, 0x9290, "12");
    exif.stampDateTime();
    framework::releaseObject(loader);
    EXPECT_STREQ(exif.ifd0.asciiValue(305, 0), "DARVENTO EX");
    EXPECT_EQ(exif.exif.find(0x9290), nullptr);
    const ExifEntry* stamp = exif.ifd0.find(306);
    ASSERT_NE(stamp, nullptr);
    // 19 characters of date text plus the terminator.
    EXPECT_EQ(stamp->count, 20u);
    // The stamp is the local time now (give or take the minute's turn).
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:", std::localtime(&now));
    // Only the first 14 characters, through the hour and its colon, are compared, so a new minute
    // between stamp and check does not matter.
    EXPECT_EQ(std::string(exif.ifd0.asciiValue(306, 0)).substr(0, 14), std::string(text).substr(0, 14));
}

// For both sources and byte orders: writes the model, wraps it in a JPEG, parses it back and
// compares each list entry's type, count and bytes with the file's directories. Each file is also
// kept on disk for the exiftool read-back test.
TEST(ExifOutput, WrittenDirectoriesHoldEveryEntry) {
    std::vector<std::string> written;
    for (const char* source : kSources) {
        for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
            ExifEx model;
            buildModel(model, source, 0);
            const std::vector<unsigned char> jpeg = asJpeg(writeStructure(model, order));
            MemoryCodecStream stream;
            ASSERT_TRUE(exiflisting::loadInto(stream, jpeg));
            ExifJpegFile file(&stream);
            ASSERT_EQ(file.parse(), kOk);
            const TiffIfd* dirs[] = {file.ifd0(), file.exifIfd(), file.interopIfd(), file.gpsIfd()};
            for (int d = 0; d < 4; ++d) {
                SCOPED_TRACE(std::string(source) + " " + kLists[d].name);
                const ExifTagList& list = model.*kLists[d].list;
                ASSERT_NE(dirs[d], nullptr);
                // IFD0 also holds the Exif and GPS pointers and the Exif directory the Interop
                // pointer, so the counts exceed the lists' by 2, 1, 0 and 0.
                const int pointers = d == 0 ? 2 : d == 1 ? 1 : 0;  // Exif and GPS; Interop
                EXPECT_EQ(int(dirs[d]->count()), list.count() + pointers);
                for (int i = 0; i < list.count(); ++i) {
                    const ExifEntry& e = list.at(i);
                    ASSERT_NE(dirs[d]->find(e.tag), nullptr) << e.tag;
                    EXPECT_EQ(dirs[d]->typeOf(e.tag), e.type) << e.tag;
                    ASSERT_EQ(dirs[d]->countOf(e.tag), e.count) << e.tag;
                    std::vector<unsigned char> value(dirs[d]->byteSizeOf(e.tag));
                    ASSERT_EQ(dirs[d]->getValue(e.tag, value.data()), kOk);
                    // Byte-for-byte in host order, so the reader returns native values for both
                    // byte orders.
                    EXPECT_EQ(0, std::memcmp(value.data(), e.data, value.size())) << e.tag;
                }
            }
            // The maker note reads back from the written file.
            ExifEx back;
            back.importFull(file);
            EXPECT_EQ(back.qualityClass(), 2);
            EXPECT_EQ(back.makerNote.shortValue(0x1001), 3);
            EXPECT_STREQ(back.exposureText(), "1/60");
            const std::string name = std::string("out_") + source[3] + source[4] + "_" +
                                     (order == kOrderIntel ? "II" : "MM") + ".jpg";
            // The failure when the folder already exists is ignored.
            CreateDirectoryA(writtenDir().c_str(), nullptr);
            std::ofstream out(writtenDir() + name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
            ASSERT_TRUE(out.good()) << name;
            written.push_back(name);
        }
    }
    // Two sources times two byte orders.
    EXPECT_EQ(written.size(), 4u);
}

// The .exiftool.txt listings come from the script run after the writing test. The model is rebuilt
// here because no state carries over from that test.
TEST(ExifOutput, ExiftoolListsTheWrittenEntries) {
    if (!std::getenv("QVR_CODEC_READBACK")) GTEST_SKIP() << "runs after check_exif_written.sh";
    for (const char* source : kSources) {
        for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
            const std::string name = std::string("out_") + source[3] + source[4] + "_" +
                                     (order == kOrderIntel ? "II" : "MM") + ".jpg";
            SCOPED_TRACE(name);
            std::string text, why;
            ASSERT_TRUE(listing::readFile(writtenDir() + name + ".exiftool.txt", text));
            listing::Listing listed;
            ASSERT_TRUE(listing::parseExiftool(text, listed, why)) << why;
            EXPECT_EQ(listed.order, order);
            ExifEx model;
            buildModel(model, source, 0);
            for (const Named& n : kLists) {
                SCOPED_TRACE(n.name);
                const listing::Directory* dir = listed.find(n.name);
                ASSERT_NE(dir, nullptr);
                exiflisting::expectListed(model.*n.list, *dir, order, 306);  // 306: the time of writing
            }
        }
    }
}

// Declares the lists into fresh directories twice, checks what was declared, writes the
// directories and then the values. Finally writeAllInto and declareInto must reject entries that
// differ from the declared ones.
TEST(ExifOutput, ListsAreDeclaredAndWrittenIntoTheirDirectories) {
    ExifEx model;
    setText(model.ifd0, 271, "QUORIVAN");
    const std::uint32_t time[2] = {1, 60};
    model.exif.set(0x829A, kRational, 1, time);
    setText(model.interop, 1, "R98");
    const std::uint8_t version[4] = {2, 2, 0, 0};
    model.gps.set(0, kByte, 4, version);
    model.exif.set(0xA40B, kUndefined, 0, nullptr);  // no values: left out
    MemoryCodecStream stream;
    ASSERT_EQ(stream.reserve(4096), kOk);
    TiffHeader header(&stream);
    ASSERT_EQ(header.begin(kOrderMotorola), kOk);
    ExifOutputDirectories file(&stream);
    ASSERT_EQ(file.createDirectories(header), kOk);
    model.declareInto(file);
    model.declareInto(file);  // the same entries again change nothing
    rawdev::TagDirectory* dirs[] = {file.ifd0(), file.exifIfd(), file.interop(), file.gps()};
    for (int d = 0; d < 4; ++d) {
        const ExifTagList& list = model.*kLists[d].list;
        // The exif list holds two entries but declares one, since the zero-count 0xA40B entry is
        // left out.
        const int declared = d == 1 ? 1 : list.count();
        ASSERT_EQ(int(dirs[d]->count()), declared) << kLists[d].name;
        const ExifEntry& e = list.at(0);
        const rawdev::DirectoryEntry* entry = dirs[d]->findEntry(e.tag);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->type, e.type);
        EXPECT_EQ(entry->count, e.count);
    }
    // The directories are written first; writeAllInto then only fills values into entries already
    // declared.
    for (rawdev::TagDirectory* d : dirs) ASSERT_EQ(d->write(), kOk);
    model.writeAllInto(file);
    std::uint32_t read[2] = {};
    ASSERT_EQ(file.exifIfd()->getValue(0x829A, read), kOk);
    EXPECT_EQ(read[0], 1u);
    EXPECT_EQ(read[1], 60u);
    // A directory that lacks an entry, or holds it with another count, takes no values.
    ExifEx other;
    const std::uint32_t longer[4] = {1, 60, 1, 2};
    other.exif.set(0x829A, kRational, 2, longer);
    // A count of 2 against the declared count of 1 throws from both calls.
    EXPECT_THROW(other.writeAllInto(file), int);
    EXPECT_THROW(other.declareInto(file), int);
    other.exif.clear();
    other.exif.set(0x829D, kRational, 1, time);
    try {
        other.writeAllInto(file);
        ADD_FAILURE() << "an undeclared entry was written";
    } catch (int code) {
        // An undeclared tag is refused with -5001.
        EXPECT_EQ(code, -5001);
    }
}

// Each case adds one entry to a fresh file's IFD0 or GPS directory before writeToFile. A model
// entry of that tag with another type or count throws -5001, while a matching GPS pointer (LONG,
// count 1) is accepted.
TEST(ExifOutput, WritingFailuresAreThrownAsCodes) {
    ExifEx model;
    setText(model.ifd0, 271, "QUORIVAN");
    const std::uint16_t one = 1;
    model.gps.set(5, kByte, 1, &one);

    const struct {
        const char* what;
        std::uint16_t tag;  // put into the file's directory first
        std::uint16_t type;
        std::uint32_t count;
        bool gps;  // into GPS, else IFD0
        int code;
    } cases[] = {
        {"Make of another type", 271, kShort, 1, false, -5001},
        {"Make of another length", 271, kAscii, 3, false, -5001},
        {"a GPS pointer of another type", 0x8825, kShort, 1, false, -5001},
        {"GPS tag of another count", 5, kByte, 2, true, -5001},
        {"an existing GPS pointer", 0x8825, kLong, 1, false, 1},
    };
    for (const auto& c : cases) {
        MemoryCodecStream stream;
        ASSERT_EQ(stream.reserve(4096), kOk);
        TiffHeader header(&stream);
        ASSERT_EQ(header.begin(kOrderIntel), kOk);
        ExifOutputDirectories file(&stream);
        ASSERT_EQ(file.createDirectories(header), kOk);
        ASSERT_EQ((c.gps ? file.gps() : file.ifd0())->addEntry(c.tag, c.type, c.count), kOk);
        // A lambda must not capture to become a plain function pointer, so model and file travel
        // to it through a void* to this struct.
        struct Call {
            ExifEx* model;
            ExifOutputDirectories* file;
        } call{&model, &file};
        EXPECT_EQ(thrown([](void* p) { static_cast<Call*>(p)->model->writeToFile(*static_cast<Call*>(p)->file); },
                         &call),
                  c.code)
            << c.what;
    }

    // A stream too small for the directories: no memory.
    MemoryCodecStream small;
    // 40 bytes are enough for createDirectories but not for the model's entries; the failure comes
    // back as -1.
    ASSERT_EQ(small.reserve(40), kOk);
    TiffHeader header(&small);
    ASSERT_EQ(header.begin(kOrderIntel), kOk);
    ExifOutputDirectories file(&small);
    ASSERT_EQ(file.createDirectories(header), kOk);
    try {
        model.writeToFile(file);
        ADD_FAILURE() << "written into 40 bytes";
    } catch (int code) {
        EXPECT_EQ(code, -1);
    }
}

// The model has no 0x9201, so the file's -3/2 entry stays in both byte orders. The exposure text
// read back is "1/125", the model's 0x829A value.
TEST(ExifOutput, TheFilesShutterSpeedStaysWhenTheListHasNone) {
    for (std::uint16_t order : {kOrderIntel, kOrderMotorola}) {
        MemoryCodecStream stream;
        ASSERT_EQ(stream.reserve(4096), kOk);
        TiffHeader header(&stream);
        ASSERT_EQ(header.begin(order), kOk);
        ExifOutputDirectories file(&stream);
        ASSERT_EQ(file.createDirectories(header), kOk);
        const std::int32_t shutter[2] = {-3, 2};
        ASSERT_EQ(file.exifIfd()->addEntry(0x9201, kSRational, 1), kOk);
        ASSERT_EQ(file.exifIfd()->setValue(0x9201, shutter), kOk);
        ExifEx model;
        setText(model.ifd0, 271, "QUORIVAN");
        const std::uint32_t time[2] = {1, 125};
        model.exif.set(0x829A, kRational, 1, time);
        model.writeToFile(file);

        std::vector<unsigned char> tiff(stream.size());
        ASSERT_EQ(stream.copyOut(stream.size(), tiff.data()), kOk);
        const std::vector<unsigned char> jpeg = asJpeg(tiff);
        MemoryCodecStream in;
        ASSERT_TRUE(exiflisting::loadInto(in, jpeg));
        ExifJpegFile back(&in);
        ASSERT_EQ(back.parse(), kOk);
        std::int32_t read[2] = {};
        ASSERT_EQ(back.exifIfd()->getValue(0x9201, read), kOk);
        EXPECT_EQ(read[0], -3);
        EXPECT_EQ(read[1], 2);
        ExifEx again;
        again.importSummary(back);
        EXPECT_STREQ(again.exposureText(), "1/125");
        EXPECT_STREQ(again.ifd0.asciiValue(271, 0), "QUORIVAN");
    }
}

// kNothing is a sentinel no expected code equals, standing for "nothing thrown" on status 0.
// Several positive and negative statuses give -1, while 1, -5 and -6013 come through unchanged and
// 0xE883 gives -6013.
TEST(ExifOutput, StatusesMapToThrownCodes) {
    constexpr int kNothing = 12345;
    const struct {
        int status;
        int code;
    } cases[] = {{0, kNothing},        {1002, -1},   {1003, -1},   {1100, -1},       {1101, -1},    {-1, -1},
                 {-6010, -1},   {-6011, -1},  {1, 1},       {-5, -5},         {-6013, -6013}, {1200, -1},
                 {1205, -1},    {0xE885, -1}, {0xE883, -6013}};
    for (const auto& c : cases) {
        int got = kNothing;
        try {
            ExifEx::mapStatus(c.status);
        } catch (int code) {
            got = code;
        }
        EXPECT_EQ(got, c.code) << c.status;
    }
}

namespace {

// A picture of one colour.
framework::Ref<toolkit::RgbImage> plain(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Sets each pixel's three bytes to r, g and b in that order.
    framework::Ref<toolkit::RgbImage> image(toolkit::InlineRgbImage::create(framework::Point(w, h)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            image->row(y)[3 * x] = r;
            image->row(y)[3 * x + 1] = g;
            image->row(y)[3 * x + 2] = b;
        }
    return image;
}

}  // namespace

// Every thumbnail is 303×202 with the picture scaled to fit and centred on black. For 100×800 the
// picture is 26 wide, so left = (303 − 26) / 2 = 138, rounded down.
TEST(ExifOutput, ThumbnailsFitThePictureIntoTheCentre) {
    const struct {
        int w, h;
        int left, top, width, height;  // the picture's place in the thumbnail
    } cases[] = {
        {1212, 202, 0, 75, 303, 51},   // wide, four times the size: halved twice first
        {100, 800, 138, 0, 26, 202},   // tall
        {30, 20, 0, 0, 303, 202},      // enlarged
        {303, 202, 0, 0, 303, 202},
    };
    for (const auto& c : cases)
        for (bool stepped : {false, true}) {
            SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (stepped ? " stepped" : ""));
            framework::Ref<toolkit::RgbImage> source = plain(c.w, c.h, 200, 100, 50);
            framework::Ref<toolkit::RgbImage> thumb(ExifEx::makeThumbnail(*source, stepped));
            // The source's count stays at 1, so makeThumbnail keeps no reference to it.
            EXPECT_EQ(source->referenceCount(), 1);
            ASSERT_EQ(thumb->raster().width, 303);
            ASSERT_EQ(thumb->raster().height, 202);
            int wrong = 0;
            for (int y = 0; y < 202; ++y)
                for (int x = 0; x < 303; ++x) {
                    const bool inside = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                    const std::uint8_t* p = thumb->row(y) + 3 * x;
                    const bool ok = inside ? p[0] == 200 && p[1] == 100 && p[2] == 50 : !p[0] && !p[1] && !p[2];
                    // Only the first three wrong pixels of a case are reported.
                    if (!ok && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " in" : " out");
                }
        }
    // The steps halve: a stepped and a direct scaling of a smooth picture agree closely.
    framework::Ref<toolkit::RgbImage> ramp(toolkit::InlineRgbImage::create(framework::Point(1212, 808)));
    // Red rises left to right and green top to bottom, with blue left at zero. 1212×808 is exactly
    // four times the thumbnail, so the stepped scaling halves twice.
    for (int y = 0; y < 808; ++y)
        for (int x = 0; x < 1212; ++x) {
            ramp->row(y)[3 * x] = std::uint8_t(x * 255 / 1211);
            ramp->row(y)[3 * x + 1] = std::uint8_t(y * 255 / 807);
        }
    framework::Ref<toolkit::RgbImage> direct(ExifEx::makeThumbnail(*ramp, false));
    framework::Ref<toolkit::RgbImage> stepped(ExifEx::makeThumbnail(*ramp, true));
    int apart = 0;
    for (int y = 0; y < 202; ++y)
        for (int i = 0; i < 3 * 303; ++i) apart += std::abs(direct->row(y)[i] - stepped->row(y)[i]) > 2;
    EXPECT_EQ(apart, 0);
}

// Writes through the adapter into a WinFile's storage, checks seek, tell and size, and reads the
// bytes back. It then writes a model through the adapter and reads its Exif directories back.
TEST(ExifOutput, TheStreamAdapterCarriesTheCodecOntoFiles) {
    testkit::ScratchDir dir;
    char full[MAX_PATH];
    // WinFile is created from the absolute path of a file in the scratch folder.
    GetFullPathNameA(dir.file("adapter.bin").c_str(), sizeof full, full, nullptr);
    framework::Ref<framework::WinFile> file(framework::WinFile::create(full));
    framework::File::Storage* storage = file->createFile(1);
    ASSERT_NE(storage, nullptr);
    {
        // Each adapter lives in its own block, so it is destroyed before the next one opens the
        // storage.
        ExifStreamAdapter adapter(storage->openWrite());
        EXPECT_EQ(adapter.write(6, "abcdef"), 0);
        EXPECT_EQ(adapter.tell(), 6u);
        EXPECT_EQ(adapter.seek(2), 0);
        // Overwriting at position 2 gives "abXYef" without growing the file.
        EXPECT_EQ(adapter.write(2, "XY"), 0);
        EXPECT_EQ(adapter.size(), 6u);
        EXPECT_EQ(adapter.tell(), 4u);  // size keeps the position
        EXPECT_EQ(adapter.seekEnd(), 0);
        EXPECT_EQ(adapter.tell(), 6u);
    }
    {
        ExifStreamAdapter adapter(storage->openRead());
        char got[8] = {};
        EXPECT_EQ(adapter.read(6, got), 0);
        EXPECT_STREQ(got, "abXYef");
        EXPECT_EQ(adapter.seek(4), 0);
        // Three bytes asked for at position 4 of a 6-byte file yield only two, reported as
        // kShortRead.
        EXPECT_EQ(adapter.read(3, got), ExifStreamAdapter::kShortRead);
        EXPECT_NE(adapter.write(1, "z"), 0);  // a read-only stream
    }

    // The model written into a file through the adapter, and read back.
    {
        ExifStreamAdapter out(storage->openWrite());
        TiffHeader header(&out);
        ASSERT_EQ(header.begin(kOrderMotorola), kOk);
        ExifOutputDirectories directories(&out);
        ASSERT_EQ(directories.createDirectories(header), kOk);
        ExifEx model;
        setText(model.ifd0, 271, "QUORIVAN");
        model.setUserComment("through a file");
        try {
            model.writeToFile(directories);
        } catch (int code) {
            FAIL() << "writing threw " << code;
        }
    }
    ExifStreamAdapter in(storage->openRead());
    TiffHeader header(&in);
    // Read back by hand: the header, IFD0 at the first offset, then the Exif directory at the
    // offset stored under 0x8769.
    ASSERT_EQ(header.read(), kOk);
    TiffIfd ifd0(&header), exifIfd(&header);
    ASSERT_EQ(ifd0.read(header.firstIfdOffset()), kOk);
    std::uint32_t pointer = 0;
    ASSERT_EQ(ifd0.getValue(0x8769, &pointer), kOk);
    ASSERT_EQ(exifIfd.read(pointer), kOk);
    ExifEx back;
    EXPECT_STREQ(back.ifd0.asciiValue(271, 0, &ifd0), "QUORIVAN");
    // The comment read below comes from this 0x9286 entry.
    ASSERT_NE(back.exif.importAsStored(0x9286, &exifIfd), nullptr);
    char comment[32];
    EXPECT_EQ(back.userComment(comment, sizeof comment), 1);
    EXPECT_STREQ(comment, "through a file");
}
