// The parameter file ("QCP") and the language patch file ("QCL") beside the
// library: parameter sets, each a named parameter block with its patch list,
// output profile and block size.
//
// Used as a local object of one export call: configure, load (readAndDecipher,
// decompress, parse), query, destroy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "FileObject.h"
#include "FormatStream.h"
#include "Result.h"
#include "TiffStream.h"

namespace rawdev {

class TagDirectory;

class ParamFile : public FileObject {
public:
    // Tags of the parameter file's directories.
    enum : std::uint16_t {
        kTagName = 50442,         // ASCII: the output specification the set serves
        kTagBlock = 50443,        // the parameter block, then the set's patch list
        kTagProfile = 50444,      // the set's output ICC profile
        kTagPatchSource = 50445,  // first directory: the bytes the patch lists copy
        kTagBlockSize = 50446,    // the size a client allocates for the block
    };

    ParamFile() = default;
    ~ParamFile() override;

    void setParameterFilePath(const char* path) { parameterPath_ = path; }
    void setLanguageFilePath(const char* path) { languagePath_ = path; }
    void setLanguageCode(std::uint32_t code) { languageCode_ = code; }
    void setSpec(const char* spec) { spec_ = spec; }
    // The bytes of the client's buffer for loadInto: the size the client was
    // told to allocate (0: the build's block size).  Nothing is written past it.
    void setClientRoom(std::uint32_t bytes) { clientRoom_ = bytes; }

    // Loading, in this order.
    Result readAndDecipher();
    Result decompress();
    Result parse();
    // All three.
    Result load();
    // The third step on data that is already deciphered and decompressed.
    Result parse(std::vector<std::uint8_t> decompressed);

    using SetName = std::array<char, 256>;

    // The number of sets into `count`; with `names`, fills it with the
    // sets' names in file order (at most 255 characters, NUL-padded).
    Result countSets(std::int32_t* count, std::vector<SetName>* names);
    // The block size of the set named by the output specification.
    Result setValue(std::uint32_t* value);
    // Copies the named set's block, patched, into `buffer` (of the client's
    // room); keeps its profile for takeProfile.
    Result loadInto(void* buffer) override;

    // The loaded set's profile; the caller owns it and the file object forgets it.
    std::unique_ptr<std::uint8_t[]> takeProfile();
    std::uint32_t profileSize() const { return profileSize_; }

private:
    Result readWholeFile(const char* path, std::vector<std::uint8_t>& out);
    Result readDirectory(std::uint32_t offset, std::unique_ptr<TagDirectory>& dir);
    Result readTagBytes(const TagDirectory& dir, std::uint16_t tag, std::vector<std::uint8_t>& out);
    Result readPatchSource(std::uint32_t& offset);
    Result findSet(std::uint32_t& offset);
    Result loadSet(std::uint32_t& offset, char* nameSlot);
    Result copyParameterBlock(std::uint8_t* buffer);
    Result applyLanguagePatches(std::uint8_t* block);
    // True when the offset was met before in this walk of the chain.
    bool revisits(std::uint32_t offset);

    const char* parameterPath_ = nullptr;
    const char* languagePath_ = nullptr;
    std::uint32_t languageCode_ = 0;
    const char* spec_ = nullptr;
    std::uint32_t clientRoom_ = 0;

    std::vector<std::uint8_t> data_;  // deciphered, then decompressed
    MemoryStream memory_;
    std::unique_ptr<TiffStream> tiff_;
    std::vector<std::uint8_t> patchSource_;
    std::vector<std::uint8_t> blockData_;
    std::unique_ptr<std::uint8_t[]> profile_;
    std::uint32_t profileSize_ = 0;
    std::uint32_t blockSize_ = 0;  // the set's tag-50446 value
    bool haveBlock_ = false;
    std::vector<std::uint8_t> language_;
    bool haveLanguage_ = false;
    std::vector<std::uint32_t> visited_;
};

}  // namespace rawdev
