// Fuzz target: the development settings file (KVQvrHerayagara), read into a
// record of exactly the size its capacity gives; a file that loads is saved
// again (KVQvrAoyagara) and must load back to the same record.
#include <cstring>

#include "FuzzSupport.h"
#include "SettingsFile.h"
#include "TagDirectory.h"
#include "TiffStream.h"

using namespace rawdev;
using namespace rawdev::settings;

namespace {

// LLVMFuzzerTestOneInput picks one of these by input length modulo 5; 0 gives a record with no
// room for values.
const std::uint32_t kCapacities[] = {0, 1, 10, 40, 600};

// The fixed part up to kValues plus 2 bytes per value, all set to fill, with the capacity stored
// in host byte order at kCount. A capacity of 40 gives kValues + 80 bytes.
fuzz::Bytes makeRecord(std::uint32_t capacity, std::uint8_t fill) {
    fuzz::Bytes r(kValues + 2 * std::size_t(capacity), fill);
    std::memcpy(&r[kCount], &capacity, 4);
    return r;
}

// After a read, this is the count field the library left in the record.
std::uint32_t countOf(const fuzz::Bytes& r) {
    std::uint32_t n;
    std::memcpy(&n, &r[kCount], 4);
    return n;
}

// kCount is rewritten just before read so the library sees the capacity. The close status is
// checked even when read fails, and read's own status is returned.
Result load(const std::string& path, fuzz::Bytes& record, std::uint32_t capacity) {
    SettingsFile file;
    Result r = file.openForRead(path.c_str());
    QVR_FUZZ_CHECK(r == kOk);
    file.attach(record.data());
    std::memcpy(&record[kCount], &capacity, 4);
    r = file.read();
    QVR_FUZZ_CHECK(file.close() == kOk);
    return r;
}

// Settings files written by the library itself.
fuzz::Bytes saved(const char* text, std::uint32_t values, std::uint8_t seed) {
    // Values are i * 31 + seed cut to 16 bits and stored in host byte order; i = 2 with seed 1
    // gives 63.
    fuzz::Bytes record = makeRecord(values, seed);
    // Zeroed first so the text is terminated and no fill byte follows it.
    std::memset(&record[kText], 0, kTextSize);
    std::strcpy(reinterpret_cast<char*>(&record[kText]), text);
    for (std::uint32_t i = 0; i < values; ++i) {
        const std::uint16_t v = std::uint16_t(i * 31 + seed);
        std::memcpy(&record[kValues + 2 * i], &v, 2);
    }
    const std::string path = fuzz::scratchPath("seed.ucp");
    SettingsFile file;
    QVR_FUZZ_CHECK(file.openForWrite(path.c_str()) == kOk);
    file.attach(record.data());
    QVR_FUZZ_CHECK(file.write() == kOk && file.close() == kOk);
    // The library's own output is read back byte by byte, and the scratch file is removed.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    fuzz::Bytes bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(std::uint8_t(c));
    std::fclose(f);
    std::remove(path.c_str());
    return bytes;
}

}  // namespace

void writeSeeds(fuzz::Seeds& seeds) {
    seeds.add("typical", saved("Portrait, warm", 40, 1));
    seeds.add("no-values", saved("", 0, 2));
    seeds.add("long-text", saved(std::string(255, 't').c_str(), 3, 3));
    // A big-endian file with an extra tag and the entries in another order.
    fuzz::Bytes be = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 3,
                      0xC5, 0x0E, 0, 3, 0, 0, 0, 2, 0, 7, 0, 9,                  // 50446 SHORT 2
                      0x01, 0x0F, 0, 2, 0, 0, 0, 4, 'a', 'b', 'c', 0,            // 271 ASCII 4
                      0xC5, 0x0A, 0, 2, 0, 0, 0, 3, 'x', 'y', 0, 0,              // 50442 ASCII 3
                      0, 0, 0, 0};
    seeds.add("big-endian", be);
    // Tags that come twice: the text and the 16-bit values longer first, the
    // 32-bit words shorter first.
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count;
        fuzz::Bytes value;
    };
    const Entry entries[] = {
        {50442, 2, 40, fuzz::Bytes(39, 'x')}, {50442, 2, 3, {'y', 'z', 0}},
        {50445, 4, 2, fuzz::Bytes(8, 5)},     {50445, 4, 6, fuzz::Bytes(24, 6)},
        {50446, 3, 12, fuzz::Bytes(24, 1)},   {50446, 3, 2, {7, 0, 9, 0}},
    };
    const std::size_t n = sizeof entries / sizeof entries[0];
    fuzz::Bytes twice = {'I', 'I', 42, 0, 8, 0, 0, 0, std::uint8_t(n), 0};
    fuzz::Bytes values;
    // Out-of-line values start after the 8-byte header, the 2-byte entry count, 12 bytes per entry
    // and the 4-byte next offset: 10 + 72 + 4 = 86.
    std::uint32_t place = std::uint32_t(10 + 12 * n + 4);
    // Appends the low `bytes` bytes of v, least significant first, to match the "II" header.
    auto put = [](fuzz::Bytes& b, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    for (const Entry& e : entries) {
        put(twice, e.tag, 2);
        put(twice, e.type, 2);
        put(twice, e.count, 4);
        fuzz::Bytes value = e.value;
        // Sized as 1 byte per ASCII, 2 per SHORT and 4 otherwise. The first entry's 39 'x' are
        // padded with one 0 to 40 bytes.
        value.resize(std::size_t(e.type == 2 ? 1 : e.type == 3 ? 2 : 4) * e.count, 0);
        // Values of at most 4 bytes are padded into the entry. Longer ones get an offset and go to
        // the data area: 40 bytes at 86, then 8 at 126, 24 at 134 and 24 at 158.
        if (value.size() <= 4) {
            value.resize(4, 0);
            twice.insert(twice.end(), value.begin(), value.end());
        } else {
            put(twice, place, 4);
            values.insert(values.end(), value.begin(), value.end());
            place += std::uint32_t(value.size());
        }
    }
    // A zero next-IFD offset ends the chain. The data area follows in entry order, so each offset
    // above lands on its value.
    put(twice, 0, 4);
    twice.insert(twice.end(), values.begin(), values.end());
    seeds.add("duplicated-tags", twice);
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so each path is made once per process, and every input overwrites the same file.
    static const std::string path = fuzz::scratchPath("fuzzed.ucp");
    static const std::string again = fuzz::scratchPath("again.ucp");
    fuzz::writeFile(path, data, size);
    const std::uint32_t capacity = kCapacities[size % 5];

    fuzz::Bytes record = makeRecord(capacity, 0x55);
    const Result r = load(path, record, capacity);
    // A failed load may report a library code or a format status.
    QVR_FUZZ_CHECK(fuzz::libraryCode(r) || fuzz::formatStatus(r));
    // The count must stay within the capacity even when the load fails.
    QVR_FUZZ_CHECK(countOf(record) <= capacity);
    if (r != kOk) return 0;
    QVR_FUZZ_CHECK(std::memchr(&record[kText], 0, kTextSize) != nullptr);

    // Saved and loaded again: the same settings.
    {
        SettingsFile file;
        QVR_FUZZ_CHECK(file.openForWrite(again.c_str()) == kOk);
        file.attach(record.data());
        QVR_FUZZ_CHECK(file.write() == kOk);
        QVR_FUZZ_CHECK(file.close() == kOk);
    }
    // Filled with 0xAA instead of 0x55, so a field the second load leaves unwritten would not
    // match the first record.
    fuzz::Bytes back = makeRecord(capacity, 0xAA);
    QVR_FUZZ_CHECK(load(again, back, capacity) == kOk);
    QVR_FUZZ_CHECK(std::strcmp(reinterpret_cast<const char*>(&record[kText]), reinterpret_cast<const char*>(&back[kText])) == 0);
    QVR_FUZZ_CHECK(std::memcmp(&record[kId], &back[kId], kCount - kId) == 0);
    QVR_FUZZ_CHECK(countOf(record) == countOf(back));
    // Only the loaded values are compared; slots past the count still hold each record's own fill.
    QVR_FUZZ_CHECK(std::memcmp(&record[kValues], &back[kValues], 2 * std::size_t(countOf(record))) == 0);
    return 0;
}
