// Handing files to other programs: the launcher of one program (found from
// the registry's App Paths, from a file type's open command, or from a given
// file, following ".LNK" shortcuts), and starting a program with a document
// through the shell.
//
// Life cycle: launchers are fresh counted objects (count 0) for a `Ref`.  They
// keep the program as a Shortcut, so a program that is moved or deleted is
// noticed when it is used (kFileNotFound).  User-interface thread: starting a
// program waits until it is ready for input (at most `launchWaitLimit`).
#pragma once

#include <windows.h>

#include "File.h"
#include "Key.h"
#include "Object.h"
#include "Ref.h"
#include "Shortcut.h"

namespace framework {

class ApplLauncher : public virtual Object {
public:
    static const Key self;

    explicit ApplLauncher(Shortcut* program) : program_(program) {}

    // A fresh launcher of `file`; a shortcut file is followed to its target
    // (one whose target has gone stays the program itself).  Throws
    // kCleanedUp when the shortcut cannot be made, kNoMemory.
    static ApplLauncher* forProgram(File& file);

    // A fresh icon holder of the program's shell icon, or null when the
    // shell has none.  kFileNotFound when the program has gone.
    virtual Object* icon() = 0;
    // 1 for an executable program; kFileNotFound when it has gone.
    int isExecutable();
    // Starts the program alone, or with `document` (null: none); answers what
    // `launchProgram` answers.  kFileNotFound when the program has gone.
    int launch();
    int launchWith(File* document);

    Shortcut* program() const { return program_.get(); }

    void* lookup(const Key& key) override;

protected:
    // The program's current file; kFileNotFound when it has gone.
    Ref<File> programFile();

private:
    Ref<Shortcut> program_;
};

// The launcher of the program registered under App Paths as `programName`
// (for example "PelloraViewer.exe"): its default value, a REG_SZ path.  Null
// for a missing key or value or one of another type; a path the file object
// refuses is thrown as its code.
ApplLauncher* findAppPath(const char* programName);

// The launcher of the program in the open command of a file type (a
// HKEY_CLASSES_ROOT key such as ".txt", whose default value names the class).
// A quoted command gives the text between its first quotes; an unquoted one
// the shortest prefix ending at a blank (or the whole text) that names an
// existing file.  Null when anything is missing, of another type than
// REG_SZ, or the program does not exist.  Never throws.
ApplLauncher* findClassCommand(const char* typeKey);

// Starts `program` (made absolute; its own folder becomes the working
// folder) with the document path `document` (null: no parameters), quoted
// when it holds a blank.  Waits until the new process is ready for input or
// the wait limit has passed.  1 when the shell started it and gave a process,
// else 0; kBadName when the program's path cannot be made absolute within
// MAX_PATH.
int launchProgram(const char* program, const char* document);

// `launchProgram` for two file objects: the launcher that `openFileWith`
// uses once the program entry has registered it (setFileLauncher).
int launchFileWith(File& program, File* document);

// How long a launch waits for the started program to become ready for input
// (milliseconds; 10 seconds unless replaced).  Answers the previous limit.
DWORD setLaunchWaitLimit(DWORD milliseconds);

}  // namespace framework
