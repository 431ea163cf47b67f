// The image-information export.
#include "ExportGuard.h"
#include "ImageInfo.h"
#include "RawDevApi.h"

using namespace rawdev;

RAWDEV_API std::int16_t KVQvrGurukun(QvrHandle* handle, void* imageInfo) {
    return guardExport([&] {
        std::uint32_t room = 0;
        const bool known = announcedJpegRoom(room);
        return fillImageInfo(handle, static_cast<std::uint8_t*>(imageInfo), known, room);
    });
}
