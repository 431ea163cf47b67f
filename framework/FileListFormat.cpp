/*
 * Turns file-list text into a FileListContent and back. readFileList runs a one-use Reader that
 * scans the text for '<', matches the known element names, and hands each start tag to a
 * per-element reader that answers where the scan resumes. The Reader holds the content it builds
 * and a note of which single elements it has already met: <filename> may repeat, and every other
 * element counts only once. The writers build text from the fixed head, the record's fields and
 * one fileListElement per entry, copying every text as it stands.
 */
#include "FileListFormat.h"

#include <climits>
#include <cstring>

namespace framework {

const char kFileListHead[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<!DOCTYPE filelist[\r\n"
    "<!ELEMENT filelist(guid,mypath,lang,color,regid,filename*)>\r\n"
    "<!ELEMENT guid (#PCDATA)>\r\n"
    "<!ATTLIST guid update (0|1|2|3) #IMPLIED>\r\n"
    "<!ELEMENT mypath (#PCDATA)>\r\n"
    "<!ELEMENT lang (#PCDATA)>\r\n"
    "<!ELEMENT color (#PCDATA)>\r\n"
    "<!ATTLIST color match (0|1|2|3|4) #REQUIRED>\r\n"
    "<!ATTLIST color engine CDATA #IMPLIED>\r\n"
    "<!ELEMENT regid (#PCDATA)>\r\n"
    "<!ELEMENT filename (#PCDATA)>\r\n"
    "<!ATTLIST filename hs CDATA #IMPLIED>\r\n"
    "<!ATTLIST filename vs CDATA #IMPLIED>\r\n"
    "<!ATTLIST filename w CDATA #IMPLIED>\r\n"
    "<!ATTLIST filename h CDATA #IMPLIED>\r\n"
    "<!ATTLIST filename rot (0|1|2|3) #IMPLIED>\r\n"
    "<!ATTLIST filename setup (0|1) #IMPLIED>\r\n"
    "<!ATTLIST filename current (0|1) #IMPLIED>\r\n"
    "<!ATTLIST filename m001 (0|1) #IMPLIED>\r\n"
    "<!ATTLIST filename m002 (0|1) #IMPLIED>\r\n"
    "<!ATTLIST filename m003 (0|1) #IMPLIED>\r\n"
    "]>\r\n";

namespace {

constexpr std::size_t npos = std::string::npos;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Indexed by FileListEntry::Attribute, so this order must follow that enum's order.
const char* const kAttributeNames[FileListEntry::kAttributeCount] = {"hs",      "vs",   "w",    "h",   "rot",
                                                                      "setup",   "current", "m001", "m002", "m003"};

// The elements the reader knows, in the order they are tried.
enum Element { kFileName, kMyPath, kGuid, kLang, kColor, kRegid, kElementCount };
// Indexed by Element; read tries the names in this order and takes the first one whose name and
// following character match.
const char* const kElementNames[kElementCount] = {"filename", "mypath", "guid", "lang", "color", "regid"};

// Leading decimal digits with a sign, as atoi reads them, held to 32 bits;
// text without digits gives 0.
std::int32_t number(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    // Only the first sign is read, so "+-5" has no digits and gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at INT_MAX + 1 keeps the long long from overflowing on long digit runs while
        // still letting "-2147483648" negate to INT_MIN exactly.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    // For example, "4294967296" is capped at 2147483648 during the loop and then held to INT_MAX
    // here.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

class Reader {
public:
    // Holds only a reference, so the text must outlive the Reader; readFileList keeps it alive for
    // the whole call.
    explicit Reader(const std::string& text) : text_(text) {}

    // Moves content_ out, so each Reader can read only once.
    FileListContent read() {
        const std::size_t size = text_.size();
        std::size_t at = 0;
        while (at < size) {
            at = text_.find('<', at);
            if (at == npos) break;
            const std::size_t after = at + 1;
            // When no known name follows this '<' (a closing tag, a comment, an unknown element),
            // the scan goes on one character later.
            std::size_t next = after;
            for (int e = 0; e < kElementCount; ++e) {
                const std::size_t n = std::strlen(kElementNames[e]);
                // The size check keeps compare inside the text, because after is never past size.
                if (n > size - after || text_.compare(after, n, kElementNames[e]) != 0) continue;
                // A name that ends the text still counts as a match; the search for '>' below then
                // fails and reading stops.
                if (after + n < size) {
                    const char c = text_[after + n];
                    if (!isBlank(c) && c != '>' && c != '/') continue;
                }
                const std::size_t close = text_.find('>', after + n);
                if (close == npos) {
                    // A program path cut off in its start tag is an unclosed one.
                    if (e == kMyPath && !content_.myPathSeen) content_.myPathSeen = true;
                    // No start tag closes any more: nothing further can be read.
                    return std::move(content_);
                }
                // next always lies past this start tag, so the scan keeps moving forward.
                next = readElement(static_cast<Element>(e), after + n, close);
                break;
            }
            at = next;
        }
        return std::move(content_);
    }

private:
    // Reads the element whose start tag holds [tag, close) after its name;
    // answers where the scan goes on (past the start tag at least).
    std::size_t readElement(Element element, std::size_t tag, std::size_t close) {
        switch (element) {
        case kFileName:
            return readFileName(tag, close);
        case kMyPath: {
            // The <mypath> element uses myPathSeen rather than seen_, so a <mypath> that was cut
            // off and marked at the unclosed start tag also blocks any later one.
            if (content_.myPathSeen) return close + 1;
            content_.myPathSeen = true;
            std::size_t length = 0;
            content_.myPathClosed = elementText(kMyPath, close, content_.myPath, length);
            // The position and length are kept even when the element is not closed, so a caller
            // can find the raw text.
            content_.myPathAt = close + 1;
            content_.myPathLength = length;
            // This skips the element's text, closed or not, so markup-like text inside it is not
            // scanned as elements.
            return close + 1 + length;
        }
        case kGuid:
            return once(kGuid, close, content_.guid, [&] { content_.update = attribute(tag, close, "update"); });
        case kLang:
            return once(kLang, close, content_.lang, [] {});
        case kColor:
            return once(kColor, close, content_.color, [&] {
                content_.match = attribute(tag, close, "match");
                content_.engine = attribute(tag, close, "engine");
            });
        case kRegid:
            return once(kRegid, close, content_.regid, [] {});
        case kElementCount:
            break;
        }
        return close + 1;
    }

    template <class Attributes>
    std::size_t once(Element element, std::size_t close, std::string& text, Attributes attributes) {
        // Repeats of a single element are skipped past their start tag, and their text is then
        // scanned like any other text.
        if (seen_[element]) return close + 1;
        seen_[element] = true;
        attributes();
        std::size_t length = 0;
        elementText(element, close, text, length);
        return close + 1 + length;
    }

    // The text after the start tag ending at `close` up to the next '<';
    // `length` is its length as found.  True (and `text` set) only when that
    // '<' opens the element's closing tag.
    bool elementText(Element element, std::size_t close, std::string& text, std::size_t& length) {
        const std::size_t start = close + 1;
        const std::size_t end = text_.find('<', start);
        // The length is measured up to the next '<' or the end, even when no closing tag follows.
        // For example, in "<lang>en</lang>" close is 5, start is 6 and end is 8, which gives a
        // length of 2.
        length = (end == npos ? text_.size() : end) - start;
        text.clear();
        if (end == npos) return false;
        // The closing tag: "</", the name, blanks, ">".
        const std::size_t n = std::strlen(kElementNames[element]);
        // Checking n + 2 against what remains keeps both the indexing and compare in range; the
        // check fails first when '<' is the last character.
        if (n + 2 > text_.size() - end || text_[end + 1] != '/' || text_.compare(end + 2, n, kElementNames[element]) != 0)
            return false;
        std::size_t at = end + 2 + n;
        while (at < text_.size() && isBlank(text_[at])) ++at;
        if (at >= text_.size() || text_[at] != '>') return false;
        text.assign(text_, start, length);
        return true;
    }

    // Where the value of attribute `name` starts in the start tag [tag, close),
    // or npos when the tag does not hold it.  The tag is read attribute by
    // attribute, so a name inside another attribute's quoted value is part of
    // that value, and the walk never leaves the tag.
    std::size_t valueStart(std::size_t tag, std::size_t close, const char* name) const {
        const std::size_t n = std::strlen(name);
        std::size_t i = tag;
        while (i < close) {
            // An attribute's name starts after a blank.
            const bool afterBlank = isBlank(text_[i]);
            while (i < close && isBlank(text_[i])) ++i;
            const std::size_t nameAt = i;
            while (i < close && !isBlank(text_[i]) && text_[i] != '=') ++i;
            // A name that is glued to the tag name or to a previous value, with no blank before
            // it, never matches.
            const bool named = afterBlank && i - nameAt == n && text_.compare(nameAt, n, name) == 0;
            std::size_t after = i;
            while (after < close && isBlank(text_[after])) ++after;
            // A token without '=' is treated as a bare word and skipped; i has already moved past
            // it.
            if (after >= close || text_[after] != '=') continue;
            i = after + 1;
            while (i < close && isBlank(text_[i])) ++i;
            // The answer points after the '=' and any blanks, at the opening quote or the first
            // bare character.
            if (named) return i;
            // Past the value.
            if (i < close && text_[i] == '"') {
                const std::size_t end = text_.find('"', i + 1);
                // An unclosed quote, or one that is only found past the tag, ends the walk at
                // close.
                i = end == npos || end > close ? close : end + 1;
            } else {
                while (i < close && !isBlank(text_[i])) ++i;
            }
        }
        return npos;
    }

    std::string attribute(std::size_t tag, std::size_t close, const char* name, bool* given = nullptr) const {
        const std::size_t start = valueStart(tag, close, name);
        // given is true even when the value is empty, so rot="" counts as given with the number 0.
        if (given) *given = start != npos;
        if (start == npos || start >= close) return std::string();
        if (text_[start] == '"') {
            std::size_t end = text_.find('"', start + 1);
            // Quoted values are cut at close when their closing quote lies outside the tag.
            if (end == npos || end > close) end = close;
            return text_.substr(start + 1, end - start - 1);
        }
        std::size_t end = start;
        while (end < close && !isBlank(text_[end])) ++end;
        return text_.substr(start, end - start);
    }

    std::size_t readFileName(std::size_t tag, std::size_t close) {
        FileListEntry entry;
        for (int a = 0; a < FileListEntry::kAttributeCount; ++a) {
            bool given = false;
            const std::string value = attribute(tag, close, kAttributeNames[a], &given);
            entry.given[a] = given;
            // Attributes that are not given stay 0, and the given flags let rotation() tell a
            // missing rot apart from rot="0".
            entry.values[a] = given ? number(value) : 0;
        }
        const std::size_t size = text_.size();
        // Only CR, LF and space are skipped before the path; a tab begins the path.
        std::size_t start = close + 1;
        while (start < size && (text_[start] == '\r' || text_[start] == '\n' || text_[start] == ' ')) ++start;
        std::size_t end = start;
        while (end < size && text_[end] != '\r' && text_[end] != '\n' && text_[end] != '<') ++end;
        // An element whose path is empty adds no entry, but the scan still resumes at end.
        if (end > start) {
            entry.path.assign(text_, start, end - start);
            content_.entries.push_back(std::move(entry));
        }
        // end stops at the '<' of "</filename>", which matches no element name, so the next
        // element is found after it.
        return end;
    }

    const std::string& text_;
    FileListContent content_;
    bool seen_[kElementCount] = {};
};

}  // namespace

FileListContent readFileList(const std::string& text) { return Reader(text).read(); }

std::string fileListElement(const std::string& path, std::int32_t rotation, int current) {
    std::string element = "<filename";
    // rotation() gives -1 for a missing rot, so the attribute is left out; out-of-range values
    // such as 5 are dropped here as well.
    if (rotation >= 0 && rotation <= 3) element += " rot=\"" + std::to_string(rotation) + "\"";
    element += " current=\"" + std::to_string(current) + "\">\r\n";
    element += path;
    element += "\r\n</filename>\r\n";
    return element;
}

std::string writeFileList(const FileListContent& list, const std::string& programPath, int current) {
    std::string text = kFileListHead;
    text += "<filelist>\r\n";
    // update is always written as "1"; the update that was read from the list is not used.
    text += "<guid update=\"1\">" + list.guid + "</guid>\r\n";
    // The program path passed in is written, not list.myPath, so the writing program names itself.
    text += "<mypath>" + programPath + "</mypath>\r\n";
    text += "<lang>" + list.lang + "</lang>\r\n";
    text += "<color match=\"" + list.match + "\" engine=\"" + list.engine + "\">" + list.color + "</color>\r\n";
    text += "<regid>" + list.regid + "</regid>\r\n";
    // Every entry gets the same current value; attributes other than rot are not written back.
    for (const FileListEntry& entry : list.entries) text += fileListElement(entry.path, entry.rotation(), current);
    text += "</filelist>\r\n";
    return text;
}

}  // namespace framework
