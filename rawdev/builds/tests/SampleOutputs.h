// Reading back what a development wrote from the develop sample: the
// pictures of 16-bit TIFF and JPEG files, the tags of their maker note, and
// the check that each stripe shows its imported value.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "DevelopSample.h"
#include "codec/JpegDecoder.h"
#include "codec/MemoryCodecStream.h"

namespace sampleout {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::uint32_t le(const Bytes& b, std::size_t at, unsigned n) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= std::uint32_t(b.at(at + i)) << (8 * i);
    return v;
}

// An RGB picture read back from an output file.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> samples;  // R, G, B per pixel
    std::uint32_t at(std::uint32_t y, std::uint32_t x, unsigned c) const { return samples[(y * width + x) * 3 + c]; }
};

// The first image of a little-endian TIFF with 16-bit RGB strips.
inline Picture readTiff16(const Bytes& file) {
    Picture p;
    const std::uint32_t ifd = le(file, 4, 4);
    const std::uint32_t n = le(file, ifd, 2);
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t e = ifd + 2 + 12 * std::size_t(i);
        const std::uint32_t tag = le(file, e, 2), type = le(file, e + 2, 2), count = le(file, e + 4, 4);
        const std::uint32_t value = type == 3 && count == 1 ? le(file, e + 8, 2) : le(file, e + 8, 4);
        if (tag == 256) p.width = value;
        if (tag == 257) p.height = value;
        if (tag == 273) {
            if (count == 1) offsets.push_back(value);
            for (std::uint32_t k = 0; count > 1 && k < count; ++k) offsets.push_back(le(file, value + 4 * k, 4));
        }
    }
    // The strips follow each other.
    if (offsets.empty()) return p;
    for (std::uint64_t i = 0; i < std::uint64_t(p.width) * p.height * 3; ++i)
        p.samples.push_back(le(file, offsets[0] + 2 * i, 2));
    return p;
}

inline Picture readJpeg(const Bytes& file) {
    Picture p;
    codec::MemoryCodecStream stream;
    stream.reserve(std::uint32_t(file.size()));
    stream.load(std::uint32_t(file.size()), file.data());
    stream.seek(0);
    codec::JpegDecoder decoder(&stream);
    if (decoder.readHeader() != codec::kOk) return p;
    const std::uint32_t w = decoder.width(), h = decoder.height();
    Bytes pixels(std::size_t(w) * h * 4);
    const codec::PixelFormat32 format{32, std::int32_t(4 * w)};
    if (decoder.decodeTo32(&format, pixels.data(), std::uint32_t(pixels.size())) != codec::kOk) return p;
    p.width = w, p.height = h;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
        for (unsigned c = 0; c < 3; ++c) p.samples.push_back(pixels[4 * i + 1 + c]);
    return p;
}

// The tags of the maker note the writers put in an output file: the
// "QUORIVAN" signature whose next word is the directory's offset from it (the
// Make text carries the same letters, followed by zeros).
inline std::set<std::uint32_t> makerNoteTags(const Bytes& file) {
    std::set<std::uint32_t> tags;
    const char sig[] = "QUORIVAN";
    for (auto it = file.begin(); (it = std::search(it, file.end(), sig, sig + 8)) != file.end(); ++it) {
        const std::size_t start = std::size_t(it - file.begin());
        if (start + 12 > file.size()) break;
        const std::size_t dir = start + le(file, start + 8, 4);
        if (dir <= start + 8 || dir + 2 > file.size()) continue;
        const std::uint32_t n = le(file, dir, 2);
        if (dir + 2 + 12 * std::size_t(n) > file.size()) continue;
        for (std::uint32_t i = 0; i < n; ++i) tags.insert(le(file, dir + 2 + 12 * std::size_t(i), 2));
        break;
    }
    return tags;
}

// A stripe's channel as developed: its imported value, or with the second
// plane set merged in by the dynamic range (`merged`) s1 + s1 x s2 / 65535,
// s2 the second plane set's sample (a quarter of the signal).
inline double stripeValue(const devsample::SampleOptions& o, unsigned patch, unsigned channel, bool merged) {
    const double s1 = devsample::importedValue(o, patch, channel);
    if (!merged) return s1;
    const devsample::Patch& p = o.patches[patch];
    const unsigned raw = channel == 0 ? p.red : channel == 1 ? p.green : p.blue;
    const double s2 = 4.0 * (raw / 4);
    return std::min(65535.0, std::trunc(s1 + s1 / 65535.0 * s2 + 0.5));
}

// Every pixel well inside each stripe against the stripe's value: 16-bit
// outputs within 1 % of the value + 1000, 8-bit ones (the high byte) within
// `levels`.  A build whose readout turns the picture shows the stripes as
// bands of rows; the demosaic's reach across expanded rows leaves their
// inside a little further from the value (up to 0.6 %), which an 8-bit output
// may show as one level more.
inline void expectStripes(const Picture& p, const devsample::SampleOptions& o, unsigned bits, double levels = 1,
                          bool merged = false) {
    ASSERT_GT(p.width, 0u);
    const bool turned = devsample::layoutOf(o).turned();
    if (turned) levels += 1;
    for (unsigned i = 0; i < o.patches.size(); ++i) {
        SCOPED_TRACE("stripe " + std::to_string(i));
        unsigned first = 0, end = 0;
        devsample::patchColumns(o, i, first, end);
        const std::uint32_t across = turned ? p.width : p.height;
        ASSERT_LT(first + 40, end) << "a stripe too narrow to look inside";
        double worst = 0;
        for (std::uint32_t a = 16; a + 16 < across; ++a)
            for (std::uint32_t s = first + 20; s + 20 < end; ++s)
                for (unsigned c = 0; c < 3; ++c) {
                    const std::uint32_t y = turned ? s : a, x = turned ? a : s;
                    const double want = stripeValue(o, i, c, merged);
                    worst = std::max(worst, bits == 16 ? std::fabs(p.at(y, x, c) - want) / (want + 1000)
                                                       : std::fabs(p.at(y, x, c) - want / 256));
                }
        EXPECT_LE(worst, bits == 16 ? 0.01 : levels);
    }
}

}  // namespace sampleout
