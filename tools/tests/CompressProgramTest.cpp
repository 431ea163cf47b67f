// preskald started by the test.  With the real compression library beside
// it: generated raw files compressed into COMPRESS_<n> folders, read back by
// the development library to the same raw samples, and handed back to the
// host viewer stand-in.  With a scripted stand-in library beside a copy of
// the program in a scratch folder: the order of the library calls, the
// progress, the results and their errors, cancel and close.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "DevLibrary.h"
#include "DevelopSample.h"
#include "ImageInfo.h"
#include "ProgramHarness.h"
#include "QvrBuilder.h"
#include "RawDevApi.h"
#include "ScratchDir.h"
#include "ToolFileList.h"
#include "ToolTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using tooltest::exists;
using tooltest::fileBytes;
using tooltest::fileText;
using tooltest::HostViewer;
using tooltest::ToolProcess;

// kCompleted and kReady are texts compared with tool.state(); kPreskaldName goes to ToolProcess
// with the program.
const char kPreskaldName[] = "{F413EC23-0C6C-47ed-B437-21635CF03616}";
const char kCompleted[] = "Completed.";
const char kReady[] = "Push the \"Convert\" button.";

// Example: paths C:\a and C:\b give "C:\a" "C:\b".
std::string quoted(const std::vector<std::string>& paths) {
    std::string line;
    for (const std::string& p : paths) line += (line.empty() ? "\"" : " \"") + p + "\"";
    return line;
}

// Removes a folder with its files and folders.
void removeTree(const std::string& folder) {
    // Files go before the folder, as RemoveDirectoryA removes only empty folders; attributes are
    // reset first, as DeleteFileA fails on a read-only file.
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

// A scratch folder whose subfolders (the output folders) go with it.
struct Folder {
    testkit::ScratchDir dir;
    // The body runs before dir's own destructor, so COMPRESS_1 to COMPRESS_3 and their contents
    // are gone before the scratch folder goes; higher numbers are left to dir.
    ~Folder() {
        for (int n = 1; n <= 3; ++n) removeTree(dir.file("COMPRESS_" + std::to_string(n)));
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    const std::string& path() const { return dir.path(); }
};

// Reads a big-endian 32-bit word; one that would run past the end reads as 0, so jpegSoftware then
// sees a length under 20.
std::uint32_t be32(const Bytes& b, size_t at) {
    return at + 4 > b.size() ? 0
                             : std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
                                   std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// ---- the stand-in library ------------------------------------------------------

// A copy of preskald in a scratch folder, the stand-in library beside it
// under the library's name, its script, and raw files that pass the queue's
// header test (the stand-in reads nothing of them).
class ScratchPreskald {
public:
    ScratchPreskald(const char* library, const std::string& script) {
        CopyFileA(tooltest::programPath("preskald.exe").c_str(), program().c_str(), FALSE);
        if (library) CopyFileA(tooltest::programPath(library).c_str(), folder_.file("KVQvrCmp.dll").c_str(), FALSE);
        folder_.dir.write("KVQvrCmp.script", Bytes(script.begin(), script.end()));
    }
    std::string program() const { return folder_.file("preskald.exe"); }
    const std::string& folder() const { return folder_.path(); }
    // Each raw file holds only rawHeader's bytes.
    std::string raw(const std::string& name) const { return folder_.dir.write(name, tooltest::rawHeader()); }
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        std::istringstream in(fileText(folder_.file("KVQvrCmp.log")));
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
    bool logged(const std::string& line) const {
        for (const std::string& l : log())
            if (l == line) return true;
        return false;
    }

private:
    Folder folder_;
};

const char kRecord[] = "record kind=0 compress=1 block=9 work=0 size=0 software=PRESKALD Ver.2.0 rest blank";

// The log without the output records, each of which must be the tool's.
std::vector<std::string> callsOf(const std::vector<std::string>& log) {
    std::vector<std::string> calls;
    for (const std::string& line : log) {
        if (line.compare(0, 7, "record ") == 0)
            EXPECT_EQ(kRecord, line);
        else
            calls.push_back(line);
    }
    return calls;
}

// The calls of one file that goes through the library without a failure.
std::vector<std::string> fileCalls(const std::string& name, int percent,
                                   const std::vector<std::string>& progress = {}) {
    // One file's calls in order: percent is the total shown when Compress starts, progress lines
    // go between Compress and its result, and NAME is replaced, so Close NAME = 0 becomes Close
    // A.QVR = 0.
    std::vector<std::string> calls = {
        "Init 0 = 0",
        "Open " + name + " kind=0 = 0",
        "Compress " + name + " -> COMPRESS_1\\" + name + " [Total progress : " + std::to_string(percent) + " %]",
    };
    calls.insert(calls.end(), progress.begin(), progress.end());
    for (const char* line : {"Compress = 0", "Close NAME = 0", "Exit = 0"}) {
        std::string l = line;
        if (l.find("NAME") != std::string::npos) l.replace(l.find("NAME"), 4, name);
        calls.push_back(l);
    }
    return calls;
}

// Joins call lists so a case can chain one file's calls after another's.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FakeCase {
    const char* name;
    const char* library;  // the stand-in copied as the library; null: none
    const char* script;
    std::vector<std::string> boxes;  // captions, in the order shown
    bool programEnds;                // else the run ends in `endState`
    bool convertAgain;               // Convert is pressed again once the first run stopped,
                                     // after the output folder was removed
    const char* endState;
    std::vector<std::string> rows;   // output column
    std::vector<std::string> calls;  // the library's log, output records left out
};

const std::string kA = "A.QVR", kB = "B.QVR";
const char kFake[] = "FakeQvrCmp.DLL";

std::vector<FakeCase> fakeCases() {
    // With two files each file's share of the total is 50 %; at its start a file shows 6 % of its
    // share, 3 % for A and 50 + 3 = 53 % for B.
    const std::vector<std::string> done = {"COMPRESS_1\\A.QVR", "COMPRESS_1\\B.QVR"};
    const std::vector<std::string> startA = {"Init 0 = 0", "Open A.QVR kind=0 = 0",
                                             "Compress A.QVR -> COMPRESS_1\\A.QVR [Total progress : 3 %]"};
    // A progress of 40 adds 40 % of the share, 0 + 20 = 20 % for A and 50 + 20 = 70 % for B; a
    // progress of 100 shows only the files done, 0 % and 50 %. Every case whose program ends logs
    // detach last, and without a library nothing is logged.
    return {
        {"each file: Init, Open, Compress, Close, Exit; 6 % of its share at its start", kFake, "", {}, false, false,
         kCompleted, done, fileCalls(kA, 3) + fileCalls(kB, 53)},
        // At 100 the file's share is no longer added: the total shows the files done.
        {"the library's percentages add their share to the total", kFake, "progress = 40 100\n", {}, false, false,
         kCompleted, done,
         fileCalls(kA, 3, {"progress 40 -> 0 [Total progress : 20 %]", "progress 100 -> 0 [Total progress : 0 %]"}) +
             fileCalls(kB, 53,
                       {"progress 40 -> 0 [Total progress : 70 %]", "progress 100 -> 0 [Total progress : 50 %]"})},
        {"-11: E016, the same file is next and Convert goes on, into its folder made again", kFake, "Compress.1 = -11\n", {"PRESKALD (E016)"},
         false, true, kCompleted, done,
         startA + std::vector<std::string>{"Compress = -11", "Close A.QVR = 0", "Exit = 0"} + fileCalls(kA, 3) +
             fileCalls(kB, 53)},
        {"-9: E001 and the program ends", kFake, "Compress.1 = -9\n", {"PRESKALD (E001)"}, true, false, "", {},
         startA + std::vector<std::string>{"Compress = -9", "Close A.QVR = 0", "Exit = 0", "detach"}},
        {"-2: E012 and the program ends", kFake, "Compress.1 = -2\n", {"PRESKALD (E012)"}, true, false, "", {},
         startA + std::vector<std::string>{"Compress = -2", "Close A.QVR = 0", "Exit = 0", "detach"}},
        {"a failing Init: E012", kFake, "Init.1 = -1\n", {"PRESKALD (E012)"}, true, false, "", {},
         {"Init 0 = -1", "detach"}},
        {"a failing Exit: E012", kFake, "Exit.1 = -1\n", {"PRESKALD (E012)"}, true, false, "", {},
         startA + std::vector<std::string>{"Compress = 0", "Close A.QVR = 0", "Exit = -1", "detach"}},
        {"a failing Close: E012", kFake, "Close.1 = -12\n", {"PRESKALD (E012)"}, true, false, "", {},
         startA + std::vector<std::string>{"Compress = 0", "Close A.QVR = -12", "Exit = 0", "detach"}},
        {"a file the library refuses to compress: E012 and the program ends", kFake, "Compress.1 = -7\n",
         {"PRESKALD (E012)"}, true, false, "", {},
         startA + std::vector<std::string>{"Compress = -7", "Close A.QVR = 0", "Exit = 0", "detach"}},
        {"a file the library cannot open: E012 and the program ends, without Close", kFake, "Open.1 = -3\n",
         {"PRESKALD (E012)"}, true, false, "", {},
         {"Init 0 = 0", "Open A.QVR kind=0 = -3", "Exit = 0", "detach"}},
        {"no library: E012 at the start", nullptr, "", {"PRESKALD (E012)"}, true, false, "", {}, {}},
        {"an entry point missing: E012 at the start", "FakeQvrCmpNoClose.DLL", "", {"PRESKALD (E012)"}, true, false,
         "", {}, {"detach"}},
    };
}

TEST(CompressWithStandInLibrary, CallsProgressResultsAndErrors) {
    // Each case gets its own scratch copy, so logs and output folders do not carry over.
    for (const FakeCase& c : fakeCases()) {
        SCOPED_TRACE(c.name);
        ScratchPreskald preskald(c.library, c.script);
        const std::string a = preskald.raw(kA), b = preskald.raw(kB);
        {
            ToolProcess tool(preskald.program(), quoted({a, b}), kPreskaldName);
            ASSERT_TRUE(tool.started());
            const bool startFails = !c.library || std::string(c.library) != kFake;  // the dialog never shows
            if (!startFails) {
                ASSERT_TRUE(tool.press());
            }
            // Each box's text holds what it must say.
            const std::pair<const char*, std::string> texts[] = {
                {"PRESKALD (E016)", "Conversion is canceled."},
                {"PRESKALD (E001)", "Disk is full.\r\nConversion is stopped."},
                {"PRESKALD (E012)", ""},
            };
            // Boxes are closed in the listed order; closeBox gives <no box> when the caption never
            // appeared.
            for (const std::string& caption : c.boxes) {
                const std::string text = tool.closeBox(caption);
                EXPECT_NE("<no box>", text) << caption;
                for (const auto& t : texts) {
                    if (caption == t.first) {
                        EXPECT_NE(std::string::npos, text.find(t.second)) << text;
                    }
                }
            }
            // After the first run stops, the tool is ready again with blank rows. RemoveDirectoryA
            // succeeds only on an empty folder, so this assertion also requires the cancelled file
            // to have left nothing in COMPRESS_1.
            if (c.convertAgain) {
                ASSERT_TRUE(tooltest::waitFor([&] { return tool.state() == kReady; }));
                EXPECT_EQ((std::vector<std::string>{"", ""}), tool.outputs());
                // The folder is made again when the file's turn comes.
                ASSERT_TRUE(RemoveDirectoryA((preskald.folder() + "\\COMPRESS_1").c_str()));
                ASSERT_TRUE(tool.press());
            }
            // The log is compared in both branches, so each case also fixes what the library was
            // asked before the program ended or the run settled.
            if (c.programEnds) {
                EXPECT_TRUE(tool.waitEnded()) << "the program ends";
            } else {
                EXPECT_TRUE(tooltest::waitFor([&] { return tool.state() == c.endState; })) << tool.state();
                EXPECT_EQ(c.rows, tool.outputs());
            }
            EXPECT_EQ(c.calls, callsOf(preskald.log()));
        }
    }
}

TEST(CompressWithStandInLibrary, ClosingDuringACompressionCancelsItAndFreesTheLibraryAfterwards) {
    // The script holds the first Compress; the logged line blocked shows the worker is inside the
    // library before WM_CLOSE is posted.
    ScratchPreskald preskald(kFake, "Compress.1 = block\n");
    const std::string a = preskald.raw(kA), b = preskald.raw(kB);
    ToolProcess tool(preskald.program(), quoted({a, b}), kPreskaldName);
    ASSERT_TRUE(tool.press());
    ASSERT_TRUE(tooltest::waitFor([&] { return preskald.logged("blocked"); }));
    PostMessageA(tool.dialog(), WM_CLOSE, 0, 0);
    // Closing during the run shows the cancel box E016 before the program ends.
    EXPECT_NE("<no box>", tool.closeBox("PRESKALD (E016)"));
    ASSERT_TRUE(tool.waitEnded());
    const std::vector<std::string> calls = callsOf(preskald.log());
    // The last six calls fix the order: the progress call at 50 answered -1, Compress returns -11,
    // Close and Exit follow, and detach comes last.
    ASSERT_GE(calls.size(), 6u);
    // The cancel reached the library; it was freed only after the worker left it.
    EXPECT_EQ((std::vector<std::string>{"blocked", "progress 50 -> -1", "Compress = -11", "Close A.QVR = 0",
                                        "Exit = 0", "detach"}),
              std::vector<std::string>(calls.end() - 6, calls.end()));
    // B was never started, so its output does not exist.
    EXPECT_FALSE(exists(preskald.folder() + "\\COMPRESS_1\\B.QVR"));
}

// ---- the real library ------------------------------------------------------------

// The raw sample buffer of a raw file as RD0ADF36.DLL reads it for the
// develop sample's block.
class RawSamples {
public:
    // Each entry point of RD0ADF36.DLL is looked up by name; the library counts as initialised
    // only when KVQvrDescent exists and returns 0, and only then does the destructor call
    // KVQvrAscent.
    RawSamples() {
        descent_ = lib_.get<KVQvrDescentFn>("KVQvrDescent");
        ascent_ = lib_.get<KVQvrAscentFn>("KVQvrAscent");
        nejirinbou_ = lib_.get<KVQvrNejirinbouFn>("KVQvrNejirinbou");
        nichirindate_ = lib_.get<KVQvrNichirindateFn>("KVQvrNichirindate");
        open_ = lib_.get<KVQvrKudagombeFn>("KVQvrKudagombe");
        close_ = lib_.get<KVQvrOyabicchaFn>("KVQvrOyabiccha");
        gurukun_ = lib_.get<KVQvrGurukunFn>("KVQvrGurukun");
        sasamuro_ = lib_.get<KVQvrSasamuroFn>("KVQvrSasamuro");
        initialised_ = descent_ && descent_("sRGB IEC61966-2.1/0/") == 0;
    }
    ~RawSamples() {
        if (initialised_) ascent_();
    }
    // ready also needs every other entry point, so a test asserts it before reading.
    bool ready() const {
        return initialised_ && ascent_ && nejirinbou_ && nichirindate_ && open_ && close_ && gurukun_ && sasamuro_;
    }
    // Empty when a call fails.
    Bytes read(const Bytes& file, const devsample::SampleOptions& o) {
        // The develop block comes from the options alone, so source and output reads with the same
        // options ask for the same samples.
        const paramgen::Block block = devsample::developBlock(o);
        const void* b = block.bytes.data();
        std::int32_t figures[4] = {};
        // figures[2] sizes the info buffer beyond kImageInfoFixedSize.
        if (nejirinbou_(b, figures) != 0) return {};
        const std::vector<std::int32_t> words = devsample::developSize(o);
        DevelopSize size{};
        // developSize's words are copied byte for byte and must hold at least sizeof(DevelopSize)
        // bytes.
        std::memcpy(&size, words.data(), sizeof size);
        std::uint32_t bytes = 0;
        // bytes receives the size of the sample buffer.
        if (nichirindate_(b, size, &bytes) != 0) return {};
        // The read works on a copy; the handle gets kQvrSourceMemory and the copy's size.
        Bytes copy = file;
        QvrHandle h{kQvrSourceMemory, static_cast<std::int32_t>(copy.size()), nullptr};
        if (open_(copy.data(), &h) != 0) return {};
        Bytes info(rawdev::kImageInfoFixedSize + static_cast<std::uint32_t>(figures[2]), 0);
        Bytes samples(bytes, 0);
        const bool read = gurukun_(&h, info.data()) == 0 && sasamuro_(&h, b, info.data(), samples.data()) == 0;
        // close_ runs after any successful open, whether or not info and samples were read.
        close_(&h);
        return read ? samples : Bytes();
    }

private:
    testkit::DevLibrary lib_{"RD0ADF36.DLL"};
    bool initialised_ = false;
    KVQvrDescentFn descent_ = nullptr;
    KVQvrAscentFn ascent_ = nullptr;
    KVQvrNejirinbouFn nejirinbou_ = nullptr;
    KVQvrNichirindateFn nichirindate_ = nullptr;
    KVQvrKudagombeFn open_ = nullptr;
    KVQvrOyabicchaFn close_ = nullptr;
    KVQvrGurukunFn gurukun_ = nullptr;
    KVQvrSasamuroFn sasamuro_ = nullptr;
};

// The Software text of the embedded JPEG's IFD0, read straight from the
// bytes; "<none>" when the JPEG has no Exif block or no such tag.
std::string jpegSoftware(const Bytes& file) {
    // The JPEG's offset and length are big-endian words at bytes 84 and 88; a JPEG past the file's
    // end or under 20 bytes counts as having no Software text.
    const size_t jpeg = be32(file, 84), length = be32(file, 88);
    if (jpeg + length > file.size() || length < 20) return "<none>";
    const Bytes j(file.begin() + jpeg, file.begin() + jpeg + length);
    // The Exif APP1 among the segments before the image data.
    size_t tiff = 0;
    // After the two-byte start marker each segment begins with FF and a marker byte, then a
    // big-endian length that counts itself, so the next lies 2 + length further on; the walk stops
    // at marker DA, at a byte other than FF, or near the end.
    for (size_t at = 2; at + 10 < j.size() && j[at] == 0xFF && j[at + 1] != 0xDA;
         at += 2 + (size_t(j[at + 2]) << 8 | j[at + 3])) {
        if (j[at + 1] == 0xE1 && std::memcmp(&j[at + 4], "Exif\0\0", 6) == 0) {
            // The TIFF header follows two marker bytes, two length bytes and the six bytes
            // Exif\0\0: an APP1 at 2 puts it at 12.
            tiff = at + 10;
            break;
        }
    }
    if (tiff == 0) return "<none>";
    const bool le = j[tiff] == 'I';
    auto u16 = [&](size_t at) -> std::uint32_t {
        return at + 2 > j.size() ? 0 : le ? j[at] | j[at + 1] << 8 : j[at] << 8 | j[at + 1];
    };
    auto u32 = [&](size_t at) -> std::uint32_t {
        return at + 4 > j.size() ? 0 : le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    // IFD0's offset counts from the TIFF header; its 2-byte entry count is followed by 12-byte
    // entries.
    const size_t ifd0 = tiff + u32(tiff + 4);
    const std::uint32_t entries = u16(ifd0);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const size_t e = ifd0 + 2 + 12 * i;
        // Tag 305 is Software and type 2 ASCII; other entries are skipped.
        if (u16(e) != 305 || u16(e + 2) != 2) continue;
        const std::uint32_t count = u32(e + 4);
        // Up to 4 bytes sit in the entry's value field, more at an offset from the TIFF header:
        // PRESKALD Ver.2.0 with its zero is 17 bytes, so it is read through the offset; strnlen
        // drops the zero.
        const size_t at = count <= 4 ? e + 8 : tiff + u32(e + 8);
        if (at + count > j.size()) return "<bad>";
        return std::string(reinterpret_cast<const char*>(&j[at]), strnlen(reinterpret_cast<const char*>(&j[at]), count));
    }
    return "<none>";
}

// One generated source: twoSets adds a second plane set, version goes into the header, strided
// changes the first plane set's layout.
struct RealFile {
    const char* name;
    bool twoSets;
    const char* version;
    bool strided;
};

devsample::SampleOptions sampleOptions(bool twoSets) {
    devsample::SampleOptions o;
    o.width = 120;
    o.height = 48;
    o.secondPlaneSet = twoSets;
    return o;
}

testkit::QvrSpec realSpec(const RealFile& f) {
    testkit::QvrSpec spec = devsample::rawSpec(sampleOptions(f.twoSets));
    spec.version = f.version;
    for (testkit::QvrPlaneSetSpec& set : spec.planeSets) set.compressed = false;  // the tool compresses them
    // STRIDED differs from CONTIG only in the first plane set's Strided layout, block 240 and
    // stride 300.
    if (f.strided) {
        spec.planeSets[0].layout = testkit::SectionLayout::Strided;
        spec.planeSets[0].block = 240;
        spec.planeSets[0].stride = 300;
    }
    return spec;
}

TEST(CompressWithRealLibrary, OutputsHoldTheSourcesSamplesInCompressFoldersBesideThem) {
    RawSamples reader;
    ASSERT_TRUE(reader.ready());
    Folder one, two;
    // Since COMPRESS_1 exists before the start, this folder's outputs go into COMPRESS_2.
    ASSERT_TRUE(CreateDirectoryA(one.file("COMPRESS_1").c_str(), nullptr)) << "left by an earlier start";
    const RealFile files[] = {
        {"CONTIG.QVR", false, "0201", false},
        {"STRIDED.QVR", false, "0201", true},
        {"TWOSETS.QVR", true, "0201", false},
        {"OLDHEAD.QVR", false, "0200", false},
    };
    std::vector<std::string> queue;
    std::vector<Bytes> sources;
    for (const RealFile& f : files) {
        testkit::QvrBuilder builder(realSpec(f));
        builder.writeFile(one.file(f.name));
        queue.push_back(one.file(f.name));
        sources.push_back(builder.bytes());
    }
    // The second CONTIG.QVR finds its name taken and gets CONTIG_1.QVR, while OTHER.QVR in another
    // folder gets that folder's own COMPRESS_1.
    queue.push_back(one.file("CONTIG.QVR"));  // queued twice
    testkit::QvrBuilder other(realSpec(files[0]));
    other.writeFile(two.file("OTHER.QVR"));
    queue.push_back(two.file("OTHER.QVR"));

    ToolProcess tool(tooltest::programPath("preskald.exe"), quoted(queue), kPreskaldName);
    ASSERT_TRUE(tool.run(kCompleted));
    EXPECT_EQ((std::vector<std::string>{"COMPRESS_2\\CONTIG.QVR", "COMPRESS_2\\STRIDED.QVR", "COMPRESS_2\\TWOSETS.QVR",
                                        "COMPRESS_2\\OLDHEAD.QVR", "COMPRESS_2\\CONTIG_1.QVR",
                                        "COMPRESS_1\\OTHER.QVR"}),
              tool.outputs());

    struct Check {
        std::string output;
        const RealFile& file;
        const Bytes& source;
    } checks[] = {
        {one.file("COMPRESS_2\\CONTIG.QVR"), files[0], sources[0]},
        {one.file("COMPRESS_2\\STRIDED.QVR"), files[1], sources[1]},
        {one.file("COMPRESS_2\\TWOSETS.QVR"), files[2], sources[2]},
        {one.file("COMPRESS_2\\OLDHEAD.QVR"), files[3], sources[3]},
        {one.file("COMPRESS_2\\CONTIG_1.QVR"), files[0], sources[0]},
        {two.file("COMPRESS_1\\OTHER.QVR"), files[0], other.bytes()},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.output);
        const Bytes out = fileBytes(c.output);
        ASSERT_GT(out.size(), 148u);
        // Every output carries 0201 at bytes 16 to 19, OLDHEAD's 0200 source included.
        EXPECT_EQ("0201", std::string(out.begin() + 16, out.begin() + 20));
        const unsigned sets = c.file.twoSets ? 2 : 1;
        for (unsigned set = 0; set < sets; ++set) {
            // Each plane set's record lies 28 bytes after the previous: data offset at 100 + 28 ×
            // set, flag at 108 + 28 × set; BZh stands four bytes past the offset.
            const size_t offset = be32(out, 100 + 28 * set), flag = be32(out, 108 + 28 * set);
            EXPECT_EQ(1u, flag) << "plane set " << set + 1 << " is compressed";
            ASSERT_LT(offset + 7, out.size());
            EXPECT_EQ("BZh", std::string(out.begin() + offset + 4, out.begin() + offset + 7)) << "plane set " << set + 1;
        }
        EXPECT_EQ("PRESKALD Ver.2.0", jpegSoftware(out));
        const devsample::SampleOptions o = sampleOptions(c.file.twoSets);
        // Both reads use the same options, so equal buffers mean every raw sample survived; two
        // failed reads would also compare equal, hence the check that the source reads.
        const Bytes expected = reader.read(c.source, o);
        ASSERT_FALSE(expected.empty()) << "the source reads";
        EXPECT_TRUE(expected == reader.read(out, o)) << "the raw samples are the source's";
    }
    EXPECT_FALSE(exists(one.file("COMPRESS_1\\CONTIG.QVR"))) << "an earlier start's folder is not used";
}

// HostViewer stands in for the host viewer and records each call; builder writes the same
// uncompressed raw file under any name.
class CompressHandBack : public ::testing::Test {
protected:
    Folder dir;
    HostViewer host;
    testkit::QvrBuilder builder{realSpec({"", false, "0201", false})};

    std::string raw(const std::string& name) {
        builder.writeFile(dir.file(name));
        return dir.file(name);
    }
    std::string text(const std::string& name, const std::string& content) {
        return dir.dir.write(name, Bytes(content.begin(), content.end()));
    }
};

TEST_F(CompressHandBack, XmlListHandsEachOutputBackInAListOfItsOwn) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR");
    // The XML list is the only argument; its header values and each filename's rot must come back
    // in the lists handed over.
    const std::string list = text("chosen.xml",
        "<?xml version=\"1.0\"?>\r\n<filelist>\r\n<guid update=\"0\">{G-2}</guid>\r\n"
        "<mypath>C:\\Viewer\\viewer.exe</mypath>\r\n<lang>1033</lang>\r\n"
        "<color match=\"1\" engine=\"E2\">sRGB</color>\r\n<regid>R-3</regid>\r\n"
        "<filename rot=\"1\">\r\n" + a + "\r\n</filename>\r\n"
        "<filename rot=\"3\">\r\n" + b + "\r\n</filename>\r\n</filelist>\r\n");
    ToolProcess tool(tooltest::programPath("preskald.exe"), quoted({list}), kPreskaldName);
    ASSERT_TRUE(tool.run(kCompleted));
    // The list given to the tool is deleted after reading.
    EXPECT_FALSE(exists(list));
    // Each output goes back in a list of its own, so the host is called twice.
    ASSERT_TRUE(tooltest::waitFor([&] { return host.calls() == 2; }));
    const std::string outputs[] = {dir.file("COMPRESS_1\\A0001.QVR"), dir.file("COMPRESS_1\\A0002.QVR")};
    const int rotations[] = {1, 3};
    for (int i = 0; i < 2; ++i) {
        const int n = host.callHandingBack(outputs[i]);
        ASSERT_NE(0, n) << outputs[i];
        tools::ToolFileList handed;
        ASSERT_EQ(tools::kListOk, tools::readToolFileList(host.list(n), handed, false)) << n;
        EXPECT_EQ(tooltest::programPath("preskald.exe"), handed.mypath);
        EXPECT_EQ("{G-2}", handed.guid);
        EXPECT_EQ("sRGB", handed.color);
        EXPECT_EQ(std::vector<std::string>{outputs[i]}, handed.fileNames);
        // Each handed list names preskald as mypath, keeps guid and color, and holds one file with
        // that file's rot, 1 and 3.
        EXPECT_EQ(std::vector<std::int32_t>{rotations[i]}, handed.rot);
        // The host's command line begins with its program in quotes followed by a quoted argument.
        EXPECT_EQ(0u, host.recorded(n, "cmd").find("\"" + host.program() + "\" \""));
    }
    EXPECT_TRUE(exists(outputs[0]) && exists(outputs[1]));
}

TEST_F(CompressHandBack, TmpListOpensTheViewerOnTheOutputFolderOnce) {
    const std::string a = raw("A0001.QVR"), b = raw("A0002.QVR");
    // A .tmp list holds plain paths, one per line.
    const std::string list = text("paths.tmp", a + "\r\n" + b + "\r\n");
    ToolProcess tool(tooltest::programPath("preskald.exe"), quoted({list}), kPreskaldName);
    ASSERT_TRUE(tool.run(kCompleted));
    EXPECT_FALSE(exists(list));
    EXPECT_EQ((std::vector<std::string>{"COMPRESS_1\\A0001.QVR", "COMPRESS_1\\A0002.QVR"}), tool.outputs());
    ASSERT_TRUE(tooltest::waitFor([&] { return host.calls() == 1; }));
    // The host is called once, with the output folder rather than the files, and no second call
    // exists.
    EXPECT_EQ("\"" + host.program() + "\" \"" + dir.file("COMPRESS_1") + "\"", host.recorded(1, "cmd"));
    EXPECT_FALSE(exists(host.call(2)));
}

}  // namespace
