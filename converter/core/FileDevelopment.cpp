// The binding's per-file calls: opening a raw file, probing one without
// opening it, and preparing the open file's embedded preview block.
#include <cstring>
#include <new>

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

// A missing path or library entry answers -1 before any state changes; on success the result is
// that of readDynamicRangeSteps.
std::int16_t RawDevelopContext::openFile(const char* path) {
    auto fileSize = entry<KVQvrHanagoiFn>(kHanagoi);
    auto open = entry<KVQvrKudagombeFn>(kKudagombe);
    auto information = entry<KVQvrGurukunFn>(kGurukun);
    if (!path || !fileSize || !open || !information) return -1;
    // The library's object of a file still open would be lost: close it.
    if (fileOpen_) closeFile();

    std::int32_t size = 0;
    // A nonzero answer of the size call is returned unchanged.
    if (const std::int16_t r = fileSize(path, &size)) return r;
    // Reset so that no field of an earlier file carries over into the new record.
    fileRecord_ = QvrHandle{};
    fileRecord_.kind = kQvrSourcePath;
    fileRecord_.size = size;
    const std::int16_t opened = open(const_cast<char*>(path), &fileRecord_);
    // Without an object, fileOpen_ stays false and there is nothing to close, even when the open
    // call answered 0.
    if (!fileRecord_.object) return -1;
    fileOpen_ = true;
    // fileOpen_ is set first so that closeFile releases the object the failed open left behind.
    if (opened != 0) {
        closeFile();
        return opened;
    }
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
        // An allocation failure answers -2, the library's memory-failure code.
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

// Opens into a local record, so the context's open file and fileRecord_ are untouched; the object
// is closed whenever one was created.
std::int16_t RawDevelopContext::probeFile(const char* path) {
    auto open = entry<KVQvrKudagombeFn>(kKudagombe);
    auto close = entry<KVQvrOyabicchaFn>(kOyabiccha);
    if (!path || !open || !close) return -1;
    QvrHandle record{};
    record.kind = kQvrSourcePath;
    const std::int16_t opened = open(const_cast<char*>(path), &record);
    if (opened != 0 || !record.object) {
        if (record.object) close(&record);
        // An answer of 0 without an object becomes -1.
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
    // Repeated calls after one success answer 0 without preparing again.
    if (filePrepared_) return 0;
    auto header = entry<KVQvrKakureFn>(kKakure);
    auto previewBlock = entry<KVQvrHanamuroFn>(kHanamuro);
    auto prepare = entry<KVQvrAkebonoFn>(kAkebono);
    // Past these checks, failures are thrown as ints through checkPrepared rather than returned.
    if (!entry<KVQvrSasamuroFn>(kSasamuro) || !header || !previewBlock || !prepare || imageInfo_.empty() ||
        paramBlock_.empty() || !fileOpen_)
        return -1;

    alignas(8) std::uint8_t headerBlock[164] = {};
    checkPrepared(header(&fileRecord_, reinterpret_cast<QvrHeaderInfo*>(headerBlock)));

    std::uint32_t length = 0;
    // The block's length is taken from bytes 56 to 59 of infoBlock_, in host byte order, as filled
    // by the raw-info call in openFile.
    std::memcpy(&length, infoBlock_ + 56, sizeof length);
    try {
        previewBytes_.resize(length);
    } catch (const std::exception&) {
        throw -1;
    }
    checkPrepared(previewBlock(&fileRecord_, previewBytes_.data()));

    // The stream gets its own copy of the block and is rewound so that reading starts at its first
    // byte.
    if (stream.reserve(length) != 0 || stream.load(length, previewBytes_.data()) != 0) throw -1;
    stream.seek(0);

    checkPrepared(prepare(paramBlock_.data(), imageInfo_.data(), workBlock_));
    workBlock_[3] &= 0x7FFFFFFFu;
    // Set only after every step has succeeded; a throw leaves it false, so a later call starts
    // over.
    filePrepared_ = true;
    return 0;
}

}  // namespace converter
