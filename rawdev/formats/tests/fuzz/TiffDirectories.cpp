// Fuzz target: a TIFF header and its chain of tag directories, in both byte
// orders: every input is read as it is and again with the other order mark.
// Every value is read, and each directory is copied to a new structure and
// read back.
#include <set>

#include "FormatsFuzz.h"

using namespace rawdev;
using fuzz::formatStatus;

void writeSeeds(fuzz::Seeds& seeds) { formatsfuzz::addTiffSeeds(seeds); }
QVR_FUZZ_SEEDS()

namespace {

void readChain(fuzz::Bytes& bytes) {
    MemoryStream stream;
    stream.attach(bytes.data(), std::uint32_t(bytes.size()));
    TiffStream tiff(&stream);
    Status s = tiff.readHeader();
    QVR_FUZZ_CHECK(formatStatus(s));
    if (s == kStatusOk) {
        QVR_FUZZ_CHECK(tiff.readHeader() == kStatusBadState);
        std::set<std::uint32_t> seen;
        std::uint32_t offset = tiff.firstIfdOffset();
        for (int n = 0; offset != 0 && n < 32 && seen.insert(offset).second; ++n) {
            TagDirectory d(&tiff);
            s = d.read(offset);
            QVR_FUZZ_CHECK(formatStatus(s));
            if (s != kStatusOk) {
                QVR_FUZZ_CHECK(d.count() == 0 && d.position() == 0);
                break;
            }
            QVR_FUZZ_CHECK(d.read(offset) == kStatusBadState || d.count() == 0);
            formatsfuzz::readValues(d);
            formatsfuzz::copyAndReadBack(d, n % 2 ? kOrderMotorola : kOrderIntel);
            offset = d.nextOffset();
        }
    }
    stream.detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes bytes(data, data + size);
    readChain(bytes);
    if (size >= 2 && (bytes[0] == 'I' || bytes[0] == 'M') && bytes[0] == bytes[1]) {
        bytes[0] = bytes[1] = bytes[0] == 'I' ? 'M' : 'I';
        readChain(bytes);
    }
    return 0;
}
