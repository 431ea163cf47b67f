/*
 * Builds a new raw file from an opened source file. prepare reads the source's header, embedded
 * JPEG and CFA header records, opens its data sections and decides which sections are compressed.
 * writeFile then writes the JPEG, the record sections and each data section (bzip2-compressed or
 * copied), and writes the header last, once every offset and length is known. State runs from kNew
 * to kPrepared to kWritten; outputSize answers only in kWritten. The header words in header_ are
 * shared by every step and rewritten by layoutSections after each section is written.
 */
#include "QvrWriter.h"

#include <bzlib.h>

#include <cstring>
#include <new>

namespace qvrcmp {

using namespace rawdev;

namespace {

// The size of each of the two bzip2 buffers (input and output): 1.5 MiB each.
constexpr std::uint32_t kCompressBuffer = 0x180000;
// The size of the single buffer used when a data section is copied unchanged: 4 MiB.
constexpr std::uint32_t kCopyBuffer = 0x400000;
// Offsets, sizes and buffer capacities must fit the API's signed 32-bit sizes.
constexpr std::uint32_t kMaxOffset = 0x7FFFFFFFu;

// The header word indexes of one part, so that loops can treat part 1 (kPart[0]) and part 2
// (kPart[1]) alike.
struct PartWords {
    unsigned recordsOffset, recordsLength, dataOffset, dataLength, compressed, chunk, step;
};
constexpr PartWords kPart[2] = {
    {kWordRecords1Offset, kWordRecords1Length, kWordData1Offset, kWordData1Length, kWordEncoding1, kWordBlock1,
     kWordStride1},
    {kWordRecords2Offset, kWordRecords2Length, kWordData2Offset, kWordData2Length, kWordEncoding2, kWordBlock2,
     kWordStride2},
};

// Writes most significant byte first: 0x01020304 becomes 01 02 03 04.
void putBe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Closes a bzip2 compressor on every way out.
struct Compressor {
    bz_stream stream{};
    bool open = false;
    // Ends the compressor only while open is set; compressCfaData clears it before ending the
    // stream itself, so the end is never called twice.
    ~Compressor() {
        if (open) BZ2_bzCompressEnd(&stream);
    }
};

}  // namespace

// Reads exactly 8 bytes of cameraId, so it needs at least 8 readable bytes. Any identifier other
// than the three listed is class 4.
int cameraClassOf(const char* cameraId) {
    if (std::memcmp(cameraId, "KV712101", 8) == 0) return 1;
    if (std::memcmp(cameraId, "KV712501", 8) == 0) return 2;
    if (std::memcmp(cameraId, "KV712402", 8) == 0) return 3;
    return 4;
}

QvrWriter::~QvrWriter() { releaseSections(); }

void QvrWriter::releaseSections() {
    jpeg_.reset();
    for (auto& r : records_) r.reset();
    for (auto& d : data_) d.reset();
}

// A null target is rejected for either kind. A buffer must hold 1 to kMaxOffset bytes; a path's
// capacity is not checked. As in QvrSourceFile::openSource, the handle record is local and its
// data word is null.
Result QvrWriter::openOutput(void* target, std::uint8_t kind, std::uint32_t capacity) {
    if (!target || (kind == kQvrSourceMemory && (capacity == 0 || capacity > kMaxOffset))) return kWrongExtension;
    const ::QvrHandle handle{kind, static_cast<std::int32_t>(capacity), nullptr};
    return open(target, &handle, kOpenReadWriteCreate) == kOk ? Result(kOk) : Result(kWrongExtension);
}

// The settings are checked before anything is touched, so a bad blockSize100k such as 0 returns -8
// and leaves the previous sections in place.
Result QvrWriter::prepare(const WriteJob& job) {
    if (!job.source) return kFailure;
    if (job.compress != 0) {
        const CompressSettings* s = job.settings;
        if (!s || s->blockSize100k < 1 || s->blockSize100k > 9 || s->workFactor < 0 || s->workFactor > 250)
            return kBadArgument;
    }
    // Dropping the old sections and going back to kNew lets prepare run again, and after a failure
    // writeFile refuses to run.
    releaseSections();
    state_ = kNew;
    compressPart_[0] = compressPart_[1] = false;
    Result r = job.source->getHeader(&header_);
    if (r != kOk) return r;
    // This must come before openPart, which decides on the class-1 rewrite.
    cameraClass_ = cameraClassOf(header_.cameraId);

    jpeg_ = std::make_unique<JpegSection>();
    // The JPEG result is checked along with the parts, and the parts are opened only if the load
    // succeeded.
    r = jpeg_->load(header_.words, *job.source);
    // The second part is there when the header places its CFA header, as the
    // development library reads it (whatever the length word says).
    part2_ = header_.words[kWordRecords2Offset] != 0;
    if (r == kOk) r = openPart(1, *job.source);
    if (r == kOk && part2_) r = openPart(2, *job.source);
    // On any failure every section is dropped, so no half-prepared state is kept.
    if (r != kOk) {
        releaseSections();
        return r;
    }

    // A section that is compressed already is never compressed again: then
    // the whole file is copied.
    const std::uint32_t* w = header_.words;
    // A single encoded section turns compression off for both parts.
    const bool compressedAlready = w[kWordEncoding1] != 0 || (part2_ && w[kWordEncoding2] != 0);
    compress_ = job.compress != 0 && !compressedAlready ? 1 : 0;
    // Every section with data is compressed, whatever its length: the
    // development library fills the rows from a compressed section as from a
    // plain one.  An empty section has nothing to compress and is copied.
    for (unsigned p = 0; p < 2; ++p) {
        const CfaDataSection* data = data_[p].get();
        compressPart_[p] = compress_ != 0 && data && data->length() != 0;
    }
    // With copying, the previous block size and work factor stay, but they go unused because no
    // part is marked for compression.
    if (job.compress != 0) {
        blockSize100k_ = job.settings->blockSize100k;
        workFactor_ = job.settings->workFactor;
    }
    progress_ = job.progress;
    state_ = kPrepared;
    return kOk;
}

// The members are set only after the records and the data section have both loaded, so a failed
// part leaves its slot empty. The data section reads over the source's stream, bounded by the
// source's size.
Result QvrWriter::openPart(int part, QvrSourceFile& source) {
    auto records = std::make_unique<CfaHeaderRecords>();
    Result r = records->init(header_.words, part);
    if (r == kOk) r = records->load(source);
    if (r != kOk) return r;
    // Part 2 gets the class-1 rewrite only when its data length word is not 0.
    if (cameraClass_ == 1 && (part == 1 || header_.words[kWordData2Length] != 0)) {
        r = rewriteClass1CfaHeader(*records);
        if (r != kOk) return r;
    }
    auto data = std::make_unique<CfaDataSection>(source.stream(), source.size());
    r = data->init(header_.words, part, kSectionRead);
    if (r != kOk) return r;
    records_[part - 1] = std::move(records);
    data_[part - 1] = std::move(data);
    return kOk;
}

// The decode goes into a zeroed PlaneInfo. The class-1 records are added before the encode, so the
// encode has those records to fill with the defaults.
Result QvrWriter::rewriteClass1CfaHeader(CfaHeaderRecords& records) {
    PlaneInfo decoded;
    std::memset(decoded.bytes, 0, sizeof decoded.bytes);
    Result r = records.transcode(decoded, CfaHeaderRecords::kDecode);
    if (r != kOk) return r;
    records.addClass1Records();
    CfaHeaderRecords::setClass1Defaults(decoded);
    return records.transcode(decoded, CfaHeaderRecords::kEncode);
}

Result QvrWriter::rewriteExif(const CompressOutput& output) {
    // Needs a successful prepare, which loads the JPEG.
    if (state_ < kPrepared || !jpeg_) return kFailure;
    return jpeg_->applyExifEdits(output);
}

// Used only when copying. It keeps the blocks of the source data interleaved only where they
// cannot overlap, and otherwise makes a part contiguous: chunk equal to length, step 0.
void QvrWriter::normaliseCopyLayout() {
    std::uint32_t* w = header_.words;
    const unsigned parts = part2_ ? 2 : 1;
    // A chunk length of 0 is the whole section.
    for (unsigned p = 0; p < parts; ++p)
        if (w[kPart[p].chunk] == 0) w[kPart[p].chunk] = w[kPart[p].dataLength];
    const std::uint64_t c1 = w[kWordBlock1], c2 = part2_ ? w[kWordBlock2] : 0;
    // When the step is more than twice both chunks together, the layout becomes contiguous. For
    // example, chunks of 100 and 100 with a step of 500 give 400 < 500.
    if ((c1 + c2) * 2 < w[kWordStride1]) {
        w[kWordBlock1] = w[kWordData1Length];
        if (part2_) w[kWordBlock2] = w[kWordData2Length];
        w[kWordStride1] = 0;
    }
    // Blocks are only kept apart when they cannot overlap: each part's step at
    // least its chunk, and two chunked parts sharing one step.
    for (unsigned p = 0; p < parts; ++p) {
        const PartWords& k = kPart[p];
        // A chunk of 100 with a step of 80 would overlap the next block, so that part is made
        // contiguous.
        if (w[k.chunk] < w[k.dataLength] && w[k.step] < w[k.chunk]) {
            w[k.chunk] = w[k.dataLength];
            w[k.step] = 0;
        }
    }
    // Part 1 stays interleaved only if part 2 is chunked too, with the same step, and both chunks
    // fit in one step. For example, chunks 100 and 150 fit a step of 250, but not a step of 200.
    if (part2_ && w[kWordBlock1] != w[kWordData1Length]) {
        const bool shared = w[kWordBlock2] != w[kWordData2Length] && w[kWordStride2] == w[kWordStride1] &&
                            std::uint64_t(w[kWordBlock1]) + w[kWordBlock2] <= w[kWordStride1];
        if (!shared) {
            w[kWordBlock1] = w[kWordData1Length];
            w[kWordStride1] = 0;
        }
    }
}

// The lengths come from the current sections. After writeCfaData has swapped in the written
// section, that section's length is its written length, so each call follows what is on disk.
// Offsets are summed in 64 bits and rejected above kMaxOffset rather than wrapped.
Result QvrWriter::layoutSections() {
    if (!jpeg_ || !records_[0] || !data_[0]) return kFailure;
    if (part2_ && (!records_[1] || !data_[1])) return kFailure;
    const std::int32_t jpegLength = jpeg_->size();
    if (jpegLength < 0) return kFailure;

    std::uint32_t* w = header_.words;
    w[kWordJpegLength] = static_cast<std::uint32_t>(jpegLength);
    w[kWordRecords1Length] = records_[0]->sectionLength();
    w[kWordData1Length] = data_[0]->length();
    if (part2_) {
        w[kWordRecords2Length] = records_[1]->sectionLength();
        w[kWordData2Length] = data_[1]->length();
    } else {
        w[kWordRecords2Offset] = w[kWordRecords2Length] = w[kWordData2Offset] = w[kWordData2Length] = 0;
    }

    if (compress_) {
        // Compressed sections are always contiguous, because their length no longer matches any
        // chunking.
        w[kWordBlock1] = w[kWordData1Length];
        w[kWordStride1] = 0;
        w[kWordBlock2] = w[kWordData2Length];
        w[kWordStride2] = 0;
        // A section that is copied (an empty one included) keeps its flag.
        if (compressPart_[0] && w[kWordData1Length] != 0) w[kWordEncoding1] = 1;
        if (part2_ && compressPart_[1] && w[kWordData2Length] != 0 && w[kWordEncoding2] == 0) w[kWordEncoding2] = 1;
    } else {
        normaliseCopyLayout();
    }

    const std::uint64_t jpegOffset = kQvrHeaderSize;
    const std::uint64_t records1 = jpegOffset + w[kWordJpegLength];
    std::uint64_t data1, records2 = 0, data2 = 0;
    // Contiguous layout: records 1, data 1, records 2, data 2. For example, a JPEG of 1000 bytes
    // and records of 200 put records 1 at kQvrHeaderSize+1000 and data 1 at kQvrHeaderSize+1200.
    if (w[kWordBlock1] == w[kWordData1Length]) {
        data1 = records1 + w[kWordRecords1Length];
        if (part2_) {
            records2 = data1 + w[kWordData1Length];
            data2 = records2 + w[kWordRecords2Length];
        }
    } else if (part2_) {
        records2 = records1 + w[kWordRecords1Length];
        data1 = records2 + w[kWordRecords2Length];
        data2 = data1 + w[kWordBlock1];
    } else {
        data1 = records1 + w[kWordRecords1Length];
    }
    for (std::uint64_t at : {records1, data1, records2, data2})
        if (at > kMaxOffset) return kFailure;
    w[kWordJpegOffset] = static_cast<std::uint32_t>(jpegOffset);
    w[kWordRecords1Offset] = static_cast<std::uint32_t>(records1);
    w[kWordData1Offset] = static_cast<std::uint32_t>(data1);
    if (part2_) {
        w[kWordRecords2Offset] = static_cast<std::uint32_t>(records2);
        w[kWordData2Offset] = static_cast<std::uint32_t>(data2);
    }
    return kOk;
}

// The order follows the layout. In the contiguous case records 2 sits after data 1, so its offset
// is known only once data 1 is written and laid out again. In the interleaved case both record
// sections come before the data. The header is written last, with the final offsets.
Result QvrWriter::writeFile() {
    if (state_ < kPrepared || !stream_) return kFailure;
    check(layoutSections());
    check(jpeg_->writeTo(header_.words[kWordJpegOffset], stream_));
    check(writeCfaHeader(1));
    if (header_.words[kWordBlock1] == header_.words[kWordData1Length]) {
        check(writeCfaData(1));
        check(layoutSections());
        check(writeCfaHeader(2));
        check(layoutSections());
        check(writeCfaData(2));
        check(layoutSections());
    } else {
        check(writeCfaHeader(2));
        check(layoutSections());
        check(writeCfaData(1));
        check(layoutSections());
        check(writeCfaData(2));
        check(layoutSections());
    }
    check(writeHeader());
    state_ = kWritten;
    return kOk;
}

Result QvrWriter::writeCfaHeader(int part) {
    // A missing part 2 counts as written. An offset of 0 means the layout has not placed this
    // part.
    if (part == 2 && !part2_) return kOk;
    if ((part != 1 && part != 2) || !records_[part - 1]) return kFailure;
    const std::uint32_t offset = header_.words[kPart[part - 1].recordsOffset];
    if (offset == 0) return kFailure;
    return records_[part - 1]->writeAt(offset, stream_);
}

Result QvrWriter::writeCfaData(int part) {
    if (state_ < kPrepared) return kFailure;
    if (part == 2 && !part2_) return kOk;
    if (part != 1 && part != 2) return kFailure;
    CfaDataSection* source = data_[part - 1].get();
    if (!source || header_.words[kPart[part - 1].dataOffset] == 0) return kFailure;
    if (source->length() == 0) return kOk;

    // Progress band: 5 to 95 for one part, or 5 to 50 and 50 to 95 for two parts.
    int start = 5, end = 95;
    if (part2_) {
        start = part == 1 ? 5 : 50;
        end = part == 1 ? 50 : 95;
    }
    // The new section writes over the output stream at this part's laid-out offset. Once it
    // succeeds it replaces the source section, so the next layoutSections reads the written
    // length.
    auto output = std::make_unique<CfaDataSection>(stream_, 0);
    Result r = output->init(header_.words, part, kSectionWrite);
    if (r == kOk) r = compressPart_[part - 1] ? compressCfaData(*source, *output, start, end)
                                                : copyCfaData(*source, *output, start, end);
    if (r != kOk) return r;
    data_[part - 1] = std::move(output);
    return kOk;
}

Result QvrWriter::report(std::uint64_t start, std::uint64_t end, std::uint64_t done, std::uint64_t total) {
    // For example, start 5, end 50, done 3, total 4 gives 5 + 45*3/4 = 38. Only the low 16 bits of
    // the callback's answer are tested.
    if (!progress_ || total == 0) return kOk;
    const auto percent = static_cast<std::int32_t>(start + (end - start) * done / total);
    return (progress_(percent) & 0xFFFF) != 0 ? Result(kCancelled) : Result(kOk);
}

Result QvrWriter::compressCfaData(CfaDataSection& source, CfaDataSection& output, int start, int end) {
    const std::uint32_t n = source.length();
    if (n == 0) return kFailure;
    std::unique_ptr<char[]> in(new (std::nothrow) char[kCompressBuffer]);
    std::unique_ptr<char[]> out(new (std::nothrow) char[kCompressBuffer]);
    if (!in || !out) return kNoMemory;

    // The uncompressed size first, in the byte order of the camera class.
    std::uint8_t count[4];
    // Classes 2 and 3 write the size least significant byte first, and the rest write it
    // big-endian. For example, n = 0x00012345 gives 45 23 01 00 or 00 01 23 45.
    if (cameraClass_ == 2 || cameraClass_ == 3) {
        for (int i = 0; i < 4; ++i) count[i] = static_cast<std::uint8_t>(n >> (8 * i));
    } else {
        putBe32(count, n);
    }
    std::int32_t moved = 4;
    Result r = output.transfer(count, &moved);
    if (r != kOk) return r;

    Compressor z;
    const int init = BZ2_bzCompressInit(&z.stream, blockSize100k_, 0, workFactor_);
    if (init == BZ_MEM_ERROR) return kNoMemory;
    if (init != BZ_OK) return kFailure;
    z.open = true;

    std::uint64_t consumed = 0, produced = 0;
    int rc = BZ_RUN_OK;
    while (consumed < n) {
        const std::uint32_t left = static_cast<std::uint32_t>(n - consumed);
        const std::uint32_t chunk = left < kCompressBuffer ? left : kCompressBuffer;
        moved = static_cast<std::int32_t>(chunk);
        r = source.transfer(in.get(), &moved);
        if (r != kOk) return r;
        // The last chunk, including one of exactly kCompressBuffer bytes, is passed with BZ_FINISH
        // so that the stream is closed.
        const int action = left > kCompressBuffer ? BZ_RUN : BZ_FINISH;
        consumed += chunk;
        z.stream.next_in = in.get();
        z.stream.avail_in = chunk;
        // Every output buffer the call fills is written before the next one:
        // until this input is taken (BZ_RUN) or the stream has ended (BZ_FINISH).
        for (;;) {
            z.stream.next_out = out.get();
            z.stream.avail_out = kCompressBuffer;
            rc = BZ2_bzCompress(&z.stream, action);
            if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK && rc != BZ_STREAM_END) return rc == BZ_MEM_ERROR ? kNoMemory : kFailure;
            const std::uint32_t bytes = kCompressBuffer - z.stream.avail_out;
            if (bytes > 0) {
                moved = static_cast<std::int32_t>(bytes);
                r = output.transfer(out.get(), &moved);
                if (r != kOk) return r;
                produced += bytes;
            }
            if (action == BZ_RUN ? z.stream.avail_in == 0 : rc == BZ_STREAM_END) break;
        }
        // The 32-bit length words cannot describe more than 4 GiB in or out.
        if (z.stream.total_in_hi32 != 0 || z.stream.total_out_hi32 != 0) return kFailure;
        r = report(start, end, consumed, n);
        if (r != kOk) return r;
    }
    // With n > 0 the last chunk runs until BZ_STREAM_END, so any other code here means the stream
    // did not finish.
    if (rc != BZ_STREAM_END) return kFailure;
    z.open = false;
    if (BZ2_bzCompressEnd(&z.stream) != BZ_OK) return kFailure;
    // The section's length counts the 4-byte size word in front of the compressed bytes.
    output.setLength(static_cast<std::uint32_t>(produced + 4));
    return kOk;
}

// The count that the read reports is the count passed to the write, and done advances by the count
// as the transfers leave it.
Result QvrWriter::copyCfaData(CfaDataSection& source, CfaDataSection& output, int start, int end) {
    const std::uint32_t n = source.length();
    if (n == 0) return kFailure;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBuffer]);
    if (!buffer) return kNoMemory;
    std::uint32_t done = 0;
    while (done < n) {
        const std::uint32_t left = n - done;
        std::int32_t moved = static_cast<std::int32_t>(left < kCopyBuffer ? left : kCopyBuffer);
        Result r = source.transfer(buffer.get(), &moved);
        if (r == kOk) r = output.transfer(buffer.get(), &moved);
        if (r != kOk) return r;
        done += static_cast<std::uint32_t>(moved);
        r = report(start, end, done, n);
        if (r != kOk) return r;
    }
    output.setLength(done);
    return kOk;
}

// Only a QUORIVAN CCD-RAW header is written. The version is always written as 02.01 and the words
// big-endian. The stream is rewound afterwards, and a negative write count is returned as the
// result.
Result QvrWriter::writeHeader() {
    if (!stream_) return kFailure;
    if (std::memcmp(header_.magic, "QUORIVAN", 8) != 0 || std::memcmp(header_.format, "CCD-RAW ", 8) != 0)
        return kBadFile;
    QvrHeader raw;
    std::memcpy(raw.magic, header_.magic, 8);
    std::memcpy(raw.format, header_.format, 8);
    std::memcpy(raw.versionMajor, "02", 2);
    std::memcpy(raw.versionMinor, "01", 2);
    std::memcpy(raw.cameraId, header_.cameraId, sizeof raw.cameraId);
    std::memcpy(raw.model, header_.model, sizeof raw.model);
    std::memcpy(raw.word60, &header_.word60, 2);
    std::memcpy(raw.word62, &header_.word62, 2);
    for (unsigned i = 0; i < kQvrHeaderWords; ++i) putBe32(raw.words[i], header_.words[i]);
    if (stream_->seek(0, kSeekStart) != 0) return kShortIo;
    const std::int32_t written = stream_->writeExact(&raw, sizeof raw);
    stream_->seek(0, kSeekStart);
    return written < 0 ? static_cast<Result>(written) : Result(kOk);
}

// Gives the larger end of the two data sections. A chunked section ends at offset + (full blocks -
// 1) * step + the last block. For example, a length of 250, a chunk of 100 and a step of 300 end
// at offset + 2*300 + 50 = offset + 650.
Result QvrWriter::outputSize(std::int32_t* size) {
    if (state_ != kWritten || !size) return kFailure;
    check(layoutSections());
    const std::uint32_t* w = header_.words;
    std::uint64_t ends[2] = {0, 0};
    for (unsigned p = 0; p < (part2_ ? 2u : 1u); ++p) {
        const PartWords& k = kPart[p];
        const std::uint64_t offset = w[k.dataOffset], length = w[k.dataLength], chunk = w[k.chunk],
                            step = w[k.step];
        // An empty section ends where it starts, whatever its chunk and step.
        if (chunk == length || chunk == 0 || length == 0) {
            ends[p] = offset + length;
        } else {
            if (step == 0) return kFailure;
            ends[p] = offset + (length % chunk == 0 ? (length / chunk - 1) * step + chunk
                                                    : (length / chunk) * step + length % chunk);
        }
    }
    const std::uint64_t total = ends[0] > ends[1] ? ends[0] : ends[1];
    if (total > kMaxOffset) return kFailure;
    *size = static_cast<std::int32_t>(total);
    return kOk;
}

}  // namespace qvrcmp
