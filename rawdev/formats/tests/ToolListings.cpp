/*
 * Turns tiffdump and exiftool -v3 text into Listing, Directory and Entry records, then compares
 * each listed directory with a library TagDirectory. parseTiffdump keeps each value as the printed
 * text and marks the entry printed, while parseExiftool collects the value's raw bytes from the
 * hex dump lines. expectSame uses that flag to pick the comparison: it either parses the printed
 * numbers against the library's host-order value, or first turns that value into file order with
 * fileOrderBytes and compares bytes. Both parsers only append to out, so each listing needs a
 * fresh Listing.
 */
#include "ToolListings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

using namespace rawdev;

namespace listing {

// This is a linear search that returns the first directory with the name, so later duplicates are
// never found.
const Directory* Listing::find(const std::string& name) const {
    for (const Directory& d : directories)
        if (d.name == name) return &d;
    return nullptr;
}

// The file is read in binary mode so bytes pass unchanged; false means only that it could not be
// opened.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool readFile(const std::string& path, std::vector<unsigned char>& out) {
    std::string s;
    if (!readFile(path, s)) return false;
    out.assign(s.begin(), s.end());
    return true;
}

// One trailing CR is stripped so that listings with CRLF line ends still match the patterns
// anchored with $.
static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Each type name maps to its TIFF field type code; a name not in the table gives type 0, which
// fails the type check in expectSame.
static const std::map<std::string, std::uint16_t> kTiffdumpTypes = {
    {"BYTE", 1},   {"ASCII", 2},  {"SHORT", 3},  {"LONG", 4},       {"RATIONAL", 5}, {"SBYTE", 6},
    {"UNDEFINED", 7}, {"SSHORT", 8}, {"SLONG", 9}, {"SRATIONAL", 10}, {"FLOAT", 11},   {"DOUBLE", 12},
};

bool parseTiffdump(const std::string& text, Listing& out, std::string& why) {
    static const std::regex magic(R"(^Magic: 0x([0-9a-f]{4}) )");
    // The directory number becomes the name, and offset and next are taken from their decimal
    // forms.
    static const std::regex dir(R"(^Directory (\d+): offset (\d+) \(0x[0-9a-f]+\) next (\d+) )");
    static const std::regex entry(R"(^(\S+) \((?:0x)?([0-9a-fA-F]+)\) ([A-Z]+) \((\d+)\) (\d+)<(.*)>$)");
    std::smatch m;
    for (const std::string& line : lines(text)) {
        // The magic and directory patterns are searched, while entry lines must match whole; a
        // line that fits none is ignored.
        if (std::regex_search(line, m, magic)) {
            out.order = std::uint16_t(std::strtoul(m[1].str().c_str(), nullptr, 16));
        } else if (std::regex_search(line, m, dir)) {
            Directory d;
            d.name = m[1];
            d.offset = std::uint32_t(std::stoul(m[2]));
            d.next = std::uint32_t(std::stoul(m[3]));
            out.directories.push_back(d);
        } else if (std::regex_match(line, m, entry)) {
            if (out.directories.empty()) {
                why = "entry before any directory: " + line;
                return false;
            }
            Entry e;
            const std::string name = m[1];
            // Known tags read "Name (256)"; others "34665 (0x8769)".
            e.tag = std::uint16_t(std::isdigit(static_cast<unsigned char>(name[0])) ? std::stoul(name)
                                                                                    : std::stoul(m[2]));
            auto t = kTiffdumpTypes.find(m[3]);
            e.type = t == kTiffdumpTypes.end() ? 0 : t->second;
            // m[5] is the count; the numeric type code in m[4] is not used, because the type name
            // already gave it.
            e.count = std::uint32_t(std::stoul(m[5]));
            e.values = m[6];
            e.printed = true;
            out.directories.back().entries.push_back(e);
        }
    }
    // Order 0 means no Magic line was seen.
    if (out.order == 0 || out.directories.empty()) {
        why = "no header or directory in the listing";
        return false;
    }
    return true;
}

static const std::map<std::string, std::uint16_t> kExiftoolTypes = {
    {"int8u", 1}, {"string", 2}, {"int16u", 3}, {"int32u", 4}, {"rational64u", 5}, {"int8s", 6},
    {"undef", 7}, {"int16s", 8}, {"int32s", 9}, {"rational64s", 10}, {"float", 11}, {"double", 12},
};

bool parseExiftool(const std::string& text, Listing& out, std::string& why) {
    static const std::regex order(R"(^\s*ExifByteOrder = (II|MM)$)");
    static const std::regex dirHead(R"(^\s*((?:\| )*)\+ \[(\w+) directory with (\d+) entries\])");
    static const std::regex anyHead(R"(^\s*((?:\| )*)\+ \[)");
    static const std::regex tagLine(R"(^\s*((?:\| )*)\s*- Tag 0x([0-9a-f]{4}) \((\d+) bytes, (\w+)\[(\d+)\])");
    static const std::regex hexLine(R"(^\s*(?:\| )*\s*[0-9a-f]{4,8}: ((?:[0-9a-f]{2} ?)+))");
    static const std::regex snipLine(R"(^\s*(?:\| )*\s*\[snip )");
    static const std::regex segment(R"(^JPEG (\w+))");
    static const std::regex frameValue(R"(^\s+(ImageWidth|ImageHeight|ColorComponents) = (\d+)$)");
    // stack[k] is the index in out.directories of the open directory at nesting depth k.
    std::vector<int> stack;  // directory index by depth
    // current is the entry that receives hex bytes; every heading or unrelated line resets it, so
    // dump lines never attach to an entry whose dump has already ended.
    Entry* current = nullptr;
    bool inSof = false;
    std::smatch m;
    for (const std::string& line : lines(text)) {
        // A "JPEG <name>" line starts a new segment: frame values count only inside SOF0, and
        // directory nesting starts again.
        if (std::regex_search(line, m, segment)) {
            inSof = m[1] == "SOF0";
            current = nullptr;
            stack.clear();
            continue;
        }
        if (inSof && std::regex_match(line, m, frameValue)) {
            const int v = std::stoi(m[2]);
            if (m[1] == "ImageWidth") out.frameWidth = v;
            else if (m[1] == "ImageHeight") out.frameHeight = v;
            else out.frameComponents = v;
            continue;
        }
        if (std::regex_match(line, m, order)) {
            out.order = m[1] == "II" ? kOrderIntel : kOrderMotorola;
            continue;
        }
        if (std::regex_search(line, m, dirHead)) {
            // Each "| " is one level; "| | + [ExifIFD directory with 21 entries]" gives depth 2,
            // so stack becomes three long with stack[2] pointing at ExifIFD.
            const std::size_t depth = m[1].length() / 2;
            Directory d;
            d.name = m[2];
            d.declaredCount = std::stoi(m[3]);
            out.directories.push_back(d);
            stack.resize(depth + 1);
            stack[depth] = int(out.directories.size()) - 1;
            current = nullptr;
            continue;
        }
        if (std::regex_search(line, m, anyHead)) {  // other kinds of directory (JFIF, ...)
            // Other headings cut the stack to their own depth, so their tag lines, one level
            // deeper, have depth > stack.size() and are skipped.
            stack.resize(m[1].length() / 2);
            current = nullptr;
            continue;
        }
        if (std::regex_search(line, m, tagLine)) {
            const std::size_t depth = m[1].length() / 2;
            current = nullptr;
            // A tag at depth d belongs to the directory at depth d-1; for example "| | | - Tag
            // 0x829a" at depth 3 goes to stack[2]. Depth 0 has no parent directory.
            if (depth == 0 || depth > stack.size()) continue;
            Entry e;
            e.tag = std::uint16_t(std::stoul(m[2], nullptr, 16));
            auto t = kExiftoolTypes.find(m[4]);
            e.type = t == kExiftoolTypes.end() ? 0 : t->second;
            e.count = std::uint32_t(std::stoul(m[5]));
            std::vector<Entry>& entries = out.directories[stack[depth - 1]].entries;
            entries.push_back(e);
            current = &entries.back();
            continue;
        }
        // Hex lines that follow a tag line add their bytes, in file order, to that entry.
        if (current && std::regex_search(line, m, hexLine)) {
            std::istringstream hex(m[1]);
            std::string byte;
            while (hex >> byte) current->bytes.push_back(std::uint8_t(std::stoul(byte, nullptr, 16)));
            continue;
        }
        if (current && std::regex_search(line, m, snipLine)) {
            // A snip marker means the dump was cut short, so expectSame treats the listed bytes as
            // a prefix only.
            current->bytesComplete = false;
            continue;
        }
        // Any other line ends the entry's dump.
        current = nullptr;
    }
    if (out.directories.empty()) {
        why = "no directory in the listing";
        return false;
    }
    return true;
}

// The value in file order, from the host-order buffer the library fills.
static std::vector<unsigned char> fileOrderBytes(const TagDirectory& d, const DirectoryEntry& e, std::uint16_t order) {
    // The buffer holds exactly valueSize bytes. A failed getValue returns an empty vector, which
    // then fails the size check in expectSame.
    std::vector<unsigned char> buf(d.valueSize(e.tag));
    if (d.getValue(e.tag, buf.data()) != kStatusOk) return {};
    unsigned width = 1;
    if (e.type == kTypeShort || e.type == kTypeSShort) width = 2;
    if (e.type == kTypeLong || e.type == kTypeSLong || e.type == kTypeRational || e.type == kTypeSRational) width = 4;
    // For Motorola order, each group of width bytes is reversed; a RATIONAL's 8 bytes are reversed
    // as two separate 4-byte halves.
    if (order == kOrderMotorola && width > 1)
        for (std::size_t i = 0; i + width <= buf.size(); i += width) std::reverse(&buf[i], &buf[i] + width);
    return buf;
}

// Undoes tiffdump's C-style escapes: a backslash and up to three octal digits give one char (for
// example "\101" gives 'A'), named escapes map through the from and to tables, any other escaped
// char stands for itself, and a final lone backslash is kept.
static std::string decodeAscii(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c >= '0' && c <= '7') {
            int v = 0, n = 0;
            while (n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') v = v * 8 + (s[i++] - '0'), ++n;
            // The octal loop stops one past its last digit, and the for loop's ++i steps past it
            // again, so i is moved back by one.
            --i;
            out += char(v);
        } else {
            const char* from = "ntrbvf\\\"";
            const char* to = "\n\t\r\b\v\f\\\"";
            const char* p = std::strchr(from, c);
            out += p ? to[p - from] : c;
        }
    }
    return out;
}

// Compares tiffdump's printed values with the library's.
static void expectTiffdumpValues(const Entry& l, const TagDirectory& d, const DirectoryEntry& e) {
    std::vector<unsigned char> buf(d.valueSize(e.tag));
    ASSERT_EQ(d.getValue(e.tag, buf.data()), kStatusOk);
    if (e.type == kTypeAscii) {
        std::string ours(buf.begin(), buf.end());
        std::string listed = decodeAscii(l.values);
        // tiffdump ends the text at the count; compare what it shows.
        EXPECT_EQ(ours.substr(0, listed.size()), listed);
        return;
    }
    std::istringstream in(l.values);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    const bool rational = e.type == kTypeRational || e.type == kTypeSRational;
    // tiffdump prints one word per value, so the number of words must equal the entry's count.
    ASSERT_EQ(words.size(), std::size_t(e.count)) << "values: " << l.values;
    for (std::uint32_t i = 0; i < e.count; ++i) {
        const char* w = words[i].c_str();
        double ours = 0;
        switch (e.type) {
            // The buffer is indexed by element width in host order, as getValue fills it;
            // rationals are compared as numerator divided by denominator.
            case kTypeByte: case kTypeUndefined: ours = buf[i]; break;
            case kTypeSByte: ours = std::int8_t(buf[i]); break;
            case kTypeShort: { std::uint16_t v; std::memcpy(&v, &buf[2 * i], 2); ours = v; break; }
            case kTypeSShort: { std::int16_t v; std::memcpy(&v, &buf[2 * i], 2); ours = v; break; }
            case kTypeLong: { std::uint32_t v; std::memcpy(&v, &buf[4 * i], 4); ours = v; break; }
            case kTypeSLong: { std::int32_t v; std::memcpy(&v, &buf[4 * i], 4); ours = v; break; }
            case kTypeRational: { std::uint32_t v[2]; std::memcpy(v, &buf[8 * i], 8); ours = double(v[0]) / v[1]; break; }
            case kTypeSRational: { std::int32_t v[2]; std::memcpy(v, &buf[8 * i], 8); ours = double(v[0]) / v[1]; break; }
            case kTypeFloat: { float v; std::memcpy(&v, &buf[4 * i], 4); ours = v; break; }
            case kTypeDouble: { double v; std::memcpy(&v, &buf[8 * i], 8); ours = v; break; }
        }
        if (rational || e.type == kTypeFloat || e.type == kTypeDouble) {
            const double listed = std::strtod(w, nullptr);
            // The tolerance is relative, but never smaller than 5e-6: a listed 5.6 allows 2.8e-5,
            // and a listed 0.008 allows 5e-6.
            EXPECT_NEAR(ours, listed, 5e-6 * std::max(1.0, std::fabs(listed))) << "value " << i;
        } else {
            // Base 0 lets strtoll also accept words written with a 0x prefix.
            EXPECT_EQ(ours, double(std::strtoll(w, nullptr, 0))) << "value " << i;
        }
    }
}

void expectSame(const Directory& listed, const TagDirectory& ours, std::uint16_t order) {
    SCOPED_TRACE("directory " + listed.name);
    // Only exiftool headings set declaredCount; it stays -1 for tiffdump, which skips this check.
    if (listed.declaredCount >= 0) {
        EXPECT_EQ(int(ours.count()), listed.declaredCount);
    }
    // The loop below only looks up listed tags, so this count check is what catches library
    // entries that the listing lacks.
    EXPECT_EQ(std::size_t(ours.count()), listed.entries.size());
    for (const Entry& l : listed.entries) {
        SCOPED_TRACE("tag " + std::to_string(l.tag));
        const DirectoryEntry* e = ours.findEntry(l.tag);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, l.type);
        EXPECT_EQ(e->count, l.count);
        // When the type or count differs, the value check is skipped, because it would read the
        // buffer at the wrong widths or for the wrong number of elements.
        if (e->type != l.type || e->count != l.count) continue;
        if (l.printed) {
            expectTiffdumpValues(l, ours, *e);
        } else {
            const std::vector<unsigned char> bytes = fileOrderBytes(ours, *e, order);
            ASSERT_EQ(bytes.size(), std::size_t(ours.valueSize(l.tag)));
            if (l.bytesComplete) {
                EXPECT_EQ(bytes, l.bytes);
            } else {
                ASSERT_LE(l.bytes.size(), bytes.size());
                // For a snipped dump, the listed bytes must be a leading prefix of the library's
                // bytes.
                EXPECT_TRUE(std::equal(l.bytes.begin(), l.bytes.end(), bytes.begin()));
            }
        }
    }
}

}  // namespace listing
