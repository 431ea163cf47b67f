// Walks the marker segments of a JPEG from SOI to the first SOS: loads the
// first Exif APP1 segment into the directory set, records the APP2 payloads
// and hands every other segment to the header parser.  It never decodes
// entropy-coded data.
#pragma once

#include <cstdint>

#include "ExifDirectorySet.h"
#include "JpegHeaderParser.h"
#include "OffsetStream.h"
#include "TiffStream.h"

namespace rawdev {

struct App2Segment {
    std::uint32_t offset;  // position of the payload (just after the length field)
    std::uint32_t length;  // payload bytes
};

class JpegSegmentReader : public ExifDirectorySet {
public:
    static constexpr int kMaxApp2 = 512;

    explicit JpegSegmentReader(FormatStream* stream);
    ~JpegSegmentReader() override;

    // 0 on success, with the Exif directories, the frame and table data and the
    // APP2 records available and the stream just after the SOS marker.
    // 1300 not a baseline JPEG; 1301 malformed segment; 1100 no Exif APP1
    // before SOS; 1000 more than 512 APP2 segments or an APP2 length below 2;
    // 1002 memory; others passed on.  A failure releases what was loaded.
    Status parse();
    // Releases the directories, the Exif view and the header parser's tables.
    void clear();

    const JpegHeaderParser& headerParser() const { return parser_; }
    bool hasExif() const { return exifTiff_ != nullptr; }
    // The TIFF structure of the Exif block, or null.
    TiffStream* exifTiffStream() const { return exifTiff_; }
    OffsetStream* exifView() const { return exifView_; }
    int app2Count() const { return app2Count_; }
    const App2Segment& app2Segment(int i) const { return app2_[i]; }

protected:
    // The TIFF structure over the Exif view is made and freed here, so that a
    // layer above can use its own class derived from TiffStream.  A class that
    // overrides them calls clear() in its own destructor.
    virtual TiffStream* newTiffStream(FormatStream* view);
    virtual void deleteTiffStream(TiffStream* tiff);

private:
    Status readExifSegment();
    Status recordApp2Segment();

    JpegHeaderParser parser_;
    OffsetStream* exifView_ = nullptr;
    TiffStream* exifTiff_ = nullptr;
    int app2Count_ = 0;
    App2Segment app2_[kMaxApp2];
};

}  // namespace rawdev
