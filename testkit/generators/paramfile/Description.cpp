// Text descriptions of parameter files.
//
// One statement a line; a line starting with '#' is a comment; numbers are
// decimal or 0x hex.
//
//   source hex B...              append bytes to the patch source (tag 50445)
//   source file PATH             append a file's bytes to the patch source
//   source fill N B              append N bytes of value B
//   build [=] NAME               the following sets are for library build NAME
//                                (RD0ADF36 by default): their block size and
//                                default value are that build's
//   set NAME                     start a parameter set; NAME is the rest of the line
//     sample [PLANESETS [ROOM]]  start the block from the sample block (RD0ADF36 only)
//     value N                    tag 50446 (default: the build's block size)
//     profile PATH               tag 50444 from a file (an ICC profile)
//     u8|u16|i32 OFFSET V...     little-endian values into the block
//     hex OFFSET B...            bytes into the block
//     patch SOURCE LENGTH DEST   a patch-list entry
//   language CODE                start a language's patches (QCL)
//     text DEST TEXT             the bytes of TEXT (rest of the line) to DEST
//     hex DEST B...              bytes to DEST
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ParamFileGen.h"

namespace paramgen {

namespace {

bool number(const std::string& s, long long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 0);
    return end && *end == '\0';
}

std::string restOfLine(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    const auto b = rest.find_first_not_of(" \t");
    const auto e = rest.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : rest.substr(b, e - b + 1);
}

bool readFile(const std::string& path, Bytes& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

bool fromDescription(const std::string& text, const std::string& baseDir, ParamFile& file,
                     std::vector<Language>& languages, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // One block per set, copied into the sets at the end; the current set's is
    // the last one (taken afresh each time: the vector moves as it grows).
    std::vector<Block> blocks;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    auto path = [&](const std::string& p) { return (p.empty() || p[0] == '/' || baseDir.empty()) ? p : baseDir + "/" + p; };
    enum { kNone, kSet, kLanguage } scope = kNone;
    const BuildLayout* build = buildLayout("RD0ADF36");

    while (std::getline(lines, line)) {
        ++lineNo;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;

        std::vector<long long> nums;
        auto readNumbers = [&](std::size_t atLeast) {
            std::string w;
            long long v;
            while (in >> w) {
                if (!number(w, v)) return false;
                nums.push_back(v);
            }
            return nums.size() >= atLeast;
        };

        if (word == "source") {
            std::string how;
            in >> how;
            if (how == "hex") {
                if (!readNumbers(1)) return fail("bad bytes");
                for (long long v : nums) file.patchSource.push_back(static_cast<std::uint8_t>(v));
            } else if (how == "file") {
                Bytes b;
                if (!readFile(path(restOfLine(in)), b)) return fail("cannot read the file");
                file.patchSource.insert(file.patchSource.end(), b.begin(), b.end());
            } else if (how == "fill") {
                if (!readNumbers(2)) return fail("fill needs a count and a byte");
                file.patchSource.insert(file.patchSource.end(), static_cast<std::size_t>(nums[0]), static_cast<std::uint8_t>(nums[1]));
            } else {
                return fail("source hex|file|fill");
            }
        } else if (word == "build") {
            std::string name = restOfLine(in);
            if (!name.empty() && name[0] == '=') {
                const auto start = name.find_first_not_of(" \t", 1);
                name = start == std::string::npos ? std::string() : name.substr(start);
            }
            build = buildLayout(name);
            if (!build) return fail("unknown build '" + name + "'");
            file.build = name;
            scope = kNone;
        } else if (word == "set") {
            file.sets.emplace_back();
            file.sets.back().name = restOfLine(in);
            file.sets.back().value = build->blockSize;
            blocks.emplace_back(build->blockSize);
            scope = kSet;
        } else if (word == "language") {
            if (!readNumbers(1)) return fail("language needs its code");
            languages.push_back({static_cast<std::uint32_t>(nums[0]), {}});
            scope = kLanguage;
        } else if (scope == kSet) {
            ParamSet& s = file.sets.back();
            Block* const block = &blocks.back();
            if (word == "sample") {
                if (block->bytes.size() != kBlockSize) return fail("the sample block is RD0ADF36's");
                readNumbers(0);
                *block = sampleBlock(nums.size() > 0 ? static_cast<std::uint32_t>(nums[0]) : 1,
                                     nums.size() > 1 ? static_cast<std::int32_t>(nums[1]) : 1 << 20);
            } else if (word == "value") {
                if (!readNumbers(1)) return fail("value needs a number");
                s.value = static_cast<std::uint32_t>(nums[0]);
            } else if (word == "profile") {
                if (!readFile(path(restOfLine(in)), s.profile)) return fail("cannot read the profile");
            } else if (word == "u8" || word == "u16" || word == "i32" || word == "hex") {
                if (!readNumbers(2)) return fail("needs an offset and values");
                const std::uint32_t width = word == "i32" ? 4 : word == "u16" ? 2 : 1;
                try {
                    for (std::size_t i = 1; i < nums.size(); ++i) {
                        const auto at = static_cast<std::uint32_t>(nums[0] + width * (i - 1));
                        if (width == 4) block->i32(at, static_cast<std::int32_t>(nums[i]));
                        else if (width == 2) block->u16(at, static_cast<std::uint16_t>(nums[i]));
                        else block->u8(at, static_cast<std::uint8_t>(nums[i]));
                    }
                } catch (const std::exception&) {
                    return fail("outside the block");
                }
            } else if (word == "patch") {
                if (!readNumbers(3)) return fail("patch SOURCE LENGTH DEST");
                s.patches.push_back({static_cast<std::uint32_t>(nums[0]), static_cast<std::uint32_t>(nums[1]),
                                     static_cast<std::uint32_t>(nums[2])});
            } else {
                return fail("unknown statement '" + word + "' in a set");
            }
        } else if (scope == kLanguage) {
            Language& l = languages.back();
            long long dest;
            std::string d;
            if (!(in >> d) || !number(d, dest)) return fail("needs a destination offset");
            if (word == "text") {
                const std::string t = restOfLine(in);
                l.patches.push_back({Bytes(t.begin(), t.end()), static_cast<std::uint32_t>(dest)});
            } else if (word == "hex") {
                if (!readNumbers(1)) return fail("bad bytes");
                Bytes b;
                for (long long v : nums) b.push_back(static_cast<std::uint8_t>(v));
                l.patches.push_back({b, static_cast<std::uint32_t>(dest)});
            } else {
                return fail("unknown statement '" + word + "' in a language");
            }
        } else {
            return fail("unknown statement '" + word + "'");
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) file.sets[i].block = blocks[i].bytes;
    return true;
}

}  // namespace paramgen
