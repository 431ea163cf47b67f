// What the development fuzz targets share: the develop sample (a small
// picture with two plane sets, made from the file formats) opened, its image
// information filled and its raw samples read once per variant, and one
// development of it as the develop-and-write and display exports run it.
//
// Every buffer the development reads (the block, the raw samples) is a heap
// block of exactly its size, so that the sanitizers see any read past it.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "DevelopDrivers.h"
#include "DevelopRecord.h"
#include "DevelopSample.h"
#include "FuzzSupport.h"
#include "ImageBuffer.h"
#include "ImageInfo.h"
#include "LibraryState.h"
#include "PipelineContext.h"
#include "RawFileHandle.h"

namespace developfuzz {

// The sample's variants: plain, with distortion data (the maps behind the
// samples), with the alternative demosaic.
constexpr unsigned kVariants = 3;

inline devsample::SampleOptions options(unsigned variant) {
    devsample::SampleOptions o;
    o.width = 32;
    o.height = 16;
    o.distortion = variant == 1;
    o.altDemosaic = variant == 2;
    o.jpegQuality = true;
    return o;
}

// A heap block of exactly `size` bytes.
struct Exact {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    void assign(const std::uint8_t* data, std::size_t n) {
        bytes.reset(new std::uint8_t[n ? n : 1]);
        if (n) std::memcpy(bytes.get(), data, n);
        size = n;
    }
    std::uint8_t* data() { return bytes.get(); }
};

struct Prepared {
    devsample::SampleOptions options;
    fuzz::Bytes block;  // the sample's block with its table area
    Exact exactBlock;   // the same bytes
    fuzz::Bytes info;
    Exact samples;
    rawdev::DevelopRecord record{};
};

// The sample of a variant, made once.
inline const Prepared& prepared(unsigned variant) {
    static std::unique_ptr<Prepared> made[kVariants];
    std::unique_ptr<Prepared>& p = made[variant % kVariants];
    if (p) return *p;
    p = std::make_unique<Prepared>();
    p->options = options(variant % kVariants);
    p->block = devsample::developBlock(p->options).bytes;
    // The client's session: the block as KVQvrBlenny sized it.
    rawdev::libraryState().blockSize = static_cast<std::uint32_t>(p->block.size());
    static std::vector<fuzz::Bytes> files;
    files.push_back(testkit::QvrBuilder(devsample::rawSpec(p->options)).bytes());
    fuzz::Bytes& file = files.back();
    QvrHandle handle{};
    handle.kind = kQvrSourceMemory;
    handle.size = static_cast<std::int32_t>(file.size());
    QVR_FUZZ_CHECK(rawdev::openRawFile(file.data(), &handle) == rawdev::kOk);
    constexpr std::uint32_t kRoom = 1 << 16;
    p->info.assign(rawdev::kImageInfoFixedSize + kRoom, 0);
    QVR_FUZZ_CHECK(rawdev::fillImageInfo(&handle, p->info.data(), true, kRoom) == rawdev::kOk);
    const std::vector<std::int32_t> words = devsample::developSize(p->options);
    std::memcpy(&p->record.size, words.data(), sizeof p->record.size);
    std::uint32_t planes = 0, maps = 0;
    QVR_FUZZ_CHECK(rawdev::rawPlaneBytes(p->record.size, p->info[rawdev::info::kSecondPlaneSet] ? 2 : 1, planes));
    QVR_FUZZ_CHECK(rawdev::distortionMapBytes(p->record.size, maps));
    fuzz::Bytes samples(planes + maps, 0);
    QVR_FUZZ_CHECK(rawdev::readRawSamples(&handle, p->block.data(), &p->record.size, samples.data(), p->info.data(),
                                          false) == rawdev::kOk);
    p->samples.assign(samples.data(), samples.size());
    p->exactBlock.assign(p->block.data(), p->block.size());
    rawdev::closeRawFile(&handle);
    return *p;
}

// One development as KVQvrBarracuda (final stage 12, plain or banded) or
// KVQvrHammerhead (final stage 13 with the plain crop) runs it.  Every
// answer is a documented code; a success hands out the picture at the
// record's output size (its crop size for the display's crop).
inline void develop(const void* block, const std::uint8_t* info, const void* samples,
                    const rawdev::DevelopRecord& record, unsigned how) {
    using namespace rawdev;
    const bool display = how & 1;
    const std::uint8_t bandMode = display ? 0 : (how >> 1) & 1;
    GreyReference grey{};
    ImageBuffer* out1 = nullptr;
    ImageBuffer* out2 = nullptr;
    const Result r = developMain(samples, &record, block, info, &grey, bandMode, nullptr,
                                 display ? kStageDevelopColour : kStageDevelopResize, &out1, display ? &out2 : nullptr);
    OwnedImage first(out1), second(out2);
    QVR_FUZZ_CHECK(fuzz::libraryCode(r));
    QVR_FUZZ_CHECK((r == kOk) == (first != nullptr));
    if (r != kOk) {
        QVR_FUZZ_CHECK(!second);
        return;
    }
    QVR_FUZZ_CHECK(first->kind() == kKindRgb && first->rows());
    if (display) QVR_FUZZ_CHECK(second && second->kind() == kKindRgb);
}

}  // namespace developfuzz
