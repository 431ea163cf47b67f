// The develop drivers: the fixed orders in which the develop exports run the
// processing context's stages, and the white-balance computations the mosaic
// colour setter uses.
//
// Every driver owns the context it creates and every image it holds; on any
// failure it frees them and answers the step's code (a thrown 0 becomes
// kFailure).  Images handed back through an out pointer belong to the caller,
// who frees them with `releaseImage` (or delete).
//
// The raw sample buffer (the client's): plane set 1 as width x height 16-bit
// samples (DevelopSize words 0 and 1), then plane set 2 likewise when
// ImageInfo byte 7838 is set, then, when the image has distortion data
// (ImageInfo byte 7837 = 0), the x and y displacement maps (2 x height rows
// of width 32-bit values each).
#pragma once

#include <cstdint>

#include "DevelopRecord.h"
#include "DevelopSize.h"
#include "ImageBuffer.h"
#include "MosaicColourStage.h"
#include "Result.h"

struct QvrHandle;

namespace rawdev {

class PipelineContext;
class ProgressMeter;
class RawFile;
struct PlaneInfo;

// The light-source code that asks for the white balance as shot.
constexpr std::uint32_t kAsShotCode = 0x80000000u;

// Bytes of the raw sample buffer's planes: plane sets x width x height x 2;
// false when it does not fit 32 bits.
bool rawPlaneBytes(const DevelopSize& size, unsigned planeSets, std::uint32_t& bytes);
// Bytes of the distortion maps behind the planes: 2 maps x 2 x height rows x
// width x 4; false when it does not fit 32 bits.
bool distortionMapBytes(const DevelopSize& size, std::uint32_t& bytes);

// The plane sets of the raw sample buffer: the image's (1, or 2 when
// ImageInfo byte 7838 is set).  The client sizes the buffer from the block's
// plane-set count, so an image with more plane sets than the camera records
// is refused with kBadFile before anything is read or written; kFailure when
// the block does not hold the count.
Result samplePlaneSets(const void* block, const std::uint8_t* imageInfo, unsigned* sets);

// Reads the raw samples of an open raw file into `buffer` (and the distortion
// maps behind them).  kFailure when a pointer is null or the handle holds no
// open raw file; then the first failing step's code.
Result readRawSamples(QvrHandle* handle, const void* block, const DevelopSize* size, void* buffer,
                      const std::uint8_t* imageInfo, bool reduce);

// Loads one plane set, runs the raw import (and the reduce when asked) and
// hands out the development mosaic.
Result importPlaneSet(RawFile* raw, const DevelopSize* size, const void* block, std::uint8_t skipShading,
                      bool reduce, int planeSet, ImageBuffer** out);

// Copies the rows of one or two images into the buffer, one after the other.
// kFailure when the size or the first image is missing, an image has no rows,
// or an image's size differs from words 0 and 1 of the size record.
Result copyPlanes(const DevelopSize* size, void* buffer, const ImageBuffer* first, const ImageBuffer* second);

// A new one-plane image of words 0 x 1 filled from plane 1 of the buffer
// (plane set 1) or plane 2 (any other value).
Result wrapPlane(const void* buffer, const DevelopSize& size, int planeSet, ImageBuffer** out);

// The region cut behind KVQvrAkakukuri, after its argument checks: cuts the
// region `request` (x, y, width, height) out of the raw sample buffer into the
// output buffer and writes the cut's size.
Result cutRegion(const void* block, const std::uint8_t* imageInfo, const DevelopSize& size, const void* rawBuffer,
                 DevelopSize* outSize, void* outBuffer, const std::uint32_t request[4]);

// Wraps one plane set of the raw sample buffer and runs the mosaic colour
// stage on it; hands out the image and, when asked, the load information.
Result colourPlaneSet(const void* rawBuffer, const DevelopRecord* record, const void* block,
                      const std::uint8_t* imageInfo, const GreyReference* reference, int planeSet, ImageBuffer** out,
                      void* loadInfoOut);

// The main development from raw samples to finished planes.  Final stage 12:
// the developed and resized picture in out1.  Final stage 13: the picture at
// output size in out1 and, when out2 is given, the plain crop in out2.
Result developMain(const void* rawBuffer, const DevelopRecord* record, const void* block,
                   const std::uint8_t* imageInfo, const GreyReference* reference, std::uint8_t bandMode,
                   ProgressMeter* meter, std::int16_t finalStage, ImageBuffer** out1, ImageBuffer** out2);

// The start of a main development: plane set 1 through its colour pass into
// the context, with the load information that pass gave.
Result startWithFirstPlaneSet(PipelineContext& context, const void* rawBuffer, const DevelopRecord* record,
                              const void* block, const std::uint8_t* imageInfo, const GreyReference* reference);
// The end of a main development after its colour stage: the crop and resize,
// and with out2 the plain crop kept beside it.
Result cropDeveloped(PipelineContext& context, ImageBuffer** out2);
// The finished picture out of the context into out1; on failure a crop
// already in out2 is freed too.
Result handOutDeveloped(PipelineContext& context, ImageBuffer** out1, ImageBuffer** out2);

// The values behind KVQvrAkebono: 64 words, of which words 0-3 are set.
// Word 0 is the image's own tone-curve key, else the camera's default one (a
// build with explicit keys only: the tone list's default entry's key).
Result akebonoValues(const PlaneInfo* plane, const void* block, const std::uint8_t* imageInfo,
                     std::uint32_t result[64]);

// A five-value white-balance record by light-source code (kAsShotCode: as
// shot): r0 = 2 x tag 0x1800, r1-r4 the sums of the chosen tag's value pairs.
Result selectTableByCode(const void* block, const PlaneInfo* plane, std::uint32_t code, std::uint16_t out[5]);

// The white balance for a colour temperature, interpolated between the two
// reference points of tag 0x3000 through the camera's tables A and B.  kFailure
// for a temperature outside the block's range, a missing tag, or a zero
// divisor.
Result whiteBalanceForTemperature(const void* block, const PlaneInfo* plane, std::uint32_t temperature,
                                  std::uint16_t out[5]);

}  // namespace rawdev
