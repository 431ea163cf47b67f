// A medium: the toolkit's object for one file the program can show or
// process.  It knows the file, the folder holding it, the file's name, size
// and last-write time, its kind (the row of the medium type table that its
// extension picks), and for the converter's queue its check status, state and
// rotation.  The kinds form one line: Medium, VisualMedium (an image size),
// ImageFileMedium (a display record), QVRFile (a raw file).
//
// Life cycle: `createFor` makes a medium from a file of a folder through its
// kind's factory (check status 0, state 1, rotation -1) and answers it fresh
// (count 0, Object.h).  The queue sets state and rotation; `check` sets the
// check status once.  Destroying a medium frees its name and releases its
// folder, file and source object.
//
// Threads: a medium is counted on the user-interface thread; the queue
// worker runs `check` while the user-interface thread leaves the entry alone.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include "File.h"
#include "Object.h"
#include "Point.h"
#include "Ref.h"

namespace toolkit {

class TextLabel;

class Medium : public framework::RefObject {
public:
    static const framework::Key image;  // "Medium::image": the medium itself

    // Check status.
    enum : int { kUntested = 0, kUsable = 1, kRefused = 2 };
    // What a check answers besides the binding's own codes.
    enum : int {
        kRefusedFile = 1512,      // the library cannot take this file: the entry is skipped
        kOtherCameraFile = 1522,  // the file is another camera's: the entry is skipped
        kCheckFailed = 1521,      // the library failed on the file: the queue stops
    };
    // The raw-file kind (the row of "QVR").
    static constexpr int kRawKind = 2;

    ~Medium() override;

    // The medium of the entry `name` of `directory`: null when the entry is
    // no file (a folder, nothing there) or its extension is in no row with a
    // factory.  Throws kNoMemory when a factory fails and kCleanedUp (0)
    // when anything fails after the medium was made (it is destroyed).
    static Medium* createFor(const char* name, framework::File::Directory& directory);

    // Slot 1: no caller; the image-file levels answer 0.
    virtual int firstQuery() = 0;
    // The row of the medium type table.
    virtual int kind() = 0;
    // The image size in pixels; the zero point for a medium without one.
    virtual framework::Point size();
    // Slot 4: no caller; -1.
    virtual int fourthQuery();
    // Once per medium: asks the development-library binding to open the file.
    // 0 when usable (or tested before); otherwise the medium is refused (check
    // status 2), the code's message is shown with the medium's name (string id
    // code mod 1000) and the code answered: with an open library the message
    // of its result (messageForLibraryResult: kRefusedFile for a file it cannot
    // take; kRefusedFile too for a file it cannot open at all or that reads
    // short, kOtherCameraFile for another camera's; the fatal ones for memory
    // and failures of the library), kCheckFailed without one, the thrown code
    // otherwise (kNoMemory without a binding, kPathNotFound without a folder).
    virtual int check(framework::Object* caller);
    // The medium's information line: "%d KB   %s %s" (program string 72)
    // with the size in KB, the date and the time; "" for a refused medium.
    virtual void infoLine(TextLabel& text);
    // A new medium object for this medium.
    virtual framework::Object* createObject(int value) = 0;

    void* lookup(const framework::Key& key) override;

    // A pointer into the name: at the dot of the extension when it is one of
    // this kind's extensions, else at the name's end.
    const char* knownExtension();
    // Takes the name (copied; kNoMemory) and the last-write time of `file`.
    void setFile(framework::File& file);
    void setSourceObject(framework::Object* object) { sourceObject_ = object; }
    // The file looked up again by name in the folder; kPathNotFound when the
    // folder is no folder.
    void fileObject(framework::Ref<framework::File>& result);
    // Non-zero when `other` is this medium's file; 0 for null or any failure.
    int isFile(framework::File* other);

    // The name; null when the file had none.
    const char* name() const { return name_.get(); }
    framework::File* file() const { return file_.get(); }
    framework::File* folder() const { return folder_.get(); }
    framework::Object* sourceObject() const { return sourceObject_.get(); }
    std::time_t modifiedTime() const { return modifiedTime_; }
    std::int64_t storageSize() const { return storageSize_; }
    int checkStatus() const { return checkStatus_; }
    void setCheckStatus(int status) { checkStatus_ = status; }
    // The queue's state word: 1 queued, 2 current, 4 done, 8 failed or skipped.
    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    // Quarter turns 0-3, -1 none.
    int rotation() const { return rotation_; }
    void setRotation(int rotation) { rotation_ = rotation; }

protected:
    Medium() = default;

    // A line from program string `formatId` and the arguments, printed whole
    // and cut to 511 bytes at a whole character.
    static void setInfoText(TextLabel& text, int formatId, ...);

private:
    std::unique_ptr<char[]> name_;
    framework::Ref<framework::File> folder_;
    framework::Ref<framework::File> file_;
    framework::Ref<framework::Object> sourceObject_;
    std::time_t modifiedTime_ = 0;
    std::int64_t storageSize_ = 0;
    int checkStatus_ = kUntested;
    int state_ = 1;
    int rotation_ = -1;
};

// The row of the medium type table for the extension of `name` (its last
// single-byte "."; none, or only a leading one, gives -1): compared without
// case for single-byte characters.  -1 when no row lists it.
int mediumTypeOfName(const char* name);
// mediumTypeOfName of the file's name.
int mediumTypeOfFile(framework::File& file);

// One row of the medium type table: extensions without the dot, each ended by
// a NUL, the list ended by an empty one (null: no list); the factory of the
// kind, or null.
struct MediumType {
    const char* extensions;
    Medium* (*factory)();
};
constexpr int kMediumTypeCount = 13;
extern const MediumType kMediumTypes[kMediumTypeCount];

}  // namespace toolkit
