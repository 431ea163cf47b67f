// Fuzz target: the deciphered parameter file: the u32 size and the bzip2
// stream behind it, then the decompressed structure's set count.  Sizes above
// 32 MB are not tried (the library allocates what the size word asks).
#include <cstring>

#include "ParamData.h"
#include "ParamFuzz.h"

using namespace rawdev;
using fuzz::libraryCode;

void writeSeeds(fuzz::Seeds& seeds) {
    for (const auto& [name, file] : paramfuzz::seedFiles()) seeds.add(name, paramgen::compressImage(paramgen::tiffImage(file)));
    seeds.add("tiny", paramgen::compressImage({'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 4) {
        std::uint32_t announced;
        std::memcpy(&announced, data, 4);
        if (announced > (32u << 20)) return 0;
    }
    const fuzz::Bytes in(data, data + size);
    fuzz::Bytes out;
    Result r = decompressParameterData(in, out);
    QVR_FUZZ_CHECK(libraryCode(r));
    if (r != kOk) return 0;

    static const std::string language = [] {
        const std::string p = fuzz::scratchPath("language.QCL");
        const fuzz::Bytes bytes = paramgen::qclFile(paramfuzz::standardLanguages());
        fuzz::writeFile(p, bytes.data(), bytes.size());
        return p;
    }();
    paramfuzz::Configured c(size, language);
    r = c.file.parse(std::move(out));
    QVR_FUZZ_CHECK(libraryCode(r));
    if (r == kOk) {
        std::int32_t count = -1;
        QVR_FUZZ_CHECK(libraryCode(c.file.countSets(&count, nullptr)));
    }
    return 0;
}
