// Fuzz target: the host viewer's XML file list (any bytes, as a list handed
// over on the command line may hold).  What the reader answers must be a
// reading of the text: every path a piece of it on one line, the program
// path where the record says it lies; and a list written from the answer
// reads back to the same texts, paths and rotations.
#include <cstring>
#include <string>

#include "FileListFormat.h"
#include "FileListText.h"
#include "FuzzSupport.h"

namespace {

fuzz::Bytes bytesOf(const std::string& text) { return fuzz::Bytes(text.begin(), text.end()); }

// A text holds no '"', so it comes back from a quoted attribute.
bool quotable(const std::string& text) { return text.find('"') == std::string::npos; }

}  // namespace

void writeSeeds(fuzz::Seeds& seeds) {
    seeds.add("viewer", bytesOf(std::string(testkit::kFileListHead) + testkit::kSampleHostList));
    seeds.add("bare", bytesOf(testkit::kSampleHostList));
    framework::FileListContent written;
    written.guid = "{G}";
    written.lang = "1031";
    written.match = "1";
    written.engine = "E";
    written.color = "Adobe RGB";
    written.regid = "7";
    for (int rotation = -1; rotation <= 3; ++rotation) {
        framework::FileListEntry entry;
        entry.path = "D:\\R&D\\B" + std::to_string(rotation + 1) + ".QVR";
        entry.values[framework::FileListEntry::kRot] = rotation;
        entry.given[framework::FileListEntry::kRot] = rotation >= 0;
        written.entries.push_back(entry);
    }
    seeds.add("written", bytesOf(framework::writeFileList(written, "C:\\Programs\\Vexlor.exe", 1)));
    seeds.add("unclosed", bytesOf("<filelist><mypath>C:\\A.exe<filename rot=\"1\"\r\nC:\\A.QVR<lang>"));
    seeds.add("cut", bytesOf("<mypath x=1 >C:\\B.exe</mypath ><color match=4 engine=\"a>b\">c</color>"));
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const framework::FileListContent list = framework::readFileList(text);

    QVR_FUZZ_CHECK(list.entries.size() <= size / std::strlen("<filename>"));
    for (const framework::FileListEntry& entry : list.entries) {
        QVR_FUZZ_CHECK(!entry.path.empty());
        QVR_FUZZ_CHECK(entry.path.find_first_of("\r\n<") == std::string::npos);
        QVR_FUZZ_CHECK(entry.path[0] != ' ');
        QVR_FUZZ_CHECK(text.find(entry.path) != std::string::npos);
        for (int a = 0; a < framework::FileListEntry::kAttributeCount; ++a)
            QVR_FUZZ_CHECK(entry.given[a] || entry.values[a] == 0);
    }
    QVR_FUZZ_CHECK(list.myPathAt <= size && list.myPathLength <= size - list.myPathAt);
    QVR_FUZZ_CHECK(list.myPathSeen || (list.myPath.empty() && !list.myPathClosed));
    if (list.myPathClosed) QVR_FUZZ_CHECK(text.compare(list.myPathAt, list.myPathLength, list.myPath) == 0);
    for (const std::string* element : {&list.guid, &list.myPath, &list.lang, &list.color, &list.regid})
        QVR_FUZZ_CHECK(element->find('<') == std::string::npos);

    // Written out and read again.
    const framework::FileListContent again =
        framework::readFileList(framework::writeFileList(list, list.myPath, 1));
    QVR_FUZZ_CHECK(again.guid == list.guid && again.update == "1");
    QVR_FUZZ_CHECK(again.myPath == list.myPath && again.myPathClosed);
    QVR_FUZZ_CHECK(again.lang == list.lang && again.color == list.color && again.regid == list.regid);
    if (quotable(list.match)) QVR_FUZZ_CHECK(again.match == list.match);
    // A '"' in match ends its written value early, and the rest of it is read
    // as the tag's further attributes: engine comes back only behind a
    // quotable match.
    if (quotable(list.match) && quotable(list.engine)) QVR_FUZZ_CHECK(again.engine == list.engine);
    QVR_FUZZ_CHECK(again.entries.size() == list.entries.size());
    for (std::size_t i = 0; i < list.entries.size() && i < again.entries.size(); ++i) {
        const std::int32_t rotation = list.entries[i].rotation();
        QVR_FUZZ_CHECK(again.entries[i].path == list.entries[i].path);
        QVR_FUZZ_CHECK(again.entries[i].rotation() == (rotation >= 0 && rotation <= 3 ? rotation : -1));
        QVR_FUZZ_CHECK(again.entries[i].values[framework::FileListEntry::kCurrent] == 1);
    }
    return 0;
}
