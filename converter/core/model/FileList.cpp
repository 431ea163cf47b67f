#include "FileList.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <windows.h>

#include "Failure.h"
#include "FileListFormat.h"
#include "WinFile.h"

namespace converter {

using framework::File;
using framework::Ref;

namespace {

// Temporary names tried for one answer before giving up.
constexpr int kAnswerNamesTried = 16;

// Removes every reserved temporary name when the answer is done.
struct HeldNames {
    std::vector<Ref<File>> files;
    ~HeldNames() {
        for (auto& f : files) {
            try {
                f->remove();
            } catch (...) {
                // already gone: nothing to clean
            }
        }
    }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the text's document is a file list: after an optional byte-order
// mark, the XML declaration and any other processing instructions, comments
// and the document type (its internal subset too), the first element is
// <filelist>.  Another program's XML file (a sidecar, a catalogue) is not,
// even where it holds elements of the same names.
bool isFileListDocument(const std::string& text) {
    const std::size_t size = text.size();
    std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (;;) {
        while (at < size && isBlank(text[at])) ++at;
        if (at >= size || text[at] != '<') return false;
        std::size_t end;
        if (text.compare(at, 2, "<?") == 0) {
            end = text.find("?>", at + 2);
            if (end == std::string::npos) return false;
            at = end + 2;
        } else if (text.compare(at, 4, "<!--") == 0) {
            end = text.find("-->", at + 4);
            if (end == std::string::npos) return false;
            at = end + 3;
        } else if (text.compare(at, 9, "<!DOCTYPE") == 0) {
            end = text.find_first_of("[>", at + 9);
            if (end == std::string::npos) return false;
            if (text[end] == '[') {
                // The internal subset's declarations hold '>' of their own:
                // the type ends at "]" and ">".
                for (;;) {
                    end = text.find(']', end + 1);
                    if (end == std::string::npos) return false;
                    std::size_t close = end + 1;
                    while (close < size && isBlank(text[close])) ++close;
                    if (close < size && text[close] == '>') {
                        end = close;
                        break;
                    }
                }
            }
            at = end + 1;
        } else {
            constexpr char kDocument[] = "filelist";
            constexpr std::size_t n = sizeof kDocument - 1;
            if (text.compare(at + 1, n, kDocument) != 0) return false;
            const std::size_t after = at + 1 + n;
            return after < size && (isBlank(text[after]) || text[after] == '>' || text[after] == '/');
        }
    }
}

}  // namespace

FileList::FileList(File* answerFolder) : answerFolder_(answerFolder) {}

void FileList::clear() {
    entries_.clear();
    text_.clear();
    myPath_.clear();
    myPathAt_ = 0;
    myPathLength_ = 0;
}

Ref<File> fileForListedPath(const std::string& path) {
    try {
        return Ref<File>(framework::WinFile::create(path.c_str()));
    } catch (int code) {
        if (code == framework::kNoMemory) throw;
        return Ref<File>();
    }
}

int FileList::load(File* file) {
    clear();
    if (!file) return 0;
    try {
        File::Storage* storage = static_cast<File::Storage*>(file->lookup(File::storage));
        if (!storage) return 0;
        const std::int64_t size = storage->size();
        if (size < 0 || size > INT32_MAX) return 0;
        text_.resize(static_cast<std::size_t>(size));
        Ref<framework::Stream> stream(storage->openRead());
        if (size > 0) stream->readExactly(static_cast<std::int32_t>(size), &text_[0], framework::kReadFault);
        if (!isFileListDocument(text_)) {
            clear();
            return 0;
        }
        const framework::FileListContent content = framework::readFileList(text_);
        // A list must name the program that wrote it when it has the element at all.
        if (content.myPathSeen && (!content.myPathClosed || content.myPath.empty())) {
            clear();
            return 0;
        }
        myPath_ = content.myPath;
        myPathAt_ = content.myPathAt;
        myPathLength_ = content.myPathLength;
        for (const framework::FileListEntry& listed : content.entries) {
            Entry entry;
            entry.rotation = listed.rotation();
            entry.file = fileForListedPath(listed.path);
            if (entry.file && entry.file->exists()) entries_.push_back(entry);
        }
        return 1;
    } catch (...) {
        clear();
        return 0;
    }
}

void FileList::adopt(FileList& read) {
    if (&read == this) return;
    entries_ = std::move(read.entries_);
    text_ = std::move(read.text_);
    myPath_ = std::move(read.myPath_);
    myPathAt_ = read.myPathAt_;
    myPathLength_ = read.myPathLength_;
    read.clear();
}

FileList::Entry FileList::entryAt(int index) const {
    if (index < 0 || index >= entryCount()) return Entry();
    return entries_[static_cast<std::size_t>(index)];
}

std::string FileList::answerText(const char* programPath, const char* outputPath, std::int32_t rotation) const {
    if (!programPath || !outputPath || text_.empty()) framework::fail(framework::kNoMemory);
    std::string text = text_;
    // The program path goes where the list's own stood; the guid follows,
    // which comes first in the list and so leaves that place as it was.
    if (myPathLength_ > 0) text.replace(myPathAt_, myPathLength_, programPath);
    const std::size_t guid = text.find("<guid>");
    if (guid != std::string::npos) text.replace(guid, 6, "<guid update=\"1\">");
    // The answer's one <filename> replaces every listed one; a list naming no
    // file is cut before its closing tag instead, so that it is not closed twice.
    std::size_t cut = text.find("<filename");
    if (cut == std::string::npos) cut = text.find("</filelist>");
    if (cut != std::string::npos) text.erase(cut);
    text += framework::fileListElement(outputPath, rotation, 1);
    text += "</filelist>";
    return text;
}

Ref<File> FileList::save(const char* programPath, const char* outputPath, std::int32_t rotation) {
    const std::string text = answerText(programPath, outputPath, rotation);
    if (text.size() > INT32_MAX) framework::fail(framework::kNoMemory);

    Ref<File> folder = answerFolder_ ? answerFolder_ : Ref<File>(framework::WinFile::tempDirectory());
    auto* directory = static_cast<File::Directory*>(folder->lookup(File::directory));
    if (!directory) framework::fail(framework::kPathNotFound);

    // Each temporary name stays reserved until the answer exists, so a taken
    // ".XML" form leads to the next temporary name, never over that file.
    HeldNames held;
    for (int round = 0; round < kAnswerNamesTried; ++round) {
        held.files.emplace_back(File::createTemporary(*directory));
        Ref<File> answer(held.files.back()->clone());
        const char* extension = answer->extension();
        if (extension && lstrcmpiA(extension, "tmp") == 0) {
            answer->setExtension("XML");
        } else {
            // "X.001" -> "X_001.XML": the ".XML" form of "X.tmp" may be the taken one
            std::string name = answer->name();
            const std::size_t dot = name.rfind('.');
            if (dot != std::string::npos) name[dot] = '_';
            answer->setName((name + ".XML").c_str());
        }
        File::Storage* storage;
        try {
            storage = answer->createFile(1);
        } catch (int code) {
            if (code == framework::kAlreadyExists) continue;
            throw;
        }
        try {
            Ref<framework::Stream> stream(storage->openWrite());
            stream->writeExactly(static_cast<std::int32_t>(text.size()), text.data(), framework::kWriteFault);
        } catch (...) {
            try {
                answer->remove();
            } catch (...) {
                // the write's failure is the one to report
            }
            throw;
        }
        return answer;
    }
    framework::fail(framework::kAlreadyExists);
}

}  // namespace converter
