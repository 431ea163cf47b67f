// A Windows file or folder named by an absolute path of at most 259
// characters: a drive path (C:\dir\file) or a UNC path (\\server\share\file).
// A root keeps its closing backslash (C:\, \\server\share\); any other stored
// path has none.  Paths are texts of the ANSI code page.
//
// Life cycle: `WinFile::create` answers a fresh object (count 0) holding a
// checked path; hold it in a `Ref`.  A `WinFile::Stream` keeps its file alive
// through a reference of its own.  Every change to the file system is
// announced to the shell after the Windows call succeeded.  One thread at a
// time.
//
// Parts answered by `lookup` beside those of `File`:
//   WinFile::spec   WinFile::Spec (path, setPath), always
#pragma once

#include <windows.h>

#include <cstdint>

#include "File.h"
#include "Ref.h"
#include "Stream.h"

namespace framework {

class WinFile : public File {
public:
    // The path of a file object.
    class Spec {
    public:
        const char* path() const;
        // Checks `text` and stores it in its long form (the folder through
        // GetLongPathNameA, the last component as the disk spells it).  A file
        // that does not exist yet may be named; its folder must exist
        // (kPathNotFound).  A text that breaks a rule throws kBadName, and
        // other failures the mapped code; the stored path is then unchanged.
        void setPath(const char* text);

    private:
        friend class WinFile;
        explicit Spec(WinFile& owner) : owner_(owner) {}
        WinFile& owner_;
    };

    class Stream;

    static const Key spec;

    // A new file object for `path`; throws the cause's code (nothing is left).
    static WinFile* create(const char* path);
    // The Windows temporary folder.
    static File* tempDirectory();
    // Throws the framework code of GetLastError.
    [[noreturn]] static void throwLastError();
    // The framework code of a Windows error.
    static int codeOf(DWORD error);

    // Where changes to the file system are announced: the shell
    // (SHChangeNotify) unless replaced.  Answers the previous announcer.
    using Announcer = void (*)(long event, const char* path);
    static Announcer setAnnouncer(Announcer announcer);

    // An empty path.
    WinFile();
    // The same path, nothing shared.
    WinFile(const WinFile& other);
    WinFile& operator=(const WinFile&) = delete;

    File* clone() override;
    Storage* createFile(int writable) override;
    Directory* createDirectory(int writable) override;
    File* remove() override;
    File* moveTo(File& target) override;
    File* copyTo(File& target) override;
    File* setWritable(int writable) override;
    int moveToRecycleBin() override;
    int sameAs(File& other) override;
    int exists() override;
    int isAccessible(int forWriting) override;
    const char* name() override;
    File* setName(const char* name) override;
    const char* extension() override;
    File* setExtension(const char* extension) override;
    File* parent() override;

    void* lookup(const Key& key) override;

    const char* path() const { return path_; }

private:
    class StoragePart final : public Storage {
    public:
        explicit StoragePart(WinFile& owner) : owner_(owner) {}
        File* file() override;
        std::int64_t size() override;
        framework::Stream* openRead() override;
        framework::Stream* openWrite() override;
        framework::Stream* openReadWrite() override;

    private:
        framework::Stream* open(DWORD access, DWORD disposition);
        WinFile& owner_;
    };

    class DirectoryPart final : public Directory {
    public:
        explicit DirectoryPart(WinFile& owner) : owner_(owner) {}
        File* file() override;
        File* child(const char* name) override;
        Directory* forEach(Visitor& visitor) override;
        Directory* collect(Visitor& filter, List<Ref<File>>& list) override;
        Ref<File> findFirst(Visitor& filter) override;

    private:
        // Hands each entry to `onEntry` until it answers true.
        template <class OnEntry>
        void walk(OnEntry&& onEntry);
        WinFile& owner_;
    };

    // The path of another file object, which must be a WinFile.
    static const char* pathOf(File& file);
    DWORD attributes() const;
    bool isFolder() const;

    char path_[MAX_PATH];
    Spec spec_;
    StoragePart storage_;
    DirectoryPart directory_;
};

// A byte stream on a Windows file handle.  Opening never creates a file.
// Lookup answers Stream::seekable (Stream::Seekable), WinFile::Stream::flush
// (WinFile::Stream::Flusher) and, through its file, File::storage.
class WinFile::Stream : public framework::Stream {
public:
    class Flusher {
    public:
        // FlushFileBuffers; answers its non-zero result.
        int flush();

    private:
        friend class WinFile::Stream;
        explicit Flusher(WinFile::Stream& owner) : owner_(owner) {}
        WinFile::Stream& owner_;
    };

    static const Key flush;

    // A closed stream on `file`, which it keeps alive.
    explicit Stream(WinFile& file);
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() override;

    // Closes any open handle, then opens the file with `access` (GENERIC_READ,
    // GENERIC_WRITE or both), letting others read; `disposition` is
    // OPEN_EXISTING or TRUNCATE_EXISTING.
    void open(DWORD access, DWORD disposition = OPEN_EXISTING);
    void close();

    std::int32_t read(std::int32_t count, void* buffer) override;
    std::int32_t write(std::int32_t count, const void* buffer) override;
    void* lookup(const Key& key) override;

private:
    class SeekablePart final : public Seekable {
    public:
        explicit SeekablePart(WinFile::Stream& owner) : owner_(owner) {}
        std::uint32_t position() override;
        std::uint32_t seekToEnd() override;
        std::uint32_t seekTo(std::uint32_t position) override;
        std::uint32_t seekBy(std::int32_t delta) override;
        std::uint32_t seekFromEnd(std::int32_t delta) override;

    private:
        std::uint32_t move(LONG distance, DWORD method);
        WinFile::Stream& owner_;
    };

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    Ref<WinFile> file_;
    SeekablePart seekable_;
    Flusher flusher_;
};

}  // namespace framework
