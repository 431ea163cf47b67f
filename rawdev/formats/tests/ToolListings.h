// Listings of TIFF and Exif structures made by independent tools (tiffdump and
// exiftool -v3), read back so that the tests can compare every entry with what
// the format layer reads from the same file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TagDirectory.h"

namespace listing {

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::string values;               // tiffdump: the text between < and >
    bool printed = false;             // values (tiffdump) rather than bytes (exiftool)
    std::vector<unsigned char> bytes; // exiftool: the value's bytes in file order
    bool bytesComplete = true;        // false when the dump was cut short
};

struct Directory {
    std::string name;        // "0", "1" ... for tiffdump; "IFD0", "ExifIFD" ... for exiftool
    std::uint32_t offset = 0;
    std::uint32_t next = 0;
    int declaredCount = -1;  // exiftool's "directory with N entries"
    std::vector<Entry> entries;
};

struct Listing {
    std::uint16_t order = 0;  // 'II' or 'MM'
    std::vector<Directory> directories;
    int frameWidth = -1, frameHeight = -1, frameComponents = -1;  // exiftool's JPEG SOF0

    const Directory* find(const std::string& name) const;
};

bool readFile(const std::string& path, std::string& out);
bool readFile(const std::string& path, std::vector<unsigned char>& out);

// Parse a listing; false (with a reason) when the text is not one.
bool parseTiffdump(const std::string& text, Listing& out, std::string& why);
bool parseExiftool(const std::string& text, Listing& out, std::string& why);

// Adds a gtest failure for every difference between a listed directory and
// the library's: the set of tags, and each entry's type, count and values.
void expectSame(const Directory& listed, const rawdev::TagDirectory& ours, std::uint16_t order);

}  // namespace listing
