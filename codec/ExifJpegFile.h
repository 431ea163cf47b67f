// A JPEG file with an Exif block, held in a codec stream: the markers in front
// of the scan, the seven directories of the first APP1 "Exif" segment on one
// TIFF header, the places of the APP2 segments, Exif attributes and the
// thumbnail of IFD1 (a JPEG stream, or uncompressed RGB or YCbCr strips).
//
// The marker walk, the APP1 and APP2 rules and the loading of the directories
// are the format layer's segment reader: the Exif view ends with its APP1
// segment (so does the thumbnail), a segment length below 2 is refused (the
// start check answers kNotBaselineJpeg before an APP2 could be recorded), at
// most 512 APP2 segments are recorded, fill bytes are stepped over.
//
// Life cycle: constructed over a stream it does not own (empty) -> `parse`
// (the directories, frame size and APP2 records; a failure leaves it empty) ->
// getters and thumbnails, read from the stream on demand -> `close` or the
// destructor (empty again).  The stream must stay open while the object is
// used.  One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "CodecStatus.h"
#include "CodecStream.h"
#include "JpegDecoder.h"
#include "MemoryCodecStream.h"
#include "OffsetCodecStream.h"
#include "Rational.h"
#include "RgbRaster.h"
#include "TiffHeader.h"
#include "TiffIfd.h"
#include "YccImage.h"

namespace codec {

class ExifJpegFile {
public:
    static constexpr int kMaxApp2 = 512;
    // Attribute getters' answers when nothing is loaded.
    static constexpr std::int32_t kNotLoaded = 1001;

    explicit ExifJpegFile(CodecStream* stream);
    ~ExifJpegFile();
    ExifJpegFile(const ExifJpegFile&) = delete;
    ExifJpegFile& operator=(const ExifJpegFile&) = delete;

    // Walks the file from SOI to SOS and loads the Exif block; the stream
    // stands after the SOS marker.  kNotBaselineJpeg (no SOI, no SOF0 before
    // SOS, a segment length below 2, fill bytes at the end); kBadJpegMarker
    // (malformed segment, a component without its quantisation table);
    // kNoExif (no Exif APP1 before SOS, or no usable Exif IFD); kBadTiff and
    // the other TIFF statuses of the block; kBadArgument (a 513th APP2
    // segment); kNoMemory.  frameSizeFirst becomes 0.
    CodecStatus parse();
    // Frees the directories, the Exif view and header, the tables and the
    // APP2 records; frameSizeFirst becomes 0.
    void close();

    // ---- APP2 segments (ICC profile chunks and the like), in file order
    int app2Count() const;
    // The data bytes of segment `index` (after the length field); 0 outside.
    std::uint16_t app2Length(int index) const;
    // Copies segment `index`'s data into `buffer`: kBadArgument for an index
    // outside the recorded segments or data longer than `room`.  The stream's
    // position is kept; stream failures pass through.
    CodecStatus readApp2(int index, std::uint8_t* buffer, std::uint32_t room);

    // ---- the thumbnail of IFD1
    // Each operation gives the row memory its planes took back to the system
    // when it is done (unless a development holds the pool), and refuses a
    // thumbnail whose data cannot fill the size it declares before sizing
    // anything by it (JpegDecoder.h, StripReader.h).
    // A new layout-0 raster; null unless the status is kOk.  Without IFD1 the
    // status is kOk and `out` null.  With PhotometricInterpretation, RGB or
    // YCbCr strips (another value: kUnsupported); without it, a JPEG stream
    // (JPEGInterchangeFormat absent kBadTagValue, length above 65535
    // kThumbnailTooLarge, offset 0 or length below 4 kUnsupported).
    CodecStatus readThumbnail(RgbRasterPtr& out);
    // Copies the JPEG thumbnail's bytes.  kBadState without IFD1;
    // JPEGInterchangeFormatLength absent kTagMissing, not one LONG
    // kBadTagValue; length 0: kOk, nothing read; above 65535
    // kThumbnailTooLarge; `room` below the length kBadArgument;
    // JPEGInterchangeFormat absent kTagMissing, not one LONG kBadTagValue, 0
    // kUnsupported; bytes outside the APP1 segment kBadArgument.
    CodecStatus readThumbnailBytes(std::uint8_t* buffer, std::uint32_t room);
    // The thumbnail as a YCbCr image sampled 2 x v (v 1 or 2, else kBadArgument).
    CodecStatus thumbnailAsYcc(YccImagePtr& out, std::uint16_t v);
    // A 40-byte BITMAPINFOHEADER (size 40, the thumbnail's width and height,
    // 1 plane, 24 bits, all else 0), then bottom-up B, G, R rows with a stride
    // rounded up to 4 bytes; kBadArgument when `room` cannot hold them.
    // kBadState without IFD1.
    CodecStatus thumbnailAsDib(std::uint8_t* buffer, std::uint32_t room);
    // Rows of 0, R, G, B pixels top-down in a caller's buffer of `size` bytes
    // laid out by `format`; another format, a stride below 4 x width or a
    // buffer too small give kBadArgument.  kBadState without IFD1.
    CodecStatus thumbnailAs32(const PixelFormat32* format, std::uint8_t* buffer, std::uint32_t size);
    // IFD1's ImageWidth (ImageLength) when one SHORT or LONG, else the JPEG
    // thumbnail's frame size; 0 without IFD1 or on any failure.
    std::int32_t thumbnailWidth();
    std::int32_t thumbnailHeight();

    // ---- attributes
    // IFD0's Orientation when one SHORT, else 1; kNotLoaded without IFD0.
    std::int32_t orientation() const;
    // IFD1's Orientation when one SHORT, else 1 (also without IFD1).
    std::int32_t thumbnailOrientation() const;
    // The Exif IFD's PixelXDimension (PixelYDimension) when one SHORT or
    // LONG, else -1.
    std::int32_t pixelXDimension() const;
    std::int32_t pixelYDimension() const;
    // The Exif pixel dimensions when both are given and neither exceeds the
    // frame's and frameSizeFirst is not 1; else the frame's size.  kNotLoaded
    // without an Exif IFD, as orientation() without IFD0.
    std::int32_t width() const;
    std::int32_t height() const;
    // The frame's size from SOF0; 0 while nothing is parsed.
    std::int32_t frameWidth() const;
    std::int32_t frameHeight() const;
    void setFrameSizeFirst(std::int16_t flag) { frameSizeFirst_ = flag; }
    std::int16_t frameSizeFirst() const { return frameSizeFirst_; }

    // Checks the main picture's colour description in IFD0 and the Exif IFD:
    // XResolution and YResolution, when present, one RATIONAL each (the
    // row's type or count status); ResolutionUnit (default 2) 1-3 and
    // YCbCrPositioning 1 or 2 (kBadTagValue; positioning absent kTagMissing);
    // YCbCrCoefficients (default 0.299, 0.587, 0.114) and ReferenceBlackWhite
    // (default 0/1, 255/1, 128/1, 255/1, 128/1, 255/1) without a zero
    // denominator (kBadTagValue); ComponentsConfiguration present
    // (kTagMissing), its bytes a permutation of 0-3 ending in 0
    // (kUnsupported).  `order` gets its first three bytes lowered by one: the
    // order JpegDecoder::setComponentOrder takes.  kBadState while nothing is
    // loaded.
    CodecStatus checkYcbcr(std::uint8_t order[3], Rational coefficients[3], std::uint16_t* positioning) const;

    // ---- the loaded structure (null while nothing is loaded)
    TiffIfd* ifd0() const;
    TiffIfd* ifd1() const;
    TiffIfd* exifIfd() const;
    TiffIfd* gpsIfd() const;
    TiffIfd* ifd1ExifIfd() const;
    TiffIfd* ifd1GpsIfd() const;
    TiffIfd* interopIfd() const;
    // The Exif block's header, and the view of the stream from its first byte
    // to the end of its APP1 segment.
    TiffHeader* exifHeader() const;
    OffsetCodecStream* exifStream() const;
    CodecStream* stream() const { return stream_; }

private:
    class Reader;

    // The thumbnail as read: RGB strips as a raster, YCbCr strips and JPEG
    // data as an image (at least the thumbnail's size), with its size.  Its
    // planes are row memory, whose pool keeps freed pages for developments:
    // outside one nothing else gives them back, so the thumbnail does when
    // it goes.
    struct Thumbnail {
        Thumbnail() = default;
        Thumbnail(const Thumbnail&) = delete;
        Thumbnail& operator=(const Thumbnail&) = delete;
        ~Thumbnail();
        RgbRasterPtr rgb;
        YccImagePtr ycc;
        std::int32_t width = 0, height = 0;
    };
    CodecStatus loadThumbnail(Thumbnail& t);
    CodecStatus loadStrips(Thumbnail& t);
    CodecStatus loadJpeg(Thumbnail& t);
    // The JPEG thumbnail's bytes in a memory stream, its frame header read.
    CodecStatus openJpeg(MemoryCodecStream& bytes, JpegDecoder& decoder);
    // The thumbnail converted into a raster laid over a caller's buffer.
    CodecStatus fillRaster(Thumbnail& t, RgbRaster& target, std::int32_t layout);
    std::int32_t thumbnailSize(std::uint16_t tag);

    CodecStream* stream_;
    std::unique_ptr<Reader> reader_;
    std::int16_t frameSizeFirst_ = 0;
};

}  // namespace codec
