// The text description of a synthetic raw file (format: README.md).
#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "QvrBuilder.h"

namespace testkit {

namespace {

// One key = value line as the section handlers receive it; number is the description line that
// every error message names.
struct Line {
    int number;
    std::string key;    // lower case, single blanks
    std::string value;  // trimmed; quotes kept
};

// The message is prefixed "line N: ". Being noreturn lets callers such as yesNo end on a call to
// fail without a return statement.
[[noreturn]] void fail(int line, const std::string& message) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + message);
}

// The casts to unsigned char keep bytes above 127 valid arguments for std::isspace; an all-blank
// string comes back empty.
std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A '#' starts a comment only outside double quotes, so `model = "QV#1"  # note` keeps "QV#1".
// Every quote character toggles the state, and there is no escape for a quote.
std::string stripComment(const std::string& s) {
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        if (s[i] == '#' && !quoted) return s.substr(0, i);
    }
    return s;
}

// Splits at blanks; a quoted part is one token (quotes removed).
std::vector<std::string> tokens(const std::string& s, int line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        std::string t;
        if (s[i] == '"') {
            // A quoted token runs to the next quote, blanks included. Text right after the closing
            // quote starts a new token, while a token that does not begin with a quote keeps any
            // quotes inside it.
            const std::size_t end = s.find('"', i + 1);
            if (end == std::string::npos) fail(line, "unclosed quote");
            t = s.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) t += s[i++];
        }
        out.push_back(t);
    }
    return out;
}

// The value as text: a quoted value without its quotes, else as written.
std::string text(const Line& l) {
    const std::string& v = l.value;
    // Quotes are removed only when they are the first and last characters; a lone quote, or quotes
    // in the middle, stay as written.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

// Reads unsigned decimal, or hex after a 0x or 0X prefix, with no sign, blanks or separators. Any
// other character, or an empty string, throws through fail; max bounds the result, and it defaults
// to the 32-bit range.
std::uint64_t number(const std::string& t, int line, std::uint64_t max = 0xFFFFFFFFu) {
    if (t.empty()) fail(line, "a number is missing");
    std::uint64_t v = 0;
    std::size_t i = 0;
    unsigned base = 10;
    // The prefix needs at least one digit after it; a bare "0x" takes the decimal path and fails
    // on the 'x'.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        i = 2;
    }
    for (; i < t.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
        unsigned d;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
        else fail(line, "not a number: " + t);
        v = v * base + d;
        // The range is checked after each digit, so v stays at most max times 16 and the 64-bit
        // value cannot wrap. For example, "0x1FF" with max 255 gives 1, then 31, then 511, which
        // fails.
        if (v > max) fail(line, "number out of range: " + t);
    }
    return v;
}

// Takes the whole value as one number in the full 32-bit range; use text or tokens for values with
// more than one word.
std::uint32_t u32(const Line& l) { return static_cast<std::uint32_t>(number(l.value, l.number)); }

// Only "yes", "no", "1" and "0" are accepted, matched exactly and case-sensitively.
bool yesNo(const Line& l) {
    if (l.value == "yes" || l.value == "1") return true;
    if (l.value == "no" || l.value == "0") return false;
    fail(l.number, l.key + " must be yes or no");
}

// A list of big-endian values: type words (u8, u16, u32, hex) switch the
// type of the numbers that follow; "fill N B" adds N bytes B; "text T" the characters of T.
std::vector<std::uint8_t> recordData(const Line& l) {
    // Tokens are handled left to right. A type word stays in force until the next type word, and
    // fill and text do not change it.
    const std::vector<std::string> t = tokens(l.value, l.number);
    std::vector<std::uint8_t> out;
    // No type is set at the start, so a bare number before any type word reaches the final else
    // and fails.
    std::string type;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::string& w = t[i];
        if (w == "u8" || w == "u16" || w == "u32" || w == "hex") {
            type = w;
        } else if (w == "fill") {
            if (i + 2 >= t.size()) fail(l.number, "fill needs a count and a byte");
            // The count is limited to 1<<20 bytes and the byte to 0..255. Both operands must be
            // present, otherwise the index check above throws.
            const std::uint64_t n = number(t[i + 1], l.number, 1 << 20);
            out.insert(out.end(), n, static_cast<std::uint8_t>(number(t[i + 2], l.number, 255)));
            i += 2;
        } else if (w == "text") {
            if (i + 1 >= t.size()) fail(l.number, "text needs a value");
            out.insert(out.end(), t[i + 1].begin(), t[i + 1].end());
            ++i;
        } else if (type == "u8") {
            out.push_back(static_cast<std::uint8_t>(number(w, l.number, 0xFF)));
        } else if (type == "hex") {
            // Hex values are written without a prefix, because one is added here: "ff" gives 0xFF,
            // while "0xff" becomes "0x0xff" and fails.
            out.push_back(static_cast<std::uint8_t>(number("0x" + w, l.number, 0xFF)));
        } else if (type == "u16") {
            // Written big-endian: "u16 300" (0x12C) adds the bytes 0x01 then 0x2C.
            const auto v = number(w, l.number, 0xFFFF);
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
        } else if (type == "u32") {
            const auto v = number(w, l.number);
            // A u32 value gives four bytes, most significant first.
            for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
        } else {
            fail(l.number, "record values start with u8, u16, u32, hex, fill or text");
        }
    }
    return out;
}

// tagText is the part of the key after its directory word, already lower-cased, which number reads
// the same way. The value is an Exif type name followed by its values.
ExifField exifField(const Line& l, const std::string& tagText) {
    ExifField f;
    f.tag = static_cast<std::uint16_t>(number(tagText, l.number, 0xFFFF));
    // Only a plain space separates the type from the values. A value with no space is a type name
    // with no values.
    const std::size_t blank = l.value.find(' ');
    const std::string type = l.value.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : trim(l.value.substr(blank + 1));
    static const std::pair<const char*, ExifType> kTypes[] = {
        {"byte", kExifByte},         {"ascii", kExifAscii},         {"short", kExifShort}, {"long", kExifLong},
        {"rational", kExifRational}, {"undefined", kExifUndefined}, {"slong", kExifSLong}, {"srational", kExifSRational},
    };
    // The names are all distinct, so at most one entry matches. An unknown name throws instead of
    // leaving the default type.
    bool known = false;
    for (const auto& [name, code] : kTypes)
        if (type == name) {
            f.type = code;
            known = true;
        }
    if (!known) fail(l.number, "unknown Exif type " + type);
    if (f.type == kExifAscii) {
        // Ascii values are kept as one string, with enclosing quotes dropped, and are not split
        // into tokens.
        f.text = rest.size() >= 2 && rest.front() == '"' && rest.back() == '"' ? rest.substr(1, rest.size() - 2) : rest;
        return f;
    }
    for (const std::string& t : tokens(rest, l.number)) {
        // Each n/d token adds two entries to values, numerator first; the signed rational type is
        // parsed the same unsigned way.
        if (f.type == kExifRational || f.type == kExifSRational) {
            const std::size_t slash = t.find('/');
            if (slash == std::string::npos) fail(l.number, "a rational is written n/d");
            f.values.push_back(static_cast<std::uint32_t>(number(t.substr(0, slash), l.number)));
            f.values.push_back(static_cast<std::uint32_t>(number(t.substr(slash + 1), l.number)));
        } else {
            f.values.push_back(static_cast<std::uint32_t>(number(t, l.number)));
        }
    }
    return f;
}

// The whole file is read in 4096-byte chunks; the path is passed to fopen as written.
std::vector<std::uint8_t> readFile(const std::string& path, int line) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail(line, "cannot open " + path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// Keys before the first section header. word60 and word62 are limited to 16 bits.
void topLevel(QvrSpec& s, const Line& l) {
    const std::string& k = l.key;
    if (k == "magic") s.magic = text(l);
    else if (k == "format") s.format = text(l);
    else if (k == "version") s.version = text(l);
    else if (k == "camera") s.camera = text(l);
    else if (k == "model") s.model = text(l);
    else if (k == "word60") s.word60 = static_cast<std::uint16_t>(number(l.value, l.number, 0xFFFF));
    else if (k == "word62") s.word62 = static_cast<std::uint16_t>(number(l.value, l.number, 0xFFFF));
    else if (k == "words64") {
        const auto t = tokens(l.value, l.number);
        // words64 needs exactly five tokens, filling words64[0..4] in order.
        if (t.size() != 5) fail(l.number, "words64 takes five numbers");
        for (int i = 0; i < 5; ++i) s.words64[i] = static_cast<std::uint32_t>(number(t[i], l.number));
    } else if (k == "jpeg") s.jpeg.present = yesNo(l);
    else fail(l.number, "unknown key " + k);
}

// Keys of the [jpeg] section. Keys made of a directory word, a space and a tag number add an
// ExifField to that directory; the trailing space keeps "exif 34855" apart from the plain keys
// exif and exif_order.
void jpegKey(QvrJpegSpec& j, const Line& l) {
    const std::string& k = l.key;
    if (k == "width") j.image.width = static_cast<unsigned>(number(l.value, l.number, 0xFFFF));
    else if (k == "height") j.image.height = static_cast<unsigned>(number(l.value, l.number, 0xFFFF));
    else if (k == "components") j.image.components = static_cast<unsigned>(number(l.value, l.number, 3));
    else if (k == "quality") j.image.quality = static_cast<unsigned>(number(l.value, l.number, 100));
    else if (k == "sampling") {
        // Each sampling name sets both the horizontal and the vertical factor of the main image.
        if (l.value == "444") j.image.hSampling = 1, j.image.vSampling = 1;
        else if (l.value == "422") j.image.hSampling = 2, j.image.vSampling = 1;
        else if (l.value == "420") j.image.hSampling = 2, j.image.vSampling = 2;
        else fail(l.number, "sampling is 444, 422 or 420");
    } else if (k == "exif") j.exif = yesNo(l);
    else if (k == "exif_order") {
        if (l.value != "be" && l.value != "le") fail(l.number, "exif_order is be or le");
        j.exifBigEndian = l.value == "be";
    } else if (k == "iso") j.iso = static_cast<std::uint16_t>(number(l.value, l.number, 0xFFFF));
    else if (k == "flash") j.flash = static_cast<std::uint16_t>(number(l.value, l.number, 0xFFFF));
    else if (k == "exposure") {
        const std::size_t slash = l.value.find('/');
        if (slash == std::string::npos) fail(l.number, "exposure is written n/d");
        j.exposure[0] = static_cast<std::uint32_t>(number(trim(l.value.substr(0, slash)), l.number));
        j.exposure[1] = static_cast<std::uint32_t>(number(trim(l.value.substr(slash + 1)), l.number));
    } else if (k == "omit") {
        // Names add to a set, so repeated omit lines combine and duplicates count once.
        for (const std::string& t : tokens(l.value, l.number)) {
            if (t != "iso" && t != "exposure" && t != "flash") fail(l.number, "omit names iso, exposure or flash");
            j.omit.insert(t);
        }
    } else if (k.rfind("exif ", 0) == 0) j.exifIfd.push_back(exifField(l, k.substr(5)));
    else if (k.rfind("ifd0 ", 0) == 0) j.ifd0.push_back(exifField(l, k.substr(5)));
    else if (k.rfind("ifd1 ", 0) == 0) j.ifd1.push_back(exifField(l, k.substr(5)));
    else if (k.rfind("gps ", 0) == 0) j.gps.push_back(exifField(l, k.substr(4)));
    else if (k.rfind("interop ", 0) == 0) j.interop.push_back(exifField(l, k.substr(8)));
    else if (k.rfind("makernote ", 0) == 0) j.makerNote.push_back(exifField(l, k.substr(10)));
    else if (k == "makernote_signature") j.makerNoteSignature = text(l);
    else if (k == "camera_exif") j.cameraExif = yesNo(l);
    else if (k == "file") j.fileBytes = readFile(text(l), l.number);
    else if (k == "jfif") j.jfif = yesNo(l);
    else if (k == "comment_bytes") j.commentBytes = static_cast<unsigned>(number(l.value, l.number, 1 << 20));
    else if (k == "thumbnail") {
        if (l.value == "none") j.thumbnail = ExifThumbnail::None;
        else if (l.value == "jpeg") j.thumbnail = ExifThumbnail::Jpeg;
        else if (l.value == "strips") j.thumbnail = ExifThumbnail::Strips;
        else if (l.value == "ycc_strips") j.thumbnail = ExifThumbnail::YccStrips;
        else fail(l.number, "thumbnail is none, jpeg, strips or ycc_strips");
    } else if (k == "thumbnail_width") j.thumbnailWidth = static_cast<unsigned>(number(l.value, l.number, 0xFFFF));
    else if (k == "thumbnail_height") j.thumbnailHeight = static_cast<unsigned>(number(l.value, l.number, 0xFFFF));
    else if (k == "thumbnail_strips") j.thumbnailStrips = static_cast<unsigned>(number(l.value, l.number, 0xFFFF));
    else if (k == "thumbnail_sampling") {
        if (l.value != "11" && l.value != "21" && l.value != "22") fail(l.number, "thumbnail_sampling is 11, 21 or 22");
        // The two digits give the horizontal and vertical factor; "21" sets H=2 and V=1.
        j.thumbnailYccH = static_cast<unsigned>(l.value[0] - '0');
        j.thumbnailYccV = static_cast<unsigned>(l.value[1] - '0');
    } else if (k == "thumbnail_positioning") {
        // The upper bound of 2 comes from number and the lower bound from the check after it,
        // leaving 1 or 2.
        j.thumbnailPositioning = static_cast<unsigned>(number(l.value, l.number, 2));
        if (j.thumbnailPositioning == 0) fail(l.number, "thumbnail_positioning is 1 or 2");
    } else if (k == "thumbnail_comment_bytes")
        j.thumbnailCommentBytes = static_cast<unsigned>(number(l.value, l.number, 1 << 20));
    else fail(l.number, "unknown key " + k + " in [jpeg]");
}

// Keys of a [planeset N] section, applied to whichever plane set the parser's pointer currently
// names.
void planeSetKey(QvrPlaneSetSpec& p, const Line& l) {
    const std::string& k = l.key;
    if (k == "width") p.width = static_cast<unsigned>(number(l.value, l.number, 0xFFFF));
    else if (k == "height") p.height = static_cast<unsigned>(number(l.value, l.number, 0xFFFF));
    else if (k == "pattern") p.pattern = u32(l);
    else if (k == "auto_tags") p.autoTags = yesNo(l);
    else if (k.rfind("tag ", 0) == 0) {
        CfaRecord r;
        // The tag number comes from the key ("tag 0x130" gives 0x130) and the record bytes from
        // recordData.
        r.tag = static_cast<std::uint16_t>(number(k.substr(4), l.number, 0xFFFF));
        r.data = recordData(l);
        p.tags.push_back(r);
    } else if (k == "samples") {
        const auto t = tokens(l.value, l.number);
        if (t.empty()) fail(l.number, "samples is ramp, constant V, random SEED or values V...");
        // constant and random need exactly one argument and values at least one. Only Values reads
        // the values list; the other fills use fillValue.
        if (t[0] == "ramp") p.fill = SampleFill::Ramp;
        else if (t[0] == "constant" && t.size() == 2) {
            p.fill = SampleFill::Constant;
            p.fillValue = static_cast<std::uint32_t>(number(t[1], l.number, 0xFFFF));
        } else if (t[0] == "random" && t.size() == 2) {
            p.fill = SampleFill::Random;
            p.fillValue = static_cast<std::uint32_t>(number(t[1], l.number));
        } else if (t[0] == "values" && t.size() > 1) {
            p.fill = SampleFill::Values;
            // A later samples values line replaces the earlier list and does not extend it.
            p.values.clear();
            for (std::size_t i = 1; i < t.size(); ++i)
                p.values.push_back(static_cast<std::uint16_t>(number(t[i], l.number, 0xFFFF)));
        } else {
            fail(l.number, "samples is ramp, constant V, random SEED or values V...");
        }
    } else if (k == "max") p.sampleMax = static_cast<std::uint32_t>(number(l.value, l.number, 0xFFFF));
    else if (k == "sample_order") {
        if (l.value != "le" && l.value != "be") fail(l.number, "sample_order is le or be");
        p.samplesBigEndian = l.value == "be";
    } else if (k == "encoding") {
        if (l.value != "plain" && l.value != "bzip2") fail(l.number, "encoding is plain or bzip2");
        p.compressed = l.value == "bzip2";
    } else if (k == "prefix_order") {
        if (l.value != "le" && l.value != "be") fail(l.number, "prefix_order is be or le");
        p.prefixLittleEndian = l.value == "le";
    } else if (k == "layout") {
        if (l.value == "contiguous") p.layout = SectionLayout::Contiguous;
        else if (l.value == "strided") p.layout = SectionLayout::Strided;
        else if (l.value == "interleaved") p.layout = SectionLayout::Interleaved;
        else if (l.value == "paired") p.layout = SectionLayout::Paired;
        else fail(l.number, "layout is contiguous, strided, interleaved or paired");
    } else if (k == "block") p.block = u32(l);
    else if (k == "stride") p.stride = u32(l);
    else if (k == "gap_fill") p.gapFill = static_cast<std::uint8_t>(number(l.value, l.number, 0xFF));
    else if (k == "prefix") p.prefix = u32(l);
    else if (k == "bzip2") {
        if (l.value != "corrupt" && l.value != "short") fail(l.number, "bzip2 is corrupt or short");
        p.bzip2Damage = l.value;
    } else if (k == "section_bytes") p.sectionBytes = u32(l);
    else if (k == "record_count") p.recordCount = u32(l);
    else fail(l.number, "unknown key " + k + " in [planeset]");
}

// Keys of [broken]. Any name qvrHeaderWordIndex maps to a non-negative index sets that header
// word.
void brokenKey(QvrSpec& s, const Line& l) {
    const std::string& k = l.key;
    if (k == "truncate") s.truncate = u32(l);
    else if (k == "trailing") s.trailing = static_cast<std::uint32_t>(number(l.value, l.number, 1 << 24));
    else if (k.rfind("poke ", 0) == 0) {
        // The offset comes from the key, and the value is read as hex bytes ("poke 0x40 = de ad"
        // writes 0xDE, 0xAD). A later type word in the value still switches the type.
        Line bytes = l;
        bytes.value = "hex " + l.value;
        s.pokes.emplace_back(static_cast<std::uint32_t>(number(k.substr(5), l.number)), recordData(bytes));
    } else if (qvrHeaderWordIndex(k) >= 0) s.headerWords[k] = u32(l);
    else fail(l.number, "unknown key " + k + " in [broken]");
}

}  // namespace

// What a camera's files hold unless the description says otherwise: the
// 12-bit camera stores its samples big-endian with the older four-pattern
// tag; two cameras write the compressed sections' size word little-endian;
// every camera gives a compressed section a block word equal to its length.
void applyProfile(const std::string& camera, QvrPlaneSetSpec& p, int line) {
    // Cameras write a compressed section as one block: its block word is its length.
    p.blockWordIsLength = true;
    // KV712401 and KV712502 keep every other default and differ only in blockWordIsLength; any
    // other name throws.
    if (camera == "KV712101") {
        p.pattern = 0x00010201;
        p.samplesBigEndian = true;
    } else if (camera == "KV712402" || camera == "KV712501") {
        p.prefixLittleEndian = true;
    } else if (camera != "KV712401" && camera != "KV712502") {
        fail(line, "no profile for camera " + camera);
    }
}

// Parses the description line by line, with blank and comment-only lines skipped. Each key = value
// line goes to the handler of the current section, and the first error throws with its line
// number.
QvrSpec parseQvrDescription(const std::string& description) {
    QvrSpec spec;
    // A profile line changes these defaults, and a [planeset 2] header copies them when it creates
    // plane set 2.
    QvrPlaneSetSpec planeDefaults;  // of a plane set the description adds
    std::istringstream in(description);
    std::string raw;
    int number = 0;
    // The section is never set back to empty, so top-level keys, profile included, work only
    // before the first section header.
    std::string section;  // "", "jpeg", "planeset", "broken"
    QvrPlaneSetSpec* planeSet = nullptr;
    while (std::getline(in, raw)) {
        ++number;
        // Comments are cut before trimming, so trailing blanks before a '#' go as well.
        const std::string line = trim(stripComment(raw));
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.back() != ']') fail(number, "a section is written [name]");
            const auto t = tokens(line.substr(1, line.size() - 2), number);
            // The header's content is split into tokens, so "[ planeset  2 ]" is accepted like
            // "[planeset 2]".
            if (t.size() == 1 && (t[0] == "jpeg" || t[0] == "broken")) {
                section = t[0];
            } else if (t.size() == 2 && t[0] == "planeset" && (t[1] == "1" || t[1] == "2")) {
                section = "planeset";
                // Plane set 2 is pushed at most once and before the pointer is taken, so a
                // reallocation by push_back cannot leave planeSet pointing into freed storage.
                // Revisiting a section adds to it.
                if (t[1] == "2" && spec.planeSets.size() < 2) spec.planeSets.push_back(planeDefaults);
                planeSet = &spec.planeSets[t[1] == "1" ? 0 : 1];
            } else {
                fail(number, "unknown section " + line);
            }
            continue;
        }
        // The split is at the first '=', so a value may contain '='.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) fail(number, "expected key = value");
        Line l{number, "", trim(line.substr(eq + 1))};
        // The key's tokens are lower-cased and joined with single blanks, so "Tag   0x130" and
        // "tag 0x130" are the same key.
        for (const std::string& t : tokens(line.substr(0, eq), number)) {
            if (!l.key.empty()) l.key += ' ';
            for (char c : t) l.key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Plane set 1 always exists at the top level and gets the profile directly; plane set 2
        // gets it through planeDefaults when it is added later.
        if (section.empty() && l.key == "profile") {
            // The camera and its defaults; "camera" alone changes the identifier only.
            spec.camera = l.value;
            planeDefaults = QvrPlaneSetSpec{};
            applyProfile(l.value, planeDefaults, number);
            for (QvrPlaneSetSpec& p : spec.planeSets) applyProfile(l.value, p, number);
        } else if (section.empty()) topLevel(spec, l);
        else if (section == "jpeg") jpegKey(spec.jpeg, l);
        else if (section == "planeset") planeSetKey(*planeSet, l);
        else brokenKey(spec, l);
    }
    return spec;
}

}  // namespace testkit
