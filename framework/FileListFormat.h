// The host viewer's XML file list "filelist", as the converters and the tools
// read and write it: one reading and one writing of the format for every
// program of the suite.  Standard C++ only (no Win32, no files): callers read
// and write the bytes, this turns text into a record and back.
//
// The list is 8-bit text.  Element texts and paths are taken byte for byte as
// written: no character references are decoded or written, so a path holding
// "&" (a legal file-name character) comes back exactly as it was written, and
// a list written by one program reads the same in every other.
//
// Life cycle: plain functions and records; any thread.  The reader never
// throws except std::bad_alloc, and its work is linear in the text's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace framework {

// One <filename> element.
struct FileListEntry {
    // The element's numeric attributes, in the order the document type declares them.
    enum Attribute { kHs, kVs, kW, kH, kRot, kSetup, kCurrent, kM001, kM002, kM003, kAttributeCount };

    std::string path;                               // as written
    std::int32_t values[kAttributeCount] = {};      // 0 for an attribute not given
    bool given[kAttributeCount] = {};               // which attributes the start tag holds

    // The rot attribute, or -1 when the element has none.
    std::int32_t rotation() const { return given[kRot] ? values[kRot] : -1; }
};

// What a list holds.  Texts of elements that are missing, unclosed or hold
// markup are empty.
struct FileListContent {
    std::string guid, update;          // <guid update="...">
    std::string myPath;                // program file of the program that wrote the list
    std::string lang;
    std::string color, match, engine;  // <color match="..." engine="...">
    std::string regid;
    std::vector<FileListEntry> entries;  // elements with a path, in file order

    // The <mypath> element as found: whether there is one, whether its text
    // is closed by </mypath>, and where that text lies in the text read.
    bool myPathSeen = false;
    bool myPathClosed = false;
    std::size_t myPathAt = 0;
    std::size_t myPathLength = 0;
};

// Reads a list's text.
//  - An element starts wherever "<" and its name stand, followed by a blank,
//    ">", "/" or the end of the text; its start tag runs to the next ">".  The first element of
//    each name counts (any number of <filename>).
//  - An element's text is what follows its start tag up to the next "<",
//    when that "<" opens the element's closing tag ("</name>", blanks
//    allowed before the ">"); otherwise it is empty.
//  - Attributes are read from the start tag: the name after a blank, "="
//    with optional blanks around it, then a value in double quotes (to the
//    closing quote) or bare (to the next blank or ">"); numbers are their
//    leading decimal digits (with a sign), held to the 32-bit range.
//  - A <filename> element's path follows its start tag after any line breaks
//    and spaces and runs to the next line break or "<"; an element without a
//    path gives no entry.
FileListContent readFileList(const std::string& text);

// The declaration and the internal document type that open a full list,
// every line ending in CR LF.
extern const char kFileListHead[];

// One <filename> element naming `path`, its lines ending in CR LF: rot is
// written for a rotation of 0-3, current always.
std::string fileListElement(const std::string& path, std::int32_t rotation, int current);

// A full list: the head, then <filelist> with the guid (update "1"),
// `programPath` as mypath, lang, color with match and engine, regid and one
// element per entry (its path and rotation, with `current`).
std::string writeFileList(const FileListContent& list, const std::string& programPath, int current);

}  // namespace framework
