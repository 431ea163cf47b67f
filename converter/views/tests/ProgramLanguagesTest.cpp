// Vexlor.exe's string tables and dialogs, read from the built program as
// data: German, French and Japanese carry every string and dialog of the
// English resources under the same ids, dialogs with the same controls and
// sizes, the Japanese ones in a Japanese face.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The four languages the program's resources are compared in, as Windows LANGID values; English is
// the reference and the other three must match it.
constexpr WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr WORD kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
constexpr WORD kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
constexpr WORD kOthers[] = {kGerman, kFrench, kJapanese};

// A resource name as a key: an ordinal or a text.
std::string nameOf(LPCWSTR name) {
    // An ordinal name becomes "#" and its number (MAKEINTRESOURCE 7 gives "#7"), so string bundles
    // are looked up as "#" + (id / 16 + 1).
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    std::string text;
    // Each UTF-16 unit is cast to char, which keeps ASCII names such as the dialog names looked up
    // below as they are.
    for (LPCWSTR c = name; *c; ++c) text += static_cast<char>(*c);
    return text;
}

class Program {
public:
    // LOAD_LIBRARY_AS_DATAFILE maps the program only for reading its resources, without running
    // it; a null module means the file was not found, which each test asserts first.
    Program() { module_ = LoadLibraryExW(L"Vexlor.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE); }
    ~Program() {
        if (module_) FreeLibrary(module_);
    }
    HMODULE module() const { return module_; }

    // Every name of `type` with the bytes of each of its languages.
    std::map<std::string, std::map<WORD, std::vector<BYTE>>> resources(LPCWSTR type) const {
        Collected collected;
        // The collection pointer rides through both callbacks as the LONG_PTR: each name found
        // leads to an enumeration of that name's languages.
        EnumResourceNamesW(module_, type, &Program::name, reinterpret_cast<LONG_PTR>(&collected));
        return collected.found;
    }

private:
    struct Collected {
        std::map<std::string, std::map<WORD, std::vector<BYTE>>> found;
    };
    static BOOL CALLBACK name(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR data) {
        EnumResourceLanguagesW(module, type, name, &Program::language, data);
        // Returning TRUE keeps the enumeration going, so every name is visited.
        return TRUE;
    }
    static BOOL CALLBACK language(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR data) {
        auto* collected = reinterpret_cast<Collected*>(data);
        HRSRC found = FindResourceExW(module, type, name, language);
        // A language that cannot be found is skipped rather than ending the enumeration.
        if (!found) return TRUE;
        // LockResource points into the mapped file, valid only while the module stays loaded; the
        // bytes are copied out on the next line.
        const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
        // Keyed by name, then by language; each (name, language) pair appears once in a resource
        // table.
        collected->found[nameOf(name)][language].assign(bytes, bytes + SizeofResource(module, found));
        return TRUE;
    }

    // Null when the program could not be loaded.
    HMODULE module_;
};

// The texts of one string bundle (16 slots, empty where there is none).
std::vector<std::wstring> bundle(const std::vector<BYTE>& bytes) {
    std::vector<std::wstring> texts;
    std::size_t at = 0;
    // Stops at 16 entries or at the end of the data, so a short resource never reads past its
    // bytes.
    while (texts.size() < 16 && at + 2 <= bytes.size()) {
        const WORD n = static_cast<WORD>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        std::wstring text;
        // A length that runs past the data yields a truncated text instead of an overrun.
        for (WORD i = 0; i < n && at + 2 <= bytes.size(); ++i, at += 2)
            text += static_cast<wchar_t>(bytes[at] | bytes[at + 1] << 8);
        texts.push_back(text);
    }
    // Padding to 16 lets callers index any slot 0 to 15 without a bounds check.
    texts.resize(16);
    return texts;
}

// What a dialog template says of itself: its size, its controls' count, its font.
struct Template {
    // All zero when the template is too short or extended.
    int width = 0, height = 0, controls = 0, pointSize = 0;
    std::wstring face;
};

// Reads the classic DLGTEMPLATE layout: style at offset 0, item count at 8, cx at 14, cy at 16,
// then variable fields from byte 18.
Template readTemplate(const std::vector<BYTE>& bytes) {
    Template t;
    // Reads past the end answer 0, which also ends the string scans below.
    auto word = [&](std::size_t at) { return at + 2 <= bytes.size() ? WORD(bytes[at] | bytes[at + 1] << 8) : WORD(0); };
    // An extended template carries 0xFFFF at offset 2, so it is returned empty rather than
    // misread.
    if (bytes.size() < 18 || word(2) == 0xFFFF) return t;  // extended templates are not used here
    // The style's low word comes first, then its high word.
    const DWORD style = word(0) | DWORD(word(2)) << 16;
    t.controls = word(8);
    t.width = word(14);
    t.height = word(16);
    std::size_t at = 18;
    for (int field = 0; field < 3; ++field) {  // menu, class, caption
        // Menu and class may be 0xFFFF followed by an ordinal word, four bytes in all; otherwise
        // they are zero-terminated strings, and the caption is always one.
        if (field < 2 && word(at) == 0xFFFF) {
            at += 4;
            continue;
        }
        while (at < bytes.size() && word(at) != 0) at += 2;
        // Steps over the terminator; an empty field is just this one zero word.
        at += 2;
    }
    // Only with DS_SETFONT does a point size word follow the caption, then the face name.
    if (style & DS_SETFONT) {
        t.pointSize = word(at);
        for (at += 2; at < bytes.size() && word(at) != 0; at += 2) t.face += static_cast<wchar_t>(word(at));
    }
    return t;
}

TEST(VexlorLanguages, EveryEnglishStringExistsInEachLanguage) {
    Program program;
    ASSERT_NE(program.module(), nullptr);
    const auto strings = program.resources(MAKEINTRESOURCEW(6));  // RT_STRING
    int english = 0;
    for (const auto& named : strings) {
        const auto englishBundle = named.second.find(kEnglish);
        if (englishBundle == named.second.end()) continue;
        const std::vector<std::wstring> texts = bundle(englishBundle->second);
        for (WORD language : kOthers) {
            const auto other = named.second.find(language);
            ASSERT_NE(other, named.second.end()) << "bundle " << named.first << " in language " << language;
            const std::vector<std::wstring> translated = bundle(other->second);
            for (int slot = 0; slot < 16; ++slot) {
                // Only slots English fills must be filled in the other language; extra translated
                // strings are not checked.
                if (texts[slot].empty()) continue;
                EXPECT_FALSE(translated[slot].empty())
                    << "string " << (std::stoi(named.first.substr(1)) - 1) * 16 + slot << " in language " << language;
            }
        }
        // Guards against a build whose tables are mostly empty, which would pass the per-slot
        // checks trivially.
        for (const auto& text : texts) english += !text.empty();
    }
    EXPECT_GT(english, 90) << "the English tables as a whole";

    // Translated, not copied: a caption of each language.
    const struct {
        WORD language;
        const wchar_t* text;
    } captions[] = {{kEnglish, L"Convert all"}, {kGerman, L"Alle umwandeln"}, {kFrench, L"Tout convertir"},
                    {kJapanese, L"\u3059\u3079\u3066\u5909\u63db"}};
    for (const auto& c : captions) {
        // String 1371 lives in bundle 1371 / 16 + 1 = 86, slot 1371 % 16 = 11.
        const auto found = strings.find("#" + std::to_string(1371 / 16 + 1));
        ASSERT_NE(found, strings.end());
        ASSERT_TRUE(found->second.count(c.language));
        EXPECT_EQ(bundle(found->second.at(c.language))[1371 % 16], c.text) << c.language;
    }
}

// The host viewer finds the plug-in by the descriptors in the program file,
// and the document class by its names.
TEST(VexlorLanguages, TheHostViewerFindsThePlugInsDescriptorsInEachLanguage) {
    Program program;
    ASSERT_NE(program.module(), nullptr);
    const auto strings = program.resources(MAKEINTRESOURCEW(6));  // RT_STRING
    const auto text = [&](WORD language, int id) {
        const auto named = strings.find("#" + std::to_string(id / 16 + 1));
        // A missing bundle or language answers "(none)", so the expectation fails with a readable
        // text instead of at() throwing.
        if (named == strings.end() || !named->second.count(language)) return std::wstring(L"(none)");
        return bundle(named->second.at(language))[id % 16];
    };
    const struct {
        int id;
        const wchar_t* text;
    } same[] = {
        {103, L"CATEGORY=EXTENSION"},
        {104, L"EXTENSION=QVR"},
        {105, L"PROCESS_TYPE=MULTI"},
        {106, L"WIZARD=OFF"},
        {107, L"CONTEXTMENU=PRIMARY"},
        {200, L"DARVENTO EX"},
        {205, L"2048"},
        {206, L"E"},
        {207, L"QVR"},
        {208, L"M"},
        {212, L"Vexlor\\INDEX.HTM"},
        {1330, L"DARVENTO EX"},
        {1331, L"DARVENTO EX\\DefaultIcon"},
        {1332, L"DARVENTO EX\\shell\\open\\command"},
        {1333, L"DARVENTO EX\\shell\\open\\ddeexec"},
        {1334, L"DARVENTO EX\\shell\\open\\ddeexec\\application"},
    };
    // These descriptors must be identical in every language, since they are looked up by their
    // text.
    for (WORD language : {kEnglish, kGerman, kFrench, kJapanese})
        for (const auto& s : same) EXPECT_EQ(text(language, s.id), s.text) << s.id << " in language " << language;

    // The menu texts, the help's title and the About text in the
    // language's own words, the same menu text under each of its ids.
    const struct {
        WORD language;
        const wchar_t* convert;  // 101 and 204
        const wchar_t* save;     // 102, 201, 202 and 203
        const wchar_t* help;     // 213
        const wchar_t* about;    // 1325
    } own[] = {
        {kEnglish, L"Convert a CCD-RAW file into TIFF or Exif-JPEG(RGB)", L"Save CCD-RAW as TIFF or Exif-JPEG",
         L"How to Use DARVENTO EX", L"About DARVENTO EX"},
        {kGerman, L"CCD-RAW-Datei in TIFF oder Exif-JPEG(RGB) umwandeln", L"CCD-RAW als TIFF oder Exif-JPEG speichern",
         L"Anleitung zu DARVENTO EX", L"Info zu DARVENTO EX"},
        {kFrench, L"Convertir un fichier CCD-RAW en TIFF ou Exif-JPEG(RVB)",
         L"Enregistrer le CCD-RAW en TIFF ou Exif-JPEG", L"Utilisation de DARVENTO EX", L"A propos de DARVENTO EX"},
        {kJapanese, L"CCD-RAW\u30d5\u30a1\u30a4\u30eb\u3092TIFF\u307e\u305f\u306fExif-JPEG(RGB)\u306b\u5909\u63db\u3057\u307e\u3059",
         L"CCD-RAW\u3092TIFF\u307e\u305f\u306fExif-JPEG\u3067\u4fdd\u5b58", L"DARVENTO EX \u306e\u4f7f\u3044\u65b9",
         L"DARVENTO EX \u306e\u30d0\u30fc\u30b8\u30e7\u30f3\u60c5\u5831"},
    };
    // Menu texts with several ids must read the same under each of them.
    for (const auto& o : own) {
        for (int id : {101, 204}) EXPECT_EQ(text(o.language, id), o.convert) << id << " in language " << o.language;
        for (int id : {102, 201, 202, 203}) EXPECT_EQ(text(o.language, id), o.save) << id << " in language " << o.language;
        EXPECT_EQ(text(o.language, 213), o.help) << o.language;
        EXPECT_EQ(text(o.language, 1325), o.about) << o.language;
    }
}

TEST(VexlorLanguages, EveryDialogExistsInEachLanguageWithItsSizeAndControls) {
    Program program;
    ASSERT_NE(program.module(), nullptr);
    const auto dialogs = program.resources(MAKEINTRESOURCEW(5));  // RT_DIALOG
    // These dialogs are looked up by name, so they must exist under exactly these keys.
    for (const char* name : {"CCDRAW_FORMAT_DIALOG", "CCDRAW_FORMAT_DIALOG1", "CCDRAW_FORMAT_DIALOG2",
                             "CCDRAW_VERSIONINFO_DIALOG"})
        EXPECT_TRUE(dialogs.count(name)) << name;
    for (const auto& named : dialogs) {
        const auto english = named.second.find(kEnglish);
        // Dialogs without an English version have no reference and are skipped.
        if (english == named.second.end()) continue;
        const Template reference = readTemplate(english->second);
        EXPECT_GT(reference.controls, 0) << named.first;
        for (WORD language : kOthers) {
            const auto other = named.second.find(language);
            ASSERT_NE(other, named.second.end()) << named.first << " in language " << language;
            const Template t = readTemplate(other->second);
            EXPECT_EQ(t.width, reference.width) << named.first << " " << language;
            EXPECT_EQ(t.height, reference.height) << named.first << " " << language;
            EXPECT_EQ(t.controls, reference.controls) << named.first << " " << language;
            // Japanese dialogs are held to a fixed face and 9 points instead of the English font;
            // size and control count are still compared with English.
            if (language == kJapanese) {
                EXPECT_EQ(t.face, L"\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af") << named.first;
                EXPECT_EQ(t.pointSize, 9) << named.first;
            } else {
                EXPECT_EQ(t.face, reference.face) << named.first << " " << language;
                EXPECT_EQ(t.pointSize, reference.pointSize) << named.first << " " << language;
            }
        }
    }
}

}  // namespace
