/*
 * Moves data between ToolFileList's parallel columns and the FileListContent that FileListFormat
 * parses and produces. The reader strips quotes, fills every column from the parsed entries and
 * may delete the file it read. The writer picks a fresh .xml name in the temporary folder, writes
 * the list there and deletes the file again when the write fails.
 */
#include "ToolFileList.h"
#include "FileListFormat.h"
#include "winui/WinStrings.h"
#include "winui/WinTextFile.h"

#include <windows.h>

namespace tools {

// Only the file names and their columns are cleared; header strings such as guid and mypath keep
// their values until a read overwrites them.
void ToolFileList::clearFiles() {
    fileNames.clear();
    for (auto* column : {&hs, &vs, &w, &h, &rot, &setup, &current, &m001, &m002, &m003}) column->clear();
}

int readToolFileList(const std::string& given, ToolFileList& list, bool deleteAfterwards) {
    std::string path = given;
    // A path given as "C:\l.xml", quotes included, becomes C:\l.xml.
    if (!path.empty() && path.front() == '"') path.erase(0, 1);
    if (!path.empty() && path.back() == '"') path.pop_back();
    list.clearFiles();
    winui::WinTextFile file;
    if (!file.openForReading(path)) return kListReadFailed;
    const framework::FileListContent content = framework::readFileList(file.readRest());
    file.close();
    list.mypath = content.myPath;
    list.guid = content.guid;
    list.update = content.update;
    list.lang = content.lang;
    list.color = content.color;
    list.match = content.match;
    list.engine = content.engine;
    list.regid = content.regid;
    // The order here must match FileListEntry's attribute indexes; the static_assert checks only
    // the count, so a reordered column would take another attribute's values.
    std::vector<std::int32_t>* columns[] = {&list.hs, &list.vs, &list.w, &list.h, &list.rot,
                                             &list.setup, &list.current, &list.m001, &list.m002, &list.m003};
    static_assert(sizeof columns / sizeof columns[0] == framework::FileListEntry::kAttributeCount,
                  "one column per attribute");
    for (const framework::FileListEntry& entry : content.entries) {
        list.fileNames.push_back(entry.path);
        // An attribute the element does not give reads as 0, as a value without digits does.
        for (int i = 0; i < framework::FileListEntry::kAttributeCount; ++i) columns[i]->push_back(entry.values[i]);
    }
    // The file is deleted only after it was read, and a failing delete is not reported.
    if (deleteAfterwards) DeleteFileA(path.c_str());
    return kListOk;
}

int writeToolFileList(std::string& writtenPath, const ToolFileList& list, int current, const std::string& programPath) {
    char folder[MAX_PATH + 1] = {};
    // The buffer holds MAX_PATH + 1 bytes; 0 means failure, and a value of at least the buffer's
    // size means the path did not fit.
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) return kListCreateFailed;
    // A list still waiting for the host viewer is never replaced: each list
    // is a new file, under another name when one is taken.
    winui::WinTextFile file;
    bool created = false;
    for (int attempt = 0; attempt < 100 && !created; ++attempt) {
        char name[MAX_PATH + 1] = {};
        // With 0 as unique number GetTempFileNameA creates an empty file, for example
        // C:\Temp\ext1F.tmp; it is deleted at once and only its name is kept, with .tmp replaced,
        // giving C:\Temp\ext1F.xml.
        if (!GetTempFileNameA(folder, "ext", 0, name)) return kListCreateFailed;
        DeleteFileA(name);
        std::string path = name;
        if (!winui::equalsNoCase(winui::rightOf(path, 4), ".xml")) path = path.substr(0, path.size() - 4) + ".xml";
        // When the .xml name cannot be opened, the next attempt takes a fresh temporary name, at
        // most 100 times.
        if (file.openForWriting(path, true)) {
            writtenPath = path;
            created = true;
        }
    }
    if (!created) return kListCreateFailed;

    // mypath and update are not copied: writeFileList gets programPath for mypath.
    framework::FileListContent content;
    content.guid = list.guid;
    content.lang = list.lang;
    content.color = list.color;
    content.match = list.match;
    content.engine = list.engine;
    content.regid = list.regid;
    for (size_t i = 0; i < list.fileNames.size(); ++i) {
        framework::FileListEntry entry;
        entry.path = list.fileNames[i];
        entry.given[framework::FileListEntry::kRot] = true;
        // Only rot is marked given per entry; an entry past the end of the rot column writes 0.
        entry.values[framework::FileListEntry::kRot] = i < list.rot.size() ? list.rot[i] : 0;
        content.entries.push_back(entry);
    }
    const bool ok = file.write(framework::writeFileList(content, programPath, current));
    file.close();
    if (!ok) DeleteFileA(writtenPath.c_str());  // no half list for the host viewer
    return ok ? kListOk : kListReadFailed;
}

}  // namespace tools
