// Shared by the compression library's tests: the library loaded as a client
// loads it, compression of generated raw files into a scratch folder, and
// readers of the written files (header words, sections, plane samples through
// the development library's raw-file code).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DevLibrary.h"
#include "QvrBuilder.h"
#include "QvrCmpApi.h"
#include "RawFile.h"
#include "ScratchDir.h"

namespace cmptest {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) << 24 | std::uint32_t(b.at(at + 1)) << 16 | std::uint32_t(b.at(at + 2)) << 8 |
           b.at(at + 3);
}
inline std::uint32_t le32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at + 3)) << 24 | std::uint32_t(b.at(at + 2)) << 16 | std::uint32_t(b.at(at + 1)) << 8 |
           b.at(at);
}
inline std::uint16_t be16(const Bytes& b, std::size_t at) { return std::uint16_t(b.at(at) << 8 | b.at(at + 1)); }
// Header word i of a written file (byte 64 + 4i).
inline std::uint32_t word(const Bytes& file, unsigned i) { return be32(file, 64 + 4 * i); }

inline Bytes readFile(const std::string& path) {
    Bytes bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

inline bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The seven exports of KVQvrCmp.DLL.
struct CmpLibrary {
    CmpLibrary() : lib("KVQvrCmp.DLL") {
        init = lib.get<QvrCmpInitFn>("QvrCmpInit");
        exit = lib.get<QvrCmpExitFn>("QvrCmpExit");
        query = lib.get<QvrCmpQueryLibraryFn>("QvrCmpQueryLibrary");
        length = lib.get<QvrCmpGetLengthFn>("QvrCmpGetLength");
        open = lib.get<QvrCmpOpenFn>("QvrCmpOpen");
        close = lib.get<QvrCmpCloseFn>("QvrCmpClose");
        compress = lib.get<QvrCmpCompressFn>("QvrCmpCompress");
    }
    bool complete() const { return init && exit && query && length && open && close && compress; }

    testkit::DevLibrary lib;
    QvrCmpInitFn init = nullptr;
    QvrCmpExitFn exit = nullptr;
    QvrCmpQueryLibraryFn query = nullptr;
    QvrCmpGetLengthFn length = nullptr;
    QvrCmpOpenFn open = nullptr;
    QvrCmpCloseFn close = nullptr;
    QvrCmpCompressFn compress = nullptr;
};

// A test that runs with the compression library initialised and a scratch folder.
class CmpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cmp.complete());
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(0, cmp.init(0));
    }
    void TearDown() override { cmp.exit(); }

    CmpLibrary cmp;
    testkit::ScratchDir dir;
};

// An output record for a file at `path` (or a buffer), no replacement texts.
struct Output {
    explicit Output(const std::string& path) : target(path) {
        std::memset(&record, 0, sizeof record);
        record.target = const_cast<char*>(target.c_str());
        record.size = &size;
    }
    Output(void* buffer, std::int32_t capacity) : size(capacity) {
        std::memset(&record, 0, sizeof record);
        record.target = static_cast<char*>(buffer);
        record.size = &size;
    }
    std::string target;
    std::int32_t size = 0;
    qvrcmp::CompressOutput record;
};

// The progress calls of one compression; cancels at call number `cancelAt` (1-based; 0 never).
struct Progress {
    static inline std::vector<std::int32_t> calls;
    static inline unsigned cancelAt = 0;
    static std::int16_t __cdecl callback(std::int32_t percent) {
        calls.push_back(percent);
        return cancelAt != 0 && calls.size() == cancelAt ? 1 : 0;
    }
    static void reset(unsigned cancel = 0) {
        calls.clear();
        cancelAt = cancel;
    }
};

// Plane set `set` of a raw file of this build's camera, as the development
// library's raw-file code loads it; empty when it cannot be loaded.
inline std::vector<std::uint16_t> loadPlane(const Bytes& file, int set) {
    Bytes copy = file;
    rawdev::RawFile raw;
    const QvrHandle h{kQvrSourceMemory, static_cast<std::int32_t>(copy.size()), nullptr};
    if (raw.open(copy.data(), &h, rawdev::kOpenRead) != 0 || raw.loadPlaneSet(set) != 0) return {};
    std::unique_ptr<rawdev::Plane16> plane(raw.takePlaneBuffer(set));
    std::vector<std::uint16_t> v;
    for (std::uint32_t y = 0; y < plane->height(); ++y) v.insert(v.end(), plane->row(y), plane->row(y) + plane->width());
    return v;
}

// Compresses `source` (written as a file) into `name` in `dir` through the
// library: the result code; `out` receives the file (empty when none).
struct Compression {
    std::int16_t result = 0;
    Bytes out;
    std::string outPath;
};

inline Compression compressBytes(CmpLibrary& cmp, testkit::ScratchDir& dir, const Bytes& source,
                                 std::int32_t compress = 1, const qvrcmp::CompressSettings* settings = nullptr,
                                 qvrcmp::ProgressCallback progress = nullptr, const char* name = "out.QVR",
                                 const qvrcmp::CompressOutput* texts = nullptr) {
    static const qvrcmp::CompressSettings defaults{9, 0};
    Compression c;
    const std::string in = dir.write("in.QVR", source);
    c.outPath = dir.file(name);
    DeleteFileA(c.outPath.c_str());
    qvrcmp::QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
    EXPECT_EQ(0, cmp.open(in.c_str(), &h));
    Output o(c.outPath);
    if (texts) {
        o.record = *texts;
        o.record.target = const_cast<char*>(o.target.c_str());
        o.record.size = &o.size;
    }
    c.result = cmp.compress(&h, compress, settings ? settings : &defaults, &o.record, progress);
    EXPECT_EQ(0, cmp.close(&h));
    c.out = readFile(c.outPath);
    return c;
}

}  // namespace cmptest
