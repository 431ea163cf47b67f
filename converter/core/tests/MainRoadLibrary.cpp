/*
 * Lays out the development library for the tests: it copies the library and its language file into
 * a folder, writes a cut-down parameter file, and copies the sample raw file. The parameter file
 * is decrypted, its length-prefixed bzip2 body is unpacked into a TIFF-style byte image, and its
 * chain of directories is walked. Both readers throw -1 on any read past the end, and
 * cutParameterFile turns that into false.
 */
#include "MainRoadLibrary.h"

#include <windows.h>

#include <bzlib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "ParamFileGen.h"
#include "ParamKey.h"

namespace converter::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string readWhole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Reads `bytes` bytes at `at` as a little-endian number, starting from the highest byte. For
// example, bytes 34 12 read with bytes=2 give 0x1234.
std::uint32_t le(const Bytes& b, std::size_t at, int bytes) {
    if (at + static_cast<std::size_t>(bytes) > b.size()) throw -1;
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Tag -> bytes of one directory of the file's TIFF structure.
std::map<std::uint16_t, Bytes> directoryAt(const Bytes& tiff, std::uint32_t offset, std::uint32_t& next) {
    std::map<std::uint16_t, Bytes> tags;
    const std::uint32_t n = le(tiff, offset, 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t at = offset + 2 + 12 * i;
        const std::uint32_t type = le(tiff, at + 2, 2), count = le(tiff, at + 4, 4);
        // Type 3 items take 2 bytes, type 4 items take 4, and any other type takes 1. Values of 4
        // bytes or fewer sit in the entry's last field; larger ones sit at the offset stored
        // there. For example, type 3 with count 2 is 4 bytes, read in place.
        const std::size_t size = static_cast<std::size_t>(count) * (type == 3 ? 2 : type == 4 ? 4 : 1);
        const std::size_t from = size <= 4 ? at + 8 : le(tiff, at + 8, 4);
        if (from + size > tiff.size()) throw -1;
        tags[static_cast<std::uint16_t>(le(tiff, at, 2))] = Bytes(tiff.begin() + from, tiff.begin() + from + size);
    }
    // The word after the last 12-byte entry is the next directory's offset, and 0 ends the chain.
    next = le(tiff, offset + 2 + 12 * n, 4);
    return tags;
}

}  // namespace

bool cutParameterFile(const std::string& from, const std::string& to, const std::string& keep) {
    const std::string text = readWhole(from);
    const Bytes sealed(text.begin(), text.end());
    if (sealed.size() < 8) return false;
    // Triple DES, 64-bit CFB, then a u32 size and one bzip2 stream.
    const rawdev::ParamKeyMaterial key = rawdev::builtInParamKey();
    // Gives the cipher's output 8 bytes of room beyond the input.
    Bytes plain(sealed.size() + 8);
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    const bool opened = cipher && EVP_DecryptInit_ex(cipher, EVP_des_ede3_cfb64(), nullptr, key.key, key.iv) == 1 &&
                        EVP_DecryptUpdate(cipher, plain.data(), &n, sealed.data(), static_cast<int>(sealed.size())) == 1 &&
                        EVP_DecryptFinal_ex(cipher, plain.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(cipher);
    if (!opened) return false;
    plain.resize(static_cast<std::size_t>(n + tail));
    try {
        // The first four plain bytes give the unpacked size, and the stream must fill exactly that
        // many bytes or the cut fails.
        Bytes tiff(le(plain, 0, 4));
        unsigned size = static_cast<unsigned>(tiff.size());
        if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(tiff.data()), &size,
                                       reinterpret_cast<char*>(plain.data() + 4),
                                       static_cast<unsigned>(plain.size() - 4), 0, 0) != BZ_OK ||
            size != tiff.size())
            return false;
        paramgen::ParamFile cut;
        std::uint32_t offset = le(tiff, 4, 4);
        // Follows at most 64 directories. The first yields only the patch source; each later one
        // is a set, kept when its name up to the first zero byte equals `keep`.
        for (int index = 0; offset != 0 && index < 64; ++index) {
            std::map<std::uint16_t, Bytes> tags = directoryAt(tiff, offset, offset);
            if (index == 0) {
                cut.patchSource = tags[50445];
                continue;
            }
            const Bytes& name = tags[50442];
            if (std::string(name.begin(), std::find(name.begin(), name.end(), 0)) != keep) continue;
            paramgen::ParamSet set;
            set.name = keep;
            set.rawBlockData = true;
            set.blockData = tags[50443];
            set.profile = tags[50444];
            // operator[] makes a missing tag empty, so a kept set without tag 50446 throws here
            // and the whole cut returns false.
            set.value = le(tags[50446], 0, 4);
            cut.sets.push_back(set);
        }
        // Fails unless exactly one set matched, so duplicate names fail too.
        return cut.sets.size() == 1 && paramgen::writeFile(to, paramgen::qcpFile(cut));
    } catch (int) {
        return false;
    }
}


bool placeMainRoadLibrary(const std::string& folder) {
    const std::string library = folder + "\\RD0ADF36.DLL";
    const std::string language = folder + "\\RD0ADF36.QCL";
    // Stops at the first step that fails, and FALSE lets each copy overwrite an existing file.
    return CopyFileA("RD0ADF36.DLL", library.c_str(), FALSE) &&
           CopyFileA((std::string(kClientSample) + "RD0ADF36.QCL").c_str(), language.c_str(), FALSE) &&
           cutParameterFile(std::string(kClientSample) + "RD0ADF36.QCP", folder + "\\RD0ADF36.QCP", "sRGB EX/0/");
}

std::string placeMainRoadRawFile(const std::string& folder) {
    const std::string sample = readWhole(std::string(kClientSample) + "SAMPLE.QVR");
    // Shorter than a raw file's header: the fixture did not write it.
    if (sample.size() < 148) return "";
    const std::string path = folder + "\\SAMPLE.QVR";
    std::ofstream out(path, std::ios::binary);
    out << sample;
    // A missing sample reads as empty and is caught by the size check. The path is returned only
    // while the stream still reports success after flushing.
    return out.flush() ? path : "";
}

}  // namespace converter::test
