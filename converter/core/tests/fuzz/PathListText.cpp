// Fuzz target: the split of a plain path list (any bytes, as a launcher's
// list file may hold).  Every path is a non-empty piece of the input of at
// most kPathListLongestLine bytes without a line end or NUL, the pieces in
// the input's order and not overlapping.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "PathListText.h"

namespace {

fuzz::Bytes bytesOf(const std::string& text) { return fuzz::Bytes(text.begin(), text.end()); }

}  // namespace

void writeSeeds(fuzz::Seeds& seeds) {
    seeds.add("crlf", bytesOf("C:\\Images\\A.QVR\r\nC:\\Images\\B.QVR\r\n"));
    seeds.add("mixed", bytesOf("C:\\A.QVR\nC:\\B.QVR\rC:\\C.QVR\r\n\r\nD:\\E.QVR"));
    seeds.add("nul", fuzz::Bytes{'A', 0, 'B', '\r', '\n', 0, 0});
    seeds.add("long", bytesOf(std::string(300, 'L') + "\r\nC:\\A.QVR"));
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const std::vector<std::string> paths = converter::splitPathList(text, size);
    std::size_t from = 0;
    for (const std::string& path : paths) {
        QVR_FUZZ_CHECK(!path.empty() && path.size() <= converter::kPathListLongestLine);
        QVR_FUZZ_CHECK(path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
        // The path is the next piece of the input at or after `from`.
        bool found = false;
        for (std::size_t at = from; at + path.size() <= size && !found; ++at) {
            if (std::memcmp(text + at, path.data(), path.size()) == 0) {
                found = true;
                from = at + path.size();
            }
        }
        QVR_FUZZ_CHECK(found);
    }
    return 0;
}
