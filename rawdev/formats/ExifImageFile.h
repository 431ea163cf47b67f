// Baseline JPEG files with an Exif APP1 segment.
//
// Layout: SOI at 0; APP1 at 2 (length at 4, "Exif\0\0" at 6); the Exif TIFF
// structure from offset 12 (directories, values, the thumbnail); one APP2 per
// registered payload; DQT; DHT; DRI (with a restart interval); SOF0; SOS; the
// scan, encoded strip by strip; EOI.
//
// Life of one file: construct on the output stream -> begin -> registrations
// (addApp2, scales) -> the caller fills the directories -> prepareExif ->
// writeThumbnail -> writePicture -> end.  APP2 payloads are not copied: they
// must stay valid until writePicture has run.
#pragma once

#include <cstdint>

#include "ExifDirectorySet.h"
#include "FormatStream.h"
#include "JpegMarkerWriter.h"
#include "OffsetStream.h"
#include "Rational.h"
#include "TiffStream.h"

namespace rawdev {

class RgbRaster;
class YccImage;

inline constexpr std::uint16_t kTagYCbCrCoefficients = 529;
inline constexpr std::uint16_t kTagYCbCrSubSampling = 530;
inline constexpr std::uint16_t kTagYCbCrPositioning = 531;
inline constexpr std::uint16_t kTagComponentsConfiguration = 37121;
inline constexpr std::uint16_t kTagPixelXDimension = 40962;
inline constexpr std::uint16_t kTagPixelYDimension = 40963;
inline constexpr std::uint16_t kTagJpegInterchangeFormat = 513;
inline constexpr std::uint16_t kTagJpegInterchangeFormatLength = 514;

class ExifImageFile : public ExifDirectorySet {
public:
    // Thumbnail kinds of writeThumbnail.
    enum ThumbnailType : std::uint16_t {
        kThumbnailRgb = 1,           // uncompressed RGB strip
        kThumbnailYcc21 = 2,         // uncompressed YCbCr 2 x 1, co-sited
        kThumbnailYcc22 = 3,         // uncompressed YCbCr 2 x 2, centred
        kThumbnailJpeg21 = 4,        // JPEG, 2 x 1, co-sited
        kThumbnailJpeg22 = 5,        // JPEG, 2 x 2, centred
    };
    enum WidthMode : std::uint16_t {
        kWidthWholeMcus = 1,    // the encoded width is padded to whole MCUs
        kWidthMultipleOf64 = 2, // padded to a multiple of 64, with restarts every 64 columns
    };
    static constexpr std::uint32_t kMaxApp2 = 512;
    static constexpr std::uint32_t kMaxApp2Payload = 65533;
    // The Exif TIFF structure begins after SOI, the APP1 marker and length and "Exif\0\0".
    static constexpr std::uint32_t kExifBase = 12;
    // Largest file offset at which APP1 may end (its length field is 16 bits).
    static constexpr std::uint32_t kApp1End = 65539;

    // byteOrder 0 is the host's ('II'); the templates are kept, not copied.
    ExifImageFile(FormatStream* output, std::uint16_t byteOrder, const TagTemplate* resolutionTemplate,
                  const TagTemplate* exifTemplate);
    ~ExifImageFile() override = default;

    virtual Status writeApp1Header();
    virtual Status finishApp1();
    virtual Status writeTables();
    virtual Status prepareExif();
    virtual Status writeJpegThumbnail(const YccImage* image);
    virtual Status writeApp2Segments();
    virtual Status begin();
    virtual Status end();
    FormatStream* outputStream() const { return stream_; }
    FormatStream* exifView() { return &exifView_; }
    virtual Status setSampling(std::uint16_t h, std::uint16_t v, std::uint16_t positioning,
                               const Rational* coefficients);
    virtual Status writePicture(const RgbRaster* raster);
    virtual Status setWidthMode(std::uint16_t mode);
    virtual Status addApp2(const std::uint8_t* payload, std::uint32_t length);
    virtual Status setPictureScale(std::int32_t scale);
    virtual Status setThumbnailScale(std::int32_t scale);
    virtual Status writeThumbnail(const RgbRaster* raster, std::uint16_t type);

    // ---- the further ways in (no writer of the library needs them today)

    // Sampling h x v, positioning and coefficients in one record.
    struct JpegParameters {
        std::uint16_t h;
        std::uint16_t v;
        std::uint16_t positioning;
        Rational coefficients[3];
    };
    // setSampling from the record, then prepareExif.  1000 for a null record
    // or values setSampling refuses (nothing prepared then).
    virtual Status setJpegParameters(const JpegParameters* parameters);
    // The combined writes: prepareExif and writePicture; setJpegParameters
    // and writePicture; prepareExif and writeDibPicture.  The first failure.
    Status writePreparedPicture(const RgbRaster* raster);
    Status writePictureWith(const JpegParameters* parameters, const RgbRaster* raster);
    Status writePreparedDibPicture(const void* dib);
    // The raster alone as a baseline JPEG stream (SOI to EOI, no Exif block)
    // in a caller's buffer of `room` bytes, with this file's sampling,
    // positioning, coefficients and picture scale and the samples outside the
    // picture padded like the picture's; *length gets the bytes written.
    // 1000 for a null argument or a size SOF0 cannot hold, 1002 when the
    // buffer is too small or memory is short.
    Status encodeToBuffer(const RgbRaster* raster, std::uint8_t* buffer, std::uint32_t room, std::uint32_t* length);
    // In place of prepareExif: a structure of IFD0 and the GPS directory only
    // (IFD0 points at GPS when GPS has entries; no Exif IFD is written or
    // pointed at).  1001 without IFD0 or GPS.
    Status writeIfd0AndGps();
    // Thumbnails of the kinds of writeThumbnail from a device-independent
    // bitmap (writeDibPicture's kind) or from a YCbCr image (brought to the
    // kind's sampling).  A null source answers 0; another type 1000.
    Status writeDibThumbnail(const void* dib, std::uint16_t type);
    Status writeYccThumbnailOf(const YccImage* image, std::uint16_t type);
    // The picture from a device-independent bitmap: a 40-byte header (size
    // 40, positive width, positive height: bottom-up rows, one plane, 24 bits,
    // no compression) and the B, G, R rows behind it, each a multiple of 4
    // bytes long.  1000 for any other bitmap.
    Status writeDibPicture(const void* dib);

    JpegMarkerWriter& markerWriter() { return marker_; }
    TiffStream& exifTiff() { return exifTiff_; }
    std::uint16_t lumaH() const { return lumaH_; }
    std::uint16_t lumaV() const { return lumaV_; }
    std::uint16_t positioning() const { return positioning_; }
    std::uint32_t app2Count() const { return app2Count_; }
    std::int32_t pictureScale() const { return pictureScale_; }
    std::int32_t thumbnailScale() const { return thumbnailScale_; }
    // The quantisation table the last writeTables set for component i.
    const std::uint16_t* scaledTable(int i) const { return scaled_[i % 3]; }

protected:
    // Scales the 64 entries of a table: (q x scale + 512) >> 10, limited to 1-255.
    static void scaleTable(const std::uint16_t* in, std::uint16_t* out, std::int32_t dcScale, std::int32_t acScale);
    // Tables of components 1-3 (those not set are the standard ones), scaled
    // and set as tables 0-2, then DQT and DHT.
    Status writeScaledTables(std::int32_t dcScale, std::int32_t acScale);

    std::uint16_t scaled_[3][64];

private:
    enum class Source { Layout, BottomUpBgr };
    Status writeRaster(const RgbRaster* raster, Source source);
    // SOI, tables scaled by `scale`, SOF0 of width x height, SOS, the scan of
    // `image` (whole MCUs) and EOI into `out`.
    Status encodeStream(const YccImage* image, std::int32_t scale, std::uint32_t width, std::uint32_t height,
                        FormatStream* out);
    Status writeRgbThumbnail(const RgbRaster* raster);
    Status writeYccThumbnail(const YccImage* image);
    Status addThumbnailPointers();
    Status appendToExif(const std::uint8_t* data, std::uint32_t n, std::uint32_t* offsetOut);

    JpegMarkerWriter marker_;
    OffsetStream exifView_;
    TiffStream exifTiff_;
    std::uint16_t byteOrder_;
    std::uint16_t lumaH_ = 2;
    std::uint16_t lumaV_ = 1;
    std::uint16_t positioning_ = 2;
    Rational coefficients_[3];
    std::uint32_t app2Count_ = 0;
    struct App2 {
        const std::uint8_t* payload;
        std::uint32_t length;
    } app2_[kMaxApp2];
    std::int32_t pictureScale_ = 1024;
    std::int32_t thumbnailScale_ = 1024;
    std::uint16_t widthMode_ = kWidthWholeMcus;
};

// The Exif JPEG file of the JPEG output writer: its quantisation tables are
// scaled with one scale for the DC entry and another for the AC entries.
class ExifOutputFile : public ExifImageFile {
public:
    explicit ExifOutputFile(FormatStream* output, std::uint16_t byteOrder = 0);

    Status writeTables() override;
    // A value of 0 or less sets that scale to 1024 and answers 1000; the DC
    // scale is not set when the AC scale fails.
    virtual Status setScales(std::int32_t acScale, std::int32_t dcScale);

    std::int32_t acScale() const { return acScale_; }
    std::int32_t dcScale() const { return dcScale_; }

private:
    std::int32_t acScale_ = 1024;
    std::int32_t dcScale_ = 1024;
};

}  // namespace rawdev
