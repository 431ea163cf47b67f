// What the raw-file fuzz targets share: raw files from the generator as seeds,
// and a raw file opened on a memory block as KVQvrKudagombe opens one.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "QvrBuilder.h"
#include "RawDevApi.h"
#include "RawFile.h"

namespace qvrfuzz {

using testkit::QvrSpec;

// Builds one CFA record from a tag and its payload bytes; the payload vector is moved into the
// record.
inline testkit::CfaRecord record(std::uint16_t tag, std::vector<std::uint8_t> data) { return {tag, std::move(data)}; }

// A record of every tag the decoder knows, with plausible values.
inline std::vector<testkit::CfaRecord> allRecords() {
    // Payloads are assembled here in the order of the pushes below; the one unknown tag comes
    // last.
    std::vector<testkit::CfaRecord> r;
    // Makes n 16-bit big-endian values base, base+1, …, each as a zero high byte then the low
    // byte; words(2, 1) gives {0, 1, 0, 2}.
    auto words = [](unsigned n, std::uint8_t base) {
        std::vector<std::uint8_t> d;
        for (unsigned i = 0; i < n; ++i) d.insert(d.end(), {0, std::uint8_t(base + i)});
        return d;
    };
    for (std::uint16_t t : {0x110, 0x111, 0x120, 0x121, 0x9200}) r.push_back(record(t, words(2, 1)));
    r.push_back(record(0x122, words(4, 64)));
    for (std::uint16_t t : {0x140, 0x1000, 0x1020, 0x1100, 0x1110, 0x1120, 0x1130, 0x1140, 0x1800, 0x4100, 0x8000,
                            0x9400, 0x9500})
        r.push_back(record(t, {0, 0, 1, 2}));
    for (std::uint16_t t : {0x2000, 0x2100, 0x2200, 0x2300, 0x2301, 0x2302, 0x2400, 0x2ff0})
        r.push_back(record(t, words(8, 16)));
    // The four leading bytes end in 16, the number of rows the loop appends. Each row is words(8,
    // i * 8), 16 bytes, so the payload is 4 + 16 * 16 = 260 bytes.
    std::vector<std::uint8_t> table = {0, 0, 0, 16};
    for (int i = 0; i < 16; ++i) {
        std::vector<std::uint8_t> w = words(8, std::uint8_t(i * 8));
        table.insert(table.end(), w.begin(), w.end());
    }
    r.push_back(record(0x2f00, table));
    r.push_back(record(0x3000, words(8, 32)));
    r.push_back(record(0x4000, {0, 0, 0, 64, 0, 0, 0, 65, 0, 0, 0, 66, 0, 0, 0, 67}));
    r.push_back(record(0x9201, words(8, 2)));
    r.push_back(record(0x9300, words(16, 3)));
    r.push_back(record(0x9510, words(14, 4)));
    r.push_back(record(0x9520, words(14, 5)));
    r.push_back(record(0x9521, words(28, 1)));
    r.push_back(record(0x9530, words(20, 0)));
    r.push_back(record(0x9540, {0, 1, 0, 2, 0, 3, 0, 4}));
    r.push_back(record(0x7777, {1, 2, 3}));  // not a known tag
    return r;
}

// Raw files of every layout and of the broken variants the generator makes.
inline std::vector<std::pair<std::string, QvrSpec>> seedSpecs() {
    // Seeds keep the order and names in which add is called.
    std::vector<std::pair<std::string, QvrSpec>> out;
    // Every spec starts as a 16 by 8 embedded JPEG before its edit runs, so variants that leave
    // the image alone share that size.
    auto add = [&](const std::string& name, const std::function<void(QvrSpec&)>& edit) {
        QvrSpec s;
        s.jpeg.image.width = 16;
        s.jpeg.image.height = 8;
        edit(s);
        out.emplace_back(name, s);
    };
    add("default", [](QvrSpec&) {});
    add("short-header", [](QvrSpec& s) { s.version = "0200"; });
    add("no-jpeg", [](QvrSpec& s) { s.jpeg.present = false; });
    add("exif-le", [](QvrSpec& s) { s.jpeg.exifBigEndian = false; });
    add("no-exif", [](QvrSpec& s) { s.jpeg.exif = false; });
    add("grey-jpeg", [](QvrSpec& s) { s.jpeg.image.components = 1; });
    add("foreign-camera", [](QvrSpec& s) { s.camera = "KV000000"; });
    add("all-records", [](QvrSpec& s) { s.planeSets[0].tags = allRecords(); });
    add("compressed", [](QvrSpec& s) { s.planeSets[0].compressed = true; });
    add("odd-size", [](QvrSpec& s) {
        s.planeSets[0].width = 13;
        s.planeSets[0].height = 5;
        s.planeSets[0].fill = testkit::SampleFill::Random;
    });
    add("strided", [](QvrSpec& s) {
        s.planeSets[0].layout = testkit::SectionLayout::Strided;
        s.planeSets[0].block = 64;
        s.planeSets[0].stride = 96;
    });
    add("interleaved", [](QvrSpec& s) {
        s.planeSets[0].layout = testkit::SectionLayout::Interleaved;
        s.planeSets[0].block = 32;
        s.planeSets[0].stride = 64;
    });
    // Appends a default plane set and changes only the new one: compressed, 8 by 4. Plane set 0
    // keeps its defaults.
    add("two-sets", [](QvrSpec& s) {
        s.planeSets.push_back(testkit::QvrPlaneSetSpec{});
        s.planeSets[1].compressed = true;
        s.planeSets[1].width = 8;
        s.planeSets[1].height = 4;
    });
    add("big-endian-samples", [](QvrSpec& s) { s.planeSets[0].samplesBigEndian = true; });
    add("bad-prefix", [](QvrSpec& s) {
        s.planeSets[0].compressed = true;
        s.planeSets[0].prefix = 100;
    });
    add("bzip2-corrupt", [](QvrSpec& s) {
        s.planeSets[0].compressed = true;
        s.planeSets[0].bzip2Damage = "corrupt";
    });
    add("bzip2-short", [](QvrSpec& s) {
        s.planeSets[0].compressed = true;
        s.planeSets[0].bzip2Damage = "short";
    });
    add("section-cut", [](QvrSpec& s) { s.planeSets[0].sectionBytes = 100; });
    add("record-count", [](QvrSpec& s) { s.planeSets[0].recordCount = 40; });
    // Overrides one header word by name after layout, so the JPEG length no longer matches the
    // bytes that follow.
    add("jpeg-past-end", [](QvrSpec& s) { s.headerWords["jpeg_length"] = 0x100000; });
    add("truncated", [](QvrSpec& s) { s.truncate = 200; });
    return out;
}

// Every seed spec laid out; specs the generator refuses are left out.
inline void addRawSeeds(fuzz::Seeds& seeds, const std::function<fuzz::Bytes(const fuzz::Bytes&)>& cut) {
    // Each spec is built and cut on its own. A spec whose builder throws is reported on stderr and
    // skipped, and the rest are still added.
    for (auto& [name, spec] : seedSpecs()) {
        try {
            testkit::QvrBuilder b(spec);
            seeds.add(name, cut(b.bytes()));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "seed %s: %s\n", name.c_str(), e.what());
        }
    }
}

// A raw file on a copy of the input, opened as the exports open a memory block.
class MemoryRawFile {
public:
    // The input is copied into block_, and the RawFile is opened on that copy. The handle's object
    // is null while open runs and is set to raw_ only after open has returned kOk.
    MemoryRawFile(const std::uint8_t* data, std::size_t size) : block_(data, data + size) {
        handle_.kind = kQvrSourceMemory;
        handle_.size = static_cast<std::int32_t>(size);
        handle_.object = nullptr;
        const rawdev::Result r = raw_.open(block_.data(), &handle_, rawdev::kOpenRead);
        QVR_FUZZ_CHECK(r == rawdev::kOk);
        handle_.object = &raw_;
    }
    // Clears the handle's object before closing, the reverse of the constructor's order.
    ~MemoryRawFile() {
        handle_.object = nullptr;
        raw_.close();
    }
    rawdev::RawFile& raw() { return raw_; }
    QvrHandle* handle() { return &handle_; }
    // Every read leaves the stream at position 0.
    void checkRewound() { QVR_FUZZ_CHECK(raw_.stream()->tell() == 0); }

private:
    // block_ is declared before raw_, so it is built first and destroyed after raw_. The buffer
    // raw_ was opened on therefore outlives it.
    fuzz::Bytes block_;
    QvrHandle handle_{};
    rawdev::RawFile raw_;
};

}  // namespace qvrfuzz
