// vexlite's resources as the host viewer and Windows read them from the
// program file: the string tables by language, the About box and the
// version.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "ConvertButton.h"
#include "LightEdition.h"
#include "core/common/ConverterAlerts.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/WorkerModel.h"
#include "ProgramStrings.h"

namespace light::test {
namespace {

class LightResources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(strings.module(), nullptr); }
    ProgramStrings strings;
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
        {kChinese, 1348, "请按“全部转换”按钮。"},
        {kChinese, 1521, "0%DARVENTO LE%由于发生错误，处理已中止。\n本程序将退出。"},
        // The panels' texts, which the program carries although its window
        // never shows the panels.
        {kEnglish, 1391, "Camera Setting"},
        {kEnglish, 1441, "Custom setting "},
        {kEnglish, 1491, "Setting file (*.UCP) "},
        {kEnglish, 1577, "        K"},
        {kGerman, 1440, "Schärfe"},
        {kFrench, 1577, "        K"},
        {kJapanese, 1476, "微調整"},
        {kSpanish, 1390, "Imagen de vista previa"},
        {kChinese, 1453, "动态范围"},
        // The toolkit's messages at the ids its loader reads.
        {kEnglish, 2016, "0%Error%\"%s\" is in use."},
        {kEnglish, 2031, "0%Error%Image size is smaller than the specified size."},
        {kGerman, 2019, "0%Fehler%Die Datei ist gesperrt."},
        {kSpanishMexico, 2019, "0%Error%El archivo está bloqueado."},
    };
    for (const Row& row : rows) {
        const Table& table = strings.of(row.language);
        const auto found = table.find(row.id);
        ASSERT_NE(found, table.end()) << row.language << " " << row.id;
        EXPECT_EQ(found->second, row.text) << row.language << " " << row.id;
    }
}

TEST_F(LightResources, EveryLanguageHoldsTheEnglishStringsButThoseItLeavesOut) {
    const Table& english = strings.of(kEnglish);
    EXPECT_EQ(english.count(1528), 0u) << "the full edition's busy message is 1526 here";
    EXPECT_EQ(english.count(1579), 0u) << "the full edition's busy lock is 1578 here";
    EXPECT_EQ(strings.all().size(), 8u) << "eight languages, no other";
    for (WORD language : kLanguages) {
        SCOPED_TRACE(language);
        const Table& table = strings.of(language);
        for (const auto& entry : table) EXPECT_EQ(english.count(entry.first), 1u) << entry.first;
        for (const auto& entry : english) {
            const int id = entry.first;
            EXPECT_EQ(table.count(id), leftOut(language, id) ? 0u : 1u) << id;
            // A message box of a missing string would show nothing: a
            // message the language leaves out has no string of its block in
            // that language, so Windows reads the block in another one.
            if (!leftOut(language, id) || entry.second.find('%') != 1) continue;
            for (const auto& held : table) EXPECT_NE(held.first / 16, id / 16) << held.first << " beside " << id;
        }
    }
}

// Messages and texts the code names by its own constants; what it loads on
// its roads is found by running them (LightShownStringsTest.cpp).
TEST_F(LightResources, EveryLanguageHoldsTheMessagesTheCodeNames) {
    const converter::EditionRecord& light = lightEdition();
    std::set<int> named{
        converter::kMsgDiskFull, converter::kMsgUnsupportedFile, converter::kMsgInsufficientMemory,
        converter::kMsgCanceled, converter::kMsgOtherCamera, converter::kMsgSettingFileCorrupted,
        converter::kMsgSettingFileOtherCamera, converter::kMsgSettingFileExists, converter::kMsgCannotSaveSetting,
        converter::kMsgCannotReadSetting, converter::kMsgProcessAborted, converter::kMsgFileOfOtherCamera,
        converter::kMsgWriteProtectedStop, converter::kMsgWriteProtectedSkip, converter::kMsgNoOutputName,
        converter::kStatusQueueFinished, converter::kStatusReady, converter::kStatusCompleted,
        converter::kSoftwareText, kConvertAllCommand, kCancelCaption, light.busyMessage, light.busyLockString};
    // Every library result the model turns into a message.
    for (int result = -32; result < 0; ++result) named.insert(converter::ModelVexlor::messageFor(result));
    for (WORD language : kLanguages)
        for (int id : named) EXPECT_EQ(strings.of(language).count(id), 1u) << "language " << language << " lacks " << id;
}

TEST_F(LightResources, EveryLanguageSpeaksForItselfButNamesAndKeys) {
    // Names, keys, descriptor values and the labels of coordinates, colour
    // letters, colour spaces and blanks read the same in every language;
    // every other text is the language's own, never the English one left
    // in its place, but where the language's word is the English one.
    std::set<int> same{103,  104,  105,  106,  107,  200,  205,  206,  207,  208,  212,  1065, 1326, 1330,
                       1331, 1332, 1333, 1334, 1337, 1342, 1343, 1344, 1345, 1346, 1351, 1352, 1360, 1361,
                       1362, 1363, 1408, 1470, 1471, 1472, 1473, 1474, 1475, 1577, 1578};
    const Table& english = strings.of(kEnglish);
    for (WORD language : kLanguages) {
        if (language == kEnglish) continue;
        std::set<int> alike = same;
        // The Japanese table names the output formats as the English one
        // does; Spanish says "Color" for colour.
        if (language == kJapanese) alike.insert({1379, 1380, 1381, 1382, 1383});
        if (PRIMARYLANGID(language) == LANG_SPANISH) alike.insert(1450);
        for (const auto& entry : strings.of(language)) {
            const auto found = english.find(entry.first);
            ASSERT_NE(found, english.end()) << language << " " << entry.first;
            if (alike.count(entry.first))
                EXPECT_EQ(entry.second, found->second) << language << " " << entry.first;
            else
                EXPECT_NE(entry.second, found->second) << language << " " << entry.first << " is English";
        }
    }
}

TEST_F(LightResources, NothingNamesTheFullEdition) {
    for (const auto& table : strings.all())
        for (const auto& entry : table.second)
            EXPECT_EQ(entry.second.find("DARVENTO EX"), std::string::npos) << table.first << " " << entry.first;

    HRSRC found = FindResourceA(strings.module(), "CCDRAW_VERSIONINFO_DIALOG", RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(strings.module(), found)));
    const std::string dialog(bytes, SizeofResource(strings.module(), found));
    const auto wide = [](const char* text) {
        std::string out;
        for (const char* c = text; *c; ++c) out += std::string{*c, '\0'};
        return out;
    };
    EXPECT_NE(dialog.find(wide("DARVENTO LE")), std::string::npos) << "the About box's caption";
    EXPECT_EQ(dialog.find(wide("DARVENTO EX")), std::string::npos);
    EXPECT_NE(FindResourceA(strings.module(), "APPL", RT_GROUP_ICON), nullptr);
}

}  // namespace
}  // namespace light::test
