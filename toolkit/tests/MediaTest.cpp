// Media: the kinds that names pick, media made for the files of a scratch
// folder, the check through a scripted binding and the message-box seam, and
// the information lines from the test program's strings 50 and 70-72.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Alert.h"
#include "AnsiText.h"
#include "DateTexts.h"
#include "ExifDisplayInfo.h"
#include "FileFacts.h"
#include "QVRFile.h"
#include "RawFileBinding.h"
#include "Ref.h"
#include "ScratchDir.h"
#include "StringBlock.h"
#include "TextLabel.h"
#include "WinFile.h"

using framework::Ref;
using toolkit::ExifDisplayInfo;
using toolkit::Medium;
using toolkit::QVRFile;
using toolkit::TextLabel;

namespace {

// Creates or truncates the file and fills it with `bytes` copies of 'q'. A failed ASSERT_NE inside
// this void helper returns only from the helper, so the caller goes on without the file.
void writeFile(const std::string& path, std::size_t bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    const std::string data(bytes, 'q');
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// A scratch folder holding A.QVR (3,000 bytes), B.JPG, and a folder Sub.QVR.
struct MediaFolder {
    // The files and the folder are created on disk before the folder object is made and looked up,
    // so later make calls can find them.
    MediaFolder() {
        writeFile(dir.path() + "\\A.QVR", 3000);
        writeFile(dir.path() + "\\B.JPG", 10);
        CreateDirectoryA((dir.path() + "\\Sub.QVR").c_str(), nullptr);
        folder = framework::WinFile::create(dir.path().c_str());
        directory = framework::lookupAs<framework::File::Directory>(folder.get(), framework::File::directory);
    }
    // Dereferences directory, so callers check it first. A null answer from createFor becomes an
    // empty Ref, which the tests read as "no medium for this name".
    Ref<Medium> make(const char* name) { return Ref<Medium>(Medium::createFor(name, *directory)); }

    // Declared first, so it is destroyed last: folder is released before the scratch folder goes
    // away.
    testkit::ScratchDir dir;
    Ref<framework::File> folder;
    // Obtained from folder through lookupAs; it stays null if folder does not answer the directory
    // key.
    framework::File::Directory* directory = nullptr;
};

// The binding as the converter registers it, answering from a script.
class ScriptedBinding : public toolkit::RawFileBinding {
public:
    // Registers itself on construction and unregisters in the destructor, so in the check test a
    // binding exists only for the scope of its object.
    ScriptedBinding(std::int16_t result, bool open) : result_(result), open_(open) {
        toolkit::registerRawFileBinding(this);
    }
    ~ScriptedBinding() { toolkit::unregisterRawFileBinding(this); }
    // Records every path it is asked about before giving the scripted answer, so the tests can
    // count the calls and prove the check asks only once.
    std::int16_t openRawFile(const char* path) override {
        paths.push_back(path);
        return result_;
    }
    bool isLibraryOpen() override { return open_; }
    std::vector<std::string> paths;

private:
    std::int16_t result_;
    bool open_;
};

// Message boxes recorded instead of shown.
struct Box {
    std::string text, title;
    UINT style;
};
// A global, because recordBox is a plain function pointer with nowhere else to keep its records.
std::vector<Box> g_boxes;
// Answers IDOK, as if the user had dismissed the box.
int recordBox(HWND, const char* text, const char* title, UINT style) {
    g_boxes.push_back({text, title, style});
    return IDOK;
}
struct BoxRecorder {
    // Installs recordBox, keeps the previous call and clears older records; the destructor puts
    // the previous call back, so recording lasts only for this object's scope.
    BoxRecorder() : previous(framework::setMessageBoxCall(recordBox)) { g_boxes.clear(); }
    ~BoxRecorder() { framework::setMessageBoxCall(previous); }
    framework::MessageBoxCall previous;
};

// An image-file medium of the JPEG kind, which has no factory in the table.
class JpegMedium : public toolkit::ImageFileMedium {
public:
    // Kind 0 is the row that "A.JPG" picks in the names test.
    int kind() override { return 0; }
    framework::Object* createObject(int) override { return nullptr; }
};

// The zeroed 65-byte buffers leave empty strings if a formatter writes nothing. The expected time
// comes from the framework's own formatters rather than a fixed text, so the test does not depend
// on locale.
std::string dateText(std::time_t t) {
    char date[65] = {}, time[65] = {};
    framework::formatDate(t, date, sizeof date);
    framework::formatTime(t, time, sizeof time);
    return std::string(date) + " " + time;
}

// If both Exif formatters write nothing, the result is a lone blank; the information test guards
// against that.
std::string exifDateText(const char* exif) {
    char date[65] = {}, time[65] = {};
    framework::formatExifDate(exif, date, sizeof date);
    framework::formatExifTime(exif, time, sizeof time);
    return std::string(date) + " " + time;
}

}  // namespace

// The rows show that only the last extension counts ("A.QVR.JPG" gives 0, "A.JPG.QVR" gives 2) and
// that case is ignored. A name made of an extension alone, a name without a dot, an empty name and
// a null name all give -1.
TEST(MediumTypes, NamesPickTheirRowByTheLastExtension) {
    struct Case {
        unsigned page;
        const char* name;
        int row;
    };
    // A lead byte takes the next byte with it, a dot too.
    const Case cases[] = {
        {0, "A.qvr", 2},      {0, "A.QVR", 2},        {0, "A.Qvr", 2},     {0, ".QVR", -1},
        {0, "QVR", -1},       {0, "A.JPG", 0},        {0, "a.b.tif", 1},   {0, "A.QVR.JPG", 0},
        {0, "A.JPG.QVR", 2},  {0, "A.", -1},          {0, "A.XYZ", -1},    {0, "A.QV", -1},
        {0, "A.QVRX", -1},    {0, "song.mp3", 12},    {0, "clip.Wmv", 10}, {0, "", -1},
        {0, nullptr, -1},     {932, "\x83\x5C.qvr", 2}, {932, "\x83.qvr", -1}, {932, ".\x83\x5C", -1},
    };
    for (const Case& c : cases) {
        // The code page is process-wide, so each row sets its own page and restores the old one.
        // EXPECT_EQ is non-fatal, so the restore runs even when a row fails.
        const unsigned old = toolkit::setAnsiCodePage(c.page);
        EXPECT_EQ(toolkit::mediumTypeOfName(c.name), c.row) << (c.name ? c.name : "null");
        toolkit::setAnsiCodePage(old);
    }
    // The table: 13 rows, row 3 without a list, only the raw files with a factory.
    ASSERT_EQ(toolkit::kMediumTypeCount, 13);
    EXPECT_EQ(toolkit::kMediumTypes[3].extensions, nullptr);
    for (int row = 0; row < toolkit::kMediumTypeCount; ++row)
        EXPECT_EQ(toolkit::kMediumTypes[row].factory != nullptr, row == Medium::kRawKind) << row;
}

TEST(Media, RawFilesOfAFolderBecomeMedia) {
    MediaFolder f;
    ASSERT_NE(f.directory, nullptr);
    Ref<Medium> medium = f.make("A.QVR");
    ASSERT_TRUE(medium);
    EXPECT_EQ(medium->kind(), Medium::kRawKind);
    EXPECT_STREQ(medium->name(), "A.QVR");
    // Equals the 3,000 bytes that MediaFolder wrote.
    EXPECT_EQ(medium->storageSize(), 3000);
    EXPECT_EQ(medium->checkStatus(), Medium::kUntested);
    EXPECT_EQ(medium->state(), 1);
    EXPECT_EQ(medium->rotation(), -1);
    EXPECT_EQ(medium->folder(), f.folder.get());
    ASSERT_NE(medium->file(), nullptr);
    EXPECT_EQ(medium->modifiedTime(), framework::fileModifiedTime(*medium->file()));
    EXPECT_EQ(medium->size(), framework::Point::zero);
    EXPECT_EQ(medium->firstQuery(), 0);
    EXPECT_EQ(medium->fourthQuery(), -1);
    EXPECT_STREQ(medium->knownExtension(), ".QVR");
    // knownExtension is no copy: it points one byte past the 'A' of the name, so it lives only as
    // long as the name.
    EXPECT_EQ(medium->knownExtension(), medium->name() + 1) << "a pointer into the name";

    EXPECT_EQ(medium->lookup(Medium::image), medium.get());
    EXPECT_EQ(medium->lookup(toolkit::VisualMedium::self), medium.get());
    EXPECT_EQ(medium->lookup(QVRFile::self), medium.get());
    auto* qvr = static_cast<QVRFile*>(medium.get());
    EXPECT_EQ(medium->lookup(ExifDisplayInfo::setupInfo), &qvr->displayInfo()) << "always";
    // The setupInfo key always answers the record, while the info key answers it only once lines
    // has been set.
    EXPECT_EQ(medium->lookup(ExifDisplayInfo::info), nullptr) << "not while the record is empty";
    qvr->displayInfo().lines = toolkit::StringBlock::create();
    EXPECT_EQ(medium->lookup(ExifDisplayInfo::info), &qvr->displayInfo());

    Ref<framework::File> again;
    medium->fileObject(again);
    ASSERT_TRUE(again);
    EXPECT_NE(again->sameAs(*medium->file()), 0);
    Ref<framework::File> same(framework::WinFile::create((f.dir.path() + "\\A.QVR").c_str()));
    Ref<framework::File> other(framework::WinFile::create((f.dir.path() + "\\B.JPG").c_str()));
    // Compares against a separately created file object for the same path; another file or null
    // gives 0.
    EXPECT_NE(medium->isFile(same.get()), 0);
    EXPECT_EQ(medium->isFile(other.get()), 0);
    EXPECT_EQ(medium->isFile(nullptr), 0);

    medium->setSourceObject(other.get());
    EXPECT_EQ(medium->sourceObject(), other.get());
    // createObject(7) gives an object owned by the medium that carries the value 7 and shares the
    // medium's file.
    Ref<toolkit::QVRFileMedium> object(qvr->createObject(7));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->owner(), medium.get());
    EXPECT_EQ(object->value(), 7);
    EXPECT_EQ(object->file(), medium->file());

    // Names that give no medium: no factory, a folder, nothing there.
    for (const char* name : {"B.JPG", "Sub.QVR", "missing.QVR", "A"}) EXPECT_FALSE(f.make(name)) << name;
}

TEST(Media, TheCheckAsksTheBindingOnce) {
    struct Case {
        const char* what;
        bool registered;
        bool open;
        std::int16_t result;
        int answer;
        int status;
        const char* message;  // the start of the box's text, or null for none
        UINT icon;
    };
    // Only the start of each text is compared, so whatever follows it in the box does not matter.
    const char refused[] = "A.QVR is an unsupported CCD-RAW file.";
    const char otherCamera[] = "A.QVR is a CCD-RAW file shot by another type of camera.";
    const char failed[] = "Process aborted because error occurred.";
    const char noMemory[] = "Insufficient memory.";
    const Case cases[] = {
        {"taken", true, true, 0, 0, Medium::kUsable, nullptr, 0},
        {"missing", true, true, -1, 1512, Medium::kRefused, refused, MB_ICONEXCLAMATION},
        {"unreadable", true, true, -3, 1512, Medium::kRefused, refused, MB_ICONEXCLAMATION},
        {"not raw", true, true, -7, 1512, Medium::kRefused, refused, MB_ICONEXCLAMATION},
        {"other camera", true, true, -14, 1522, Medium::kRefused, otherCamera, MB_ICONEXCLAMATION},
        {"reads short", true, true, -15, 1512, Medium::kRefused, refused, MB_ICONEXCLAMATION},
        {"no name for the file", true, true, -4, 1512, Medium::kRefused, refused, MB_ICONEXCLAMATION},
        {"unsupported layout", true, true, -5, 1512, Medium::kRefused, refused, MB_ICONEXCLAMATION},
        {"unsupported data", true, true, -6, 1512, Medium::kRefused, refused, MB_ICONEXCLAMATION},
        {"no memory in the library", true, true, -2, 1513, Medium::kRefused, noMemory, MB_ICONHAND},
        {"a bad argument", true, true, -8, 1521, Medium::kRefused, failed, MB_ICONHAND},
        {"another failure", true, true, 5, 1521, Medium::kRefused, failed, MB_ICONHAND},
        {"no library open", true, false, -1, 1521, Medium::kRefused, failed, MB_ICONHAND},
        {"no binding", false, false, 0, -1, Medium::kRefused, nullptr, 0},
    };
    // One folder serves every row, but each row makes a fresh medium so that its check starts
    // untested.
    MediaFolder f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Medium> medium = f.make("A.QVR");
        ASSERT_TRUE(medium);
        BoxRecorder boxes;
        // The unique_ptr stays empty for the unregistered row, so no binding exists and the check
        // must answer without one.
        std::unique_ptr<ScriptedBinding> binding(c.registered ? new ScriptedBinding(c.result, c.open) : nullptr);
        EXPECT_EQ(medium->check(nullptr), c.answer);
        EXPECT_EQ(medium->checkStatus(), c.status);
        if (binding) {
            // The binding is given the full path, the folder path followed by "\A.QVR", exactly
            // once.
            ASSERT_EQ(binding->paths.size(), 1u);
            EXPECT_EQ(binding->paths[0], f.dir.path() + "\\A.QVR");
        }
        if (c.message) {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text.substr(0, std::strlen(c.message)), c.message);
            EXPECT_EQ(g_boxes[0].title, "DARVENTO EX");
            // MB_ICONMASK keeps only the icon bits of the style, so other style flags don't
            // disturb the comparison.
            EXPECT_EQ(g_boxes[0].style & MB_ICONMASK, c.icon);
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
        // A second check is silent and asks nothing.
        g_boxes.clear();
        // The first result is kept in checkStatus. A second check answers 0, keeps that status,
        // shows no box and does not call the binding again.
        EXPECT_EQ(medium->check(nullptr), 0);
        EXPECT_EQ(medium->checkStatus(), c.status);
        EXPECT_TRUE(g_boxes.empty());
        if (binding) {
            EXPECT_EQ(binding->paths.size(), 1u);
        }
    }

    // Unregistering another binding leaves the registered one.
    ScriptedBinding kept(0, true);
    {
        // Registering kept again while replaced is registered makes kept current. replaced's
        // destructor then unregisters a binding that is no longer current, and kept must stay.
        ScriptedBinding replaced(0, true);
        toolkit::registerRawFileBinding(&kept);
    }
    EXPECT_EQ(toolkit::rawFileBinding(), &kept);
}

TEST(Media, InformationLines) {
    MediaFolder f;
    Ref<Medium> medium = f.make("A.QVR");
    ASSERT_TRUE(medium);
    auto* qvr = static_cast<QVRFile*>(medium.get());
    const std::string fileDate = dateText(medium->modifiedTime());
    // Starts with "old" so that a call which writes nothing would be seen.
    TextLabel line("old");

    // The qualified call skips the override and gives the base line. 3,000 bytes shows as "2 KB",
    // which matches dividing by 1,024 and dropping the fraction.
    medium->Medium::infoLine(line);
    EXPECT_EQ(std::string(line.text()), "2 KB   " + fileDate) << "the size and time line";
    medium->infoLine(line);
    EXPECT_EQ(std::string(line.text()), "0 X 0   " + fileDate) << "no record: size and file time";
    qvr->setSize(framework::Point(640, 480));
    medium->infoLine(line);
    EXPECT_EQ(std::string(line.text()), "640 X 480   " + fileDate);

    const char taken[] = "2006:05:04 12:34:56";
    const std::string takenText = exifDateText(taken);
    // Without Exif formatting, takenText would be the lone blank that the "no date" row expects,
    // and the rows could not tell the two apart.
    ASSERT_NE(takenText, " ") << "the framework formats Exif dates";
    // The rows show the camera field holding at most 127 bytes. A 130-byte Make is cut to 127; at
    // 127 the blank after Make is dropped; at 126 only the blank fits and the Model is left out.
    const std::string m126(126, 'M'), m127(127, 'M'), m130(130, 'M');
    struct Case {
        const char* what;
        const char* lines[5];
        std::string camera;
        std::string date;
    };
    const Case cases[] = {
        {"all lines", {"QUORIVAN", "KV-7", taken, "1/60", "F2.8"}, "QUORIVAN KV-7", takenText},
        {"no Make", {nullptr, "KV-7", taken, "1/60", "F2.8"}, "KV-7", takenText},
        {"no Model", {"QUORIVAN", nullptr, taken, "1/60", "F2.8"}, "QUORIVAN ", takenText},
        {"no date", {"QUORIVAN", "KV-7", nullptr, "", ""}, "QUORIVAN KV-7", " "},
        {"a 127-character Make", {m127.c_str(), "KV-7", taken, "1/60", "F2.8"}, m127, takenText},
        {"a longer Make", {m130.c_str(), "KV-7", taken, "1/60", "F2.8"}, m127, takenText},
        {"room for the blank only", {m126.c_str(), "KV-7", taken, "1/60", "F2.8"}, m126 + " ", takenText},
    };
    for (const Case& c : cases) {
        qvr->displayInfo().lines = toolkit::StringBlock::fromArray(5, c.lines);
        qvr->displayInfo().qualityClass = 2;
        medium->infoLine(line);
        // A null exposure or aperture shows as empty text, but the three-blank separators around
        // it remain.
        const std::string exposure = c.lines[3] ? c.lines[3] : "";
        const std::string aperture = c.lines[4] ? c.lines[4] : "";
        EXPECT_EQ(std::string(line.text()),
                  c.camera + "   640 X 480   " + c.date + "   " + exposure + "   " + aperture + "   CCD-RAW")
            << c.what;
    }

    // Other kinds name their quality class from string 50.
    Ref<JpegMedium> jpeg(new JpegMedium);
    jpeg->setSize(framework::Point(8, 6));
    const char* lines[5] = {"M", "X", taken, "1/8", "F4"};
    jpeg->displayInfo().lines = toolkit::StringBlock::fromArray(5, lines);
    const char* classes[] = {"BASIC(JPEG)", "NORMAL(JPEG)", "FINE(JPEG)", "Hi(TIFF-YC)", "Hi(TIFF-RGB)", ""};
    for (int q = 0; q <= 5; ++q) {
        // Classes 0 to 4 name their labels; the sixth pass sets -1, which gives an empty label
        // after the last separator.
        jpeg->displayInfo().qualityClass = q == 5 ? -1 : q;
        jpeg->infoLine(line);
        EXPECT_EQ(std::string(line.text()), "M X   8 X 6   " + takenText + "   1/8   F4   " + classes[q]) << q;
    }

    // A line longer than 511 bytes is cut at a whole character.
    const unsigned old = toolkit::setAnsiCodePage(932);
    std::string wide;
    while (wide.size() < 600) wide += "\x82\xA0";
    const char* longLines[5] = {"M", "X", taken, "a", wide.c_str()};
    // Exposures of one and two bytes shift the wide text by one byte, so a cut at one fixed byte
    // would split a pair in one of the two runs; each run keeps 510 or 511 bytes.
    for (const char* exposure : {"a", "ab"}) {
        longLines[3] = exposure;
        jpeg->displayInfo().lines = toolkit::StringBlock::fromArray(5, longLines);
        jpeg->infoLine(line);
        const std::string kept = line.text();
        EXPECT_GE(kept.size(), 510u) << exposure;
        EXPECT_LE(kept.size(), 511u) << exposure;
        const std::size_t start = kept.find('\x82');
        ASSERT_NE(start, std::string::npos);
        EXPECT_EQ((kept.size() - start) % 2, 0u) << "no half character at the end";
    }
    toolkit::setAnsiCodePage(old);

    // A refused medium has no line.
    qvr->setCheckStatus(Medium::kRefused);
    medium->infoLine(line);
    EXPECT_STREQ(line.text(), "");
    medium->Medium::infoLine(line);
    EXPECT_STREQ(line.text(), "");
}
