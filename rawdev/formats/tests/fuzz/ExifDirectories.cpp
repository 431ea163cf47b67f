// Fuzz target: the Exif directory set of a TIFF structure (IFD0, the Exif
// IFD, Interop, IFD1, GPS and the thumbnail's Exif IFD and GPS), with every
// value of every directory read.
#include "FormatsFuzz.h"

using namespace rawdev;
using fuzz::formatStatus;

void writeSeeds(fuzz::Seeds& seeds) { formatsfuzz::addTiffSeeds(seeds); }
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes bytes(data, data + size);
    MemoryStream stream;
    stream.attach(bytes.data(), std::uint32_t(bytes.size()));
    {
        TiffStream tiff(&stream);
        ExifDirectorySet set(&stream);
        const Status s = set.read(tiff);
        QVR_FUZZ_CHECK(formatStatus(s));
        if (s == kStatusOk) {
            QVR_FUZZ_CHECK(set.ifd0() && set.exifIfd());
            formatsfuzz::readSet(set);
        } else {
            QVR_FUZZ_CHECK(!set.ifd0() && !set.exifIfd() && !set.ifd1() && !set.gps() && !set.interop() &&
                           !set.thumbnailExif() && !set.thumbnailGps());
        }
    }
    stream.detach();
    return 0;
}
