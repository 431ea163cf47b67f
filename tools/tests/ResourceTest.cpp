// Both programs' resources read from the built files as data: string tables
// in the four languages, the dialog templates, the icon and the version; and
// the error boxes built from those strings, read through a message-box seam.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ToolErrors.h"
#include "ToolTestSupport.h"

namespace {

// The four languages each program's tables and dialogs are checked in; FindResourceExA matches a
// language exactly, with no fallback.
const WORD kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
const WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const WORD kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
const WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
const WORD kLanguages[] = {kGerman, kEnglish, kFrench, kJapanese};

// Converts n UTF-16 units, so the text needs no terminator. A size of 0 from the first call, for
// empty or failing input, gives an empty string.
std::string utf8(const wchar_t* text, int n) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, n, &out[0], size, nullptr, nullptr);
    return out;
}

// A program loaded as a data file.
class ProgramData {
public:
    // path_ is declared before module_, so it is set before the body uses it.
    // LOAD_LIBRARY_AS_DATAFILE maps the file for its resources without running its code; module_
    // stays null when loading fails, and tests assert that before reading.
    explicit ProgramData(const char* name) : path_(tooltest::programPath(name)) {
        module_ = LoadLibraryExA(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    ~ProgramData() {
        if (module_) FreeLibrary(module_);
    }
    HMODULE module() const { return module_; }
    const std::string& path() const { return path_; }

    // Looks up one exact language and returns null when type, name or language has no entry. The
    // pointer stays valid while this object keeps the module loaded. size receives the byte count
    // when it is asked for.
    const BYTE* resource(LPCSTR type, LPCSTR name, WORD language, DWORD* size = nullptr) const {
        HRSRC found = FindResourceExA(module_, type, name, language);
        if (!found) return nullptr;
        if (size) *size = SizeofResource(module_, found);
        return static_cast<const BYTE*>(LockResource(LoadResource(module_, found)));
    }
    // The entry of `language` exactly, as UTF-8; "<absent>" when there is none.
    std::string string(unsigned id, WORD language) const {
        // String tables are stored in bundles of 16 entries, each bundle named id / 16 + 1. For id
        // 317 that is bundle 20, entry 13.
        const BYTE* bundle = resource(RT_STRING, MAKEINTRESOURCEA(id / 16 + 1), language);
        if (!bundle) return "<absent>";
        // Each entry is a WORD length followed by that many UTF-16 units with no terminator, so
        // stepping 1 + length WORDs skips one entry.
        const auto* p = reinterpret_cast<const WORD*>(bundle);
        for (unsigned i = 0; i < id % 16; ++i) p += 1 + *p;
        // A zero length marks an unused slot, so an empty string also reads as "<absent>".
        if (*p == 0) return "<absent>";
        return utf8(reinterpret_cast<const wchar_t*>(p + 1), *p);
    }

private:
    std::string path_;
    HMODULE module_;
};

// ---- string tables ---------------------------------------------------------

struct StringCase {
    // File name of the program, used as the key into the test's map of loaded programs.
    const char* tool;
    unsigned id;
    // The exact text expected in the English table.
    const char* english;
    bool everyLanguage;  // the same text in all four tables
};

// Expected English entries per program and id. For rows marked true, all four tables must hold the
// same text.
const StringCase kEnglishStrings[] = {
    {"preskald.exe", 101, "Convert with PRESKALD.", false},
    {"preskald.exe", 102, "Convert with PRESKALD", false},
    {"preskald.exe", 103, "CATEGORY=EXTENSION", true},
    {"preskald.exe", 104, "EXTENSION=QVR", true},
    {"preskald.exe", 105, "PROCESS_TYPE=MULTI", true},
    {"preskald.exe", 106, "WIZARD=OFF", true},
    {"preskald.exe", 107, "CONTEXTMENU=PRIMARY", true},
    {"preskald.exe", 200, "PRESKALD", false},
    {"preskald.exe", 201, "Convert with PRESKALD", false},
    {"preskald.exe", 204, "Convert with PRESKALD", false},
    {"preskald.exe", 205, "5120", true},
    {"preskald.exe", 206, "E", true},
    {"preskald.exe", 207, "QVR", true},
    {"preskald.exe", 208, "M", true},
    {"preskald.exe", 212, "PRESKALD\\INDEX.HTM", true},
    {"preskald.exe", 213, "How to Use PRESKALD", false},
    {"preskald.exe", 301, "About PRESKALD", false},
    {"preskald.exe", 302, " is an unsupported CCD-RAW file. \r\nQueuing of this CCD-RAW is skipped.", false},
    {"preskald.exe", 306, " ", false},
    {"preskald.exe", 311, "PRESKALD", false},
    {"preskald.exe", 314, "Convert", false},
    {"preskald.exe", 316, "Specify the CCD-RAW files to be extracted.", false},
    {"preskald.exe", 317, "Push the \"Convert\" button.", false},
    {"preskald.exe", 318, "Converting CCD-RAW files.", false},
    {"preskald.exe", 319, "Completed.", false},
    {"preskald.exe", 320, "Total progress : ", false},
    {"preskald.exe", 321, "PRESKALD", false},
    {"preskald.exe", 323, "ANSI", false},
    {"preskald.exe", 324, "Courier New", false},
    {"preskald.exe", 325, "480", false},
    {"preskald.exe", 326, "216", false},
    {"preskald.exe", 327, " ", false},
    {"preskald.exe", 328, "{F413EC23-0C6C-47ed-B437-21635CF03616}", true},
    {"preskald.exe", 329, "{8C55F485-263D-4759-A7DF-9A461D3C69C1}", true},
    {"preskald.exe", 330, "{F8AC24ED-1530-4058-94E2-EB6EF171BF2B}", true},
    {"preskald.exe", 331, "82E57A99-6D73-4d65-977C-2D383E08F521", true},
    {"preskald.exe", 332, "(ERROR)", false},
    {"preskald.exe", 333, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\PelloraViewer.exe", true},
    {"preskald.exe", 335, "Unexpected error occurred.\nCannot acquire the file list.", false},
    {"preskald.exe", 336, "Not available because a tool of Selvane-Tool2 is using it.", false},
    {"preskald.exe", 337, "Disk is full.\r\nConversion is stopped.", false},
    {"preskald.exe", 340, "Can not generate the output file name. \r\nConversion of this CCD-RAW is skipped.", false},
    {"mirelda.exe", 101, "Extract Exif-JPEG from CCD-RAW.", false},
    {"mirelda.exe", 102, "Mirelda", false},
    {"mirelda.exe", 103, "CATEGORY=EXTENSION", true},
    {"mirelda.exe", 200, "Mirelda", false},
    {"mirelda.exe", 203, "Extract CCD-RAW Preview", false},
    {"mirelda.exe", 204, "Extract Exif-JPEG from CCD-RAW.", false},
    {"mirelda.exe", 205, "4096", true},
    {"mirelda.exe", 212, "MIRELDA\\INDEX.HTM", true},
    {"mirelda.exe", 213, "How to Use Mirelda", false},
    {"mirelda.exe", 301, "About Mirelda", false},
    {"mirelda.exe", 306, "Disk or folder is write-protected.\r\nExtracting of this CCD-RAW is skipped.", false},
    {"mirelda.exe", 307, "Can not genarate the output file name.\r\nExtracting of this CCD-RAW is skipped.", false},
    {"mirelda.exe", 308, "Disk is full.\r\nExtracting is stopped.", false},
    {"mirelda.exe", 309, "Extracting is canceled.", false},
    {"mirelda.exe", 311, "Mirelda", false},
    {"mirelda.exe", 314, "Extract", false},
    {"mirelda.exe", 317, "Push the \"Extract\" button.", false},
    {"mirelda.exe", 318, "Extracting files.  ", false},
    {"mirelda.exe", 319, "Extracting is completed.", false},
    {"mirelda.exe", 328, "{86E9D85C-B575-4dcf-96FB-0E278F78DFC2}", true},
    {"mirelda.exe", 329, "{8AD764FB-BF47-4219-B83E-2438BAEC1F60}", true},
    {"mirelda.exe", 330, "{8F05F0E8-5E74-47b5-B0BC-E6E0799BE30D}", true},
    {"mirelda.exe", 331, "82E57A99-6D73-4d65-977C-2D383E08F527", true},
    {"mirelda.exe", 337, " ", false},
};

TEST(ToolStrings, EnglishAndLanguageIndependentEntries) {
    // Holds pointers to the two stack objects below, which live for the whole test; each case
    // picks its program by file name.
    std::map<std::string, ProgramData*> programs;
    ProgramData preskald("preskald.exe"), mirelda("mirelda.exe");
    programs["preskald.exe"] = &preskald;
    programs["mirelda.exe"] = &mirelda;
    ASSERT_NE(nullptr, preskald.module());
    ASSERT_NE(nullptr, mirelda.module());
    for (const StringCase& c : kEnglishStrings) {
        const ProgramData& p = *programs[c.tool];
        // The English table is always checked; the language loop runs only for entries that must
        // not vary.
        EXPECT_EQ(c.english, p.string(c.id, kEnglish)) << c.tool << " " << c.id;
        if (!c.everyLanguage) continue;
        for (WORD language : kLanguages)
            EXPECT_EQ(c.english, p.string(c.id, language)) << c.tool << " " << c.id << " language " << language;
    }
}

TEST(ToolStrings, EveryIdExistsInAllFourLanguages) {
    std::vector<unsigned> ids;
    // 55 ids: 101 to 107, 200 to 208, 212, 213, and 301 to 340 without 310, 322 and 334. Each must
    // be present in all four languages of both programs.
    for (unsigned id = 101; id <= 107; ++id) ids.push_back(id);
    for (unsigned id = 200; id <= 208; ++id) ids.push_back(id);
    ids.push_back(212);
    ids.push_back(213);
    for (unsigned id = 301; id <= 340; ++id)
        if (id != 310 && id != 322 && id != 334) ids.push_back(id);
    for (const char* tool : {"preskald.exe", "mirelda.exe"}) {
        ProgramData p(tool);
        ASSERT_NE(nullptr, p.module()) << tool;
        for (WORD language : kLanguages)
            for (unsigned id : ids) {
                const std::string text = p.string(id, language);
                EXPECT_NE("<absent>", text) << tool << " " << id << " language " << language;
                EXPECT_FALSE(text.empty()) << tool << " " << id << " language " << language;
            }
        // Ids 209 to 211 must be missing from the English table of both programs.
        for (unsigned id : {209u, 210u, 211u}) EXPECT_EQ("<absent>", p.string(id, kEnglish)) << tool << " " << id;
    }
}

TEST(ToolStrings, JapaneseTablesChooseTheirFontAndColumns) {
    ProgramData preskald("preskald.exe"), mirelda("mirelda.exe");
    for (ProgramData* p : {&preskald, &mirelda}) {
        // Only the Japanese tables change entries 323 and 324, and German and French keep the
        // English values. Entries 325 and 326 differ between the programs only in Japanese.
        EXPECT_EQ("SHIFTJIS_CHARSET", p->string(323, kJapanese));
        EXPECT_EQ("ＭＳ ゴシック", p->string(324, kJapanese));
        for (WORD language : {kGerman, kFrench}) {
            EXPECT_EQ("ANSI", p->string(323, language));
            EXPECT_EQ("480", p->string(325, language));
            EXPECT_EQ("216", p->string(326, language));
        }
    }
    EXPECT_EQ("365", preskald.string(325, kJapanese));
    EXPECT_EQ("235", preskald.string(326, kJapanese));
    EXPECT_EQ("465", mirelda.string(325, kJapanese));
    EXPECT_EQ("135", mirelda.string(326, kJapanese));
}

// ---- dialog templates ------------------------------------------------------

struct TemplateItem {
    // Signed, so a control id stored as 0xFFFFFFFF compares as -1.
    int id;
    // Position and size in dialog units, as stored in the template.
    short x, y, cx, cy;
    DWORD style;
};

// What parseTemplate keeps of an extended dialog template: the window styles, the size, the
// caption, the font face and the controls in template order.
struct Template {
    DWORD style = 0, exStyle = 0;
    short cx = 0, cy = 0;
    std::string caption, face;
    std::vector<TemplateItem> items;
};

// An sz_Or_Ord field. 0xFFFF marks an ordinal, the marker plus one WORD value, so 2 WORDs are
// skipped. Otherwise it is a null-terminated UTF-16 string, skipped with its terminator and
// optionally returned as UTF-8; a leading 0 is an empty string one WORD long.
const WORD* skipSzOrOrd(const WORD* p, std::string* text = nullptr) {
    if (*p == 0xFFFF) return p + 2;
    const WORD* start = p;
    while (*p) ++p;
    if (text) *text = utf8(reinterpret_cast<const wchar_t*>(start), static_cast<int>(p - start));
    return p + 1;
}

// Rounds the offset from the resource start up to a multiple of 4: offset 22 becomes 24, and 24
// stays 24.
const WORD* alignDword(const WORD* p, const BYTE* base) {
    const size_t offset = reinterpret_cast<const BYTE*>(p) - base;
    return reinterpret_cast<const WORD*>(base + ((offset + 3) & ~size_t(3)));
}

bool parseTemplate(const BYTE* data, Template& t) {
    if (!data) return false;
    const auto* p = reinterpret_cast<const WORD*>(data);
    // WORD 0 must be version 1 and WORD 1 the 0xFFFF signature, so a classic template gives false.
    if (p[0] != 1 || p[1] != 0xFFFF) return false;  // extended templates only
    DWORD dw[3];
    // The three DWORDs after the signature are help id, extended style and style. They are copied
    // byte by byte rather than read through a cast.
    std::memcpy(dw, p + 2, sizeof dw);
    t.exStyle = dw[1];
    t.style = dw[2];
    // WORD 8 counts the controls and WORDs 9 to 12 are x, y, cx and cy; only the size is kept.
    const WORD count = p[8];
    t.cx = static_cast<short>(p[11]);
    t.cy = static_cast<short>(p[12]);
    // The menu, class and caption fields follow the fixed header at WORD 13.
    p = skipSzOrOrd(p + 13);  // menu
    p = skipSzOrOrd(p);       // class
    p = skipSzOrOrd(p, &t.caption);
    // With DS_SETFONT, point size, weight, italic and charset take 3 WORDs before the face name.
    if (t.style & DS_SETFONT) p = skipSzOrOrd(p + 3, &t.face);
    for (WORD i = 0; i < count; ++i) {
        // Each control starts on a DWORD boundary counted from the resource's first byte.
        p = alignDword(p, data);
        DWORD head[3];
        // A control's fixed part: help id, extended style and style (WORDs 0 to 5), then x, y, cx
        // and cy (6 to 9), then a DWORD id (10 and 11).
        std::memcpy(head, p, sizeof head);
        TemplateItem item{};
        item.style = head[2];
        item.x = static_cast<short>(p[6]);
        item.y = static_cast<short>(p[7]);
        item.cx = static_cast<short>(p[8]);
        item.cy = static_cast<short>(p[9]);
        DWORD id;
        std::memcpy(&id, p + 10, sizeof id);
        item.id = static_cast<int>(static_cast<LONG>(id));
        p = skipSzOrOrd(p + 12);  // class
        p = skipSzOrOrd(p);       // title
        // After the title comes a WORD count of creation-data bytes; the control ends after that
        // WORD and those bytes.
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p + 1) + *p);
        t.items.push_back(item);
    }
    return true;
}

// Returns the first control with that id, or null. The pointer points into t.items and stays valid
// while t is unchanged.
const TemplateItem* findItem(const Template& t, int id) {
    for (const TemplateItem& item : t.items)
        if (item.id == id) return &item;
    return nullptr;
}

// A negative cx leaves the size unchecked, which is used for the picture. ASSERT_NE here returns
// only from this helper, and the calling test goes on.
void expectItem(const Template& t, int id, short x, short y, short cx, short cy, const std::string& where) {
    const TemplateItem* item = findItem(t, id);
    ASSERT_NE(nullptr, item) << where << " control " << id;
    EXPECT_EQ(x, item->x) << where << " " << id;
    EXPECT_EQ(y, item->y) << where << " " << id;
    if (cx >= 0) {
        EXPECT_EQ(cx, item->cx) << where << " " << id;
        EXPECT_EQ(cy, item->cy) << where << " " << id;
    }
}

TEST(ToolTemplates, MainDialogIsTheSameInEveryLanguageButItsJapaneseFont) {
    for (const char* tool : {"preskald.exe", "mirelda.exe"}) {
        ProgramData p(tool);
        for (WORD language : kLanguages) {
            const std::string where = std::string(tool) + " language " + std::to_string(language);
            Template t;
            // Dialog 302 is the main dialog. False means it is missing or not an extended
            // template.
            ASSERT_TRUE(parseTemplate(p.resource(RT_DIALOG, MAKEINTRESOURCEA(302), language), t)) << where;
            EXPECT_EQ(419, t.cx) << where;
            EXPECT_EQ(198, t.cy) << where;
            EXPECT_EQ(language == kJapanese ? "ＭＳ ゴシック" : "Courier New", t.face) << where;
            EXPECT_TRUE(t.exStyle & WS_EX_ACCEPTFILES) << where;
            EXPECT_TRUE(t.exStyle & WS_EX_APPWINDOW) << where;
            EXPECT_EQ(WS_SYSMENU | WS_CAPTION | WS_VISIBLE, t.style & (WS_SYSMENU | WS_CAPTION | WS_VISIBLE)) << where;
            // Four controls: the hidden IDCANCEL, list 1000 and buttons 1001 and 1003.
            ASSERT_EQ(4u, t.items.size()) << where;
            expectItem(t, IDCANCEL, 163, 166, 50, 14, where);
            expectItem(t, 1000, 7, 6, 405, 154, where);
            expectItem(t, 1001, 259, 167, 75, 14, where);
            expectItem(t, 1003, 337, 167, 75, 14, where);
            EXPECT_FALSE(findItem(t, IDCANCEL)->style & WS_VISIBLE) << where;
            EXPECT_TRUE(findItem(t, 1001)->style & WS_DISABLED) << where;
            EXPECT_TRUE(findItem(t, 1003)->style & WS_DISABLED) << where;
            const DWORD list = findItem(t, 1000)->style;
            // Having LVS_TYPEMASK in the mask makes the check require report view itself, not just
            // its bits being set.
            EXPECT_EQ(DWORD(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER),
                      list & (LVS_TYPEMASK | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER))
                << where;
        }
    }
}

TEST(ToolTemplates, AboutBoxes) {
    ProgramData preskald("preskald.exe"), mirelda("mirelda.exe");
    for (WORD language : kLanguages) {
        const std::string where = "language " + std::to_string(language);
        Template t;
        // Dialog 300 is each program's About box. Preskald's box is the same in every language,
        // Tahoma face included.
        ASSERT_TRUE(parseTemplate(preskald.resource(RT_DIALOG, MAKEINTRESOURCEA(300), language), t)) << where;
        EXPECT_EQ(299, t.cx);
        EXPECT_EQ(50, t.cy);
        EXPECT_EQ("PRESKALD", t.caption);
        EXPECT_EQ("Tahoma", t.face);
        expectItem(t, 1006, 37, 6, 138, 8, "preskald " + where);
        expectItem(t, 1008, 37, 19, 177, 8, "preskald " + where);

        Template m;
        ASSERT_TRUE(parseTemplate(mirelda.resource(RT_DIALOG, MAKEINTRESOURCEA(300), language), m)) << where;
        // Mirelda's About box has no caption bar, so ProgramTest looks for it with an empty
        // caption.
        EXPECT_FALSE(m.style & WS_CAPTION) << where;
        const TemplateItem* picture = findItem(m, 1004);
        ASSERT_NE(nullptr, picture) << where;
        // SS_NOTIFY lets the picture send the STN_CLICKED that ProgramTest uses to close the box.
        EXPECT_EQ(DWORD(SS_BITMAP | SS_NOTIFY), picture->style & (SS_TYPEMASK | SS_NOTIFY)) << where;
        // Only the Japanese box has another size and face and places its text lines at other
        // positions.
        if (language == kJapanese) {
            EXPECT_EQ(198, m.cx);
            EXPECT_EQ(180, m.cy);
            EXPECT_EQ("ＭＳ Ｐゴシック", m.face);
            expectItem(m, 1004, 7, 6, -1, -1, "mirelda " + where);
            expectItem(m, 1006, 7, 135, 138, 8, "mirelda " + where);
            expectItem(m, 1008, 7, 148, 177, 8, "mirelda " + where);
        } else {
            EXPECT_EQ(217, m.cx);
            EXPECT_EQ(147, m.cy);
            EXPECT_EQ("Courier New", m.face);
            expectItem(m, 1004, 17, 6, -1, -1, "mirelda " + where);
            expectItem(m, 1006, 7, 113, 204, 8, "mirelda " + where);
            expectItem(m, 1008, 7, 122, 204, 8, "mirelda " + where);
        }
    }
}

// ---- icon, bitmap and version ----------------------------------------------

TEST(ToolImages, IconAndPicture) {
    for (const char* tool : {"preskald.exe", "mirelda.exe"}) {
        ProgramData p(tool);
        // Icon group 328 in any language; FindResourceA takes the name before the type.
        HRSRC group = FindResourceA(p.module(), MAKEINTRESOURCEA(328), RT_GROUP_ICON);
        ASSERT_NE(nullptr, group) << tool;
        const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(p.module(), group)));
        // The group header is three WORDs, with the entry count at byte 4. Entries of 14 bytes
        // follow from byte 6, each starting with its width and height bytes.
        const WORD count = *reinterpret_cast<const WORD*>(dir + 4);
        bool has32 = false;
        // For example, a second entry is read at bytes 20 and 21, and it counts if both are 32.
        for (WORD i = 0; i < count; ++i) has32 = has32 || (dir[6 + 14 * i] == 32 && dir[7 + 14 * i] == 32);
        EXPECT_TRUE(has32) << tool << ": a 32x32 image";
    }
    ProgramData mirelda("mirelda.exe");
    // Bitmap 1004 has the same id as the About box's picture control.
    EXPECT_NE(nullptr, FindResourceA(mirelda.module(), MAKEINTRESOURCEA(1004), RT_BITMAP));
}

TEST(ToolImages, VersionResources) {
    struct { const char* tool; DWORD ms, ls; } cases[] = {
        {"preskald.exe", MAKELONG(0, 2), MAKELONG(9, 0)},
        {"mirelda.exe", MAKELONG(1, 1), MAKELONG(4, 0)},
    };
    for (const auto& c : cases) {
        const std::string path = tooltest::programPath(c.tool);
        DWORD ignored = 0;
        // A size of 0 means the file has no version resource.
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << c.tool;
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT n = 0;
        // The root query "\" yields the VS_FIXEDFILEINFO block.
        ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &n));
        EXPECT_EQ(c.ms, fixed->dwFileVersionMS) << c.tool;
        EXPECT_EQ(c.ls, fixed->dwFileVersionLS) << c.tool;
        char* notice = nullptr;
        // 040904b0 names the US English block with code page 1200, the one the LegalCopyright
        // string is read from.
        ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\LegalCopyright",
                                   reinterpret_cast<void**>(&notice), &n));
        EXPECT_STRNE("", notice) << c.tool;
    }
}

// ---- error boxes -----------------------------------------------------------

struct Box {
    std::string caption, text;
    // The full style passed to the box, both buttons and icon bits, compared as one value.
    UINT style;
};

// Replaces the message-box call of tools::ToolPlatform: each box is recorded instead of shown and
// answered with IDOK, so showToolError runs without a window.
class RecordingPlatform : public tools::ToolPlatform {
public:
    std::vector<Box> boxes;
    int messageBox(HWND, const std::string& text, const std::string& caption, UINT style) override {
        boxes.push_back({caption, text, style});
        return IDOK;
    }
};

TEST(ToolErrorBoxes, CaptionTextAndIconPerToolAndCode) {
    const std::string unsupported = " is an unsupported CCD-RAW file. \r\nQueuing of this CCD-RAW is skipped.";
    // The caption code need not equal the code passed: preskald shows E020, E021 and E001 for 13,
    // 14 and 15, while mirelda keeps the number.
    struct Case {
        tools::ToolKind kind;
        int code;
        const char* caption;
        std::string text;
        UINT icon;
    } cases[] = {
        {tools::ToolKind::preskald, 2, "PRESKALD (E002)", " A0001.QVR" + unsupported, MB_ICONEXCLAMATION},
        {tools::ToolKind::mirelda, 2, "Mirelda (E002)", " A0001.QVR" + unsupported, MB_ICONEXCLAMATION},
        {tools::ToolKind::mirelda, 3, "Mirelda (E003)", "Insufficient memory.\r\nThis program will be terminated.",
         MB_ICONSTOP},
        {tools::ToolKind::preskald, 11, "PRESKALD (E011)",
         "Disk or folder is write-protected.\r\nQueuing of this CCD-RAW is skipped.", MB_ICONEXCLAMATION},
        {tools::ToolKind::preskald, 12, "PRESKALD (E012)",
         "Process aborted because error occurred.\r\nThis program will be terminated.", MB_ICONSTOP},
        {tools::ToolKind::preskald, 13, "PRESKALD (E020)",
         "Disk or folder is write-protected. \r\nConversion of this CCD-RAW is skipped.", MB_ICONEXCLAMATION},
        {tools::ToolKind::mirelda, 13, "Mirelda (E013)",
         "Disk or folder is write-protected.\r\nExtracting of this CCD-RAW is skipped.", MB_ICONEXCLAMATION},
        {tools::ToolKind::preskald, 14, "PRESKALD (E021)",
         "Can not generate the output file name. \r\nConversion of this CCD-RAW is skipped.", MB_ICONEXCLAMATION},
        {tools::ToolKind::mirelda, 14, "Mirelda (E014)",
         "Can not genarate the output file name.\r\nExtracting of this CCD-RAW is skipped.", MB_ICONEXCLAMATION},
        {tools::ToolKind::preskald, 15, "PRESKALD (E001)", "Disk is full.\r\nConversion is stopped.",
         MB_ICONEXCLAMATION},
        {tools::ToolKind::mirelda, 15, "Mirelda (E015)", "Disk is full.\r\nExtracting is stopped.", MB_ICONEXCLAMATION},
        {tools::ToolKind::preskald, 16, "PRESKALD (E016)", "Conversion is canceled.", MB_ICONINFORMATION},
        {tools::ToolKind::mirelda, 16, "Mirelda (E016)", "Extracting is canceled.", MB_ICONINFORMATION},
        {tools::ToolKind::mirelda, 201, "Mirelda (E201)", "Unexpected error occurred.\nCannot acquire the file list.",
         MB_ICONEXCLAMATION},
        {tools::ToolKind::preskald, 202, "PRESKALD (E202)", "Not available because a tool of Selvane-Tool2 is using it.",
         MB_ICONEXCLAMATION},
    };
    ProgramData preskald("preskald.exe"), mirelda("mirelda.exe");
    for (const Case& c : cases) {
        RecordingPlatform platform;
        // The texts come from the module of the tool named in the case.
        HMODULE module = c.kind == tools::ToolKind::preskald ? preskald.module() : mirelda.module();
        // "A0001.QVR" goes into the code 2 text after a leading space; the other cases expect no
        // file name.
        EXPECT_TRUE(tools::showToolError(c.kind, module, platform, nullptr, c.code, "A0001.QVR")) << c.caption;
        ASSERT_EQ(1u, platform.boxes.size()) << c.caption;
        EXPECT_EQ(c.caption, platform.boxes[0].caption);
        EXPECT_EQ(c.text, platform.boxes[0].text) << c.caption;
        // MB_OK plus one icon: stop for the codes whose text ends the program, information for the
        // cancel message, exclamation otherwise.
        EXPECT_EQ(MB_OK | c.icon, platform.boxes[0].style) << c.caption;
    }
    // For these codes showToolError must return false and show no box.
    for (int code : {0, 1, 17, 203, -1}) {
        RecordingPlatform platform;
        EXPECT_FALSE(tools::showToolError(tools::ToolKind::preskald, preskald.module(), platform, nullptr, code, "x"));
        EXPECT_TRUE(platform.boxes.empty()) << code;
    }
}

}  // namespace
