#include "ToolFileList.h"
#include "winui/WinStrings.h"
#include "winui/WinTextFile.h"

#include <windows.h>

#include <climits>
#include <cstdlib>

namespace tools {

void ToolFileList::clearFiles() {
    fileNames.clear();
    for (auto* column : {&hs, &vs, &w, &h, &rot, &setup, &current, &m001, &m002, &m003}) column->clear();
}

namespace {

bool startsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The characters after the line's first ">" up to its last "<"; empty when
// no "<" follows the ">".
std::string elementText(const std::string& line) {
    const size_t open = line.find('>');
    const size_t close = line.rfind('<');
    if (open == std::string::npos || close == std::string::npos || close <= open) return std::string();
    return line.substr(open + 1, close - open - 1);
}

std::string unquote(std::string value) {
    if (!value.empty() && value.front() == '"') value.erase(0, 1);
    if (!value.empty() && value.back() == '"') value.pop_back();
    return value;
}

// The value after `name` (with its leading blank and "=") up to the first `stop`.
std::string attribute(const std::string& line, const char* name, char stop) {
    const size_t at = line.find(name);
    if (at == std::string::npos) return std::string();
    const size_t start = at + std::char_traits<char>::length(name);
    const size_t end = line.find(stop, start);
    return unquote(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// Leading digits (with a sign) as a number; text without digits gives 0.
std::int32_t number(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

const char* const kAttributeNames[] = {" hs=", " vs=", " w=", " h=", " rot=", " setup=", " current=",
                                       " m001=", " m002=", " m003="};

}  // namespace

int readToolFileList(const std::string& given, ToolFileList& list, bool deleteAfterwards) {
    std::string path = given;
    if (!path.empty() && path.front() == '"') path.erase(0, 1);
    if (!path.empty() && path.back() == '"') path.pop_back();
    list.clearFiles();
    winui::WinTextFile file;
    if (!file.openForReading(path)) return kListReadFailed;
    list.mypath.clear();
    list.guid.clear();
    list.update.clear();
    list.lang.clear();
    list.color.clear();
    list.match.clear();
    list.engine.clear();
    list.regid.clear();

    std::vector<std::int32_t>* columns[] = {&list.hs, &list.vs, &list.w, &list.h, &list.rot,
                                             &list.setup, &list.current, &list.m001, &list.m002, &list.m003};
    bool inFileName = false;
    std::int32_t attributes[10] = {};  // of the filename element being read
    std::string line;
    while (file.readLine(line)) {
        if (startsWith(line, "<guid")) {
            list.guid = elementText(line);
            list.update = attribute(line, " update=", '>');
        } else if (startsWith(line, "<lang")) {
            list.lang = elementText(line);
        } else if (startsWith(line, "<mypath")) {
            list.mypath = elementText(line);
        } else if (startsWith(line, "<color")) {
            list.color = elementText(line);
            list.match = attribute(line, " match=", ' ');
            list.engine = attribute(line, " engine=", '>');
        } else if (startsWith(line, "<regid")) {
            list.regid = elementText(line);
        } else if (startsWith(line, "<filename")) {
            inFileName = true;
            for (int i = 0; i < 10; ++i) attributes[i] = number(attribute(line, kAttributeNames[i], i == 9 ? '>' : ' '));
        } else if (startsWith(line, "</filename")) {
            inFileName = false;
        } else if (inFileName) {
            // A name takes the attributes of its own element, so the columns stay parallel.
            list.fileNames.push_back(line);
            for (int i = 0; i < 10; ++i) columns[i]->push_back(attributes[i]);
        }
    }
    file.close();
    if (deleteAfterwards) DeleteFileA(path.c_str());
    return kListOk;
}

int writeToolFileList(std::string& writtenPath, const ToolFileList& list, int current, const std::string& programPath) {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) return kListCreateFailed;
    // A list still waiting for the host viewer is never replaced: each list
    // is a new file, under another name when one is taken.
    winui::WinTextFile file;
    bool created = false;
    for (int attempt = 0; attempt < 100 && !created; ++attempt) {
        char name[MAX_PATH + 1] = {};
        if (!GetTempFileNameA(folder, "ext", 0, name)) return kListCreateFailed;
        DeleteFileA(name);
        std::string path = name;
        if (!winui::equalsNoCase(winui::rightOf(path, 4), ".xml")) path = path.substr(0, path.size() - 4) + ".xml";
        if (file.openForWriting(path, true)) {
            writtenPath = path;
            created = true;
        }
    }
    if (!created) return kListCreateFailed;

    static const char* const kHead[] = {
        "<?xml version=\"1.0\"?>",
        "<!DOCTYPE filelist[",
        "<!ELEMENT filelist(guid,mypath,lang,color,regid,filename*)>",
        "<!ELEMENT guid (#PCDATA)>",
        "<!ATTLIST guid update (0|1|2|3) #IMPLIED>",
        "<!ELEMENT mypath (#PCDATA)>",
        "<!ELEMENT lang (#PCDATA)>",
        "<!ELEMENT color (#PCDATA)>",
        "<!ATTLIST color match (0|1|2|3|4) #REQUIRED>",
        "<!ATTLIST color engine CDATA #IMPLIED>",
        "<!ELEMENT regid (#PCDATA)>",
        "<!ELEMENT filename (#PCDATA)>",
        "<!ATTLIST filename hs CDATA #IMPLIED>",
        "<!ATTLIST filename vs CDATA #IMPLIED>",
        "<!ATTLIST filename w CDATA #IMPLIED>",
        "<!ATTLIST filename h CDATA #IMPLIED>",
        "<!ATTLIST filename rot (0|1|2|3) #IMPLIED>",
        "<!ATTLIST filename setup (0|1) #IMPLIED>",
        "<!ATTLIST filename current (0|1) #IMPLIED>",
        "<!ATTLIST filename m001 (0|1) #IMPLIED>",
        "<!ATTLIST filename m002 (0|1) #IMPLIED>",
        "<!ATTLIST filename m003 (0|1) #IMPLIED>",
        "]>",
        "<filelist>",
    };
    bool ok = true;
    for (const char* line : kHead) ok = ok && file.writeLine(line);
    ok = ok && file.writeLine("<guid update=\"1\">" + list.guid + "</guid>");
    ok = ok && file.writeLine("<mypath>" + programPath + "</mypath>");
    ok = ok && file.writeLine("<lang>" + list.lang + "</lang>");
    ok = ok && file.writeLine("<color match=\"" + list.match + "\" engine=\"" + list.engine + "\">" + list.color +
                              "</color>");
    ok = ok && file.writeLine("<regid>" + list.regid + "</regid>");
    for (size_t i = 0; i < list.fileNames.size(); ++i) {
        const int rot = i < list.rot.size() ? list.rot[i] : 0;
        ok = ok && file.writeLine(winui::formatString("<filename rot=\"%d\" current=\"%d\">", rot, current));
        ok = ok && file.writeLine(list.fileNames[i]);
        ok = ok && file.writeLine("</filename>");
    }
    ok = ok && file.writeLine("</filelist>");
    file.close();
    if (!ok) DeleteFileA(writtenPath.c_str());  // no half list for the host viewer
    return ok ? kListOk : kListReadFailed;
}

}  // namespace tools
