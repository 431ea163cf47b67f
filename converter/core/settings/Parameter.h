// The converter's settings: the main window's rectangle and, per development
// library, the user's development settings record and output choices, kept
// in memory and in the registry under the current user.
//
// Registry layout, below the program key ("Software\QUORIVAN\DARVENTO EX\"
// of HKEY_CURRENT_USER unless a Parameter is made for another key):
//   program key        "WINDOWRECT"  REG_BINARY, 16 bytes: left, top, right, bottom
//   program key + the library's file name less its last four characters
//   ("RD0ADF36.DLL" -> "RD0ADF36"):
//                      "PARAM SIZE"  REG_DWORD   blockSize
//                      "PARAM"       REG_BINARY  the settings record (blockSize bytes)
//                      "PARAM DLL"   REG_SZ      the library's file name
//                      "OutSpace"    REG_SZ      the output colour-space text
//                      "OutBits"     REG_DWORD   output bits per channel
//                      "OutFormat"   REG_DWORD   the output format word (the light
//                                                edition: REG_SZ, its format text)
//                      "OutMode"     REG_SZ      always empty, never read
//                      "EnableICM"   REG_DWORD   monitor colour matching on
//                      "Rotate"      REG_DWORD   the preview's quarter turns
//
// Life cycle: the application makes one at start, registers it under
// `Parameter::self`, reads the window rectangle (`load`) and writes
// everything once at exit (`save`).  Entries are made on demand and kept
// until the object goes; an entry owns its texts and its block.
//
// Threads: the user-interface thread and the queue worker (while it prepares
// a library) both use it.  The worker appends entries while the interface
// looks them up, so the list of entries, and the names that lookups compare,
// are under one lock, held for those steps only.  An entry, once made, stays
// where it is until the object goes; its other fields are not locked.
// Registry failures are silent; allocation failures throw -1.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Rectangle.h"
#include "Ref.h"

namespace converter {

// The output format word an entry starts with (16-bit TIFF, the default kind).
constexpr std::uint32_t kDefaultOutputFormat = 0xC0000001u;

class ParameterEntry : public framework::RefObject {
public:
    explicit ParameterEntry(const char* name);

    // Frees the block and allocates blockSize bytes (zeroed) when blockSize is
    // not 0; answers blockSize.  Throws -1 when the memory cannot be had (the
    // entry is then without block and blockSize 0).
    int allocateBlock();
    void freeBlock();

    std::string name;                  // the library's file name ("RD0ADF36.DLL")
    std::int32_t mode = 0;             // output-format choice: 0 Adobe RGB, 1 Pellora RGB, 2 sRGB
    std::int32_t savedMode = 0;        // the choice that outFormat belongs to
    std::int32_t enableIcm = 1;        // colour-match the display through the monitor profile
    std::string outSpace;              // the binding's colour-space text
    std::uint16_t outBits = 16;
    std::uint32_t outFormat = kDefaultOutputFormat;
    // The light edition keeps the output format as text ("OutFormat" REG_SZ).
    std::string outFormatText;
    std::int32_t blockSize = 0;        // bytes in block (a settings record or nothing)
    std::unique_ptr<std::uint8_t[]> block;
    std::uint16_t rotation = 0;        // the preview's quarter turns for the library
};

class Parameter : public framework::RefObject {
public:
    static const framework::Key self;  // "Parameter::self": the object itself
    // The program key below HKEY_CURRENT_USER.
    static constexpr char kProgramKey[] = "Software\\QUORIVAN\\DARVENTO EX\\";

    // An empty object whose registry key is `programKey` (with its final
    // backslash) below HKEY_CURRENT_USER; tests hand in a key of their own.
    explicit Parameter(const char* programKey = kProgramKey);

    void* lookup(const framework::Key& key) override;

    // The window rectangle from the registry.
    void load() { readWindowRect(); }
    // Everything into the registry.
    void save() { writeRegistry(); }
    // "WINDOWRECT" of exactly 16 bytes becomes the rectangle, each axis
    // ordered; otherwise the rectangle stays.
    void readWindowRect();
    // The stored values of library `name` into its entry (made when
    // missing): 1, or 0 (nothing made or changed) when its key cannot be
    // opened.  A value missing or of another type or size leaves its field;
    // "PARAM" is taken only as a whole settings record ("PARAM SIZE" and the
    // value's length both the record's size), else the entry has no block.
    int readEntry(const char* name);
    // The program key with "WINDOWRECT", then each entry's key with its nine
    // values; a key that cannot be made is skipped.
    void writeRegistry();
    // The first entry whose name equals `name` without regard to case, or null.
    ParameterEntry* findEntryByName(const char* name) const;
    // That entry, or a new one of that name appended.  Throws -1.
    ParameterEntry* addEntry(const char* name);
    void setCurrentLibrary(const char* name) { currentLibrary_ = name ? name : ""; }
    const char* currentLibrary() const { return currentLibrary_.c_str(); }

    // The key of library `name`: the program key and the name less its last
    // four characters.
    std::string entryKeyName(const char* name) const;
    const std::string& programKey() const { return programKey_; }

    // Bits 8-11 hold the queue list view's value; not saved.
    std::uint16_t viewWord = 0;
    framework::Rectangle windowRect;
    int entryCount() const;
    // Entry i, or null when there is none.
    ParameterEntry* entryAt(int i) const;

private:
    ParameterEntry* findEntryLocked(const char* name) const;

    std::string programKey_;
    // Guards entries_ and the entries' names (see Threads above).
    mutable std::mutex entriesGuard_;
    framework::RefArray<ParameterEntry> entries_;
    std::string currentLibrary_;
};

// The application's settings object (registered under Parameter::self), or null.
Parameter* currentParameter();

// Typed readers of an open key.  Each changes its destination only when the
// value exists with the accepted type and size, and answers whether it did.
// REG_DWORD of 4 bytes, its low 16 bits.
bool readRegistryShort(HKEY key, const char* name, std::uint16_t& value);
// REG_DWORD of 4 bytes.
bool readRegistryDword(HKEY key, const char* name, std::uint32_t& value);
// REG_BINARY of exactly `size` bytes.
bool readRegistryBlock(HKEY key, const char* name, void* buffer, DWORD size);
// REG_BINARY of exactly 16 bytes: the rectangle of its two corners, ordered.
bool readRegistryRect(HKEY key, const char* name, framework::Rectangle& rect);
// REG_SZ into `text` (its terminating zero not included); a value of another
// type, or none, leaves the text.
bool readRegistryText(HKEY key, const char* name, std::string& text);

}  // namespace converter
