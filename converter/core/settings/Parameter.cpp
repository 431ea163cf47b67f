/*
 * Keeps the converter's settings in the current user's registry: a window rectangle under the
 * program key and, per library, an entry that readEntry fills and writeRegistry writes back. Every
 * typed reader goes through readExactly, which asks for a value's type and size first and reads
 * only when both match, so a value of the wrong shape leaves its destination as it was. Entries
 * sit in a list guarded by entriesGuard_. addEntry finds or appends under that lock, and readEntry
 * takes it again only to rename an entry. OpenKey closes each key it opened when its scope ends.
 */
#include "Parameter.h"

#include <cstring>
#include <new>
#include <vector>

#include "Application.h"
#include "Edition.h"
#include "Failure.h"
#include "RegistryValues.h"
#include "SettingsRecord.h"

namespace converter {

namespace {

constexpr char kSelfText[] = "Parameter::self";

constexpr char kWindowRect[] = "WINDOWRECT";
constexpr char kParamSize[] = "PARAM SIZE";
constexpr char kParam[] = "PARAM";
constexpr char kParamDll[] = "PARAM DLL";
constexpr char kOutSpace[] = "OutSpace";
constexpr char kOutBits[] = "OutBits";
constexpr char kOutFormat[] = "OutFormat";
constexpr char kOutMode[] = "OutMode";
constexpr char kEnableIcm[] = "EnableICM";
constexpr char kRotate[] = "Rotate";

// Closes a key at the end of a scope.
class OpenKey {
public:
    OpenKey() = default;
    // The destructor closes the key only when one is held, so an OpenKey whose open or create was
    // never called or failed before setting key_ closes nothing.
    ~OpenKey() {
        if (key_) RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    // Opens the path below HKEY_CURRENT_USER with read access only; answers whether the open
    // succeeded.
    bool openForReading(const std::string& path) {
        return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key_) == ERROR_SUCCESS;
    }
    // Opens the path for writing, making it first when it is missing; REG_OPTION_NON_VOLATILE
    // keeps a new key in the stored registry.
    bool create(const std::string& path) {
        return RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE,
                               KEY_WRITE, nullptr, &key_, nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The value's type and size, false when it does not exist.
bool valueShape(HKEY key, const char* name, DWORD& type, DWORD& size) {
    // With a null data buffer the query only reports the value's size in bytes, so size starts at
    // 0 and comes back with the length the value needs.
    size = 0;
    return RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

// Two queries: the first checks the shape without reading, and the second reads at most wantedSize
// bytes. Type and length are checked again after the read because the value may be rewritten
// between the two queries. Example: a REG_DWORD of 4 bytes passes for a 4-byte buffer, while a
// REG_DWORD asked for as REG_BINARY, or 8 bytes asked for as 4, fails before any byte is read.
bool readExactly(HKEY key, const char* name, DWORD wantedType, void* buffer, DWORD wantedSize) {
    DWORD type = 0, size = 0;
    if (!valueShape(key, name, type, size) || type != wantedType || size != wantedSize) return false;
    DWORD read = wantedSize;
    return RegQueryValueExA(key, name, nullptr, &type, static_cast<BYTE*>(buffer), &read) == ERROR_SUCCESS &&
           type == wantedType && read == wantedSize;
}

}  // namespace

// The key that lookup compares against; the same key is used to register the object with the
// application and to find it again.
const framework::Key Parameter::self(kSelfText);

// ---- typed readers ----

bool readRegistryDword(HKEY key, const char* name, std::uint32_t& value) {
    // The value goes into a local first, so the caller's variable changes only after a complete,
    // matching read.
    std::uint32_t read = 0;
    if (!readExactly(key, name, REG_DWORD, &read, sizeof read)) return false;
    value = read;
    return true;
}

bool readRegistryShort(HKEY key, const char* name, std::uint16_t& value) {
    std::uint32_t read = 0;
    if (!readRegistryDword(key, name, read)) return false;
    // Only the low 16 bits are kept: a stored 0x00012345 gives 0x2345.
    value = static_cast<std::uint16_t>(read & 0xFFFF);
    return true;
}

bool readRegistryBlock(HKEY key, const char* name, void* buffer, DWORD size) {
    // A zero size is refused outright, so an empty REG_BINARY is never taken as a block.
    if (size == 0) return false;
    // Read aside first: a value that changes between the two queries leaves
    // the caller's buffer as it was.
    std::vector<std::uint8_t> bytes(size);
    if (!readExactly(key, name, REG_BINARY, bytes.data(), size)) return false;
    std::memcpy(buffer, bytes.data(), size);
    return true;
}

bool readRegistryRect(HKEY key, const char* name, framework::Rectangle& rect) {
    // Four 32-bit corners make the 16 bytes that "WINDOWRECT" must hold exactly; they are passed
    // to set in stored order: left, top, right, bottom.
    std::int32_t corners[4] = {};
    if (!readRegistryBlock(key, name, corners, sizeof corners)) return false;
    rect.set(corners[0], corners[1], corners[2], corners[3]);
    return true;
}

bool readRegistryText(HKEY key, const char* name, std::string& text) {
    framework::HeapBuffer buffer;
    // A missing value or one of another type fails here and leaves text unchanged.
    if (!framework::readRegistryBinary(key, name, buffer, REG_SZ)) return false;
    text.assign(reinterpret_cast<const char*>(buffer.data()));  // the reader ends it in a NUL
    return true;
}

// ---- ParameterEntry ----

ParameterEntry::ParameterEntry(const char* libraryName) : name(libraryName ? libraryName : "") {}

// The old block is always freed first, so after this call the entry holds either a fresh zeroed
// block of blockSize bytes or none. A blockSize of 0 or below is answered as it is, with no
// allocation. When nothrow new fails, blockSize is set to 0 before the failure is raised, so the
// entry never claims bytes it does not have.
int ParameterEntry::allocateBlock() {
    freeBlock();
    if (blockSize <= 0) return blockSize;
    block.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(blockSize)]());
    if (!block) {
        blockSize = 0;
        framework::fail(framework::kNoMemory);
    }
    return blockSize;
}

void ParameterEntry::freeBlock() { block.reset(); }

// ---- Parameter ----

Parameter::Parameter(const char* programKey) : programKey_(programKey ? programKey : kProgramKey) {}

// Answers the object itself for its own key and leaves every other key to the base class.
void* Parameter::lookup(const framework::Key& key) {
    if (key == self) return this;
    return framework::RefObject::lookup(key);
}

// Null when there is no current application. Otherwise it asks the entity registered under
// Parameter::self to answer that same key, so the result is null when nothing or something else is
// registered there.
Parameter* currentParameter() {
    framework::Application* application = framework::Application::current();
    if (!application) return nullptr;
    return framework::lookupAs<Parameter>(application->findEntity(Parameter::self), Parameter::self);
}

// Drops the last four characters of the name and appends the rest to the program key: "LIB.DLL"
// gives the program key plus "LIB". A null name or one of four characters or fewer adds nothing,
// giving the program key itself, the key that also holds "WINDOWRECT".
std::string Parameter::entryKeyName(const char* name) const {
    const std::string library = name ? name : "";
    return programKey_ + (library.size() > 4 ? library.substr(0, library.size() - 4) : std::string());
}

void Parameter::readWindowRect() {
    OpenKey key;
    // A missing program key leaves windowRect as it was.
    if (!key.openForReading(programKey_)) return;
    readRegistryRect(key.get(), kWindowRect, windowRect);
}

int Parameter::readEntry(const char* name) {
    const EditionRecord& e = edition();
    // When the edition sets a shortest name, a null or shorter name is refused before the registry
    // is touched. A shortest name of 0 turns the check off.
    if (e.shortestEntryName && (!name || std::strlen(name) < e.shortestEntryName)) return 0;
    OpenKey key;
    // A missing key answers 0 before addEntry, so no entry is made for a library that has never
    // been saved.
    if (!key.openForReading(entryKeyName(name))) return 0;
    // From here on the entry exists even if every read below fails.
    ParameterEntry* entry = addEntry(name);

    // The block is a settings record or nothing: a size or value of any
    // other length is not taken (it would size an allocation or leave a
    // short record behind that is later read as a whole one).
    std::uint32_t size = static_cast<std::uint32_t>(entry->blockSize);
    // The candidate size starts as the entry's current blockSize. When "PARAM SIZE" is missing,
    // the earlier size is what gets compared with the record's size.
    readRegistryDword(key.get(), kParamSize, size);
    // The block is dropped before the size test, so any size other than kSettingsRecordSize ends
    // with no block and blockSize 0.
    entry->freeBlock();
    entry->blockSize = 0;
    if (size == kSettingsRecordSize) {
        entry->blockSize = static_cast<std::int32_t>(kSettingsRecordSize);
        // allocateBlock throws on allocation failure; it has already set blockSize to 0 by then.
        entry->allocateBlock();
        // A "PARAM" of the wrong type or length frees the zeroed block again rather than leaving a
        // record of zeros.
        if (!readRegistryBlock(key.get(), kParam, entry->block.get(), kSettingsRecordSize)) {
            entry->freeBlock();
            entry->blockSize = 0;
        }
    }

    // The stored spelling of the name is kept (editions compare it exactly),
    // but only for this key's library: a value naming another library would
    // move these settings to that library's key on the next save.
    std::string library;
    if (readRegistryText(key.get(), kParamDll, library) && !library.empty() && name &&
        lstrcmpiA(library.c_str(), name) == 0) {
        std::lock_guard<std::mutex> hold(entriesGuard_);  // lookups compare it meanwhile
        entry->name = library;
    }
    // outSpace is cleared first, so a missing "OutSpace" leaves it empty. The other fields below
    // keep their earlier values when their value is missing.
    entry->outSpace.clear();
    readRegistryText(key.get(), kOutSpace, entry->outSpace);
    readRegistryShort(key.get(), kOutBits, entry->outBits);
    // An edition that supplies its own reader replaces the "OutFormat" DWORD read entirely.
    if (e.readOutputFormat) {
        e.readOutputFormat(key.get(), *entry);
    } else {
        readRegistryDword(key.get(), kOutFormat, entry->outFormat);
    }
    // The signed field goes through an unsigned word because the reader takes a uint32_t; the
    // field is assigned only when the read succeeded.
    std::uint32_t word = static_cast<std::uint32_t>(entry->enableIcm);
    if (readRegistryDword(key.get(), kEnableIcm, word)) entry->enableIcm = static_cast<std::int32_t>(word);
    readRegistryShort(key.get(), kRotate, entry->rotation);
    return 1;
}

void Parameter::writeRegistry() {
    {
        // The inner scope closes the program key before the entry keys are opened.
        OpenKey key;
        if (key.create(programKey_)) framework::writeRegistryRect(key.get(), kWindowRect, windowRect);
    }
    // The loop stops at the first null from entryAt. The lock is taken once per index, so entries
    // the worker appends while the loop runs are still written.
    for (int i = 0; ParameterEntry* entry = entryAt(i); ++i) {
        OpenKey key;
        if (!key.create(entryKeyName(entry->name.c_str()))) continue;
        // An entry without a block writes "PARAM SIZE" 0 and a zero-length "PARAM". readEntry
        // drops both on the next start because 0 is not the record's size.
        const DWORD size = entry->block && entry->blockSize > 0 ? static_cast<DWORD>(entry->blockSize) : 0;
        framework::writeRegistryDword(key.get(), kParamSize, size);
        framework::writeRegistryBinary(key.get(), kParam, entry->block.get(), size);
        framework::writeRegistryString(key.get(), kParamDll, entry->name.c_str());
        framework::writeRegistryString(key.get(), kOutSpace, entry->outSpace.c_str());
        framework::writeRegistryDword(key.get(), kOutBits, entry->outBits);
        // The edition's writer, when set, stands in for the "OutFormat" DWORD just as its reader
        // does in readEntry.
        if (const auto writeFormat = edition().writeOutputFormat) {
            writeFormat(key.get(), *entry);
        } else {
            framework::writeRegistryDword(key.get(), kOutFormat, entry->outFormat);
        }
        framework::writeRegistryString(key.get(), kOutMode, "");
        framework::writeRegistryDword(key.get(), kEnableIcm, static_cast<DWORD>(entry->enableIcm));
        framework::writeRegistryDword(key.get(), kRotate, entry->rotation);
    }
}

int Parameter::entryCount() const {
    std::lock_guard<std::mutex> hold(entriesGuard_);
    return entries_.count();
}

ParameterEntry* Parameter::entryAt(int i) const {
    std::lock_guard<std::mutex> hold(entriesGuard_);
    return i >= 0 && i < entries_.count() ? entries_.at(i).get() : nullptr;
}

// The caller must hold entriesGuard_. A null name matches nothing, and names compare without
// regard to case, so the first match in list order wins.
ParameterEntry* Parameter::findEntryLocked(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < entries_.count(); ++i) {
        ParameterEntry* entry = entries_.at(i).get();
        if (entry && lstrcmpiA(entry->name.c_str(), name) == 0) return entry;
    }
    return nullptr;
}

ParameterEntry* Parameter::findEntryByName(const char* name) const {
    std::lock_guard<std::mutex> hold(entriesGuard_);
    return findEntryLocked(name);
}

ParameterEntry* Parameter::addEntry(const char* name) {
    // One step under the lock: two threads adding the same library get one entry.
    std::lock_guard<std::mutex> hold(entriesGuard_);
    if (ParameterEntry* found = findEntryLocked(name)) return found;
    // With nothrow new, a failed allocation reaches throwIfNull before append, so the list never
    // holds a null entry.
    framework::Ref<ParameterEntry> entry(framework::throwIfNull(new (std::nothrow) ParameterEntry(name)));
    entries_.append(entry);
    return entry.get();
}

}  // namespace converter
