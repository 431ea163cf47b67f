/*
 * Prepares and writes developed output on Windows. Free space is checked through a replaceable
 * probe that compares the drive's free bytes with an estimate rounded up by the sector size. The
 * Exif information block is filled from maker tables in the parameter block, chosen by the develop
 * record's modes. Planes are packed into 8-bit RGB or a bottom-up DIB. Each format's writer is
 * configured by setCommon and driven by runWriter, which maps the writer's codes and Windows' last
 * error onto Result codes and deletes a half-written file it created.
 */
#include "OutputDrivers.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "BuildConfig.h"
#include "ImageInfo.h"
#include "ImageWriter.h"
#include "JpegWriter.h"
#include "LibraryState.h"
#include "ParamBlock.h"
#include "RowThreads.h"
#include "TiffWriters.h"

namespace rawdev {

// ---- free space ---------------------------------------------------------------------

namespace {

bool windowsBytesPerSector(const char* root, std::uint32_t* bytes) {
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    // An empty root is passed as null, which the API takes as the root of the current directory.
    if (!GetDiskFreeSpaceA(*root ? root : nullptr, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return false;
    *bytes = bytesPerSector;
    return true;
}

bool windowsFreeBytes(const char* root, std::uint64_t* bytes) {
    ULARGE_INTEGER available, total, totalFree;
    // Reports the bytes available to the calling user, which can be below the disk's total free
    // bytes.
    if (!GetDiskFreeSpaceExA(*root ? root : nullptr, &available, &total, &totalFree)) return false;
    *bytes = available.QuadPart;
    return true;
}

const DiskSpaceProbe kWindowsProbe = {windowsBytesPerSector, windowsFreeBytes};
// A process-wide probe read by every disk-space check; it starts as the Windows calls.
const DiskSpaceProbe* g_probe = &kWindowsProbe;

}  // namespace

// Passing null restores the Windows probe.
void setDiskSpaceProbe(const DiskSpaceProbe* probe) { g_probe = probe ? probe : &kWindowsProbe; }

std::string outputDriveRoot(const char* path) {
    if (!path) return "";
    const std::size_t n = std::strlen(path);
    // Drive-letter paths give "X:\" with the letter case kept; `| 0x20` folds upper case so either
    // case is accepted.
    if (n >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z'))
        return std::string(path, 2) + "\\";
    const auto sep = [](char c) { return c == '\\' || c == '/'; };
    // UNC paths keep everything up to the second separator after the server part, so
    // "\\srv\share\dir\f" gives "\\srv\share\". A path with no further separator is kept whole
    // plus a backslash.
    if (n >= 2 && sep(path[0]) && sep(path[1])) {
        // \\server\share\ : up to the separator after the share name.
        std::size_t i = 2, parts = 0;
        while (i < n) {
            if (sep(path[i]) && ++parts == 2) break;
            ++i;
        }
        return std::string(path, i) + "\\";
    }
    // Relative paths give "", which the probes turn into the current directory's drive.
    return "";
}

std::uint64_t outputBytesNeeded(const DevelopSize& size, std::uint32_t format) {
    // Three bytes per output pixel plus a fixed allowance, larger when a profile is embedded; 6000
    // x 4000 without one needs 72,148,000 bytes.
    return std::uint64_t(size.outputWidth) * size.outputHeight * 3 +
           ((format & output::kEmbedProfile) ? 149024u : 148000u);
}

Result checkOutputDiskSpace(const DevelopSize& size, const OutputDescriptor& descriptor) {
    const std::uint64_t need = outputBytesNeeded(size, descriptor.format);
    const std::string root = outputDriveRoot(descriptor.path);
    std::uint32_t unit = 0;
    // A failing probe or a zero unit falls back to 65536-byte units.
    if (!g_probe->bytesPerSector(root.c_str(), &unit) || unit == 0) unit = 65536;
    // Always adds a unit: with 512-byte units a need of 1000 pads to 1024, and an exact 1024 pads
    // to 1536.
    const std::uint64_t padded = (need / unit + 1) * unit;
    std::uint64_t available = 0;
    // Unlike the sector size, failing to read the free space fails the check.
    if (!g_probe->freeBytes(root.c_str(), &available)) return kFailure;
    return available < padded ? kDiskFull : kOk;
}

// ---- the Exif information block -----------------------------------------------------

namespace {

// A value of the maker-note tables: bit 16 becomes the present flag (bit
// 31), the low 16 bits are the value.
bool flaggedValue(const void* block, std::uint64_t offset, std::uint32_t* out) {
    // Refuses offsets the block does not hold, so a bad table index fails the whole fill.
    if (!blockHolds(offset, 4)) return false;
    const std::uint32_t v = blockU32(block, static_cast<std::uint32_t>(offset));
    *out = ((v >> 16) & 1u) << 31 | (v & 0xFFFFu);
    return true;
}

std::uint16_t listCount(const void* block, std::uint32_t listOffset) {
    // A block too short for the count reads as an empty list, so every index is refused.
    return blockHolds(listOffset, 2) ? blockU16(block, listOffset) : 0;
}

// The index a list mode chooses: the client's index (mode 1) below the
// list's count, or the fixed index of the other modes.
bool listIndex(const void* block, std::uint32_t listOffset, const std::uint32_t* index, std::uint32_t* out) {
    // Refuses a null index and any index at or past the count.
    if (!index || *index >= listCount(block, listOffset)) return false;
    *out = *index;
    return true;
}

void putWord(std::uint8_t* exif, std::uint32_t offset, std::uint32_t value) { std::memcpy(exif + offset, &value, 4); }

}  // namespace

Result fillExifInformation(const void* block, std::uint8_t* imageInfo, const DevelopRecord& record) {
    // Every value is looked up before this block is cleared, so any failure leaves the previous
    // Exif block untouched.
    std::uint8_t* exif = imageInfo + info::kExifBlock;
    const bool flash = (imageInfo[info::kFlash] & 1) != 0;
    std::uint32_t i = 0;

    // Tone curve.
    std::uint32_t toneA, toneB;
    switch (record.toneMode) {
    // Automatic modes pick entry 6 with flash and 7 without; the later switches use the same rule,
    // with entries 34 and 35 for white balance.
    case kToneAutomatic: i = flash ? 6 : 7; break;
    case kToneFromList:
        if (!listIndex(block, buildConfig().toneCurves, static_cast<const std::uint32_t*>(record.tone), &i)) return kFailure;
        break;
    case kToneCustom1:
    case kToneCustom3: i = 5; break;
    default: return kFailure;
    }
    if (!flaggedValue(block, remapped(69628, Region::MakerTables) + 4ull * i, &toneA) || !flaggedValue(block, remapped(69660, Region::MakerTables) + 4ull * i, &toneB))
        return kFailure;

    // White balance, and the colour temperature of mode 2.
    std::uint32_t temperature = 0;
    switch (record.whiteBalanceMode) {
    case kWhiteBalanceAsShot: i = flash ? 34 : 35; break;
    case kWhiteBalanceLightSource:
        if (!listIndex(block, remapped(block::kLightSources, Region::LightSources), record.whiteBalanceIndex, &i)) return kFailure;
        break;
    case kWhiteBalanceTemperature: {
        std::uint32_t t;
        if (!listIndex(block, remapped(block::kColourTemps, Region::ColourTemps), record.whiteBalanceIndex, &t)) return kFailure;
        // Colour-temperature entries are 12 bytes after a 4-byte count, and the temperature is the
        // first 16-bit value of the chosen entry.
        const std::uint64_t at = remapped(block::kColourTemps, Region::ColourTemps) + 4ull + 12ull * t;
        if (!blockHolds(at, 2)) return kFailure;
        // The temperature keeps the present flag and is written only for temperature mode; every
        // other mode leaves 0.
        temperature = exifinfo::kPresent | blockU16(block, static_cast<std::uint32_t>(at));
        i = 33;
        break;
    }
    case kWhiteBalanceCustom: i = 32; break;
    default: return kFailure;
    }
    std::uint32_t wbA, wbB, wbC;
    if (!flaggedValue(block, remapped(69820, Region::MakerTables) + 4ull * i, &wbA) || !flaggedValue(block, remapped(69964, Region::MakerTables) + 4ull * i, &wbB) ||
        !flaggedValue(block, remapped(70108, Region::MakerTables) + 4ull * i, &wbC))
        return kFailure;

    // Sensitization.
    std::uint32_t sensitization;
    // The sensitization index is always taken from the list, since there is no automatic case.
    if (!listIndex(block, remapped(block::kSensitization, Region::Sensitization), &record.sensitizationIndex, &i) ||
        !flaggedValue(block, remapped(70252, Region::MakerTables) + 4ull * i, &sensitization))
        return kFailure;

    // Colour.
    std::uint32_t colourA, colourB;
    switch (record.colourMode) {
    case 0: i = flash ? 6 : 7; break;
    case 1:
        if (!listIndex(block, buildConfig().colourModes, record.colourIndex, &i)) return kFailure;
        break;
    default: return kFailure;
    }
    if (!flaggedValue(block, remapped(69756, Region::MakerTables) + 4ull * i, &colourA) || !flaggedValue(block, remapped(69788, Region::MakerTables) + 4ull * i, &colourB))
        return kFailure;

    // Sharpness.
    std::uint32_t sharpA, sharpB;
    switch (record.sharpnessMode) {
    case 0: i = flash ? 6 : 7; break;
    case 1:
        if (!listIndex(block, buildConfig().sharpness, record.sharpnessIndex, &i)) return kFailure;
        break;
    default: return kFailure;
    }
    if (!flaggedValue(block, remapped(69692, Region::MakerTables) + 4ull * i, &sharpA) || !flaggedValue(block, remapped(69724, Region::MakerTables) + 4ull * i, &sharpB))
        return kFailure;

    // The block is cleared after all lookups succeed, so fields not set below read as 0.
    std::memset(exif, 0, exifinfo::kBlockSize);
    putWord(exif, exifinfo::kCustomRendered, exifinfo::kPresent);
    putWord(exif, exifinfo::kWhiteBalance, wbB);
    putWord(exif, exifinfo::kGainControl, sensitization);
    putWord(exif, exifinfo::kContrast, toneA);
    putWord(exif, exifinfo::kSaturation, colourA);
    putWord(exif, exifinfo::kSharpness, sharpA);
    putWord(exif, exifinfo::kLightSource, wbA);
    exif[exifinfo::kWriteUniqueId] = 0;
    putWord(exif, exifinfo::kMaker1001, sharpB);
    putWord(exif, exifinfo::kMaker1002, wbC);
    putWord(exif, exifinfo::kMaker1003, colourB);
    putWord(exif, exifinfo::kMaker1004, toneB);
    putWord(exif, exifinfo::kMaker1005, temperature);
    return kOk;
}

void setExifOutputWords(std::uint8_t* imageInfo, const char* outputSpec) {
    std::uint8_t* exif = imageInfo + info::kExifBlock;
    // "<colour space>/<bits>/": the bits field is 0, 16 or 48.
    std::uint32_t bits = 0;
    // Reads the number after the first slash; a null spec, a missing slash or non-numeric text
    // gives 0, and "X/48/" gives 48.
    if (const char* slash = outputSpec ? std::strchr(outputSpec, '/') : nullptr) bits = std::strtoul(slash + 1, nullptr, 10);
    // The engine's fill has marked the custom rendering already; the 4.0
    // builds, which keep the camera's settings tags, mark it here.
    if (buildConfig().developExports == Release::V40) putWord(exif, exifinfo::kCustomRendered, exifinfo::kPresent);
    switch (buildConfig().exifMarks) {
    case ExifMarks::Engine:
        putWord(exif, exifinfo::kMaker1210, exifinfo::kPresent | (bits & 0xFFFFu));
        // Marks 3 for an image with a second plane set, 1 otherwise.
        putWord(exif, exifinfo::kMaker1400, exifinfo::kPresent | (imageInfo[info::kSecondPlaneSet] ? 3u : 1u));
        break;
    case ExifMarks::BitCountOnly:
        putWord(exif, exifinfo::kMaker1210, exifinfo::kPresent | (bits & 0xFFFFu));
        putWord(exif, exifinfo::kMaker1400, 0);
        break;
    case ExifMarks::None:
        putWord(exif, exifinfo::kMaker1210, 0);
        putWord(exif, exifinfo::kMaker1400, 0);
        break;
    }
}

// ---- samples and bitmaps ------------------------------------------------------------

namespace {

bool planesUsable(std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height) {
    // Needs all three channel planes and a nonzero size; each plane's row pointers must cover the
    // height.
    return planes && planes[0] && planes[1] && planes[2] && width && height;
}

}  // namespace

Result packRgb24(std::uint16_t** const* planes, std::uint8_t* buffer, std::uint32_t width, std::uint32_t height) {
    if (!planesUsable(planes, width, height) || !buffer) return kFailure;
    // Interleaved RGB with no row padding: row y starts at y x width x 3.
    parallelRows(0, height, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::uint16_t* r = planes[0][y];
            const std::uint16_t* g = planes[1][y];
            const std::uint16_t* b = planes[2][y];
            std::uint8_t* out = buffer + std::size_t(y) * width * 3;
            for (std::uint32_t x = 0; x < width; ++x) {
                *out++ = static_cast<std::uint8_t>(r[x] >> 8);
                *out++ = static_cast<std::uint8_t>(g[x] >> 8);
                *out++ = static_cast<std::uint8_t>(b[x] >> 8);
            }
        }
    });
    return kOk;
}

Result reduceTo8Bit(std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height) {
    if (!planesUsable(planes, width, height)) return kFailure;
    // Rewrites the planes in place; values stay in 16-bit words but range 0-255 afterwards.
    parallelRows(0, height, [&](std::uint32_t y0, std::uint32_t y1) {
        for (int c = 0; c < 3; ++c)
            for (std::uint32_t y = y0; y < y1; ++y) {
                std::uint16_t* row = planes[c][y];
                for (std::uint32_t x = 0; x < width; ++x) row[x] = static_cast<std::uint16_t>(row[x] >> 8);
            }
    });
    return kOk;
}

// Pads each row to a multiple of 4: width 1 gives 4 bytes, 5 gives 16.
std::uint32_t displayRowBytes(std::uint32_t width) { return 3 * width + (width % 4); }

Result makeDisplayDib(void* bitmap, std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height) {
    // The bitmap must hold the header followed by height rows of displayRowBytes(width).
    if (!bitmap || !planesUsable(planes, width, height)) return kFailure;
    // Keeps the width and height within positive LONG values for the header.
    if (width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF) return kFailure;
    BITMAPINFOHEADER header;
    std::memset(&header, 0, sizeof header);
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::uint8_t* out = static_cast<std::uint8_t*>(bitmap);
    std::memcpy(out, &header, sizeof header);
    out += sizeof header;
    const std::size_t row = displayRowBytes(width);
    parallelRows(0, height, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            // Source row 0 is the bitmap's last row.
            std::uint8_t* p = out + (std::size_t(height) - 1 - y) * row;
            const std::uint16_t* r = planes[0][y];
            const std::uint16_t* g = planes[1][y];
            const std::uint16_t* b = planes[2][y];
            for (std::uint32_t x = 0; x < width; ++x) {
                *p++ = static_cast<std::uint8_t>(b[x] >> 8);
                *p++ = static_cast<std::uint8_t>(g[x] >> 8);
                *p++ = static_cast<std::uint8_t>(r[x] >> 8);
            }
        }
    });
    return kOk;
}

// ---- output drivers -----------------------------------------------------------------

namespace {

Result adjustResult(std::int32_t r) {
    // A nonzero code is first checked against Windows' last error, so a full disk wins over the
    // writer's own code.
    if (r == 0) return kOk;
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return kDiskFull;
    // Codes -13 to -1 pass through unchanged; anything else becomes kFailure.
    if (r >= -13 && r < 0) return static_cast<Result>(r);
    return kFailure;
}

// Opens, writes and closes; `loadFailure` replaces the code of a source that
// cannot be loaded (0 keeps the writer's).  Deletes the file on failure when
// this call created it.
Result runWriter(ImageWriter& writer, const OutputDescriptor* descriptor, Result loadFailure) {
    // Cleared first so a stale error from earlier calls cannot be read as a full disk.
    SetLastError(0);
    std::int16_t r = writer.loadSourceJpeg();
    if (r != 0) {
        writer.releaseSourceJpeg();
        // The source JPEG is released even when loading fails, before any file is opened.
        return adjustResult(loadFailure != 0 ? loadFailure : r);
    }
    r = writer.openFile(descriptor->path);
    // Read after the open whatever its result, so a file created by a failing open is still closed
    // and deleted.
    const bool created = writer.hasOutput();
    if (r == 0) {
        r = writer.write();
        // A full disk shows first in the write; keep that error for the result.
        const DWORD writeError = GetLastError();
        const std::int16_t closed = writer.closeFile();
        // A clean write reports the close's code; a failed write keeps its own code and error.
        if (r == 0) r = closed;
        else SetLastError(writeError);
    } else if (created) {
        const DWORD openError = GetLastError();
        writer.closeFile();
        SetLastError(openError);
    }
    writer.releaseSourceJpeg();
    const Result result = adjustResult(r);
    // A file this call created is removed on any failure, so no partial output is left.
    if (result != kOk && created) DeleteFileA(descriptor->path);
    return result;
}

void setCommon(ImageWriter& w, std::uint32_t width, std::uint32_t height, const OutputDescriptor* descriptor,
               const std::uint8_t* exifInformation, const std::uint8_t* jpeg, std::uint32_t jpegLength) {
    // Every writer gets the same size, source JPEG, output descriptor with Exif information, and
    // the build's maker-note tags.
    w.setWidth(width);
    w.setHeight(height);
    w.setSourceJpegData(jpeg);
    w.setSourceJpegSize(jpegLength);
    w.setOutputInfo(descriptor, exifInformation);
    w.setMakerNoteTags(buildConfig().makerNote1210, buildConfig().makerNote1400);
}

}  // namespace

Result writeTiff8Output(std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height,
                        const OutputDescriptor* descriptor, const std::uint8_t* exifInformation,
                        const std::uint8_t* jpeg, std::uint32_t jpegLength) {
    if (!planes || !descriptor || !descriptor->path) return kBadArgument;
    Tiff8Writer w;
    setCommon(w, width, height, descriptor, exifInformation, jpeg, jpegLength);
    w.setColourSpace(libraryState().outputSpec);
    w.setImage(planes);
    // kOk as the load failure keeps the writer's own code when the source JPEG cannot be loaded.
    return runWriter(w, descriptor, kOk);
}

Result writeTiff16Output(std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height,
                         const OutputDescriptor* descriptor, const std::uint8_t* exifInformation,
                         const std::uint8_t* jpeg, std::uint32_t jpegLength) {
    if (!planes || !descriptor || !descriptor->path) return kBadArgument;
    Tiff16Writer w;
    setCommon(w, width, height, descriptor, exifInformation, jpeg, jpegLength);
    w.setColourSpace(libraryState().outputSpec);
    // Each resolution is passed as denominator then numerator; a refused value fails before any
    // file is opened.
    if (w.setResolutionX({descriptor->xDenominator, descriptor->xNumerator}) != 0 ||
        w.setResolutionY({descriptor->yDenominator, descriptor->yNumerator}) != 0)
        return kBadArgument;
    const LibraryState& s = libraryState();
    // The profile is embedded only when the format asks for it and the library holds a nonempty
    // profile.
    if ((descriptor->format & output::kEmbedProfile) && s.outputProfile && s.outputProfileSize)
        w.setIccProfile(s.outputProfile, s.outputProfileSize);
    w.setImage(planes);
    // A source JPEG that cannot be loaded reports kNoMemory here.
    return runWriter(w, descriptor, kNoMemory);
}

namespace {

// writeJpegOutput with the picture set by setPicture(writer).
template <class SetPicture>
Result writeJpeg(SetPicture setPicture, std::uint32_t width, std::uint32_t height, const OutputDescriptor* descriptor,
                 const std::uint8_t* exifInformation, const std::uint8_t* jpeg, std::uint32_t jpegLength,
                 const std::int32_t* quality, std::int32_t qualityIndex) {
    JpegWriter w;
    setCommon(w, width, height, descriptor, exifInformation, jpeg, jpegLength);
    // A refused quality fails before anything is opened.
    if (w.setQuality(quality, qualityIndex) != 0) return kFailure;
    w.setColourSpace(libraryState().outputSpec);
    const LibraryState& s = libraryState();
    // kNoJpegProfile suppresses the profile for JPEG even when kEmbedProfile is set.
    if ((descriptor->format & output::kEmbedProfile) && !(descriptor->format & output::kNoJpegProfile) &&
        s.outputProfile && s.outputProfileSize) {
        if (w.setIccProfile(s.outputProfile, s.outputProfileSize) != 0) return kNoMemory;
    }
    // Sets whichever picture form the caller chose, after all the other settings.
    setPicture(w);
    return runWriter(w, descriptor, kOk);
}

}  // namespace

Result writeJpegOutput(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height,
                       const OutputDescriptor* descriptor, const std::uint8_t* exifInformation,
                       const std::uint8_t* jpeg, std::uint32_t jpegLength, const std::int32_t* quality,
                       std::int32_t qualityIndex) {
    // Only pointers are checked here; the size is passed through to the writer as given.
    if (!rgb || !descriptor || !descriptor->path) return kBadArgument;
    return writeJpeg([&](JpegWriter& w) { w.setImage(rgb); }, width, height, descriptor, exifInformation, jpeg,
                     jpegLength, quality, qualityIndex);
}

Result writeJpegOutput(std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height,
                       const OutputDescriptor* descriptor, const std::uint8_t* exifInformation,
                       const std::uint8_t* jpeg, std::uint32_t jpegLength, const std::int32_t* quality,
                       std::int32_t qualityIndex) {
    // The 16-bit planes are checked like the other plane functions: all three planes and a nonzero
    // size.
    if (!planesUsable(planes, width, height) || !descriptor || !descriptor->path) return kBadArgument;
    return writeJpeg([&](JpegWriter& w) { w.setPlanes16(planes); }, width, height, descriptor, exifInformation, jpeg,
                     jpegLength, quality, qualityIndex);
}

}  // namespace rawdev
