// The host image viewer's file list: a small XML text ("filelist") that names
// the raw files to convert and the viewer's own program file.  `load` reads a
// list into entries {rotation, file}; `save` writes the answer that hands one
// converted file back to the viewer, made from the text last read.
//
// Format, as the viewer and the tools write it: the XML declaration, an
// internal document type, then <filelist> holding <guid>, <mypath> (the full
// path of the program that wrote the list), <lang>, <color>, <regid> and any
// number of <filename> elements, one file path each, with optional attributes
// among them rot (0-3) and current (0|1).  The format's reading and writing
// are the suite's one (FileListFormat.h): texts and paths byte for byte as
// written, so a path holding "&" comes back as it was.
//
// Life cycle: the model keeps one list, made on demand; a load replaces
// everything read before.  One thread at a time (the caller serialises the
// user-interface thread's load and the queue worker's save).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "File.h"
#include "Ref.h"

namespace converter {

class FileList {
public:
    struct Entry {
        std::int32_t rotation = -1;  // the element's rot value; -1 when it has none
        framework::Ref<framework::File> file;
    };

    // `answerFolder` is where `save` writes its answers; null means the
    // Windows temporary folder.
    explicit FileList(framework::File* answerFolder = nullptr);

    // Reads `file` whole and scans it.  1 after reading; 0 when no file is
    // given or anything fails (an unreadable file, a text whose document is
    // not <filelist>, an empty or unclosed <mypath>, no memory), with no
    // entries and no text kept then.  Entries whose file does not exist are
    // skipped.
    int load(framework::File* file);

    // Takes over what `read` holds (its entries, text and program path),
    // leaving `read` empty; this list keeps its own answer folder.  A list
    // is read aside first, so that a file that is no list leaves the one in
    // use as it was.
    void adopt(FileList& read);

    int entryCount() const { return static_cast<int>(entries_.size()); }
    // Entries in file order; an index out of range answers {-1, null}.
    Entry entryAt(int index) const;

    // The program path the list names; empty before a load.
    const std::string& myPath() const { return myPath_; }

    // Writes the answer naming `outputPath` with `rotation` as a new ".XML"
    // file of the answer folder and answers that file.  The text last read
    // is kept up to the first <filename> (up to </filelist> when it names no
    // file), with guid update="1" and <mypath>
    // holding `programPath`; then one <filename current="1"> (with rot only
    // for a rotation 0-3).  An existing file is never written over: when the
    // temporary name's ".XML" form is taken, the next temporary name is tried.
    // Throws kNoMemory (-1) without a program path, an output path or a text
    // read before, and the file system's code when no answer could be written
    // (nothing is left behind then).
    framework::Ref<framework::File> save(const char* programPath, const char* outputPath, std::int32_t rotation);

    // The answer's text (what `save` writes).  Throws as `save` does.
    std::string answerText(const char* programPath, const char* outputPath, std::int32_t rotation) const;

    // The whole text last read; empty before a load and after a failed one.
    const std::string& text() const { return text_; }

private:
    void clear();

    framework::Ref<framework::File> answerFolder_;
    std::vector<Entry> entries_;
    std::string text_;
    std::string myPath_;
    std::size_t myPathAt_ = 0;       // where the element's text starts in text_
    std::size_t myPathLength_ = 0;   // its length as written (0: no <mypath> read)
};

// A file object for a path another program listed, or null when the path
// cannot name a file here (a bad name, a folder that does not exist): one
// such line never costs the rest of its list.
framework::Ref<framework::File> fileForListedPath(const std::string& path);

}  // namespace converter
