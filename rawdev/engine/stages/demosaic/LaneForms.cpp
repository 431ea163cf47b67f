// This build's forms gathered for laneForms(): built with SSE2, AVX2 and
// AVX-512, like the <Step>Lanes.cpp files.
#include "DemosaicLanes.h"

namespace rawdev {
namespace demosaic {
namespace RAWDEV_LANES_NS {

extern const LaneForms kLaneForms = {
#if defined(RAWDEV_LANES_AVX512)
    "avx512",
#elif defined(RAWDEV_LANES_AVX2)
    "avx2",
#else
    "sse2",
#endif
    filterRow32,      baseLanes,         smoothMode1Lanes, smoothMode2Lanes,   fillEstimateLanes,
    fillGreenLanes,   fillPlaneLanes,    blankLanes,       lumaChromaLanes,    chromaAcrossLanes,
    chromaDownLanes,  blendRowLanes,     restoreDownLanes, restoreAcrossLanes,
};

}  // namespace RAWDEV_LANES_NS
}  // namespace demosaic
}  // namespace rawdev
