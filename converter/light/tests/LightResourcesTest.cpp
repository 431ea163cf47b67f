// vexlite's resources as the host viewer and Windows read them from the
// program file: the string tables by language, the About box and the
// version.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "ConvertButton.h"
#include "LightEdition.h"
#include "core/common/ConverterAlerts.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/WorkerModel.h"

namespace {

using Table = std::map<int, std::string>;  // id -> UTF-8 text

std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    return text.substr(0, text.find_last_of('\\'));
}

std::string utf8(const wchar_t* text, int length) {
    if (length == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, nullptr, nullptr);
    return out;
}

// Every string of the program file, by language.
class Strings {
public:
    explicit Strings(HMODULE module) : module_(module) {
        EnumResourceNamesA(module, RT_STRING, &Strings::block, reinterpret_cast<LONG_PTR>(this));
    }
    const Table& of(WORD language) { return tables_[language]; }
    const std::map<WORD, Table>& all() const { return tables_; }

private:
    static BOOL CALLBACK block(HMODULE module, LPCSTR, LPSTR name, LONG_PTR self) {
        auto* strings = reinterpret_cast<Strings*>(self);
        strings->name_ = reinterpret_cast<ULONG_PTR>(name);
        EnumResourceLanguagesA(module, RT_STRING, name, &Strings::language, self);
        return TRUE;
    }
    static BOOL CALLBACK language(HMODULE module, LPCSTR, LPCSTR name, WORD language, LONG_PTR self) {
        auto* strings = reinterpret_cast<Strings*>(self);
        HRSRC found = FindResourceExA(module, RT_STRING, name, language);
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        const auto* words = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
        if (!words) return TRUE;
        const DWORD size = SizeofResource(module, found) / sizeof(WORD);
        DWORD at = 0;
        for (int i = 0; i < 16 && at < size; ++i) {
            const WORD length = words[at++];
            if (length > size - at) break;
            if (length > 0)
                strings->tables_[language][static_cast<int>((strings->name_ - 1) * 16 + i)] =
                    utf8(reinterpret_cast<const wchar_t*>(words + at), length);
            at += length;
        }
        return TRUE;
    }

    HMODULE module_;
    ULONG_PTR name_ = 0;
    std::map<WORD, Table> tables_;
};

constexpr WORD kGerman = 1031, kEnglish = 1033, kFrench = 1036, kJapanese = 1041;
constexpr WORD kSpanish = 1034, kSpanishMexico = 2058, kSpanishModern = 3082, kChinese = 2052;

class LightResources : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryExA((programFolder() + "\\vexlite.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
        strings.reset(new Strings(module));
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
    }
    HMODULE module = nullptr;
    std::unique_ptr<Strings> strings;
};

TEST_F(LightResources, EntriesHoldTheLightEditionsTexts) {
    struct Row {
        WORD language;
        int id;
        const char* text;
    };
    const Row rows[] = {
        {kEnglish, 1065, "DARVENTO LE"},
        {kEnglish, 1320, "Use ICC profile setting of monitor/ About DARVENTO LE (&A)/"},
        {kEnglish, 1325, "About DARVENTO LE"},
        {kEnglish, 1326, "4B4E04F0-172D-30e8-50D0-63C7E65B649C"},
        {kEnglish, 1330, "DARVENTO LE"},
        {kEnglish, 1331, "DARVENTO LE\\DefaultIcon"},
        {kEnglish, 1332, "DARVENTO LE\\shell\\open\\command"},
        {kEnglish, 1333, "DARVENTO LE\\shell\\open\\ddeexec"},
        {kEnglish, 1334, "DARVENTO LE\\shell\\open\\ddeexec\\application"},
        {kEnglish, 1337, "QUORIVAN DARVENTO LE Ver.3.0"},
        {kEnglish, 1347, "Specify the CCD-RAW files to be extracted."},
        {kEnglish, 1348, "Push the \"Convert all\" button."},
        {kEnglish, 1371, "Convert all"},
        {kEnglish, 1497, "Cancel"},
        {kEnglish, 1526, "2%DARVENTO LE%Not available because a tool of Selvane-Tool2 is using it."},
        {kEnglish, 1578, "Global\\{3C61E0A2-7B19-4D58-9E04-B2F6A1D8C357}"},
        // The full edition's messages under the light name.
        {kEnglish, 1512, "2%DARVENTO LE%%s is an unsupported CCD-RAW file.\nQueuing of this CCD-RAW file is skipped."},
        {kEnglish, 1001, "0%Error%This application requires Windows 98 or later."},
        // The host viewer's descriptors.
        {kEnglish, 101, "Convert a CCD-RAW file into Exif-TIFF(RGB)"},
        {kEnglish, 102, "Save CCD-RAW as Exif-TIFF"},
        {kEnglish, 103, "CATEGORY=EXTENSION"},
        {kEnglish, 104, "EXTENSION=QVR"},
        {kEnglish, 105, "PROCESS_TYPE=MULTI"},
        {kEnglish, 106, "WIZARD=OFF"},
        {kEnglish, 107, "CONTEXTMENU=PRIMARY"},
        {kEnglish, 200, "DARVENTO LE"},
        {kEnglish, 203, "Save CCD-RAW as Exif-TIFF"},
        {kEnglish, 204, "Convert a CCD-RAW file into Exif-TIFF(RGB)"},
        {kEnglish, 205, "3072"},
        {kEnglish, 206, "E"},
        {kEnglish, 207, "QVR"},
        {kEnglish, 208, "M"},
        {kEnglish, 212, "vexlite\\INDEX.HTM"},
        {kEnglish, 213, "How to Use DARVENTO LE"},
        // Translations, and the untranslated keeping their English text.
        {kGerman, 1371, "Alle umwandeln"},
        {kFrench, 1497, "Annuler"},
        {kJapanese, 1371, "すべて変換"},
        {kSpanishMexico, 1497, "Cancelar"},
        {kChinese, 1371, "全部转换"},
        {kGerman, 1326, "4B4E04F0-172D-30e8-50D0-63C7E65B649C"},
        {kChinese, 205, "3072"},
        // Texts beyond ASCII come out as written, in every table.
        {kGerman, 1526, "2%DARVENTO LE%Nicht verfügbar, weil ein Programm von Selvane-Tool2 es verwendet."},
        {kFrench, 1347, "Indiquez les fichiers CCD-RAW à convertir."},
        {kJapanese, 1512,
         "2%DARVENTO LE%%s はサポートされていないCCD-RAWファイルです。\nこのCCD-RAWファイルのキュー登録をスキップします。"},
        {kSpanishModern, 1518, "2%DARVENTO LE%El archivo de configuración ya existe.\n¿Desea sobrescribirlo?"},
        {kSpanish, 1003, "0%Error%Se ha producido un error de E/S. Proceso cancelado."},
        {kChinese, 1005, "0%错误%找不到文件夹。"},
        {kChinese, 1348, "请按“全部转换”按钮。"},
        {kChinese, 1521, "0%DARVENTO LE%由于发生错误，处理已中止。\n本程序将退出。"},
    };
    for (const Row& row : rows) {
        const Table& table = strings->of(row.language);
        const auto found = table.find(row.id);
        ASSERT_NE(found, table.end()) << row.language << " " << row.id;
        EXPECT_EQ(found->second, row.text) << row.language << " " << row.id;
    }
}

// Every string the light program can show or hand out: the messages and
// texts its roads load by id, named by the code's own constants where it
// has them, and the host viewer's descriptors.
std::set<int> stringsTheProgramUses() {
    const converter::EditionRecord& light = light::lightEdition();
    std::set<int> ids{
        converter::kMsgDiskFull, converter::kMsgUnsupportedFile, converter::kMsgInsufficientMemory,
        converter::kMsgCanceled, converter::kMsgOtherCamera, converter::kMsgSettingFileCorrupted,
        converter::kMsgSettingFileOtherCamera, converter::kMsgSettingFileExists, converter::kMsgCannotSaveSetting,
        converter::kMsgCannotReadSetting, converter::kMsgProcessAborted, converter::kMsgFileOfOtherCamera,
        converter::kMsgWriteProtectedStop, converter::kMsgWriteProtectedSkip, converter::kMsgNoOutputName,
        converter::kStatusQueueFinished, converter::kStatusReady, converter::kStatusCompleted,
        converter::kSoftwareText, light::kConvertAllCommand, light::kCancelCaption,
        light.busyMessage, light.busyLockString,
        // The start-up's Windows version check.
        1001,
        // The application's error report: file-system and printer codes.
        1003, 1005, 1013, 1014, 1028, 1039,
        // The window's title, system menu and instance key, the progress
        // formats and the queue's column captions.
        1065, 1320, 1326, 1340, 1341, 1354, 1355,
        // The host viewer's descriptors and the document class names.
        101, 102, 103, 104, 105, 106, 107, 200, 201, 202, 203, 204, 205, 206, 207, 208, 212, 213,
        1325, 1330, 1331, 1332, 1333, 1334};
    // Every library result the model turns into a message.
    for (int result = -32; result < 0; ++result) ids.insert(converter::ModelVexlor::messageFor(result));
    return ids;
}

TEST_F(LightResources, EveryLanguageHoldsEveryStringTheProgramUses) {
    const std::set<int> used = stringsTheProgramUses();
    std::set<int> english;
    for (const auto& entry : strings->of(kEnglish)) english.insert(entry.first);
    EXPECT_EQ(english.count(1528), 0u) << "the full edition's busy message is 1526 here";
    EXPECT_EQ(english.count(1579), 0u) << "the full edition's busy lock is 1578 here";

    const WORD languages[] = {kGerman,        kEnglish,       kFrench,  kJapanese,
                              kSpanish,       kSpanishMexico, kSpanishModern, kChinese};
    for (WORD language : languages) {
        std::set<int> held;
        for (const auto& entry : strings->of(language)) held.insert(entry.first);
        for (int id : used) EXPECT_EQ(held.count(id), 1u) << "language " << language << " lacks " << id;
        EXPECT_EQ(held, english) << "language " << language << " carries other strings than English";
    }
    EXPECT_EQ(strings->all().size(), 8u) << "eight languages, no other";
}

TEST_F(LightResources, EveryLanguageSpeaksForItselfButNamesAndKeys) {
    // Names, keys and descriptor values read the same in every language;
    // every other text is the language's own, never the English one left
    // in its place.
    const std::set<int> same{103, 104, 105, 106, 107, 200, 205, 206, 207, 208, 212,
                             1065, 1326, 1330, 1331, 1332, 1333, 1334, 1337, 1578};
    const Table& english = strings->of(kEnglish);
    for (WORD language : {kGerman, kFrench, kJapanese, kSpanish, kSpanishMexico, kSpanishModern, kChinese}) {
        for (const auto& entry : strings->of(language)) {
            const auto found = english.find(entry.first);
            ASSERT_NE(found, english.end()) << language << " " << entry.first;
            if (same.count(entry.first))
                EXPECT_EQ(entry.second, found->second) << language << " " << entry.first;
            else
                EXPECT_NE(entry.second, found->second) << language << " " << entry.first << " is English";
        }
    }
}

TEST_F(LightResources, NothingNamesTheFullEdition) {
    for (const auto& table : strings->all())
        for (const auto& entry : table.second)
            EXPECT_EQ(entry.second.find("DARVENTO EX"), std::string::npos) << table.first << " " << entry.first;

    HRSRC found = FindResourceA(module, "CCDRAW_VERSIONINFO_DIALOG", RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    const std::string dialog(bytes, SizeofResource(module, found));
    const auto wide = [](const char* text) {
        std::string out;
        for (const char* c = text; *c; ++c) out += std::string{*c, '\0'};
        return out;
    };
    EXPECT_NE(dialog.find(wide("DARVENTO LE")), std::string::npos) << "the About box's caption";
    EXPECT_EQ(dialog.find(wide("DARVENTO EX")), std::string::npos);
    EXPECT_NE(FindResourceA(module, "APPL", RT_GROUP_ICON), nullptr);
}

}  // namespace
