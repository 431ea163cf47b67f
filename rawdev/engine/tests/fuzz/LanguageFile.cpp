// Fuzz target: the language patch file ("QCL"), applied by KVQvrMandarin on
// top of a well-formed parameter set.
#include "ParamFuzz.h"

using namespace rawdev;
using fuzz::libraryCode;

void writeSeeds(fuzz::Seeds& seeds) {
    seeds.add("standard", paramgen::qclFile(paramfuzz::standardLanguages()));
    seeds.add("empty-list", paramgen::qclFile({}));
    seeds.add("all", paramgen::qclFile({{64521, {{{'E'}, 25000}, {{1, 2, 3, 4}, 75480}}},
                                        {195591, {{{'D'}, 25000}}},
                                        {130060, {}},
                                        {785425, {{fuzz::Bytes(300, 'J'), 100}}}}));
    seeds.add("other-codes", paramgen::qclFile({{1, {{{'x'}, 0}}}, {2, {}}}));
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Bytes structure = paramgen::tiffImage(paramfuzz::standardFile());
    static const std::string path = fuzz::scratchPath("fuzzed.QCL");
    fuzz::writeFile(path, data, size);

    paramfuzz::Configured c(size, path);
    Result r = c.file.parse(structure);
    QVR_FUZZ_CHECK(libraryCode(r));
    if (r != kOk) return 0;  // an empty language file cannot be read
    fuzz::Bytes block(paramgen::kBlockSize);
    r = c.file.loadInto(block.data());
    QVR_FUZZ_CHECK(libraryCode(r));
    return 0;
}
