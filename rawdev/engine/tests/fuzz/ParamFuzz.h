// What the parameter-file fuzz targets share: generated parameter files and
// language files as seeds, and a ParamFile configured as the exports do.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "ParamBlock.h"
#include "ParamFile.h"
#include "ParamFileGen.h"

namespace paramfuzz {

inline const char* const kSpecs[] = {"sRGB IEC61966-2.1/0/", "QUORIVAN Adobe RGB (1998)/16/", "sRGB EX/0/"};
// standardLanguages gives entries only for three of these codes; 130060 has none, so one pick in
// four asks for a language the standard file lacks.
inline const std::uint32_t kLanguages[] = {64521, 195591, 130060, 785425};

// Bytes 20000..20099 of the sample block become i·7+mark, truncated to a byte, so sets differ. For
// example, mark 1 at 20000 gives 140001 mod 256 = 225. The profile also starts with the mark.
inline paramgen::ParamSet set(const std::string& name, std::uint8_t mark) {
    paramgen::ParamSet s;
    s.name = name;
    s.block = paramgen::sampleBlock().bytes;
    for (std::uint32_t i = 20000; i < 20100; ++i) s.block[i] = std::uint8_t(i * 7 + mark);
    s.profile = {mark, 1, 2, 3, 4, 5, 6, 7};
    return s;
}

// Three sets; the sRGB one patches two ranges from the patch source.
inline paramgen::ParamFile standardFile() {
    paramgen::ParamFile f;
    // The patch source is 64 bytes holding 0xA0..0xDF.
    for (int i = 0; i < 64; ++i) f.patchSource.push_back(std::uint8_t(0xA0 + i));
    // The push order matters: index 1 is the sRGB set with the patches, and the seedFiles edits on
    // sets[1] change that set.
    f.sets.push_back(set(kSpecs[1], 1));
    paramgen::ParamSet srgb = set(kSpecs[0], 2);
    srgb.patches = {{0, 4, 20000}, {10, 6, paramgen::kBlockSize - 6}};
    f.sets.push_back(srgb);
    f.sets.push_back(set(kSpecs[2], 3));
    return f;
}

inline std::vector<paramgen::Language> standardLanguages() {
    return {{195591, {{{'D', 'E'}, 25000}}}, {64521, {{{'E', 'N', 'G'}, 25000}, {{'!'}, 0}}}, {785425, {{{'J'}, 25000}}}};
}

// Parameter files of the shapes the exports meet, whole and broken.
inline std::vector<std::pair<std::string, paramgen::ParamFile>> seedFiles() {
    std::vector<std::pair<std::string, paramgen::ParamFile>> out;
    // Each seed starts from a fresh standardFile with exactly one edit, so a seed differs from
    // "standard" in one respect only.
    auto add = [&](const std::string& name, const std::function<void(paramgen::ParamFile&)>& edit) {
        paramgen::ParamFile f = standardFile();
        edit(f);
        out.emplace_back(name, f);
    };
    add("standard", [](paramgen::ParamFile&) {});
    add("source-only", [](paramgen::ParamFile& f) { f.sets.clear(); });
    add("no-source", [](paramgen::ParamFile& f) { f.omitPatchSource = true; });
    add("one-set", [](paramgen::ParamFile& f) { f.sets.resize(1); });
    add("big-value", [](paramgen::ParamFile& f) { f.sets[1].value = paramgen::kBlockSize + 100; });
    add("small-value", [](paramgen::ParamFile& f) { f.sets[1].value = 100; });
    add("short-block", [](paramgen::ParamFile& f) {
        f.sets[1].rawBlockData = true;
        f.sets[1].blockData = fuzz::Bytes(1000, 7);
    });
    add("count-too-big", [](paramgen::ParamFile& f) {
        f.sets[1].overrideCount = true;
        f.sets[1].count = 1000;
    });
    add("patch-outside", [](paramgen::ParamFile& f) { f.sets[1].patches.push_back({60, 10, 0}); });
    add("loop", [](paramgen::ParamFile& f) { f.linkLastTo = 1; });
    add("no-name", [](paramgen::ParamFile& f) { f.sets[1].omitName = true; });
    add("no-profile", [](paramgen::ParamFile& f) { f.sets[1].omitProfile = true; });
    add("no-value", [](paramgen::ParamFile& f) { f.sets[1].omitValue = true; });
    // This edits sets[0], the set named by kSpecs[1], giving it a 300-character name.
    add("long-name", [](paramgen::ParamFile& f) { f.sets[0].name = std::string(300, 'n'); });
    return out;
}

// A ParamFile as an export configures it; the input picks the output specification
// and the language code.
struct Configured {
    // pick is the input size. The language index is pick % 4 and the spec index is (pick / 4) % 3,
    // so twelve consecutive sizes cover every pair. For example, size 13 gives language 195591 and
    // spec kSpecs[0].
    explicit Configured(std::size_t pick, const std::string& languagePath) : path(languagePath) {
        file.setLanguageFilePath(path.c_str());
        file.setLanguageCode(kLanguages[pick % 4]);
        file.setSpec(kSpecs[(pick / 4) % 3]);
    }
    // Declared before file, so the string exists before the constructor passes its c_str on, and
    // is destroyed after file.
    std::string path;
    rawdev::ParamFile file;
};

}  // namespace paramfuzz
