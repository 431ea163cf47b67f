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

const std::uint32_t kCapacities[] = {0, 1, 10, 40, 600};

fuzz::Bytes makeRecord(std::uint32_t capacity, std::uint8_t fill) {
    fuzz::Bytes r(kValues + 2 * std::size_t(capacity), fill);
    std::memcpy(&r[kCount], &capacity, 4);
    return r;
}

std::uint32_t countOf(const fuzz::Bytes& r) {
    std::uint32_t n;
    std::memcpy(&n, &r[kCount], 4);
    return n;
}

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
    fuzz::Bytes record = makeRecord(values, seed);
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
                      0xC4, 0x0E, 0, 3, 0, 0, 0, 2, 0, 7, 0, 9,                  // 50446 SHORT 2
                      0x01, 0x0F, 0, 2, 0, 0, 0, 4, 'a', 'b', 'c', 0,            // 271 ASCII 4
                      0xC4, 0x0A, 0, 2, 0, 0, 0, 3, 'x', 'y', 0, 0,              // 50442 ASCII 3
                      0, 0, 0, 0};
    seeds.add("big-endian", be);
}
QVR_FUZZ_SEEDS()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzz::scratchPath("fuzzed.ucp");
    static const std::string again = fuzz::scratchPath("again.ucp");
    fuzz::writeFile(path, data, size);
    const std::uint32_t capacity = kCapacities[size % 5];

    fuzz::Bytes record = makeRecord(capacity, 0x55);
    const Result r = load(path, record, capacity);
    QVR_FUZZ_CHECK(fuzz::libraryCode(r) || fuzz::formatStatus(r));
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
    fuzz::Bytes back = makeRecord(capacity, 0xAA);
    QVR_FUZZ_CHECK(load(again, back, capacity) == kOk);
    QVR_FUZZ_CHECK(std::strcmp(reinterpret_cast<const char*>(&record[kText]), reinterpret_cast<const char*>(&back[kText])) == 0);
    QVR_FUZZ_CHECK(std::memcmp(&record[kId], &back[kId], kCount - kId) == 0);
    QVR_FUZZ_CHECK(countOf(record) == countOf(back));
    QVR_FUZZ_CHECK(std::memcmp(&record[kValues], &back[kValues], 2 * std::size_t(countOf(record))) == 0);
    return 0;
}
