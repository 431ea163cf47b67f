/*
 * Walks a JPEG's marker segments for parse(). The header parser checks the frame start and reads
 * each marker, this class handles APP1 and APP2 itself, and every other segment goes to the parser
 * until SOS. Only the first APP1 with the Exif identifier is read, through an OffsetStream view
 * and a TiffStream, into the inherited directory set. Any failure ends in clear().
 */
#include "JpegSegmentReader.h"

#include <cstring>
#include <new>

namespace rawdev {

JpegSegmentReader::JpegSegmentReader(FormatStream* stream) : ExifDirectorySet(stream), parser_(stream) {}

JpegSegmentReader::~JpegSegmentReader() { clear(); }

TiffStream* JpegSegmentReader::newTiffStream(FormatStream* view) { return new (std::nothrow) TiffStream(view); }

void JpegSegmentReader::deleteTiffStream(TiffStream* tiff) { delete tiff; }

void JpegSegmentReader::clear() {
    release();
    if (exifTiff_) deleteTiffStream(exifTiff_);
    exifTiff_ = nullptr;
    delete exifView_;
    exifView_ = nullptr;
    parser_.releaseTables();
}

// Segment lengths are two bytes, high byte first, and count the length field itself.
static Status readLength(FormatStream* s, std::uint16_t* length) {
    unsigned char b[2];
    Status st = s->read(2, b);
    if (st == kStatusOk) *length = std::uint16_t(b[0] << 8 | b[1]);
    return st;
}

// start is the position of the length field, so start + length is the first byte after the
// segment.
static Status skipTo(FormatStream* s, std::uint32_t start, std::uint16_t length) {
    const std::uint64_t next = std::uint64_t(start) + length;
    if (next > 0xFFFFFFFFu) return kStatusBadArgument;
    return s->seek(std::uint32_t(next));
}

Status JpegSegmentReader::readExifSegment() {
    const std::uint32_t start = stream_->tell();
    std::uint16_t length;
    Status s = readLength(stream_, &length);
    if (s != kStatusOk) return s;
    // The eight bytes are the length field and the six-byte identifier, so a segment of 8 or fewer
    // holds no TIFF data; a second Exif segment is skipped.
    if (exifTiff_ || length <= 8) return skipTo(stream_, start, length);
    unsigned char id[6];
    if ((s = stream_->read(6, id)) != kStatusOk) return s;
    if (std::memcmp(id, "Exif\0", 5) != 0) return skipTo(stream_, start, length);

    // The view covers this segment's payload only.
    exifView_ = new (std::nothrow) OffsetStream(stream_, start + 8, length - 8u);
    if (exifView_) exifTiff_ = newTiffStream(exifView_);
    // Reached when either allocation fails; deleting the view covers the case where only the
    // TiffStream could not be made.
    if (!exifTiff_) {
        delete exifView_;
        exifView_ = nullptr;
        return kStatusNoMemory;
    }
    s = read(*exifTiff_);
    if (s != kStatusOk) {
        deleteTiffStream(exifTiff_);
        exifTiff_ = nullptr;
        delete exifView_;
        exifView_ = nullptr;
        return s;
    }
    return skipTo(stream_, start, length);
}

Status JpegSegmentReader::recordApp2Segment() {
    const std::uint32_t start = stream_->tell();
    std::uint16_t length;
    Status s = readLength(stream_, &length);
    if (s != kStatusOk) return s;
    if (app2Count_ >= kMaxApp2 || length < 2) return kStatusBadArgument;
    // A segment at 1000 with length 300 records payload offset 1002 and 298 bytes.
    app2_[app2Count_++] = {start + 2, length - 2u};
    return skipTo(stream_, start, length);
}

Status JpegSegmentReader::parse() {
    parser_.reset();
    Status s = parser_.checkFrame();
    std::uint16_t marker = 0;
    if (s == kStatusOk) s = parser_.readMarker(&marker);
    while (s == kStatusOk) {
        if (marker == kMarkerFill) {
            // The second 0xFF starts the next marker.
            const std::uint32_t back = stream_->tell() - 1;
            // If the second 0xFF is the stream's last byte, no marker can follow it.
            if (std::uint64_t(back) + 1 >= stream_->size()) {
                s = kStatusNotBaselineJpeg;
                break;
            }
            s = stream_->seek(back);
        } else if (marker == kMarkerApp1) {
            s = readExifSegment();
        } else if (marker == kMarkerApp2) {
            s = recordApp2Segment();
        } else {
            s = parser_.handleSegment(marker);
        }
        if (s != kStatusOk) break;
        // The walk ends at SOS only if the tables are complete and an Exif segment was loaded.
        if (marker == kMarkerSos) {
            s = parser_.checkTables();
            if (s == kStatusOk && !exifTiff_) s = kStatusNoExif;
            if (s == kStatusOk) return kStatusOk;
            break;
        }
        s = parser_.readMarker(&marker);
    }
    clear();
    return s;
}

}  // namespace rawdev
