// Writes a compressed raw file: the header, the embedded JPEG with its Exif
// block rebuilt, the CFA header records and the CFA data sections, each
// compressed with bzip2 (or copied as they are), all laid out anew.
#pragma once

#include <cstdint>
#include <memory>

#include "CfaDataSection.h"
#include "CfaHeaderRecords.h"
#include "FileObject.h"
#include "JpegSection.h"
#include "QvrCmpApi.h"
#include "QvrHeader.h"
#include "QvrSourceFile.h"

namespace qvrcmp {

// Camera class from the camera identifier: it decides the class-1 rewrite of
// the CFA header and the byte order of a compressed section's size word.
int cameraClassOf(const char* cameraId);

struct WriteJob {
    std::int32_t compress = 0;  // 1 compress, 0 copy
    const CompressSettings* settings = nullptr;
    ProgressCallback progress = nullptr;
    QvrSourceFile* source = nullptr;
};

class QvrWriter : public rawdev::FileObject {
public:
    enum State { kNew = 0, kPrepared = 1, kWritten = 2 };

    QvrWriter() = default;
    ~QvrWriter() override;

    // Kind 0: creates (or truncates) the file at the path `target`; kind 1:
    // writes into the buffer `target` of `capacity` bytes.  -3 on failure.
    Result openOutput(void* target, std::uint8_t kind, std::uint32_t capacity);

    // Checks the settings (when compressing), reads the source's header, its
    // embedded JPEG and CFA header records, and opens its CFA data sections.
    Result prepare(const WriteJob& job);
    // Rebuilds the embedded JPEG's Exif block with the client's texts.
    Result rewriteExif(const CompressOutput& output);
    // Writes the whole output; progress runs from 5 to 95.
    Result writeFile();
    // Bytes of the written output.
    Result outputSize(std::int32_t* size);

    int cameraClass() const { return cameraClass_; }
    std::int32_t compressMode() const { return compress_; }
    // Whether part 1's or 2's CFA data is compressed (else copied as it is).
    bool compressesPart(int part) const { return (part == 1 || part == 2) && compressPart_[part - 1]; }
    bool hasPart2() const { return part2_; }
    State state() const { return state_; }
    // The header as laid out so far (words in host order).
    const QvrHeaderInfo& header() const { return header_; }
    const CfaHeaderRecords* records(int part) const { return part == 1 || part == 2 ? records_[part - 1].get() : nullptr; }
    const JpegSection* jpeg() const { return jpeg_.get(); }

private:
    Result openPart(int part, QvrSourceFile& source);
    Result rewriteClass1CfaHeader(CfaHeaderRecords& records);
    void normaliseCopyLayout();
    Result layoutSections();
    Result writeCfaHeader(int part);
    Result writeCfaData(int part);
    Result compressCfaData(CfaDataSection& source, CfaDataSection& output, int start, int end);
    Result copyCfaData(CfaDataSection& source, CfaDataSection& output, int start, int end);
    Result writeHeader();
    Result report(std::uint64_t start, std::uint64_t end, std::uint64_t done, std::uint64_t total);
    void releaseSections();

    std::int32_t compress_ = 0;
    std::int32_t blockSize100k_ = 9;
    std::int32_t workFactor_ = 30;
    ProgressCallback progress_ = nullptr;
    int cameraClass_ = 4;
    State state_ = kNew;
    bool part2_ = false;
    bool compressPart_[2] = {false, false};
    QvrHeaderInfo header_{};
    std::unique_ptr<JpegSection> jpeg_;
    std::unique_ptr<CfaHeaderRecords> records_[2];
    std::unique_ptr<CfaDataSection> data_[2];
};

}  // namespace qvrcmp
