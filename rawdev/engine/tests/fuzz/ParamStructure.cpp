// Fuzz target: the parameter file's decompressed structure (the TIFF chain of
// the patch-source directory and the parameter sets), through the queries of
// KVQvrAnchor, KVQvrEntry, KVQvrBlenny and KVQvrMandarin, then the option
// lists of the loaded block.
#include "OptionLists.h"
#include "ParamFuzz.h"

using namespace rawdev;
using fuzz::libraryCode;

void writeSeeds(fuzz::Seeds& seeds) {
    for (const auto& [name, file] : paramfuzz::seedFiles()) seeds.add(name, paramgen::tiffImage(file));
}
QVR_FUZZ_SEEDS()

namespace {

const std::string& languageFile() {
    static const std::string path = [] {
        const std::string p = fuzz::scratchPath("language.QCL");
        const fuzz::Bytes bytes = paramgen::qclFile(paramfuzz::standardLanguages());
        fuzz::writeFile(p, bytes.data(), bytes.size());
        return p;
    }();
    return path;
}

void optionLists(const std::uint8_t* block) {
    for (const OptionList& list : {lists::kDevelopSizes, lists::kOutputSizes, lists::kToneCurves, lists::kLightSources,
                                   lists::kColourTemps, lists::kSensitization, lists::kSharpness, lists::kColourSteps}) {
        std::int32_t count = -1;
        Result r = optionCount(block, list, &count);
        QVR_FUZZ_CHECK(libraryCode(r));
        if (r != kOk) continue;
        QVR_FUZZ_CHECK(count >= 0 && std::uint64_t(count) * list.entrySize <= kParamBlockSize);
        fuzz::Bytes entries(std::size_t(count) * list.entrySize + 1);
        std::uint16_t current = 0;
        r = optionEntries(block, list, entries.data(), &current);
        QVR_FUZZ_CHECK(r == kOk);
    }
    std::int32_t figures[4];
    QVR_FUZZ_CHECK(libraryCode(blockFigures(block, figures)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    paramfuzz::Configured c(size, languageFile());
    Result r = c.file.parse(fuzz::Bytes(data, data + size));
    QVR_FUZZ_CHECK(libraryCode(r));
    if (r != kOk) return 0;

    std::int32_t count = -1;
    std::vector<ParamFile::SetName> names;
    r = c.file.countSets(&count, &names);
    QVR_FUZZ_CHECK(libraryCode(r));
    if (r == kOk) QVR_FUZZ_CHECK(count >= 0 && names.size() == std::size_t(count));

    std::uint32_t value = 0;
    r = c.file.setValue(&value);
    QVR_FUZZ_CHECK(libraryCode(r));
    // The client allocates the set's value for the block (capped here), as
    // it was told to.
    if (r == kOk && value <= (16u << 20)) {
        fuzz::Bytes block(value ? value : 1);
        c.file.setClientRoom(value);
        r = c.file.loadInto(block.data());
        QVR_FUZZ_CHECK(libraryCode(r));
        if (value >= kParamBlockSize) optionLists(block.data());
        c.file.takeProfile();
    }
    return 0;
}
