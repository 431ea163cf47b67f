// Fuzz target: a TIFF header and its IFD chain read by the codec, in both
// byte orders (each input again with the other order mark).  Every value is
// fetched through getValue, getIntegers and the definition rows into buffers
// of exactly byteSizeOf bytes, and each IFD is copied with writeMerged into a
// new structure that must read back.
#include <algorithm>
#include <set>

#include "FuzzSupport.h"
#include "codec/MemoryCodecStream.h"
#include "codec/TagTables.h"
#include "codec/TiffIfd.h"

using namespace codec;

namespace {

bool codecStatus(long s) {
    return fuzz::oneOf(s, {kOk, kBadArgument, kBadState, kNoMemory, kBadTiff, kTagMissing, kTagExists,
                           kTypeMismatch, kCountMismatch});
}

const TagDef* const kTables[] = {nullptr, kIfd0Tags, kYccTiffTags, kExifTags, kGpsTags, kInteropTags};

void fetchValues(const TiffIfd& ifd, const TagDef* table) {
    for (std::uint32_t i = 0; i < ifd.count(); ++i) {
        const TiffEntry* e = ifd.entryAt(i);
        QVR_FUZZ_CHECK(e != nullptr && ifd.find(e->tag) != nullptr);
        const std::uint32_t size = ifd.byteSizeOf(e->tag);
        if (size > (1u << 20)) continue;
        // One guard byte past the value: nothing may be written there.
        std::vector<std::uint8_t> value(size + 1, 0xA5);
        QVR_FUZZ_CHECK(codecStatus(ifd.getValue(e->tag, value.data())));
        QVR_FUZZ_CHECK(value[size] == 0xA5);
        const std::uint32_t count = ifd.countOf(e->tag);
        if (count <= (1u << 18)) {
            std::vector<std::uint32_t> wide(count + 1, 0xA5A5A5A5u);
            QVR_FUZZ_CHECK(codecStatus(ifd.getIntegers(e->tag, wide.data())));
            QVR_FUZZ_CHECK(wide[count] == 0xA5A5A5A5u);
        }
        if (const TagDef* row = TagDef::find(table, e->tag)) {
            const std::uint32_t room = 64;
            std::vector<std::uint8_t> out(8 * room + 1, 0xA5);
            QVR_FUZZ_CHECK(codecStatus(row->getVariable(out.data(), room, ifd)));
            QVR_FUZZ_CHECK(out[8 * room] == 0xA5);
            if (std::uint64_t(row->count) * 8 <= 8 * room) QVR_FUZZ_CHECK(codecStatus(row->get(out.data(), ifd)));
            QVR_FUZZ_CHECK(out[8 * room] == 0xA5);
        }
    }
}

// The IFD copied into a new structure through the table, then read back.
void copyAndReread(const TiffIfd& source, const TagDef* table, std::uint16_t order, std::uint32_t room) {
    MemoryCodecStream out;
    if (out.reserve(room) != kOk) return;
    TiffHeader h(&out);
    QVR_FUZZ_CHECK(h.begin(order) == kOk);
    TiffIfd copy(&h);
    const CodecStatus s = copy.writeMerged(source, table);
    QVR_FUZZ_CHECK(codecStatus(s));
    if (s != kOk) return;
    QVR_FUZZ_CHECK(copy.write() == kOk);
    QVR_FUZZ_CHECK(h.setFirstIfd(copy.position()) == kOk);
    TiffHeader again(&out);
    QVR_FUZZ_CHECK(again.read() == kOk);
    TiffIfd back(&again);
    QVR_FUZZ_CHECK(back.read(again.firstIfdOffset()) == kOk);
    QVR_FUZZ_CHECK(back.count() == copy.count());
    for (std::uint32_t i = 0; i < back.count(); ++i) {
        const TiffEntry* a = back.entryAt(i);
        const TiffEntry* b = copy.entryAt(i);
        QVR_FUZZ_CHECK(a->tag == b->tag && a->type == b->type && a->count == b->count);
    }
    fetchValues(back, table);
}

void readChain(fuzz::Bytes& bytes) {
    MemoryCodecStream stream;
    stream.attach(bytes.data(), std::uint32_t(bytes.size()));
    TiffHeader header(&stream);
    CodecStatus s = header.read();
    QVR_FUZZ_CHECK(codecStatus(s));
    if (s == kOk) {
        std::set<std::uint32_t> seen;
        std::uint32_t offset = header.firstIfdOffset();
        for (int n = 0; offset != 0 && n < 16 && seen.insert(offset).second; ++n) {
            TiffIfd ifd(&header);
            s = ifd.read(offset);
            QVR_FUZZ_CHECK(codecStatus(s));
            if (s != kOk) {
                QVR_FUZZ_CHECK(ifd.count() == 0 && ifd.position() == 0);
                break;
            }
            const TagDef* table = kTables[n % 6];
            fetchValues(ifd, table);
            // Room for a copy of the input's size and more; a larger copy
            // (values shared between entries) is refused with kNoMemory.
            const std::uint32_t room = std::uint32_t(std::min<std::size_t>(8 * bytes.size() + 4096, 1u << 20));
            copyAndReread(ifd, table, n % 2 ? kOrderMotorola : kOrderIntel, room);
            offset = ifd.nextOffset();
        }
    }
    stream.detach();
}

// A structure of two IFDs written by the codec: values of several types.
fuzz::Bytes sample(std::uint16_t order) {
    MemoryCodecStream out;
    if (out.reserve(4096) != kOk) return {};
    TiffHeader h(&out);
    TiffIfd first(&h), second(&h);
    h.begin(order);
    first.addRowsOf(kIfd0Tags + 11);
    first.addEntry(274, kShort, 1);
    first.addEntry(271, kAscii, 9);
    first.addEntry(300, kSRational, 2);
    first.addEntry(301, kDouble, 1);
    first.addEntry(302, kSByte, 3);
    first.write();
    first.writeRowValues(kIfd0Tags + 11);
    TagDef::setFrom(kIfd0Tags, 271, "Quorivan", first);
    const std::uint16_t one = 1;
    first.setValue(274, &one);
    first.write();
    h.setFirstIfd(first.position());
    second.addEntry(256, kLong, 1);
    second.addEntry(257, kShort, 1);
    second.writeMerged(first, kYccTiffTags);
    first.setNext(second.position());
    return fuzz::Bytes(out.data(), out.data() + out.size());
}

}  // namespace

void writeSeeds(fuzz::Seeds& seeds) {
    seeds.add("ii.tif", sample(kOrderIntel));
    seeds.add("mm.tif", sample(kOrderMotorola));
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes bytes(data, data + size);
    readChain(bytes);
    if (size >= 2 && (bytes[0] == 'I' || bytes[0] == 'M') && bytes[0] == bytes[1]) {
        bytes[0] = bytes[1] = bytes[0] == 'I' ? 'M' : 'I';
        readChain(bytes);
    }
    return 0;
}
