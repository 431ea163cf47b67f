/*
 * Reads the QCP parameter file and the QCL language file and answers queries about the parameter
 * sets they hold. Loading reads the whole file, deciphers it, decompresses it and wraps it in a
 * TIFF stream over memory; the language file is read in the same step. The directory chain starts
 * with one directory holding the patch source bytes, followed by one directory per set (name,
 * block plus patch list, profile, block size). Each query walks the chain again from the first
 * directory, using visited_ to stop on a loop. loadInto copies the chosen block into the client's
 * buffer, then applies the set's patches and the language patches for the configured code.
 */
#include "ParamFile.h"

#include <algorithm>
#include <cstring>

#include "ParamBlock.h"
#include "ParamData.h"
#include "TagDirectory.h"

namespace rawdev {

namespace {

// Reads a host-order u32 through memcpy, so unaligned offsets are fine. The caller keeps at + 4
// inside b.
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// One entry of a patch list: `length` bytes from `source` + `from` to the
// parameter block at `to`.
struct PatchEntry {
    std::uint32_t from, length, to;
};

// Reads `n` entries of 12 bytes at `at` and checks each against the source of
// `sourceSize` bytes and the parameter block.  The caller has checked that
// the entries lie inside `b`.
bool readPatchList(const std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t n, std::size_t sourceSize,
                   std::vector<PatchEntry>& out, std::uint64_t limit = paramBlockSize()) {
    out.clear();
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i, at += 12) {
        const PatchEntry e{u32At(b, at), u32At(b, at + 4), u32At(b, at + 8)};
        // Both sums are taken in 64 bits so they cannot wrap. For example, from 0xFFFFFFF0 with
        // length 0x20 gives 0x100000010, which lies past any source and is refused. One bad entry
        // rejects the whole list, so a list is never applied in part.
        if (std::uint64_t(e.from) + e.length > sourceSize) return false;
        if (std::uint64_t(e.to) + e.length > limit) return false;
        out.push_back(e);
    }
    return true;
}

}  // namespace

ParamFile::~ParamFile() = default;  // the base closes the file object

// Goes through the FileObject base and closes any file it held before and after the read. An empty
// file, a short read or a failed allocation leaves `out` empty; a failed allocation answers
// kNoMemory.
Result ParamFile::readWholeFile(const char* path, std::vector<std::uint8_t>& out) {
    out.clear();
    if (!path || !path[0]) return kFailure;
    close();
    QvrHandle source{};
    source.kind = kQvrSourcePath;
    if (open(path, &source, kOpenReadAlt) != kOk) return kFailure;
    const std::uint32_t size = this->size();
    Result r = kFailure;
    if (size > 0) {
        try {
            out.assign(size, 0);
            const std::int32_t got = stream()->readExact(out.data(), size);
            r = got == static_cast<std::int32_t>(size) ? kOk : kFailure;
        } catch (const std::bad_alloc&) {
            r = kNoMemory;
        }
    }
    close();
    if (r != kOk) out.clear();
    return r;
}

Result ParamFile::readAndDecipher() {
    data_.clear();
    Result r = readWholeFile(parameterPath_, data_);
    if (r != kOk) return r;
    return decipherParameterData(data_, parameterKeyMaterial());
}

// data_ is released whether or not decompression succeeds, so after a failure loading has to start
// again at readAndDecipher.
Result ParamFile::decompress() {
    if (data_.empty()) return kFailure;
    std::vector<std::uint8_t> out;
    const Result r = decompressParameterData(data_, out);
    data_.clear();
    data_.shrink_to_fit();
    if (r != kOk) return r;
    data_.swap(out);
    return kOk;
}

Result ParamFile::parse() {
    if (data_.empty()) return kFailure;
    // The bytes move into memory_, which the TIFF stream reads, and data_ is freed so only one
    // copy remains.
    if (memory_.allocate(static_cast<std::uint32_t>(data_.size())) != kStatusOk) return kNoMemory;
    memory_.assign(static_cast<std::uint32_t>(data_.size()), data_.data());
    data_.clear();
    data_.shrink_to_fit();
    tiff_ = std::make_unique<TiffStream>(&memory_);
    if (tiff_->readHeader() != kStatusOk) return kFailure;
    // A language file that cannot be read makes parse report that failure even though the
    // parameter data parsed. haveLanguage_ then stays false, and applyLanguagePatches later
    // refuses every copy.
    const Result r = readWholeFile(languagePath_, language_);
    haveLanguage_ = r == kOk;
    return r;
}

Result ParamFile::parse(std::vector<std::uint8_t> decompressed) {
    data_ = std::move(decompressed);
    return parse();
}

Result ParamFile::load() {
    Result r = readAndDecipher();
    if (r == kOk) r = decompress();
    if (r == kOk) r = parse();
    return r;
}

bool ParamFile::revisits(std::uint32_t offset) {
    if (std::find(visited_.begin(), visited_.end(), offset) != visited_.end()) return true;
    visited_.push_back(offset);
    return false;
}

Result ParamFile::readDirectory(std::uint32_t offset, std::unique_ptr<TagDirectory>& dir) {
    // Offset 0 ends a TIFF directory chain, so it is never read as a directory.
    if (!tiff_ || offset == 0) return kFailure;
    dir = std::make_unique<TagDirectory>(tiff_.get());
    const Status st = dir->read(offset);
    if (st == kStatusNoMemory) return kNoMemory;
    return st == kStatusOk ? kOk : kFailure;
}

Result ParamFile::readTagBytes(const TagDirectory& dir, std::uint16_t tag, std::vector<std::uint8_t>& out) {
    out.clear();
    const DirectoryEntry* e = dir.findEntry(tag);
    if (!e) return kFailure;
    // The size is the type size times the count, computed in 64 bits. Values over 4 bytes live at
    // the offset held in value, and that span must also end inside the memory stream; for example,
    // 10 LONGs are 40 bytes starting at value.
    const std::uint64_t size = std::uint64_t(typeSize(e->type)) * e->count;
    const std::uint64_t available = memory_.size();
    if (size == 0 || size > available) return kFailure;
    if (size > 4 && std::uint64_t(e->value) + size > available) return kFailure;
    out.assign(static_cast<std::size_t>(size), 0);
    const Status st = dir.getValue(tag, out.data());
    if (st != kStatusOk) {
        out.clear();
        return st == kStatusNoMemory ? kNoMemory : kFailure;
    }
    return kOk;
}

Result ParamFile::readPatchSource(std::uint32_t& offset) {
    if (!tiff_ || offset == 0) return kFailure;
    // Each walk starts here. Resetting visited_ and marking the first directory means a set that
    // links back to it is reported as a loop.
    visited_.clear();
    revisits(offset);
    std::unique_ptr<TagDirectory> dir;
    Result r = readDirectory(offset, dir);
    if (r != kOk) return r;
    r = readTagBytes(*dir, kTagPatchSource, patchSource_);
    if (r != kOk) return r;
    // The offset now names the first set's directory.
    offset = dir->nextOffset();
    return kOk;
}

Result ParamFile::findSet(std::uint32_t& offset) {
    if (!spec_) return kFailure;
    // The name tag is compared including its terminating NUL. A spec "ab" is 3 bytes and matches
    // only a stored "ab\0", not "abc" and not "ab" without a terminator.
    const std::size_t specBytes = std::strlen(spec_) + 1;
    std::vector<std::uint8_t> name;
    while (offset != 0) {
        if (revisits(offset)) return kFailure;
        std::unique_ptr<TagDirectory> dir;
        Result r = readDirectory(offset, dir);
        if (r != kOk) return r;
        r = readTagBytes(*dir, kTagName, name);
        if (r != kOk) return r;
        // On a match, offset is left on this directory so that loadSet reads this set.
        if (name.size() == specBytes && std::memcmp(name.data(), spec_, specBytes) == 0) return kOk;
        offset = dir->nextOffset();
    }
    return kFailure;
}

Result ParamFile::loadSet(std::uint32_t& offset, char* nameSlot) {
    // The previous set's state is cleared first, so a failure partway through leaves haveBlock_
    // false and copyParameterBlock refuses.
    blockData_.clear();
    profile_.reset();
    profileSize_ = 0;
    blockSize_ = 0;
    haveBlock_ = false;

    std::unique_ptr<TagDirectory> dir;
    Result r = readDirectory(offset, dir);
    if (r != kOk) return r;
    std::vector<std::uint8_t> bytes;
    if (nameSlot) {
        r = readTagBytes(*dir, kTagName, bytes);
        if (r != kOk) return r;
        // At most 255 characters, always terminated.
        std::memset(nameSlot, 0, 256);
        // strnlen stops at the first NUL or after 255 bytes, so byte 255 of the slot always stays
        // 0.
        const std::size_t n = strnlen(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 255));
        std::memcpy(nameSlot, bytes.data(), n);
    }
    r = readTagBytes(*dir, kTagBlock, blockData_);
    if (r != kOk) return r;
    r = readTagBytes(*dir, kTagProfile, bytes);
    if (r != kOk) return r;
    // profile_ owns this copy until takeProfile hands it over.
    profile_.reset(new std::uint8_t[bytes.size()]);
    std::memcpy(profile_.get(), bytes.data(), bytes.size());
    profileSize_ = static_cast<std::uint32_t>(bytes.size());

    // One SHORT or LONG value.
    const DirectoryEntry* e = dir->findEntry(kTagBlockSize);
    // The size tag must be a single SHORT or LONG; any other shape refuses the set.
    if (!e || e->count != 1 || (e->type != kTypeShort && e->type != kTypeLong)) return kFailure;
    std::uint32_t value = 0;
    if (dir->getLongs(kTagBlockSize, &value) != kStatusOk) return kFailure;
    blockSize_ = value;
    haveBlock_ = true;
    // The offset advances to the next set, so callers can keep walking.
    offset = dir->nextOffset();
    return kOk;
}

Result ParamFile::countSets(std::int32_t* count, std::vector<SetName>* names) {
    if (!count || !tiff_) return kFailure;
    std::uint32_t offset = tiff_->firstIfdOffset();
    Result r = readPatchSource(offset);
    if (r != kOk) return r;
    std::vector<SetName> found;
    std::int32_t n = 0;
    // Every set is fully loaded while counting, so a damaged set anywhere fails the count instead
    // of ending it early.
    while (offset != 0) {
        if (revisits(offset)) return kFailure;
        SetName slot{};
        r = loadSet(offset, names ? slot.data() : nullptr);
        if (r != kOk) return r;
        if (names) found.push_back(slot);
        ++n;
    }
    *count = n;
    if (names) names->swap(found);
    return kOk;
}

// Reports the tag-50446 size of the set named by spec_, which is the room the client is told to
// allocate.
Result ParamFile::setValue(std::uint32_t* value) {
    if (!value || !tiff_) return kFailure;
    std::uint32_t offset = tiff_->firstIfdOffset();
    Result r = readPatchSource(offset);
    if (r == kOk) r = findSet(offset);
    if (r == kOk) r = loadSet(offset, nullptr);
    if (r != kOk) return r;
    *value = blockSize_;
    return kOk;
}

Result ParamFile::loadInto(void* buffer) {
    if (!buffer || !tiff_) return kFailure;
    std::uint32_t offset = tiff_->firstIfdOffset();
    Result r = readPatchSource(offset);
    if (r == kOk) r = findSet(offset);
    if (r == kOk) r = loadSet(offset, nullptr);
    if (r != kOk) return r;
    return copyParameterBlock(static_cast<std::uint8_t*>(buffer));
}

// The size is reset, so a second call returns an empty pointer together with size 0.
std::unique_ptr<std::uint8_t[]> ParamFile::takeProfile() {
    profileSize_ = 0;
    return std::move(profile_);
}

Result ParamFile::copyParameterBlock(std::uint8_t* buffer) {
    if (!buffer || !haveBlock_ || languageCode_ == 0) return kFailure;
    // Writes stay inside both the room the set declares for its block and
    // the room the client holds, which is what it was told to allocate: a
    // client may size the buffer from the block alone, whatever the set says.
    // Set patches may reach behind the block, into that room only: the
    // stages' tables travel there.  The block must fit, and the set must
    // carry a whole one.
    const std::uint32_t held = clientRoom_ ? clientRoom_ : paramBlockSize();
    // For example, a set that declares 80000 with a client room of 76000 gives room 76000. With a
    // build block of 75484, the zero-filled tail is 516 bytes, and every patch has to end by byte
    // 76000.
    const std::uint32_t room = std::min(blockSize_, held);
    if (room < paramBlockSize() || blockData_.size() < paramBlockSize()) return kFailure;

    // The patch list behind the block; every entry is checked before anything
    // is written.  A set without room for a count has no patches.
    std::vector<PatchEntry> patches;
    const std::size_t tail = blockData_.size() - paramBlockSize();
    if (tail >= 4) {
        const std::uint32_t n = u32At(blockData_, paramBlockSize());
        // Bounding n by the bytes after the count keeps every 12-byte entry inside blockData_. A
        // 28-byte tail allows (28 - 4) / 12 = 2 entries.
        if (n > (tail - 4) / 12) return kFailure;
        if (!readPatchList(blockData_, paramBlockSize() + 4, n, patchSource_.size(), patches, room)) return kFailure;
    }

    // The order is block bytes, then zeros up to room, then set patches over either part, then
    // language patches. A failure in the language step fails the call after the buffer has already
    // been written.
    std::memcpy(buffer, blockData_.data(), paramBlockSize());
    std::memset(buffer + paramBlockSize(), 0, room - paramBlockSize());
    for (const PatchEntry& p : patches) std::memcpy(buffer + p.to, patchSource_.data() + p.from, p.length);
    return applyLanguagePatches(buffer);
}

// The language file starts with a u32 count of 12-byte entries; each entry's first two words are a
// language code and the offset of a patch list in the same file. The patches copy bytes from the
// language file itself and are bounded by the build's block size, not by the client room.
Result ParamFile::applyLanguagePatches(std::uint8_t* block) {
    if (!haveLanguage_ || languageCode_ == 0) return kFailure;
    const std::vector<std::uint8_t>& f = language_;
    if (f.size() < 4) return kFailure;
    const std::uint32_t count = u32At(f, 0);
    if (count > (f.size() - 4) / 12) return kFailure;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 4 + 12 * std::size_t(i);
        // Only the first entry carrying the code is applied; if no entry matches, the call fails.
        if (u32At(f, entry) != languageCode_) continue;
        const std::uint32_t list = u32At(f, entry + 4);
        if (std::uint64_t(list) + 4 > f.size()) return kFailure;
        const std::uint32_t n = u32At(f, list);
        // This bounds n in the same way as the set's patch count, measured from the list offset.
        if (n > (f.size() - list - 4) / 12) return kFailure;
        std::vector<PatchEntry> patches;
        if (!readPatchList(f, std::size_t(list) + 4, n, f.size(), patches)) return kFailure;
        for (const PatchEntry& p : patches) std::memcpy(block + p.to, f.data() + p.from, p.length);
        return kOk;
    }
    return kFailure;
}

}  // namespace rawdev
