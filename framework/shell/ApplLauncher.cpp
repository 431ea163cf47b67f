/*
 * Finds the program that should open a file and starts programs through the shell. findAppPath and
 * findClassCommand read the registry: an App Paths entry, or a file type's class and then its
 * shell\open\command. They turn the path they find into a file object, which
 * ApplLauncher::forProgram wraps in a ShellLauncher holding a Shortcut to the program. Launching
 * resolves that shortcut again to the program's current file and passes it to openFileWith.
 * launchProgram builds the parameter text and the working folder, calls ShellExecuteExA, and then
 * waits up to the shared waitLimit for the new process.
 */
#include "ApplLauncher.h"

#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>

#include <cstring>
#include <memory>
#include <new>

#include "Failure.h"
#include "FileFacts.h"
#include "IconHolder.h"
#include "ShellIcon.h"
#include "WinFile.h"

namespace framework {

namespace {

constexpr char kApplLauncherSelf[] = "ApplLauncher::self";
constexpr char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// Shared by every launchProgram call, in milliseconds; setLaunchWaitLimit swaps it.
DWORD waitLimit = 10000;

#ifndef _WIN64
// On 32-bit builds the build stops unless SHELLEXECUTEINFOA is 60 bytes.
static_assert(sizeof(SHELLEXECUTEINFOA) == 60, "the shell's start record of the 32-bit system");
#endif

// The launchers made here: the program's icon is the shell's.
class ShellLauncher final : public ApplLauncher {
public:
    using ApplLauncher::ApplLauncher;

    // programFile throws kFileNotFound when the shortcut's target has gone. The icon handle from
    // SHGetFileInfoA belongs to this code until the ShellIcon wraps it, which is why it is
    // destroyed by hand when that allocation fails.
    Object* icon() override {
        Ref<File> program = programFile();
        const char* path = pathOfFile(*program);
        SHFILEINFOA info{};
        if (!path || !SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_ICON | SHGFI_SHELLICONSIZE) || !info.hIcon)
            return nullptr;
        auto* icon = new (std::nothrow) ShellIcon(info.hIcon);
        if (!icon) {
            DestroyIcon(info.hIcon);
            fail(kNoMemory);
        }
        // owned keeps the icon until the holder exists, so a failing holder allocation does not
        // leave it unowned.
        Fresh<ShellIcon> owned(icon);
        auto* holder = throwIfNull(new (std::nothrow) IconHolder(icon));
        owned.release();  // the holder holds it
        return holder;
    }
};

// Closes the key on every return path of its scope.
struct KeyHold {
    HKEY key = nullptr;
    ~KeyHold() {
        if (key) RegCloseKey(key);
    }
};

// The default value of `parent`\`name` when it is a REG_SZ text of fewer
// than MAX_PATH characters.
bool readDefaultText(HKEY parent, const char* name, char (&text)[MAX_PATH]) {
    KeyHold key;
    if (RegOpenKeyExA(parent, name, 0, KEY_READ, &key.key) != ERROR_SUCCESS) {
        // Reset so the destructor does not close a key that was never opened.
        key.key = nullptr;
        return false;
    }
    DWORD type = 0;
    // One byte short of the buffer, after zero filling, so the text stays terminated even when the
    // stored value lacks a terminator: with MAX_PATH 260, at most 259 bytes are read and byte 259
    // stays 0.
    DWORD size = sizeof text - 1;
    std::memset(text, 0, sizeof text);
    if (RegQueryValueExA(key.key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        return false;
    // Values of another type, such as REG_EXPAND_SZ, answer false even though bytes were read.
    return type == REG_SZ;
}

bool isExistingFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The program of an open command, into `program`; false when there is none.
bool programOfCommand(const char* command, char (&program)[MAX_PATH]) {
    program[0] = 0;
    // Quoted: the text up to the next quote, or the rest of the text when none follows;
    // "\"C:\\Apps\\v.exe\" \"%1\"" gives C:\Apps\v.exe. Empty quotes or 260 or more characters
    // fail.
    if (command[0] == '"') {
        const char* end = std::strchr(command + 1, '"');
        const std::size_t length = end ? static_cast<std::size_t>(end - command - 1) : std::strlen(command + 1);
        if (length == 0 || length >= MAX_PATH) return false;
        std::memcpy(program, command + 1, length);
        program[length] = 0;
        return true;
    }
    // Unquoted: the command line's own rule, the first prefix ending at a
    // blank (or the whole text) that names an existing file.
    for (const char* p = command;; p = CharNextA(p)) {
        if (*p == ' ' || *p == 0) {
            const auto length = static_cast<std::size_t>(p - command);
            if (length > 0 && length < MAX_PATH) {
                std::memcpy(program, command, length);
                program[length] = 0;
                if (isExistingFile(program)) return true;
            }
        }
        if (*p == 0) break;
    }
    // Clears the last prefix that was tried and not found.
    program[0] = 0;
    return false;
}

}  // namespace

const Key ApplLauncher::self(kApplLauncherSelf);

void* ApplLauncher::lookup(const Key& key) { return key == self ? this : nullptr; }

// The shortcut is resolved on each call, so a moved or deleted program is noticed here.
Ref<File> ApplLauncher::programFile() {
    Ref<File> program(program_ ? program_->target() : nullptr);
    if (!program) fail(kFileNotFound);
    return program;
}

int ApplLauncher::isExecutable() { return isExecutableFile(*programFile()); }

int ApplLauncher::launch() { return launchWith(nullptr); }

int ApplLauncher::launchWith(File* document) { return openFileWith(*programFile(), document); }

// A shortcut is followed once; when it cannot be resolved, the shortcut file itself is the
// program. target keeps the resolved file alive until Shortcut::toFile has made its shortcut; the
// launcher's own Ref then holds the shortcut after the local one is dropped.
ApplLauncher* ApplLauncher::forProgram(File& file) {
    File* program = &file;  // the caller's object: borrowed, never counted here
    Ref<File> target;
    if (isShortcutFile(file)) {
        target = resolveShortcut(file);
        if (target) program = target.get();
    }
    Ref<Shortcut> shortcut(Shortcut::toFile(*program));
    return throwIfNull(new (std::nothrow) ShellLauncher(shortcut.get()));
}

// programName is checked only after App Paths itself has opened; KeyHold closes the key on every
// return.
ApplLauncher* findAppPath(const char* programName) {
    KeyHold paths;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_READ, &paths.key) != ERROR_SUCCESS) {
        paths.key = nullptr;
        return nullptr;
    }
    char path[MAX_PATH];
    if (!programName || !readDefaultText(paths.key, programName, path)) return nullptr;
    Ref<WinFile> program(throwIfNull(new (std::nothrow) WinFile));
    // The file object gets its path through its Spec facet; forProgram then wraps it.
    static_cast<WinFile::Spec*>(program->lookup(WinFile::spec))->setPath(path);
    return ApplLauncher::forProgram(*program);
}

ApplLauncher* findClassCommand(const char* typeKey) {
    char className[MAX_PATH];
    if (!typeKey || !readDefaultText(HKEY_CLASSES_ROOT, typeKey, className)) return nullptr;
    char commandKey[MAX_PATH + 32];
    // sizeof counts the suffix's terminator, so wsprintfA stays within commandKey.
    if (std::strlen(className) + sizeof "\\shell\\open\\command" > sizeof commandKey) return nullptr;
    wsprintfA(commandKey, "%s\\shell\\open\\command", className);
    char command[MAX_PATH];
    char program[MAX_PATH];
    if (!readDefaultText(HKEY_CLASSES_ROOT, commandKey, command) || !programOfCommand(command, program)) return nullptr;
    // int and long codes thrown while making the file or the launcher become a null answer.
    try {
        Ref<WinFile> file(WinFile::create(program));
        if (!file->exists()) return nullptr;
        return ApplLauncher::forProgram(*file);
    } catch (int) {
    } catch (long) {
    }
    return nullptr;
}

int launchProgram(const char* program, const char* document) {
    // The parameters: the document, quoted when it holds a blank; a final
    // backslash inside the quotes is doubled, or it would escape the quote.
    const std::size_t documentLength = document ? std::strlen(document) : 0;
    std::unique_ptr<char[]> parameters(throwIfNull(new (std::nothrow) char[documentLength + 4]));
    char* at = parameters.get();
    if (document && std::strchr(document, ' ')) {
        *at++ = '"';
        std::memcpy(at, document, documentLength);
        at += documentLength;
        // CharPrevA confirms that the final backslash is a whole character and not the trail byte
        // of a double-byte one.
        if (documentLength && document[documentLength - 1] == '\\' &&
            CharPrevA(document, document + documentLength) == document + documentLength - 1)
            *at++ = '\\';
        *at++ = '"';
    } else if (document) {
        std::memcpy(at, document, documentLength);
        at += documentLength;
    }
    *at = 0;

    char full[MAX_PATH];
    char folder[MAX_PATH];
    char* filePart = nullptr;
    // filePart points at the name inside full, so the folder is the prefix with its final
    // backslash: v.exe run from C:\Tools gives full C:\Tools\v.exe and folder C:\Tools\. Without
    // filePart the whole path is the folder.
    const DWORD length = GetFullPathNameA(program, MAX_PATH, full, &filePart);
    if (length == 0 || length >= MAX_PATH) fail(kBadName);
    const std::size_t folderLength = filePart ? static_cast<std::size_t>(filePart - full) : length;
    std::memcpy(folder, full, folderLength);
    folder[folderLength] = 0;

    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // Asks for the process handle, which the wait needs and which must then be closed.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = full;
    info.lpParameters = parameters.get();
    info.lpDirectory = folder;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info) || !info.hProcess) return 0;
    // A program that never settles (or never pumps messages) costs the wait
    // limit, not the caller's thread.
    WaitForInputIdle(info.hProcess, waitLimit);
    CloseHandle(info.hProcess);
    return 1;
}

// A null document only means no parameters; a document or program without a path throws
// kFileNotFound.
int launchFileWith(File& program, File* document) {
    const char* programPath = pathOfFile(program);
    if (!programPath) fail(kFileNotFound);
    const char* documentPath = document ? pathOfFile(*document) : nullptr;
    if (document && !documentPath) fail(kFileNotFound);
    return launchProgram(programPath, documentPath);
}

DWORD setLaunchWaitLimit(DWORD milliseconds) {
    const DWORD previous = waitLimit;
    waitLimit = milliseconds;
    return previous;
}

}  // namespace framework
