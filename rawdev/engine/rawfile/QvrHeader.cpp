/*
 * Validates a stored QVR header and converts it to QvrHeaderInfo. The text fields and the two
 * 16-bit words are copied unchanged, and the 32-bit words are converted from big-endian. The minor
 * version decides whether the words from kWordEncoding1 on come from the file or are synthesised
 * as one plain plane set.
 */
#include "QvrHeader.h"

#include <cstring>

namespace rawdev {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Decimal value of the leading digits of a two-character field.
unsigned twoDigitValue(const char* text) {
    unsigned v = 0;
    // Stops at the first non-digit: "01" gives 1, "1x" gives 1, "x1" gives 0.
    for (unsigned i = 0; i < 2 && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + unsigned(text[i] - '0');
    return v;
}

}  // namespace

Result decodeQvrHeader(const QvrHeader& raw, QvrHeaderInfo* info) {
    if (!info) return kFailure;
    // All three checks run before anything is written, so on kBadFile *info is untouched.
    if (std::memcmp(raw.magic, "QUORIVAN", 8) != 0) return kBadFile;
    if (std::memcmp(raw.format, "CCD-RAW ", 8) != 0) return kBadFile;
    if (std::memcmp(raw.versionMajor, "02", 2) != 0) return kBadFile;

    QvrHeaderInfo& h = *info;
    std::memcpy(h.magic, raw.magic, sizeof h.magic);
    std::memcpy(h.format, raw.format, sizeof h.format);
    std::memcpy(h.versionMajor, raw.versionMajor, sizeof h.versionMajor);
    std::memcpy(h.versionMinor, raw.versionMinor, sizeof h.versionMinor);
    std::memcpy(h.cameraId, raw.cameraId, sizeof h.cameraId);
    std::memcpy(h.model, raw.model, sizeof h.model);
    // The two 16-bit words are kept as stored.
    std::memcpy(&h.word60, raw.word60, 2);
    std::memcpy(&h.word62, raw.word62, 2);
    for (unsigned i = 0; i < kWordEncoding1; ++i) h.words[i] = be32(raw.words[i]);
    // A minor version of "00", or one that starts with a non-digit, takes the synthesised branch.
    if (twoDigitValue(raw.versionMinor) >= 1) {
        for (unsigned i = kWordEncoding1; i < kQvrHeaderWords; ++i) h.words[i] = be32(raw.words[i]);
    } else {
        // Version 02.00: one plain contiguous plane set.
        for (unsigned i = kWordEncoding1; i < kQvrHeaderWords; ++i) h.words[i] = 0;
        // The block size equals the data length: a data length of 0x200000 gives block 0x200000,
        // and the encoding stays 0, which is not kEncodingCompressed.
        h.words[kWordBlock1] = h.words[kWordData1Length];
    }
    return kOk;
}

}  // namespace rawdev
