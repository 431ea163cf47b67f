#include "FileList.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <windows.h>

#include "Failure.h"
#include "WinFile.h"

namespace converter {

using framework::File;
using framework::Ref;

namespace {

// Temporary names tried for one answer before giving up.
constexpr int kAnswerNamesTried = 16;

const char kMyPathClose[] = "</mypath>";

// Element text as written -> the text it stands for.  Only the three
// references the answer writes are decoded; any other '&' stays as it is.
std::string decode(const std::string& written) {
    static const struct {
        const char* reference;
        char character;
    } kReferences[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string text;
    text.reserve(written.size());
    for (std::size_t i = 0; i < written.size();) {
        bool replaced = false;
        if (written[i] == '&') {
            for (const auto& r : kReferences) {
                const std::size_t n = std::strlen(r.reference);
                if (written.compare(i, n, r.reference) == 0) {
                    text += r.character;
                    i += n;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) text += written[i++];
    }
    return text;
}

std::string encode(const char* text) {
    std::string written;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&': written += "&amp;"; break;
        case '<': written += "&lt;"; break;
        case '>': written += "&gt;"; break;
        default: written += *p;
        }
    }
    return written;
}

// A decimal number as atoi reads it, held to the 32-bit range.
std::int32_t number(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

// A file object for a listed path, or null when the path cannot name a file
// here (a bad name, a folder that does not exist).
Ref<File> fileFor(const std::string& path) {
    try {
        return Ref<File>(framework::WinFile::create(path.c_str()));
    } catch (int code) {
        if (code == framework::kNoMemory) throw;
        return Ref<File>();
    }
}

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

}  // namespace

FileList::FileList(File* answerFolder) : TagScanner({"filename", "mypath"}), answerFolder_(answerFolder) {}

void FileList::clear() {
    entries_.clear();
    text_.clear();
    myPath_.clear();
    myPathAt_ = 0;
    myPathLength_ = 0;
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
        if (!scan()) {
            clear();
            return 0;
        }
        return 1;
    } catch (...) {
        clear();
        return 0;
    }
}

FileList::Entry FileList::entryAt(int index) const {
    if (index < 0 || index >= entryCount()) return Entry();
    return entries_[static_cast<std::size_t>(index)];
}

std::size_t FileList::readTag(int tag, std::size_t position) {
    return tag == kFileName ? readFileName(position) : readMyPath(position);
}

std::size_t FileList::readFileName(std::size_t position) {
    const std::size_t size = text_.size();
    const std::size_t close = text_.find('>', position);
    if (close == std::string::npos) return size;  // the text ends inside the tag

    Entry entry;
    const std::size_t rot = text_.find("rot", position);
    if (rot != std::string::npos && rot < close) {
        const std::size_t equals = text_.find('=', rot + 3);
        const std::size_t open = equals < close ? text_.find('"', equals) : std::string::npos;
        const std::size_t end = open < close ? text_.find('"', open + 1) : std::string::npos;
        if (end < close) entry.rotation = number(text_.substr(open + 1, end - open - 1));
    }

    std::size_t start = close + 1;
    while (start < size && (text_[start] == '\r' || text_[start] == '\n' || text_[start] == ' ')) ++start;
    std::size_t end = start;
    while (end < size && text_[end] != '\r' && text_[end] != '\n' && text_[end] != '<') ++end;
    if (end > start) {
        entry.file = fileFor(decode(text_.substr(start, end - start)));
        if (entry.file && entry.file->exists()) entries_.push_back(entry);
    }
    return end;
}

std::size_t FileList::readMyPath(std::size_t position) {
    const std::size_t close = text_.find('>', position);
    if (close == std::string::npos) return kFailed;
    const std::size_t start = close + 1;
    const std::size_t end = text_.find(kMyPathClose, start);
    if (end == std::string::npos || end == start) return kFailed;
    myPathAt_ = start;
    myPathLength_ = end - start;
    myPath_ = decode(text_.substr(start, myPathLength_));
    return end + sizeof kMyPathClose - 1;
}

std::string FileList::answerText(const char* programPath, const char* outputPath, std::int32_t rotation) const {
    if (!programPath || !outputPath || text_.empty()) framework::fail(framework::kNoMemory);
    std::string text = text_;
    // The program path goes where the list's own stood; the guid follows,
    // which comes first in the list and so leaves that place as it was.
    if (myPathLength_ > 0) text.replace(myPathAt_, myPathLength_, encode(programPath));
    const std::size_t guid = text.find("<guid>");
    if (guid != std::string::npos) text.replace(guid, 6, "<guid update=\"1\">");
    // The answer's one <filename> replaces every listed one; a list naming no
    // file is cut before its closing tag instead, so that it is not closed twice.
    std::size_t cut = text.find("<filename");
    if (cut == std::string::npos) cut = text.find("</filelist>");
    if (cut != std::string::npos) text.erase(cut);
    if (rotation >= 0 && rotation <= 3)
        text += "<filename rot=\"" + std::to_string(rotation) + "\" current=\"1\">\r\n";
    else
        text += "<filename current=\"1\">\r\n";
    text += encode(outputPath);
    text += "\r\n</filename>\r\n</filelist>";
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
