// The binding's per-file calls: opening a raw file, probing one without
// opening it, preparing the open file's embedded preview block, and
// developing the whole file into an output file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "BusyMark.h"
#include "Edition.h"
#include "RawDevelopContext.h"

namespace converter {

namespace {

// A library result in preparation: 0 passes; a memory failure (-2) throws
// -1, a file failure (-1) throws -5000, anything else -5001.
void checkPrepared(std::int16_t result) {
    if (result == 0) return;
    if (result == -2) throw -1;
    if (result == -1) throw -5000;
    throw -5001;
}

}  // namespace

std::int16_t RawDevelopContext::openFile(const char* path) {
    auto fileSize = entry<KVQvrHanagoiFn>(kHanagoi);
    auto open = entry<KVQvrKudagombeFn>(kKudagombe);
    auto information = entry<KVQvrGurukunFn>(kGurukun);
    // Without the preview's services a file opens without its image
    // information.
    const bool full = edition().bindingServesPreview;
    if (!path || !fileSize || !open || (full && !information)) return -1;
    // The library's object of a file still open would be lost: close it.
    // What was read or developed of that file (its preparation, samples,
    // planes and bitmaps) goes with it, so none of it passes for the new
    // file's.
    if (fileOpen_ || filePrepared_ || rawDataLoaded_) freeBuffers();

    std::int32_t size = 0;
    if (const std::int16_t r = fileSize(path, &size)) return r;
    fileRecord_ = QvrHandle{};
    fileRecord_.kind = kQvrSourcePath;
    fileRecord_.size = size;
    const std::int16_t opened = open(const_cast<char*>(path), &fileRecord_);
    if (!fileRecord_.object) return -1;
    fileOpen_ = true;
    if (opened != 0) {
        closeFile();
        return opened;
    }
    if (!full) return 0;
    if (auto rawInfo = entry<KVQvrUmeiroFn>(kUmeiro)) {
        std::memset(infoBlock_, 0, sizeof infoBlock_);
        if (const std::int16_t r = rawInfo(&fileRecord_, reinterpret_cast<QvrRawInfo*>(infoBlock_))) {
            closeFile();
            return r;
        }
    }
    std::vector<std::uint8_t>().swap(imageInfo_);
    // The library writes a block of the size it announced: never into none.
    const std::int32_t infoSize = figures_[2];
    if (paramBlock_.empty() || infoSize <= 0) return -1;
    try {
        imageInfo_.assign(static_cast<std::size_t>(infoSize), 0);
    } catch (const std::exception&) {
        return -2;
    }
    if (const std::int16_t r = information(&fileRecord_, imageInfo_.data())) {
        std::vector<std::uint8_t>().swap(imageInfo_);
        return r;
    }
    return readDynamicRangeSteps();
}

std::int16_t RawDevelopContext::probeFile(const char* path) {
    // Without the preview's services every file passes.
    if (!edition().bindingServesPreview) return 0;
    auto open = entry<KVQvrKudagombeFn>(kKudagombe);
    auto close = entry<KVQvrOyabicchaFn>(kOyabiccha);
    if (!path || !open || !close) return -1;
    QvrHandle record{};
    record.kind = kQvrSourcePath;
    const std::int16_t opened = open(const_cast<char*>(path), &record);
    if (opened != 0 || !record.object) {
        if (record.object) close(&record);
        return opened != 0 ? opened : -1;
    }
    std::int16_t result = 0;
    if (auto rawInfo = entry<KVQvrUmeiroFn>(kUmeiro)) {
        QvrRawInfo info{};
        result = rawInfo(&record, &info);
    }
    close(&record);
    return result;
}

std::int16_t RawDevelopContext::prepareFile(codec::MemoryCodecStream& stream) {
    if (!edition().bindingServesPreview) return 0;
    if (filePrepared_) return 0;
    auto header = entry<KVQvrKakureFn>(kKakure);
    auto previewBlock = entry<KVQvrHanamuroFn>(kHanamuro);
    auto prepare = entry<KVQvrAkebonoFn>(kAkebono);
    if (!entry<KVQvrSasamuroFn>(kSasamuro) || !header || !previewBlock || !prepare || imageInfo_.empty() ||
        paramBlock_.empty() || !fileOpen_)
        return -1;

    alignas(8) std::uint8_t headerBlock[164] = {};
    checkPrepared(header(&fileRecord_, reinterpret_cast<QvrHeaderInfo*>(headerBlock)));

    std::uint32_t length = 0;
    std::memcpy(&length, infoBlock_ + 56, sizeof length);
    try {
        previewBytes_.resize(length);
    } catch (const std::exception&) {
        throw -1;
    }
    checkPrepared(previewBlock(&fileRecord_, previewBytes_.data()));

    if (stream.reserve(length) != 0 || stream.load(length, previewBytes_.data()) != 0) throw -1;
    stream.seek(0);

    checkPrepared(prepare(paramBlock_.data(), imageInfo_.data(), workBlock_));
    workBlock_[3] &= 0x7FFFFFFFu;
    filePrepared_ = true;
    return 0;
}

}  // namespace converter

namespace converter {

bool RawDevelopContext::CommittedBlock::replace(std::uint64_t bytes) {
    release();
    // A size past the address space fails before anything is asked for.
    if (bytes == 0 || bytes > static_cast<std::uint64_t>(SIZE_MAX)) return false;
    data_ = VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!data_) return false;
    size_ = static_cast<std::size_t>(bytes);
    return true;
}

void RawDevelopContext::CommittedBlock::release() {
    if (data_) VirtualFree(data_, 0, MEM_RELEASE);
    data_ = nullptr;
    size_ = 0;
}

std::int16_t RawDevelopContext::loadRawData() {
    if (!edition().bindingServesPreview) return 0;
    if (rawDataLoaded_) return 0;
    auto size = entry<KVQvrNichirindateFn>(kNichirindate);
    auto read = entry<KVQvrSasamuroFn>(kSasamuro);
    if (!size || !read || paramBlock_.empty() || imageInfo_.empty() || !fileOpen_ || lists_.developSizes.empty())
        return -1;
    std::uint32_t bytes = 0;
    checkPrepared(size(paramBlock_.data(), lists_.developSizes.front(), &bytes));
    if (!rawSamples_.replace(bytes)) throw -2;
    const std::int16_t result = read(&fileRecord_, paramBlock_.data(), imageInfo_.data(), rawSamples_.data());
    if (result == 0) rawDataLoaded_ = true;
    return result;
}

std::int16_t RawDevelopContext::developToFile(const char* path, const char* software, KVQvrProgressFn callback) {
    auto develop = entry<KVQvrBarracudaFn>(kBarracuda);
    if (!entry<KVQvrSasamuroFn>(kSasamuro) || !develop || !path) return -1;
    BusyMark busy(busy_);
    std::unique_ptr<std::uint8_t[]> recordBlock;
    rawdev::OutputDescriptor descriptor{};
    try {
        if (const std::int16_t r = loadRawData()) return r;
        const std::size_t outputs = lists_.outputSizes.size();
        if (outputs == 0) return -1;
        if (current_.outputSizeIndex >= outputs) current_.outputSizeIndex = static_cast<std::uint16_t>(outputs - 1);
        if (current_.outputSizeIndex >= lists_.developSizes.size()) return -1;
        record_.size = lists_.developSizes[current_.outputSizeIndex];
        if (const std::int16_t r = applyParameters()) return r;

        // The library reads a block of the size it announced, the record at
        // its start: never less than the record.
        const std::size_t blockSize =
            std::max<std::size_t>(sizeof record_, figures_[3] > 0 ? static_cast<std::size_t>(figures_[3]) : 0);
        recordBlock.reset(new (std::nothrow) std::uint8_t[blockSize]());
        if (!recordBlock) return -2;
        std::memcpy(recordBlock.get(), &record_, sizeof record_);

        descriptor.path = path;
        if (software) {
            std::strncpy(descriptor.software, software, sizeof descriptor.software - 1);
            descriptor.software[sizeof descriptor.software - 1] = '\0';
        }
        descriptor.xDenominator = 1;
        descriptor.xNumerator = 72;
        descriptor.yDenominator = 1;
        descriptor.yNumerator = 72;
        descriptor.format = current_.outputFormat;
    } catch (...) {
        // Whatever was thrown before the development itself (the samples'
        // buffer, the library's size or read answers) is a general failure:
        // a sample size the library gave as 0 is no lack of memory.
        return -1;
    }
    return develop(rawSamples_.data(), paramBlock_.data(), imageInfo_.data(),
                   reinterpret_cast<const rawdev::DevelopRecord*>(recordBlock.get()), &descriptor, callback);
}

}  // namespace converter
