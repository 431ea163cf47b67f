// The CFA header of one part of a raw file: a count, then tagged records
// {tag, size, data}, all big-endian.  The records are carried from the source
// to the output; for camera class 1 seven of them are rewritten to fixed
// contents through the development library's decoded record (PlaneInfo).
#pragma once

#include <cstdint>
#include <vector>

#include "IoStream.h"
#include "PlaneInfo.h"
#include "Result.h"

namespace qvrcmp {

using rawdev::Result;

class QvrSourceFile;

struct CfaHeaderRecord {
    std::uint16_t tag = 0;
    std::vector<std::uint8_t> data;  // size = data.size()

    std::uint16_t size() const { return static_cast<std::uint16_t>(data.size()); }
};

class CfaHeaderRecords {
public:
    enum Direction { kDecode = 1, kEncode = 2 };

    // Takes the section's offset and length from the 21 header words (host
    // order): part 1 at bytes 92 and 96, part 2 at 120 and 124.  -1 for another part.
    Result init(const std::uint32_t* headerWords, int part);
    // Reads the count, then records until that many (its low 16 bits) are read
    // or the section length is used up; a record running past the section is
    // -1.  A declared length of 0 (a header that does not state it) reads all
    // the records the count announces and takes their length; a declared
    // length that runs past the end of the file is -15.  A record of a tag
    // already present replaces its data (an empty one keeps it).  On failure
    // the list is emptied.
    Result load(QvrSourceFile& source);
    // Replaces the data of the record of `tag`, or appends a record.
    void setRecord(std::uint16_t tag, std::uint16_t size, const std::uint8_t* data);
    // The count and the records, in list order, into `buffer` of `capacity`
    // bytes; the rest of the buffer is left as it is.  -1 when they do not
    // fit or there are more than 65535 records.
    Result serialise(std::uint8_t* buffer, std::uint32_t capacity) const;
    // Writes the section (its length, zero-filled after the records) at `offset`.
    Result writeAt(std::uint32_t offset, rawdev::IoStream* output) const;
    // Decodes every record into `decoded` or encodes `decoded` back into the
    // records, then sets the section length to the records' own length.
    // -1 while the section length is 0.
    Result transcode(rawdev::PlaneInfo& decoded, Direction direction);

    // The seven records of camera class 1, zero-filled, stored in table order.
    void addClass1Records();
    // Their contents in the decoded record (with their presence flags).
    static void setClass1Defaults(rawdev::PlaneInfo& decoded);

    int part() const { return part_; }
    std::uint32_t offset() const { return offset_; }
    std::uint32_t sectionLength() const { return length_; }
    std::uint16_t countAsRead() const { return countRead_; }
    const std::vector<CfaHeaderRecord>& records() const { return records_; }
    // 4 + the sum over the records of (4 + size).
    std::uint64_t recordsLength() const;

private:
    int part_ = 0;
    std::uint32_t offset_ = 0;
    std::uint32_t length_ = 0;
    std::uint16_t countRead_ = 0;
    std::vector<CfaHeaderRecord> records_;
};

// The pattern number of a 0x130 value; 0 for a value outside the table.
std::uint16_t cfaPatternNumber(std::uint32_t value);
// The value of a pattern number; 0x00010201 for a number outside the table.
std::uint32_t cfaPatternValue(std::uint16_t number);

}  // namespace qvrcmp
