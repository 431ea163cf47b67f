// Status codes of the image codec.
//
// The codec throws nothing: every operation that can fail answers one of these
// 16-bit codes, 0 for success, and callers pass the first failure up
// unchanged.  The numbers are fixed: code outside the codec compares them.
// The codec's streams and TIFF structures are the format layer's
// (rawdev/formats), whose statuses carry the same numbers.
#pragma once

#include <cstdint>

#include "rawdev/formats/FormatStatus.h"

namespace codec {

using CodecStatus = std::uint16_t;

inline constexpr CodecStatus kOk = 0;
// An argument out of range: non-positive size, region outside a raster, read
// past the end of a memory stream, a tag that a definition table does not list.
inline constexpr CodecStatus kBadArgument = 1000;
// The object is not in the state the operation needs: raster already holds
// data, a layout outside 0-2, byte order not yet set or already set, IFD
// already loaded or placed.
inline constexpr CodecStatus kBadState = 1001;
// An allocation failed; also a memory stream written past its capacity, a
// size beyond 31 bits and an IFD that would grow past 2048 entries.
inline constexpr CodecStatus kNoMemory = 1002;
// Valid data the codec does not handle (sampling factors other than 1 or 2 ...).
inline constexpr CodecStatus kUnsupported = 1003;
// A luma coefficient with a zero denominator.
inline constexpr CodecStatus kBadCoefficient = 1004;
// A JPEG thumbnail longer than 65535 bytes.
inline constexpr CodecStatus kThumbnailTooLarge = 1007;
// No usable Exif block.
inline constexpr CodecStatus kNoExif = 1100;
// Broken TIFF structure: too short, no "II"/"MM", magic not 42, an offset out
// of range, an IFD of more than 2048 entries.
inline constexpr CodecStatus kBadTiff = 1200;
// PhotometricInterpretation is not the one the strip reader expects.
inline constexpr CodecStatus kWrongPhotometric = 1201;
// A tag holds an impossible value.
inline constexpr CodecStatus kBadTagValue = 1202;
// A required tag is absent and its definition has no default.
inline constexpr CodecStatus kTagMissing = 1203;
// An entry with this tag is already in the IFD.
inline constexpr CodecStatus kTagExists = 1204;
// The entry's field type differs from the definition or the request.
inline constexpr CodecStatus kTypeMismatch = 1205;
// The entry's value count differs from the definition or exceeds the room given.
inline constexpr CodecStatus kCountMismatch = 1206;
// No SOI, no baseline frame before the first scan, a marker walk that leaves the data.
inline constexpr CodecStatus kNotBaselineJpeg = 1300;
// A byte other than 0xFF where a marker must stand, a malformed table segment.
inline constexpr CodecStatus kBadJpegMarker = 1301;
// A bit pattern no Huffman code matches, a run past coefficient 63.
inline constexpr CodecStatus kBadHuffmanCode = 1302;
// A Huffman table with no codes or more codes than its lengths allow.
inline constexpr CodecStatus kBadHuffmanTable = 1303;
// The restart marker found is not the expected one.
inline constexpr CodecStatus kBadRestartMarker = 1304;
// The entropy-coded data ran out.
inline constexpr CodecStatus kEndOfData = 1305;

// The shared code answers the same numbers under its own names.
static_assert(rawdev::kStatusBadArgument == kBadArgument && rawdev::kStatusBadState == kBadState &&
                  rawdev::kStatusNoMemory == kNoMemory && rawdev::kStatusUnsupported == kUnsupported &&
                  rawdev::kStatusZeroDenominator == kBadCoefficient && rawdev::kStatusNotTiff == kBadTiff &&
                  rawdev::kStatusTagAbsent == kTagMissing && rawdev::kStatusTagPresent == kTagExists &&
                  rawdev::kStatusBadType == kTypeMismatch && rawdev::kStatusBadCount == kCountMismatch,
              "the format layer's statuses are the codec's");

}  // namespace codec
