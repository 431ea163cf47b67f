// The preview development: the raw planes for the pane's zoom, the two
// 24-bit bitmaps the library draws from them, and the images made of those.
#include <cstring>
#include <memory>
#include <new>

#include "BusyMark.h"
#include "DevelopmentDisplay.h"
#include "DisplayColour.h"
#include "Drawing.h"
#include "Edition.h"
#include "Object.h"
#include "RawDevelopContext.h"
#include "Ref.h"

namespace converter {

namespace {

// developPreview returns kStopped without reporting it; kNoMemory and every other code go through
// reportLibraryError.
constexpr int kStopped = -11;
constexpr int kNoMemory = -2;

// A library result of the preview: 0 passes, anything else is thrown.
void check(std::int16_t result) {
    if (result != 0) throw static_cast<int>(result);
}

// Bytes of a bottom-up 24-bit bitmap: a 40-byte header, then rows of
// ((width + 1) x 3) bytes with the two low bits cleared.  Computed in 64
// bits; 0 when the block could not be had on this system.
std::size_t bitmapBytes(std::uint32_t width, std::uint32_t height) {
    // For example, width 101 gives 102 × 3 = 306, cleared to 304 bytes per row, and with height 10
    // the total is 40 + 3,040 = 3,080. A size beyond 32 bits returns 0, which developBitmaps turns
    // into kNoMemory.
    const std::uint64_t row = ((static_cast<std::uint64_t>(width) + 1) * 3) & ~std::uint64_t(3);
    const std::uint64_t bytes = sizeof(BITMAPINFOHEADER) + row * height;
    if (bytes > 0xFFFFFFFFu || bytes > static_cast<std::uint64_t>(SIZE_MAX)) return 0;
    return static_cast<std::size_t>(bytes);
}

// Keeps a global block locked while it lives.
class Locked {
public:
    // GlobalLock can return null, so the destructor unlocks only after a lock that succeeded.
    // Copying is deleted so the block is unlocked exactly once.
    explicit Locked(HGLOBAL block) : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
    ~Locked() {
        if (data_) GlobalUnlock(block_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    void* data() const { return data_; }

private:
    HGLOBAL block_;
    void* data_;
};

// A progress step of the plane development: a stop answer throws -11.
void step(std::int32_t percent) {
    if (RawDevelopContext::previewProgress(percent) != 0) throw kStopped;
}

}  // namespace

// This is the library's progress callback, also handed to the draw export. It returns -1 to stop
// with no context, an interrupted context or a closing display, and 0 to continue. While planes
// are not being redeveloped the shown value is shifted by 6, so 50 shows as 56.
std::int16_t __cdecl RawDevelopContext::previewProgress(std::int32_t percent) {
    RawDevelopContext* binding = instance();
    if (!binding || binding->interrupted()) return -1;
    DevelopmentDisplay* display = DevelopmentDisplay::current();
    if (!display) return 0;
    if (display->isClosing()) return -1;
    display->setProgress(binding->current_.redevelopPlanes ? percent : percent + 6);
    return 0;
}

// Nulling the handles and sizes makes the next developBitmaps allocate afresh instead of reusing
// blocks.
void RawDevelopContext::freeBitmaps() {
    for (int i = 0; i < 2; ++i) {
        if (bitmaps_[i]) GlobalFree(bitmaps_[i]);
        bitmaps_[i] = nullptr;
        bitmapBytes_[i] = 0;
    }
    previewValid_ = false;
}

// After the copy the bitmaps are freed and redevelopBitmaps is set, so the next developPreview
// draws again from the existing planes.
void RawDevelopContext::adoptParameters(DevelopParams& block) {
    BusyMark busy(busy_);
    if (&block != &current_) current_.copyDataFrom(block);
    current_.analysisImage.release();
    current_.displayImage.release();
    freeBitmaps();
    current_.redevelopBitmaps = 1;
}

// All four exports are required. The chosen record is an index into developSizes, whose front
// entry is the full record. The three branches below develop the whole image, a region from
// reduced samples, or a region from the raw data.
void RawDevelopContext::developRawPlanes() {
    auto planeSize = entry<KVQvrNichirindateFn>(kNichirindate);
    auto whole = entry<KVQvrTakasagoFn>(kTakasago);
    auto regionSize = entry<KVQvrTsubameuoFn>(kTsubameuo);
    auto region = entry<KVQvrAkakukuriFn>(kAkakukuri);
    if (!planeSize || !whole || !regionSize || !region) throw -1;

    const int choice = chooseDevelopSize();
    if (choice < 0 || static_cast<std::size_t>(choice) >= lists_.developSizes.size()) throw -1;
    // No record is as large as the pane or the zoom needs, and no region is
    // called for (a pane larger than the image at fit, a zoom above the full
    // size but below twice the pane): the whole image is developed from the
    // full record, the largest there is.  Developing nothing would leave the
    // bitmaps to be drawn from planes of another size, or from none.
    if (!sizeFound_ && !regionMode_) sizeFound_ = true;
    step(1);
    const rawdev::DevelopSize& full = lists_.developSizes.front();
    // imageRect always describes the full record; previewRect describes the chosen record, or the
    // region when regionPlanes runs.
    current_.imageRect = {0, 0, static_cast<std::int32_t>(full.cropWidth), static_cast<std::int32_t>(full.cropHeight)};
    previewSize_ = lists_.developSizes[static_cast<std::size_t>(choice)];
    current_.previewRect = {0, 0, static_cast<std::int32_t>(previewSize_.cropWidth),
                            static_cast<std::int32_t>(previewSize_.cropHeight)};

    auto freshPlanes = [this](std::uint32_t bytes) {
        if (!planeBuffer_.replace(bytes)) throw kNoMemory;
    };
    // Asks the library for the region's byte size, allocates planeBuffer_ to that size and
    // develops the region into it. The library writes the region's record into regionSize_, which
    // developPreview then uses as the record size.
    auto regionPlanes = [&](const void* samples) {
        std::uint32_t bytes = 0;
        check(regionSize(paramBlock_.data(), imageInfo_.data(), previewSize_, region_.x, region_.y, region_.width,
                         region_.height, &bytes));
        freshPlanes(bytes);
        check(region(paramBlock_.data(), imageInfo_.data(), previewSize_, samples, &regionSize_, planeBuffer_.data(),
                     region_.x, region_.y, region_.width, region_.height));
        step(5);
        current_.regionPreview = 1;
        setDisplaySize();
        current_.previewRect = {0, 0, static_cast<std::int32_t>(region_.width), static_cast<std::int32_t>(region_.height)};
    };

    if (sizeFound_ && !regionMode_) {
        std::uint32_t bytes = 0;
        check(planeSize(paramBlock_.data(), previewSize_, &bytes));
        freshPlanes(bytes);
        check(whole(&fileRecord_, paramBlock_.data(), imageInfo_.data(), previewSize_, planeBuffer_.data()));
        step(5);
        // A zoom of 0 means fit. The vertical ratio comes from the first reduced record, else from
        // the library's pair, else from the chosen record. For a pane of 800×600, a full record of
        // 4000×3000 and a ratio of 0.75, the zoom is min(0.2, 450/3000) = 0.15.
        if (current_.zoom == 0.0) {
            if (full.cropWidth == 0 || full.cropHeight == 0) throw -1;
            double vertical = 0.0;
            for (const rawdev::DevelopSize& s : lists_.developSizes)
                if (s.reduceStep != 1 && s.cropWidth != 0) {
                    vertical = static_cast<double>(s.cropHeight) / s.cropWidth;
                    break;
                }
            if (vertical == 0.0) {
                std::int32_t pair[2] = {};
                if (auto hana = entry<KVQvrHanaFn>(kHana)) check(hana(paramBlock_.data(), pair));
                if (pair[0] != 0) vertical = static_cast<double>(pair[1]) / pair[0];
                else if (previewSize_.cropWidth != 0)
                    vertical = static_cast<double>(previewSize_.cropHeight) / previewSize_.cropWidth;
            }
            const double paneWidth = current_.paneRect.right - current_.paneRect.left;
            const double paneHeight = current_.paneRect.bottom - current_.paneRect.top;
            // Only a reduced record takes its output size from the pane.
            if (previewSize_.reduceStep != 1) {
                previewSize_.outputWidth = static_cast<std::uint32_t>(paneWidth);
                previewSize_.outputHeight = static_cast<std::uint32_t>(paneHeight * vertical);
            }
            current_.zoom = std::min(paneWidth / full.cropWidth, paneHeight * vertical / full.cropHeight);
            previewGeometry();
        } else {
            previewGeometry();
            setDisplaySize();
        }
        current_.regionPreview = 0;
    } else if (sizeFound_ && regionMode_) {
        previewGeometry();
        // The reduced samples are cached per chosen record. reducedChoice_ is set to -1 first, so
        // a failure part-way forces a fresh development next time.
        if (choice != reducedChoice_ || reducedSamples_.empty()) {
            reducedChoice_ = -1;
            std::uint32_t count = 0;
            check(planeSize(paramBlock_.data(), previewSize_, &count));
            try {
                reducedSamples_.assign(count, 0);
            } catch (const std::exception&) {
                throw kNoMemory;
            }
            check(whole(&fileRecord_, paramBlock_.data(), imageInfo_.data(), previewSize_, reducedSamples_.data()));
            reducedChoice_ = choice;
        }
        step(3);
        regionPlanes(reducedSamples_.data());
    } else if (regionMode_) {
        check(loadRawData());
        previewGeometry();
        regionPlanes(rawSamples_.data());
    }
}

// The first bitmap has the record's crop size and becomes the analysis image; the second has its
// output size and becomes the display image. A block whose byte size already matches is reused,
// and any failure frees both bitmaps.
void RawDevelopContext::developBitmaps() {
    auto draw = entry<KVQvrHammerheadFn>(kHammerhead);
    previewValid_ = false;
    const std::size_t sizes[2] = {bitmapBytes(record_.size.cropWidth, record_.size.cropHeight),
                                  bitmapBytes(record_.size.outputWidth, record_.size.outputHeight)};
    for (int i = 0; i < 2; ++i) {
        if (sizes[i] == 0) {
            freeBitmaps();
            throw kNoMemory;
        }
        if (bitmaps_[i] && bitmapBytes_[i] == sizes[i]) continue;
        HGLOBAL block = bitmaps_[i] ? GlobalReAlloc(bitmaps_[i], sizes[i], GMEM_MOVEABLE) : GlobalAlloc(GMEM_MOVEABLE, sizes[i]);
        if (!block) {
            freeBitmaps();
            throw kNoMemory;
        }
        bitmaps_[i] = block;
        bitmapBytes_[i] = sizes[i];
    }
    std::int16_t result = 0;
    {
        Locked first(bitmaps_[0]), second(bitmaps_[1]);
        if (!first.data() || !second.data()) {
            freeBitmaps();
            throw kNoMemory;
        }
        // The draw export gets a zero-filled block of at least sizeof record_, or figures_[3]
        // bytes when that is larger, with the record copied to its start.
        const std::size_t blockSize =
            std::max<std::size_t>(sizeof record_, figures_[3] > 0 ? static_cast<std::size_t>(figures_[3]) : 0);
        std::unique_ptr<std::uint8_t[]> recordBlock(new (std::nothrow) std::uint8_t[blockSize]());
        if (!recordBlock) throw kNoMemory;
        std::memcpy(recordBlock.get(), &record_, sizeof record_);
        if (current_.pickRequest) placePick();
        result = draw(planeBuffer_.data(), paramBlock_.data(), imageInfo_.data(),
                      reinterpret_cast<const rawdev::DevelopRecord*>(recordBlock.get()), &current_.pickRequest,
                      first.data(), second.data(), previewProgress);
        // Gray points are stored and the pick request is cleared even when the draw failed. The
        // next applyParameters then takes white-balance mode 3 from the stored points.
        if (current_.pickRequest) {
            if (grayBuffer_) {
                std::memcpy(current_.grayPoints, grayBuffer_.get(), grayCount() * kGrayRecordWords * 2);
                grayBuffer_.reset();
            }
            current_.grayPointSet = 1;
            current_.pickRequest = 0;
        }
    }
    // While interrupted, any failing or even successful result counts as a stop.
    if (result != 0) throw interrupted() ? kStopped : static_cast<int>(result);
    if (interrupted()) throw kStopped;
    previewValid_ = true;
    current_.rebuildImages = 1;
    current_.redevelopBitmaps = 0;
}

// Shows the display bitmap in the monitor profile when colour management is on, or as developed
// otherwise. The transformed block is freed on the success path and on a throw. Only the display
// image receives the low two bits of rotation.
void RawDevelopContext::rebuildImages() {
    HGLOBAL shown = bitmaps_[1];
    HGLOBAL transformed = nullptr;
    if (current_.displayColourManaged && !monitorProfile_.empty()) {
        SetLastError(ERROR_SUCCESS);
        transformed = transformDib(bitmaps_[1], BM_RGBTRIPLETS, monitorProfile_.c_str(), nullptr, 0, nullptr, 0);
        // A transform that cannot be made shows the bitmap as developed;
        // only memory running out fails.
        if (!transformed && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) throw kNoMemory;
        if (transformed) shown = transformed;
    }
    try {
        Locked analysis(bitmaps_[0]), display(shown);
        if (!analysis.data() || !display.data()) throw kNoMemory;
        const auto* a = static_cast<const BITMAPINFOHEADER*>(analysis.data());
        const auto* d = static_cast<const BITMAPINFOHEADER*>(display.data());
        framework::Ref<framework::Object> analysisImage(framework::imageFromDib(*a, a + 1, 0));
        framework::Ref<framework::Object> displayImage(framework::imageFromDib(*d, d + 1, current_.rotation & 3));
        current_.analysisImage = std::move(analysisImage);
        current_.displayImage = std::move(displayImage);
    } catch (...) {
        if (transformed) GlobalFree(transformed);
        throw;
    }
    if (transformed) GlobalFree(transformed);
    current_.rebuildImages = 0;
}

// The stages form a chain of flags: planes set reapplySettings, applying the settings sets
// redevelopBitmaps, and the bitmaps set rebuildImages. A flag is cleared only after its stage
// succeeds, so a failed call retries from the same stage next time. Thrown ints pass through,
// bad_alloc becomes -2 and anything else -1.
int RawDevelopContext::developPreview(DevelopParams& block) {
    if (!edition().bindingServesPreview) return 0;
    BusyMark busy(busy_);
    if (&block != &current_) current_.copyDataFrom(block);
    if (!filePrepared_ || !entry<KVQvrHammerheadFn>(kHammerhead)) return -1;
    int failure = 0;
    try {
        if (current_.redevelopPlanes) {
            fitZoom_ = current_.zoom == 0.0;
            developRawPlanes();
            current_.reapplySettings = 1;
            current_.redevelopPlanes = 0;
        }
        DevelopmentDisplay* display = DevelopmentDisplay::current();
        // A missing or closing display returns kStopped directly, without going through the error
        // report.
        if (!display || display->isClosing()) return kStopped;
        // Keeps a reference to the display's holder for the rest of this pass.
        framework::Ref<framework::Object> held(display->holder());
        if (interrupted()) throw kStopped;
        // A region preview draws at the region's record; otherwise the chosen record is used. Any
        // zoom other than 1 sets band-row mode, and a zoom above 1 also clears the phase numerator
        // and crop mode.
        record_.size = regionMode_ ? regionSize_ : previewSize_;
        if (current_.zoom != 1.0) record_.size.bandRowMode = 1;
        if (current_.zoom > 1.0) {
            record_.size.phaseNumerator = 0;
            record_.size.cropMode = 0;
        }
        if (current_.reapplySettings) {
            if (const std::int16_t r = applyParameters()) throw static_cast<int>(r);
            current_.redevelopBitmaps = 1;
            current_.reapplySettings = 0;
        }
        if (current_.redevelopBitmaps) developBitmaps();
        if (current_.rebuildImages) rebuildImages();
        return 0;
    } catch (int code) {
        failure = code;
    } catch (const std::bad_alloc&) {
        failure = kNoMemory;
    } catch (...) {
        failure = -1;
    }
    if (failure == kStopped) return kStopped;
    return reportLibraryError(failure);
}

}  // namespace converter
