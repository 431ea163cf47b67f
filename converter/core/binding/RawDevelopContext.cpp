// The binding's life, loading and opening the library, its parameter block.
#include "RawDevelopContext.h"

#include <cstring>
#include <new>

#include "ConverterAlerts.h"
#include "Edition.h"
#include "File.h"
#include "WinFile.h"

namespace converter {

namespace {

// The process-wide side of the binding: one library at a time.
struct BoundLibrary {
    // Non-null exactly while a library is loaded; bindLibrary returns at once while it is set.
    HMODULE module = nullptr;
    // Indexed by entry-point number; an entry stays null when its export is not looked up or not
    // found.
    FARPROC entries[kEntryPointCount] = {};
    // Set when descent returns 0, and cleared by a successful ascent or by unload.
    bool open = false;
    std::unique_ptr<char[]> name;  // the current library name, none when cleared
};
// Every context shares this one record.
BoundLibrary g_library;

// This holds the latest constructed context; a destructor clears it only if it still points to
// that context.
RawDevelopContext* g_instance = nullptr;

// The profile library is tried beside the program first, then by the system's search; the file
// name is used inside the temporary folder.
const char kProfileLibrary[] = "KVDVTICC.DLL";
const char kProfileFile[] = "_QUORIVAN_DVT.ICC";
// The smallest complete ICC profile: its 128-byte header.
constexpr std::uint32_t kProfileHeaderBytes = 128;

// Reads 4 bytes most-significant first; an ICC profile stores its size that way in its first
// header word.
std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The folder part of a program path, with its trailing backslash ("" when
// the path has none).
std::string folderOf(const std::string& path) {
    std::size_t cut = std::string::npos;
    // CharNextA steps whole multibyte characters, so a trail byte equal to a backslash is never
    // taken as a separator. For example, a path ending in \app\run.exe keeps everything through
    // \app\.
    for (const char* p = path.c_str(); *p; p = CharNextA(p))
        if (*p == '\\') cut = static_cast<std::size_t>(p - path.c_str());
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Writes the output profile of the opening text (chosen by its tenth
// character) from the profile library's raw-data resources into the
// temporary folder.  The library is mapped as data, so none of its code
// runs; a length word outside 128 and the resource's size writes nothing,
// and a failed or short write leaves no partial profile behind.
void writeOutputProfile(const char* text, const std::string& programFolder) {
    // A null text, as handed by the information-only opening, writes nothing.
    if (!text) return;
    HMODULE resources = nullptr;
    if (!programFolder.empty())
        resources = LoadLibraryExA((programFolder + kProfileLibrary).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!resources) resources = LoadLibraryExA(kProfileLibrary, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!resources) return;
    const char* resource = "PROFILE_DATA_SRGB";
    if (std::strlen(text) >= 10) {
        // Any text shorter than 10 characters, or with a different tenth character, keeps the
        // default resource.
        if (text[9] == 'A') resource = "PROFILE_DATA_ADOBE";
        else if (text[9] == 'P') resource = "PROFILE_DATA_PELLORA";
    }
    HRSRC found = FindResourceA(resources, resource, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    HGLOBAL loaded = found ? LoadResource(resources, found) : nullptr;
    const auto* data = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    const DWORD available = found ? SizeofResource(resources, found) : 0;
    if (data && available >= 4) {
        const std::uint32_t length = be32(data);
        // The length word must cover at least the header and no more than the resource holds, so
        // WriteFile never reads past the resource.
        if (length >= kProfileHeaderBytes && length <= available) {
            std::string path;
            // tempDirectory may throw, and the catch turns that into an empty path.
            try {
                framework::Ref<framework::File> temp(framework::WinFile::tempDirectory());
                path = static_cast<framework::WinFile*>(temp.get())->path();
            } catch (...) {
                // No temporary folder: no profile.
            }
            if (!path.empty()) {
                if (path.back() != '\\') path += '\\';
                path += kProfileFile;
                // CREATE_ALWAYS replaces a profile left by an earlier opening.
                HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
                if (out != INVALID_HANDLE_VALUE) {
                    DWORD written = 0;
                    // A short write counts as a failure.
                    const bool ok = WriteFile(out, data, length, &written, nullptr) && written == length;
                    const bool closed = CloseHandle(out) != 0;
                    if (!ok || !closed) DeleteFileA(path.c_str());
                }
            }
        }
    }
    // The resource pointer belongs to the mapped module and is not used after this.
    FreeLibrary(resources);
}

}  // namespace

FARPROC RawDevelopContext::entryAddress(unsigned index) {
    // An out-of-range index gives null instead of reading past the table.
    return index < kEntryPointCount ? g_library.entries[index] : nullptr;
}

RawDevelopContext::RawDevelopContext() {
    // The uint16 cast wraps each index, so the 196608 entries hold three runs of 0 to 65535.
    userCurves_.resize(3 * 65536);
    for (std::size_t i = 0; i < userCurves_.size(); ++i) userCurves_[i] = static_cast<std::uint16_t>(i);
    resetToneCurve();
    // Construction makes this the instance and registers it with the toolkit; the destructor
    // undoes both.
    g_instance = this;
    toolkit::registerRawFileBinding(this);
}

RawDevelopContext::~RawDevelopContext() {
    // shutdown frees the file and buffers first; unloadLibrary then ends an open session with
    // ascent before freeing the module.
    shutdown();
    unloadLibrary();
    toolkit::unregisterRawFileBinding(this);
    if (g_instance == this) g_instance = nullptr;
}

RawDevelopContext* RawDevelopContext::instance() { return g_instance; }

// ---- names ----

const char* RawDevelopContext::libraryName() { return g_library.name.get(); }

void RawDevelopContext::setLibraryNameOnly(const char* name) {
    // A null name clears the stored one.
    if (!name) {
        g_library.name.reset();
        return;
    }
    std::unique_ptr<char[]> copy(new char[std::strlen(name) + 1]);
    std::strcpy(copy.get(), name);
    g_library.name = std::move(copy);
}

int RawDevelopContext::setLibraryName(const char* name) {
    setLibraryNameOnly(name);
    // While a library is already loaded, bindLibrary returns 0 without loading the new name.
    return bindLibrary();
}

void RawDevelopContext::clearLibraryName() { g_library.name.reset(); }

// ---- binding ----

int RawDevelopContext::programFile(std::string& path) const {
    // A stored program path takes precedence over the module's own path.
    if (!programPath_.empty()) {
        path = programPath_;
        return 0;
    }
    char text[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, text, MAX_PATH);
    if (n == 0) return static_cast<int>(GetLastError());
    // GetModuleFileNameA returns the buffer size when it truncates, so n reaching MAX_PATH means
    // the path did not fit.
    if (n >= MAX_PATH) return ERROR_INSUFFICIENT_BUFFER;
    path = text;
    return 0;
}

int RawDevelopContext::libraryPath(std::string& path) const {
    std::string program;
    if (const int error = programFile(program)) return error;
    if (!g_library.name) return ERROR_MOD_NOT_FOUND;
    // The library is resolved only beside the program, not by the system's search.
    path = folderOf(program) + g_library.name.get();
    return 0;
}

bool RawDevelopContext::isLibraryLoaded() { return g_library.module != nullptr; }
bool RawDevelopContext::isBound(unsigned index) {
    return index < kEntryPointCount && g_library.entries[index] != nullptr;
}

int RawDevelopContext::bindLibrary() {
    if (g_library.module) return 0;
    // Only a failure from this call is reported; a missing required export leaves the module
    // loaded, so later calls return 0 without checking again.
    lastBindError_ = 0;
    std::string path;
    if (const int error = libraryPath(path)) {
        lastBindError_ = error;
        return lastBindError_;
    }
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        lastBindError_ = static_cast<int>(GetLastError());
        return lastBindError_;
    }
    g_library.module = module;
    const auto look = [this, module](unsigned i, bool required) {
        g_library.entries[i] = GetProcAddress(module, entryPointName(i));
        if (!g_library.entries[i] && required) {
            const DWORD error = GetLastError();
            // Some failures leave the last error at 0; ERROR_PROC_NOT_FOUND stands in then, so a
            // missing required export never reads as success.
            lastBindError_ = error ? static_cast<int>(error) : ERROR_PROC_NOT_FOUND;
        }
    };
    // An edition that binds fewer exports never looks the others up: they
    // stay unbound.
    const EditionRecord& e = edition();
    if (e.boundExports) {
        // Edition indexes outside the table are skipped.
        for (unsigned k = 0; k < e.boundExportCount; ++k)
            if (e.boundExports[k].index < kEntryPointCount) look(e.boundExports[k].index, e.boundExports[k].required);
    } else {
        for (unsigned i = 0; i < kEntryPointCount; ++i) look(i, !isOptionalEntryPoint(i));
    }
    return lastBindError_;
}

void RawDevelopContext::unloadLibrary() {
    // The parameters and buffers are dropped even when no library is loaded.
    parametersLoaded_ = false;
    freeBuffers();
    paramBlock_.clear();
    paramBlock_.shrink_to_fit();
    if (!g_library.module) return;
    HMODULE module = g_library.module;
    g_library.module = nullptr;
    if (g_library.open) {
        // ascent is looked up here, before the entry table is cleared below.
        if (auto ascent = entry<KVQvrAscentFn>(kAscent)) ascent();
        g_library.open = false;
    }
    for (FARPROC& e : g_library.entries) e = nullptr;
    FreeLibrary(module);
}

void RawDevelopContext::closeFile() {
    current_.zoom = 0.0;
    regionMode_ = false;
    // If the close export is unbound, fileOpen_ stays true.
    if (fileOpen_) {
        if (auto close = entry<KVQvrOyabicchaFn>(kOyabiccha)) {
            if (fileRecord_.object) close(&fileRecord_);
            fileOpen_ = false;
        }
    }
    imageInfo_.clear();
    imageInfo_.shrink_to_fit();
}

void RawDevelopContext::freeBuffers() {
    // The file is closed before its buffers are released.
    closeFile();
    freeBitmaps();
    planeBuffer_.release();
    std::vector<std::uint16_t>().swap(reducedSamples_);
    // These reset values make the next development redo the planes.
    reducedChoice_ = -1;
    current_.redevelopPlanes = 1;
    current_.analysisImage.release();
    current_.displayImage.release();
    std::vector<std::uint32_t>().swap(regionIndexes_);
    rawSamples_.release();
    rawDataLoaded_ = false;
    // Swapping with an empty vector releases the capacity as well as the contents.
    std::vector<rawdev::DevelopSize>().swap(developSizes_);
    grayBuffer_.reset();
    filePrepared_ = false;
}

void RawDevelopContext::shutdown() {
    closeFile();
    freeBuffers();
    clearLibraryName();
}

// ---- opening ----

const char* RawDevelopContext::colourSpaceText(int index) {
    const EditionRecord& e = edition();
    // An out-of-range index gives an empty string.
    return index >= 0 && index < e.colourSpaceCount ? e.colourSpaces[index] : "";
}

std::int16_t RawDevelopContext::selectColourSpace(int index) {
    const EditionRecord& e = edition();
    if (index < 0 || index >= e.colourSpaceCount) return -1;
    // The index is kept even if initLibrary then fails.
    colourSpace_ = index;
    // Index 0 hands no text: the library opens for information only.
    return initLibrary(index == 0 ? nullptr : e.colourSpaces[index]);
}

std::int16_t RawDevelopContext::initLibrary(const char* text) {
    // A library that is not loaded or is already open answers -1 without calling descent.
    if (!g_library.module || g_library.open) return -1;
    auto descent = entry<KVQvrDescentFn>(kDescent);
    if (!descent) return -1;
    const std::int16_t result = descent(text);
    // The profile is written whatever descent returned.
    if (edition().writesOutputProfile) {
        std::string program;
        writeOutputProfile(text, programFile(program) == 0 ? folderOf(program) : std::string());
    }
    if (result == 0) {
        g_library.open = true;
        colourSpaceText_ = text ? text : "";
    }
    return result;
}

std::int16_t RawDevelopContext::closeLibrary() {
    // With nothing open this answers 0; a successful close also marks the parameters unloaded,
    // since they were read during that session.
    if (!g_library.module || !g_library.open) return 0;
    auto ascent = entry<KVQvrAscentFn>(kAscent);
    if (!ascent) return -1;
    const std::int16_t result = ascent();
    if (result == 0) {
        g_library.open = false;
        parametersLoaded_ = false;
    }
    return result;
}

std::int16_t RawDevelopContext::endSession() {
    // Unlike closeLibrary, this skips the loaded and open checks and keeps parametersLoaded_.
    auto ascent = entry<KVQvrAscentFn>(kAscent);
    if (!ascent) return -1;
    const std::int16_t result = ascent();
    if (result == 0) g_library.open = false;
    return result;
}

bool RawDevelopContext::libraryOpen() { return g_library.open; }

bool RawDevelopContext::hasEntryCount() const { return isBound(kAnchor); }
bool RawDevelopContext::hasEntryList() const { return isBound(kEntry); }

std::int16_t RawDevelopContext::countParameterEntries(std::int32_t* count) {
    auto anchor = entry<KVQvrAnchorFn>(kAnchor);
    // The answer is -1 when no library is loaded or the export is unbound.
    return g_library.module && anchor ? anchor(count) : -1;
}

std::int16_t RawDevelopContext::readParameterEntries(char* buffer) {
    auto list = entry<KVQvrEntryFn>(kEntry);
    return g_library.module && list ? list(buffer) : -1;
}

void RawDevelopContext::setMonitorProfile(const char* name) { monitorProfile_ = name ? name : ""; }

std::uint32_t RawDevelopContext::interfaceVersion() {
    auto napoleon = entry<KVQvrNapoleonFn>(kNapoleon);
    if (!napoleon) return 0;
    std::int32_t pair[2] = {};
    // The answer is the first of the two words, or 0 on failure.
    if (napoleon(pair) != 0) return 0;
    return static_cast<std::uint32_t>(pair[0]);
}

std::int16_t RawDevelopContext::convertInOneCall(const rawdev::OutputDescriptor* descriptor,
                                                 KVQvrProgressFn callback) {
    auto mantaray = entry<KVQvrMantarayFn>(kMantaray);
    if (!mantaray) return -1;
    // The info block is zeroed before each one-call conversion, and a missing parameter block is
    // passed as null.
    std::memset(infoBlock_, 0, sizeof infoBlock_);
    return mantaray(&fileRecord_, paramBlock_.empty() ? nullptr : paramBlock_.data(), descriptor, callback);
}

// ---- parameters ----

unsigned RawDevelopContext::grayCount() const {
    const std::int32_t n = figures_[0];
    // The count is clamped to [0, kMaxGrayRecords]; for example, -3 gives 0.
    return n <= 0 ? 0u : n > static_cast<std::int32_t>(kMaxGrayRecords) ? kMaxGrayRecords : static_cast<unsigned>(n);
}

void RawDevelopContext::resetToneCurve() {
    // The curve is reset to a straight line between its two corner points.
    curvePoints_.assign({{0, 0}, {65536, 65536}});
    toneUndoKept_ = false;
}

void RawDevelopContext::resetWhitePoint() {
    whitePoint_[0] = whitePoint_[1] = 0;
    whiteUndoKept_ = false;
}

int RawDevelopContext::loadLibraryParameters() {
    // Every reset below happens before the library check, so a failed load still leaves the
    // defaults.
    parametersLoaded_ = false;
    failureShown_ = 0;
    try {
        freeBuffers();
        std::memset(static_cast<void*>(&record_), 0, sizeof record_);
        for (std::size_t i = 0; i < userCurves_.size(); ++i)
            userCurves_[i] = static_cast<std::uint16_t>(i);
        current_.pickRequest = 0;
        std::memset(current_.grayPoints, 0, sizeof current_.grayPoints);
        current_.grayPointSet = 0;
        current_.customSettings = current_.toneMode = current_.whiteBalanceMode = 0;
        current_.sharpnessCustom = current_.colourCustom = current_.sensitizationCustom = 0;
        regionMode_ = sizeFound_ = previewValid_ = false;
        previewSizeChoice_ = 0;
        resetWhitePoint();
        whitePointScale_ = 100;
        resetToneCurve();

        if (!g_library.module || !g_library.open) return reportLibraryError(-1);
        // Without the preview's services the block and the version are all
        // there is to load.
        const bool lists = edition().bindingServesPreview;
        auto blenny = entry<KVQvrBlennyFn>(kBlenny);
        auto mandarin = entry<KVQvrMandarinFn>(kMandarin);
        auto nejirinbou = entry<KVQvrNejirinbouFn>(kNejirinbou);
        if (!blenny || !mandarin || (lists && !nejirinbou)) return reportLibraryError(-1);

        std::int32_t size = 0;
        // Library failures are thrown as their code and turned into a message by the catch.
        if (std::int16_t r = blenny(&size)) throw static_cast<int>(r);
        if (size <= 0) throw -1;
        // The size is rounded up to a multiple of 4; for example, 13 becomes 16.
        const std::size_t rounded = (static_cast<std::size_t>(size) + 3) & ~std::size_t(3);
        paramBlock_.clear();
        paramBlock_.shrink_to_fit();
        try {
            paramBlock_.assign(rounded, 0);
        } catch (const std::bad_alloc&) {
            // An allocation failure shows the insufficient-memory message.
            return reportLibraryError(-2);
        }
        if (std::int16_t r = mandarin(paramBlock_.data())) throw static_cast<int>(r);
        if (lists)
            if (std::int16_t r = loadOptionLists()) throw static_cast<int>(r);

        // napoleon's result is ignored, so version_ is left as it was if the call fails.
        if (auto napoleon = entry<KVQvrNapoleonFn>(kNapoleon)) napoleon(version_);
        if (lists)
            if (std::int16_t r = nejirinbou(paramBlock_.data(), figures_)) throw static_cast<int>(r);
        grayBuffer_.reset();
        parametersLoaded_ = true;
        return 0;
    } catch (int code) {
        // A count the library could not give has shown its message while
        // the lists were read: the load fails with it, and one box says so.
        if (failureShown_ != 0) return failureShown_;
        return reportLibraryError(static_cast<std::int16_t>(code));
    }
}

int RawDevelopContext::reportLibraryError(int code) {
    // 0 and -11 (stopped) show nothing; -2 shows the memory message, and every other code the
    // aborted one.
    if (code == 0 || code == -11) return 0;
    const int message = code == -2 ? kMsgInsufficientMemory : kMsgProcessAborted;
    showAlertById(message);
    // The catch in loadLibraryParameters reads this so that only one box is shown.
    failureShown_ = message;
    return message;
}

// ---- stop flags ----

void RawDevelopContext::setInterrupt(bool on) {
    interrupt_.store(on ? 1 : 0);
    // Clearing interrupt also clears abort, and setting abort also sets interrupt, so abort never
    // stays on without interrupt.
    if (!on) abort_.store(0);
}

void RawDevelopContext::setAbort(bool on) {
    abort_.store(on ? 1 : 0);
    if (on) interrupt_.store(1);
}

}  // namespace converter
