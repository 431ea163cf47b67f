/*
 * Reads the tagged records of one part's CFA header from the source, lets the decoded record be
 * filled from them or written back into them, and writes the section out. Calls go init, load,
 * transcode, then writeAt. For class 1, addClass1Records and setClass1Defaults come before
 * encoding so that it fills those records. Records keep first-seen order, one per tag, and every
 * field on disk is big-endian.
 */
#include "CfaHeaderRecords.h"

#include <algorithm>
#include <cstring>

#include "QvrHeader.h"
#include "QvrSourceFile.h"

namespace qvrcmp {

using namespace rawdev;
namespace pi = rawdev::planeinfo;

namespace {

// Big-endian helpers; putBe32 writes the high half first, so 0x01020304 becomes the bytes 01 02 03
// 04.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
void putBe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
void putBe32(std::uint8_t* p, std::uint32_t v) {
    putBe16(p, static_cast<std::uint16_t>(v >> 16));
    putBe16(p + 2, static_cast<std::uint16_t>(v));
}

// Two-way table between a 0x130 record's value and its pattern number; both lookups search it
// linearly and take the first match.
const struct {
    std::uint32_t value;
    std::uint16_t number;
} kPatterns[] = {
    {0x00010201, 0},   {0x01020100, 1},   {0x02010001, 2},   {0x01000102, 3},
    {0x80818283, 129}, {0x81828380, 130}, {0x82838081, 131}, {0x83808182, 132},
    {0x90919293, 133}, {0x91929390, 134}, {0x92939091, 135}, {0x93909192, 136},
};

// Only records of these tags are decoded; any other record is carried unchanged.
const std::uint16_t kKnownTags[] = {
    0x0100, 0x0110, 0x0111, 0x0120, 0x0121, 0x0122, 0x0130, 0x0140, 0x1000, 0x1010, 0x1020, 0x1100, 0x1110, 0x1120,
    0x1130, 0x1140, 0x1800, 0x2000, 0x2100, 0x2200, 0x2300, 0x2301, 0x2302, 0x2400, 0x2F00, 0x2FF0, 0x3000, 0x4000,
    0x4100, 0x8000, 0x9200, 0x9201, 0x9300, 0x9400, 0x9500, 0x9510, 0x9520, 0x9521, 0x9530, 0x9540,
};

bool knownTag(std::uint16_t tag) {
    return std::find(std::begin(kKnownTags), std::end(kKnownTags), tag) != std::end(kKnownTags);
}

// The seven records of camera class 1, in the order they are stored.
const struct {
    std::uint16_t tag;
    std::uint16_t size;
} kClass1Records[] = {
    {0x0122, 8}, {0x9300, 32}, {0x9500, 4}, {0x9510, 28}, {0x9520, 28}, {0x9521, 56}, {0x9530, 40},
};

// The decoded u16 fields written back for a tag: where they lie, how many,
// and the presence flag that says they were decoded or set.
struct WordFields {
    std::uint16_t tag;
    unsigned offset;
    unsigned count;
    unsigned presence;
};
// encodeRecord writes back these tags besides 0x0130, 0x1800 and 0x9500, which it handles apart;
// fields step two bytes apart in the decoded record.
const WordFields kWordFields[] = {
    {0x0122, pi::kValues0x122, 4, pi::kHasBlackLevels},
    {0x9300, pi::kValues0x9300, 16, pi::kHas0x9300},
    {0x9510, pi::kShading9510, 14, pi::kHasShading9510},
    {0x9520, pi::kShading9520, 14, pi::kHasShading9520},
    {0x9521, pi::kShading9521, pi::kShading9521Fields, pi::kHasShading9521},
    {0x9530, pi::kDistortion, pi::kDistortionFields, pi::kHasDistortion},
};

void decodeRecord(PlaneInfo& info, const CfaHeaderRecord& record) {
    // Unknown tags and empty records leave `info` and its presence flags as they were.
    if (!knownTag(record.tag) || record.data.empty()) return;
    // Bytes a short record does not carry read as zeros.
    std::uint8_t data[kCfaTagDataMax] = {};
    // A longer record is cut to kCfaTagDataMax bytes and a shorter one is padded with zeros, so a
    // 2-byte 0x0130 record reads as a value whose low two bytes are zero.
    std::memcpy(data, record.data.data(), std::min<std::size_t>(record.data.size(), sizeof data));
    if (record.tag == 0x0130) {
        info.setU16(pi::kPattern, cfaPatternNumber(be32(data)));
        info.bytes[pi::kHasPattern] = 1;
        return;
    }
    decodeCfaTag(info, record.tag, data);
}

// Writes the decoded fields of the tags the compression library sets back
// into the record; every other record keeps its bytes.
void encodeRecord(const PlaneInfo& info, CfaHeaderRecord& record) {
    std::uint8_t* data = record.data.data();
    const std::size_t size = record.data.size();
    if (record.tag == 0x0130 && info.has(pi::kHasPattern)) {
        // Each case writes only when the record already holds the bytes; a shorter record keeps
        // its contents and is never grown.
        if (size >= 4) putBe32(data, cfaPatternValue(info.u16(pi::kPattern)));
        return;
    }
    if (record.tag == 0x1800 && info.has(pi::kHas0x1800)) {
        if (size >= 4) putBe32(data, info.u16(pi::kValue0x1800));
        return;
    }
    if (record.tag == 0x9500 && info.has(pi::kHasShading)) {
        if (size >= 4) putBe32(data, info.u32(pi::kShading));
        return;
    }
    for (const WordFields& f : kWordFields) {
        if (f.tag != record.tag || !info.has(f.presence)) continue;
        // Fields are written while they fit: a 6-byte 0x0122 record takes fields 0 to 2 (2*2+2 =
        // 6) and stops before field 3, which would need 8 bytes.
        for (unsigned i = 0; i < f.count && 2 * i + 2 <= size; ++i) putBe16(data + 2 * i, info.u16(f.offset + 2 * i));
    }
}

}  // namespace

std::uint16_t cfaPatternNumber(std::uint32_t value) {
    for (const auto& p : kPatterns)
        if (p.value == value) return p.number;
    return 0;
}

// An unknown value decodes to number 0, which encodes back to kPatterns[0].value, not to the value
// read.
std::uint32_t cfaPatternValue(std::uint16_t number) {
    for (const auto& p : kPatterns)
        if (p.number == number) return p.value;
    return kPatterns[0].value;
}

Result CfaHeaderRecords::init(const std::uint32_t* headerWords, int part) {
    // Fails before touching any state, so an earlier call's offset, length and records survive.
    if (!headerWords || (part != 1 && part != 2)) return kFailure;
    part_ = part;
    offset_ = headerWords[part == 1 ? kWordRecords1Offset : kWordRecords2Offset];
    length_ = headerWords[part == 1 ? kWordRecords1Length : kWordRecords2Length];
    records_.clear();
    countRead_ = 0;
    return kOk;
}

std::uint64_t CfaHeaderRecords::recordsLength() const {
    // The 4 bytes are the count; records of 8 and 32 bytes give 4 + 12 + 36 = 52.
    std::uint64_t n = 4;
    for (const CfaHeaderRecord& r : records_) n += 4u + r.data.size();
    return n;
}

Result CfaHeaderRecords::load(QvrSourceFile& source) {
    records_.clear();
    countRead_ = 0;
    const bool bounded = length_ != 0;
    Result r = kOk;
    std::uint8_t head[4];
    // Each later step runs only while r is still kOk, so the first failure decides the result.
    if (bounded && length_ < 4) r = kFailure;
    // The section is written out at its declared length: it must lie inside
    // the source file.
    if (r == kOk && bounded && std::uint64_t(offset_) + length_ > source.size()) r = kShortIo;
    if (r == kOk) r = source.readBytes(offset_, head, 4);
    std::uint64_t consumed = 4;
    // Only the low 16 bits of the first word are the count; serialise writes a 32-bit count whose
    // high half stays zero.
    const std::uint16_t count = r == kOk ? be16(head + 2) : 0;
    for (unsigned i = 0; r == kOk && i < count; ++i) {
        // The development library reads every counted record whatever the
        // section's declared length: a count that runs past it would leave
        // records out of the written file that the source's reader takes in.
        if (bounded && consumed >= length_) {
            r = kFailure;
            break;
        }
        // Reads take a 32-bit offset, so each entry must end below 4 GiB as well as inside the
        // declared length.
        if ((bounded && consumed + 4 > length_) || offset_ + consumed + 4 > 0xFFFFFFFFu) {
            r = kFailure;
            break;
        }
        std::uint8_t entry[4];
        r = source.readBytes(static_cast<std::uint32_t>(offset_ + consumed), entry, 4);
        if (r != kOk) break;
        consumed += 4;
        const std::uint16_t size = be16(entry + 2);
        // With length_ 20 and a first record of 8 bytes, consumed reaches 16; the second entry
        // brings it to 20, so that record passes only with size 0.
        if ((bounded && consumed + size > length_) || offset_ + consumed + size > 0xFFFFFFFFu) {
            r = kFailure;
            break;
        }
        std::vector<std::uint8_t> data(size);
        r = source.readBytes(static_cast<std::uint32_t>(offset_ + consumed), data.data(), size);
        if (r != kOk) break;
        consumed += size;
        // An empty record carries nothing: it leaves an earlier record of its
        // tag as it was, as the development library reads the header.
        const std::uint16_t tag = be16(entry);
        const bool known = std::any_of(records_.begin(), records_.end(),
                                       [tag](const CfaHeaderRecord& k) { return k.tag == tag; });
        if (size != 0 || !known) setRecord(tag, size, data.data());
        // Records merged into an earlier tag or skipped as empty still count, so countRead_ can
        // exceed records_.size().
        ++countRead_;
    }
    if (r != kOk) {
        records_.clear();
        countRead_ = 0;
        return r;
    }
    // The section then takes exactly the records' own length, so writeAt adds no zero padding.
    if (!bounded) {
        const std::uint64_t n = recordsLength();
        if (n > 0xFFFFFFFFu) {
            records_.clear();
            return kFailure;
        }
        length_ = static_cast<std::uint32_t>(n);
    }
    return kOk;
}

void CfaHeaderRecords::setRecord(std::uint16_t tag, std::uint16_t size, const std::uint8_t* data) {
    // A later record of a tag overwrites the first one in place and keeps its list position.
    for (CfaHeaderRecord& r : records_) {
        if (r.tag != tag) continue;
        r.data.assign(data, data + size);
        return;
    }
    CfaHeaderRecord record;
    record.tag = tag;
    record.data.assign(data, data + size);
    records_.push_back(std::move(record));
}

Result CfaHeaderRecords::serialise(std::uint8_t* buffer, std::uint32_t capacity) const {
    if (!buffer || records_.size() > 0xFFFF || recordsLength() > capacity) return kFailure;
    putBe32(buffer, static_cast<std::uint32_t>(records_.size()));
    std::uint8_t* p = buffer + 4;
    for (const CfaHeaderRecord& r : records_) {
        putBe16(p, r.tag);
        putBe16(p + 2, r.size());
        if (!r.data.empty()) std::memcpy(p + 4, r.data.data(), r.data.size());
        p += 4 + r.data.size();
    }
    return kOk;
}

Result CfaHeaderRecords::writeAt(std::uint32_t offset, IoStream* output) const {
    if (!output || offset > 0x7FFFFFFFu) return kFailure;
    // The buffer is zeroed at the full section length, so the bytes after the records are written
    // as zeros; records longer than length_ fail in serialise.
    std::vector<std::uint8_t> buffer(length_, 0);
    const Result r = serialise(buffer.data(), length_);
    if (r != kOk) return r;
    if (output->seek(static_cast<std::int32_t>(offset), kSeekStart) != static_cast<std::int32_t>(offset))
        return kShortIo;
    const std::int32_t written = output->writeExact(buffer.data(), length_);
    return written < 0 ? static_cast<Result>(written) : Result(kOk);
}

Result CfaHeaderRecords::transcode(PlaneInfo& decoded, Direction direction) {
    // A length of 0 means neither the header nor a successful load has sized the section.
    if (length_ == 0) return kFailure;
    for (CfaHeaderRecord& r : records_) {
        if (direction == kDecode)
            decodeRecord(decoded, r);
        else
            encodeRecord(decoded, r);
    }
    // A section declared longer than its records loses its trailing padding on write, and records
    // added by addClass1Records are now counted.
    const std::uint64_t n = recordsLength();
    if (n > 0xFFFFFFFFu) return kFailure;
    length_ = static_cast<std::uint32_t>(n);
    return kOk;
}

void CfaHeaderRecords::addClass1Records() {
    // The 64 zero bytes cover the largest class-1 record (56 bytes), which setRecord copies from.
    const std::uint8_t zeros[64] = {};
    for (const auto& r : kClass1Records) setRecord(r.tag, r.size, zeros);
}

void CfaHeaderRecords::setClass1Defaults(PlaneInfo& decoded) {
    // Each field is set with its presence flag, since encodeRecord writes a tag back only while
    // that flag is set.
    for (unsigned i = 0; i < 4; ++i) decoded.setU16(pi::kValues0x122 + 2 * i, 0);
    decoded.bytes[pi::kHasBlackLevels] = 1;

    const std::uint16_t words9300[4] = {1, 45, 1, 1};
    for (unsigned i = 0; i < 16; ++i) decoded.setU16(pi::kValues0x9300 + 2 * i, i < 4 ? words9300[i] : 0);
    decoded.bytes[pi::kHas0x9300] = 1;

    decoded.setU32(pi::kShading, 0);
    decoded.bytes[pi::kHasShading] = 1;

    for (unsigned field : {unsigned(pi::kShading9510), unsigned(pi::kShading9520)})
        for (unsigned i = 0; i < 14; ++i) decoded.setU16(field + 2 * i, i == 8 ? 1 : 0);
    decoded.bytes[pi::kHasShading9510] = 1;
    decoded.bytes[pi::kHasShading9520] = 1;

    for (unsigned i = 0; i < pi::kShading9521Fields; ++i)
        decoded.setU16(pi::kShading9521 + 2 * i, i == 14 || i == 15 || i == 17 ? 1 : 0);
    decoded.bytes[pi::kHasShading9521] = 1;

    for (unsigned i = 0; i < pi::kDistortionFields; ++i) decoded.setU16(pi::kDistortion + 2 * i, i == 6 || i == 7 ? 1 : 0);
    decoded.bytes[pi::kHasDistortion] = 1;
}

}  // namespace qvrcmp
