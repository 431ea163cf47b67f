// One open QVR raw file: reads and checks the header once, decodes the CFA
// header records of its plane sets, hands out the embedded JPEG and loads the
// CFA samples of a plane set into a Plane16.
//
// Every read leaves the stream at position 0.  Every offset and length taken
// from the file is checked against the file's size before it is used.
#pragma once

#include <cstdint>

#include "FileObject.h"
#include "ImageBuffer.h"
#include "PlaneInfo.h"
#include "QvrHeader.h"
#include "RawFileRecords.h"

namespace rawdev {

class SectionReader;

class RawFile : public FileObject {
public:
    RawFile();
    ~RawFile() override;

    // Reads and checks the header on first use.  kBadFile for a short or
    // malformed header, kForeignCamera for another camera's file.  A
    // kForeignCamera stays the answer for this file: a header that failed its
    // check is never taken as read.
    virtual Result readHeader();

    Result getHeaderInfo(QvrHeaderInfo* record);
    Result getRawInfo(QvrRawInfo* record);
    // Copies the embedded JPEG (header length) into `buffer`.
    Result readJpegBlock(void* buffer);

    // Decodes plane set 1's or 2's CFA header records on first use.
    Result readTagDirectory(int planeSet);
    Result copyPlaneInfo1(void* destination);
    Result copyPlaneInfo2(void* destination);

    // Loads the plane set's CFA samples into its sample image (the build's
    // reader where its record names one).
    Result loadPlaneSet(int planeSet);
    // The plane set's sample image; the raw file forgets it.
    Plane16* takePlaneBuffer(int planeSet);
    // The plane set's sample image, still owned by the raw file (null when none).
    Plane16* planeBuffer(int planeSet) const { return planeSet == 1 || planeSet == 2 ? planes_[planeSet - 1] : nullptr; }
    void forgetPlaneBuffer(int planeSet);
    // Hands the raw file the freshly loaded sample image of plane set 1 or 2,
    // which it then owns in place of any it held; its sample byte order is
    // marked for this file.
    void keepPlaneBuffer(int planeSet, Plane16* image);

    // The section's data: a u32 uncompressed size (big-endian unless told
    // otherwise), then one bzip2 stream.  Allocates `*out` (free with
    // std::free) of the size word's bytes, but never more than `limit`, the
    // bytes the caller uses: what the stream holds beyond them is decompressed
    // and counted only.  `*outSize` is what the buffer holds.  kFailure when
    // the buffer cannot be had, the stream is damaged or cut short, or it
    // holds more than the size word says.
    static Result decompressPlaneData(const std::uint8_t* data, std::uint32_t length, std::uint32_t limit,
                                      std::uint8_t** out, std::uint32_t* outSize, bool bigEndianPrefix = true);
    // Whether this file's compressed sections start with a big-endian size
    // word: swapped on "II" in the builds that write it big-endian, on "MM"
    // in those that write it little-endian.
    bool bigEndianPrefix() const;

    // Header state in host order; valid once readHeader succeeded.
    const QvrHeaderInfo& header() const { return header_; }
    bool headerRead() const { return headerRead_ != 0; }
    const PlaneInfo& planeInfo(int planeSet) const { return planeInfo_[planeSet == 2 ? 1 : 0]; }
    // Reads the header when needed: 0, or readHeader's code.
    Result ensureHeader();

protected:
    // Marks the sample byte order of a freshly loaded plane set.
    virtual void setPlaneByteOrderFlag(int planeSet);

    // Either encoding fills the rows with the section's samples in order:
    // rows (or the end of a row) that the data does not reach hold zeros,
    // and data beyond the plane is not used.  A compressed section's size
    // word need not be the plane's; it only bounds what the stream may hold.
    Result loadPlainPlane(SectionReader& reader, Plane16& image);
    Result loadCompressedPlane(SectionReader& reader, Plane16& image);

    void rewind();

    QvrHeaderInfo header_{};
    std::uint8_t headerRead_ = 0;
    std::uint8_t planeSetRead_[2] = {0, 0};
    Result headerFailure_ = kOk;  // sticky failure of the camera check
    PlaneInfo planeInfo_[2];
    Plane16* planes_[2] = {nullptr, nullptr};
};

// 0 for a path whose extension is ".QVR" in any case; kFailure for null;
// kWrongExtension otherwise.
Result checkRawExtension(const char* path);

}  // namespace rawdev
