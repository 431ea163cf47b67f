// Compares the entries of a tag list with exiftool -v3's listing of the same
// directory: type, count and the values' bytes in the file's order; and puts
// a file's bytes into a memory stream for the readers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ExifTagList.h"
#include "ToolListings.h"
#include "codec/MemoryCodecStream.h"
#include "codec/TiffHeader.h"

namespace exiflisting {

// `stream` holds `bytes`, positioned at their start; false when it cannot.
inline bool loadInto(codec::MemoryCodecStream& stream, const std::vector<unsigned char>& bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size());
    if (stream.reserve(n) != codec::kOk || stream.load(n, bytes.data()) != codec::kOk) return false;
    stream.seek(0);
    return true;
}

// An entry's values in the file's byte order.
inline std::vector<unsigned char> fileOrder(const codec::ExifEntry& e, std::uint16_t order) {
    std::vector<unsigned char> bytes(e.data, e.data + std::size_t(e.count) * codec::exifTypeSize(e.type));
    unsigned width = 1;
    if (e.type == codec::kShort || e.type == codec::kSShort) width = 2;
    if (e.type == codec::kLong || e.type == codec::kSLong || e.type == codec::kRational ||
        e.type == codec::kSRational)
        width = 4;
    if (order == codec::kOrderMotorola)
        for (std::size_t i = 0; i + width <= bytes.size(); i += width) std::reverse(&bytes[i], &bytes[i] + width);
    return bytes;
}

// Every entry of `list` is listed with its type, count and bytes; `skipBytes`
// names a tag whose bytes are not compared (0: none).
inline void expectListed(const codec::ExifTagList& list, const listing::Directory& dir, std::uint16_t order,
                         std::uint16_t skipBytes = 0) {
    for (int i = 0; i < list.count(); ++i) {
        const codec::ExifEntry& e = list.at(i);
        SCOPED_TRACE("tag " + std::to_string(e.tag));
        const listing::Entry* found = nullptr;
        for (const listing::Entry& l : dir.entries)
            if (l.tag == e.tag) found = &l;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->type, e.type);
        ASSERT_EQ(found->count, e.count);
        if (skipBytes && e.tag == skipBytes) continue;
        const std::vector<unsigned char> want = fileOrder(e, order);
        ASSERT_LE(found->bytes.size(), want.size());
        if (found->bytesComplete) {
            EXPECT_EQ(found->bytes, want);
        } else {
            EXPECT_TRUE(std::equal(found->bytes.begin(), found->bytes.end(), want.begin()));
        }
    }
}

}  // namespace exiflisting
