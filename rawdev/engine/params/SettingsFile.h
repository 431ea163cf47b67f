// Development settings files: a small TIFF structure with one directory of
// five private tags holding the client's settings record.
#pragma once

#include <cstdint>
#include <memory>

#include "FileObject.h"
#include "FormatStream.h"
#include "Result.h"

namespace rawdev {

// The settings record, owned by the client (byte offsets).
namespace settings {
constexpr std::uint32_t kText = 0;       // char[256], tag 50442
constexpr std::uint32_t kTextSize = 256;
constexpr std::uint32_t kId = 256;       // 8 bytes, tag 50443
constexpr std::uint32_t kIdSize = 8;
constexpr std::uint32_t kBytes = 264;    // 128 bytes, tag 50444
constexpr std::uint32_t kBytesSize = 128;
constexpr std::uint32_t kWords = 392;    // u32[512], tag 50445
constexpr std::uint32_t kWordCount = 512;
constexpr std::uint32_t kCount = 2440;   // u32: number of u16 values (capacity in when loading)
constexpr std::uint32_t kValues = 2444;  // u16[count], tag 50446

enum : std::uint16_t { kTagText = 50442, kTagId = 50443, kTagBytes = 50444, kTagWords = 50445, kTagValues = 50446 };
}  // namespace settings

class SettingsFile : public FileObject {
public:
    SettingsFile() = default;
    ~SettingsFile() override;

    // Takes the settings record; kBadArgument for none.
    Result attach(void* record) override;

    // Close any open stream, then open the path with "wb" or "rb"; the
    // stream's result (kFailure) when the file cannot be opened.
    Result openForWrite(const char* path) { return openWith(path, "wb"); }
    Result openForRead(const char* path) { return openWith(path, "rb"); }
    Result close();

    Result write();
    // Fills the record; its count field holds the capacity for the 16-bit values.
    Result read();

private:
    Result openWith(const char* path, const char* mode);

    std::uint8_t* record_ = nullptr;
    std::unique_ptr<FileStream> file_;
};

}  // namespace rawdev
