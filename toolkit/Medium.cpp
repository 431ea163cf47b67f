/*
 * Picks a medium's kind from its file name's extension through the medium type table, builds the
 * medium with that row's factory, and keeps the file's name, time and size. Each table row holds a
 * NUL-separated extension list, compared without case for single-byte characters and exactly for
 * double-byte ones; mediumTypeOfName and knownExtension both go through extensionDot and rowLists.
 * check opens the file once through the raw-file binding, records usable or refused in
 * checkStatus_, and shows a program string on failure. infoLine and setInfoText build the
 * size-and-date line from a loaded format, cut to a byte limit at a whole character.
 */
#include "Medium.h"

#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "Alert.h"
#include "AnsiText.h"
#include "DateTexts.h"
#include "Failure.h"
#include "FileFacts.h"
#include "LibraryMessages.h"
#include "Loader.h"
#include "QVRFile.h"
#include "RawFileBinding.h"
#include "TextLabel.h"
#include "WinFile.h"

namespace toolkit {

namespace {

constexpr char kMediumImage[] = "Medium::image";
// Program strings of the information line, loaded into buffers of this size.
constexpr int kInfoFormatBuffer = 64;
constexpr int kInfoSizeTimeFormat = 72;  // "%d KB   %s %s"
// The information line is at most this many bytes.
constexpr int kInfoLineBytes = 511;
constexpr int kDateBuffer = 65;

// new(nothrow) answers null on failure, and createFor turns that into an exception through
// throwIfNull.
Medium* makeQvrFile() { return new (std::nothrow) QVRFile; }

// The message of a check's open result.  A check opens one file, so what
// the library says about that file skips the file and does not end the
// program: kFailure (it cannot open the file at all: gone since it was
// queued, locked) and kShortIo (the file reads short) as an unusable file,
// kForeignCamera as a file of another camera.
int checkMessage(int result) {
    switch (result) {
    case library_result::kFailure:
    case library_result::kShortIo: return Medium::kRefusedFile;
    case library_result::kForeignCamera: return Medium::kOtherCameraFile;
    // Any other result gets the library's general message.
    default: return messageForLibraryResult(result);
    }
}

// Whether the extension at `extension` is `listed`: single-byte characters
// compared without case, double-byte ones exactly.
bool sameExtension(const char* extension, const char* listed) {
    const unsigned page = ansiCodePage();
    while (*extension && *listed) {
        const int step = ansiCharLength(extension, page);
        // Both strings are walked one character at a time in the same code page; a double-byte
        // character in one against a single byte in the other is a mismatch.
        if (step != ansiCharLength(listed, page)) return false;
        if (step == 2) {
            if (extension[0] != listed[0] || extension[1] != listed[1]) return false;
        } else {
            const auto a = static_cast<unsigned char>(extension[0]);
            const auto b = static_cast<unsigned char>(listed[0]);
            // Only ASCII A to Z are folded, so other single-byte letters must match exactly.
            const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
            if (lower(a) != lower(b)) return false;
        }
        extension += step;
        listed += step;
    }
    // The strings are equal only if both end together, so "JP" against "JPG" fails here.
    return *extension == 0 && *listed == 0;
}

bool rowLists(int row, const char* extension) {
    const char* list = kMediumTypes[row].extensions;
    if (!list) return false;
    // Each literal such as "JPG\0" holds one name and then the literal's own NUL, the empty entry
    // that stops this loop; a row with null extensions, like row 3, lists nothing.
    for (const char* e = list; *e; e += std::strlen(e) + 1)
        if (sameExtension(extension, e)) return true;
    return false;
}

// The offset of the extension's dot in `name`, or -1 (none, or only a
// leading dot).
int extensionDot(const char* name) {
    const int dot = findLastAnsi(name, '.');
    // A dot at offset 0, as in ".jpg", is not an extension, so such names have no kind.
    return dot > 0 ? dot : -1;
}

// Whether the loader has program string `id` (alerts of missing strings show nothing).
bool hasProgramString(int id) {
    framework::Loader* loader = framework::Loader::current();
    if (!loader) return false;
    char text[8] = {};
    loader->loadString(id, text, sizeof text);
    // Only the first byte matters, so an 8-byte buffer is enough; having no loader counts as
    // having no string.
    return text[0] != 0;
}

}  // namespace

const framework::Key Medium::image(kMediumImage);

// The row indices are the kinds, so row 2 must stay the raw row for kRawKind; only that row has a
// factory, so createFor makes media for that extension alone.
const MediumType kMediumTypes[kMediumTypeCount] = {
    {"JPG\0", nullptr}, {"TIF\0", nullptr}, {"QVR\0", makeQvrFile}, {nullptr, nullptr},
    {"BMP\0", nullptr}, {"FPX\0", nullptr}, {"AVI\0", nullptr},     {"MOV\0", nullptr},
    {"MPG\0", nullptr}, {"ASF\0", nullptr}, {"WMV\0", nullptr},     {"WAV\0", nullptr},
    {"MP3\0", nullptr},
};

int mediumTypeOfName(const char* name) {
    if (!name) return -1;
    const int dot = extensionDot(name);
    if (dot < 0) return -1;
    for (int row = 0; row < kMediumTypeCount; ++row)
        if (rowLists(row, name + dot + 1)) return row;
    return -1;
}

int mediumTypeOfFile(framework::File& file) { return mediumTypeOfName(file.name()); }

Medium::~Medium() = default;

Medium* Medium::createFor(const char* name, framework::File::Directory& directory) {
    framework::Ref<framework::File> file(directory.child(name));
    if (!file) return nullptr;
    auto* storage = framework::lookupAs<framework::File::Storage>(file.get(), framework::File::storage);
    if (!storage) return nullptr;
    const int row = mediumTypeOfFile(*file);
    // Null comes back without a throw for a missing child, a child without storage, or an
    // extension whose row is missing or has no factory.
    if (row < 0 || !kMediumTypes[row].factory) return nullptr;
    // Fresh holds the new medium uncounted, so an exception below destroys it.
    framework::Fresh<Medium> medium(framework::throwIfNull(kMediumTypes[row].factory()));
    try {
        medium->setFile(*file);
        medium->file_ = file.get();
        medium->folder_ = directory.file();
        medium->storageSize_ = storage->size();
    } catch (...) {
        // Any exception from these steps, kNoMemory from the name copy included, is replaced by
        // kCleanedUp.
        framework::fail(framework::kCleanedUp);
    }
    return medium.release();
}

framework::Point Medium::size() { return framework::Point::zero; }

int Medium::fourthQuery() { return -1; }

void* Medium::lookup(const framework::Key& key) {
    if (key == image) return this;
    return framework::RefObject::lookup(key);
}

const char* Medium::knownExtension() {
    const char* n = name_.get();
    if (!n) return "";
    const char* end = n + std::strlen(n);
    const int dot = extensionDot(n);
    if (dot < 0) return end;
    const int row = kind();
    // Answers a pointer into name_, valid only while the name lives. E.g. "a.QVR" on a medium
    // whose kind lists QVR gives ".QVR", while "a.jpg" on it gives the name's end, an empty
    // string.
    return row >= 0 && row < kMediumTypeCount && rowLists(row, n + dot + 1) ? n + dot : end;
}

void Medium::setFile(framework::File& file) {
    const char* n = file.name();
    std::unique_ptr<char[]> copy;
    if (n && n[0]) {
        copy.reset(framework::throwIfNull(new (std::nothrow) char[std::strlen(n) + 1]));
        std::strcpy(copy.get(), n);
    }
    // The name is copied and the time is read before either member changes, so a failure leaves
    // the old name and time in place; an empty name leaves name_ null.
    const std::time_t time = framework::fileModifiedTime(file);
    name_ = std::move(copy);
    modifiedTime_ = time;
}

void Medium::fileObject(framework::Ref<framework::File>& result) {
    auto* directory = framework::lookupAs<framework::File::Directory>(folder_.get(), framework::File::directory);
    if (!directory) framework::fail(framework::kPathNotFound);
    // Finds the file again through the folder by name, rather than using file_; result gets
    // whatever child answers, which may be null.
    result = directory->child(name_.get());
}

int Medium::isFile(framework::File* other) {
    if (!other) return 0;
    try {
        framework::Ref<framework::File> own;
        fileObject(own);
        return own ? own->sameAs(*other) : 0;
    } catch (...) {
        // Any exception from the lookup counts as not the same file, as does a null lookup.
        return 0;
    }
}

int Medium::check(framework::Object*) {
    // Only the first call tests; later calls answer 0, even for a refused medium, so a refusal is
    // reported once.
    if (checkStatus_ != kUntested) return 0;
    int code = 0;
    try {
        framework::Ref<framework::File> own;
        fileObject(own);
        auto* spec = framework::lookupAs<framework::WinFile::Spec>(own.get(), framework::WinFile::spec);
        RawFileBinding* binding = rawFileBinding();
        // A missing binding and a file without a path spec both fail as kNoMemory and land in the
        // catch below.
        if (!binding || !spec) framework::fail(framework::kNoMemory);
        const int result = binding->openRawFile(spec->path());
        if (result == 0) {
            checkStatus_ = kUsable;
            return 0;
        }
        // With the library open the result is mapped by checkMessage; otherwise the failure is
        // kCheckFailed, whatever the result was.
        framework::fail(binding->isLibraryOpen() ? checkMessage(result) : kCheckFailed);
    } catch (int thrown) {
        code = thrown;
    }
    // A thrown 0 leaves the medium untested, so a later check tries again.
    if (code == 0) return 0;
    checkStatus_ = kRefused;
    // The message id is the code's last three digits, so kRefusedFile (1512) uses string 512.
    const int id = code % 1000;
    if (hasProgramString(id)) framework::alertById(id, 0, name_ ? name_.get() : "");
    return code;
}

void Medium::infoLine(TextLabel& text) {
    text.setText("");
    // A refused medium keeps the empty text.
    if (checkStatus_ == kRefused) return;
    char date[kDateBuffer] = {};
    char time[kDateBuffer] = {};
    framework::formatDate(modifiedTime_, date, sizeof date);
    framework::formatTime(modifiedTime_, time, sizeof time);
    // Bytes become KB by integer division, so 1500 bytes show as 1 KB.
    setInfoText(text, kInfoSizeTimeFormat, static_cast<int>(storageSize_ / 1024), date, time);
}

void Medium::setInfoText(TextLabel& text, int formatId, ...) {
    char format[kInfoFormatBuffer];
    TextLabel::loadStringInto(formatId, format, sizeof format);
    va_list arguments;
    va_start(arguments, formatId);
    std::string line;
    try {
        line = formatText(format, arguments);
    } catch (...) {
        va_end(arguments);
        throw;
    }
    // va_end runs on both the normal path and the exception path, since every va_start needs one.
    va_end(arguments);
    if (static_cast<int>(line.size()) > kInfoLineBytes) {
        // Cut before the character that would cross the limit.
        int kept = 0;
        while (kept < kInfoLineBytes) {
            const int step = ansiCharLength(line.c_str() + kept);
            if (kept + step > kInfoLineBytes) break;
            kept += step;
        }
        // E.g. if a double-byte character starts at byte 510, kept stops at 510 because 510 + 2
        // passes 511, so the line keeps 510 bytes and no split character.
        line.resize(static_cast<std::size_t>(kept));
    }
    text.setText(line.c_str());
}

}  // namespace toolkit
