// What a program does with files dropped on its window: the portable drop
// handler, the dropped items, and the route by which the framework finds the
// handler.
//
// The handler belongs to the program (the converter's root view holds it);
// the framework reaches it through the route the program registers at
// start-up, so the framework never links the program.  User-interface thread.
#pragma once

#include "File.h"
#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Point.h"
#include "Ref.h"

namespace framework {

class DropTarget {
public:
    // Answered by the controller that handles drops.
    static const Key access;

    // Kinds of a drag's contents.
    enum : int {
        kNothing = 0,      // nothing usable
        kFiles = 1,        // only files
        kFolders = 2,      // only folders
        kMixed = 3,        // files and folders, or a path whose attributes cannot be read
    };
    // Answer bits of enter and over.
    enum : int {
        kAcceptMove = 0x1,
        kAcceptCopy = 0x2,
        kPreferMove = 0x100,
        kPreferCopy = 0x200,
        kFinal = 0x8000,  // the answer holds for the rest of the drag: over is not asked
    };
    // Operations of drop.
    enum : int { kMove = 1, kCopy = 2 };

    // The dropped items: files, DroppedFiles and DCFObjects.
    virtual void drop(int operation, RefArray<Object>& items) = 0;
    // A drag of `kind` with the files `files` came over the window.
    virtual int enter(int kind, RefArray<File>& files) = 0;
    // The pointer moved (screen coordinates).  Default: 0.
    virtual int over(Point point, int kind);
    // The drag left or ended.  Default: nothing.
    virtual void leave();

protected:
    ~DropTarget() = default;
};

// A dropped file with the display name its source gave it.  Every key but
// `name` is answered by the file, so it serves wherever a File is asked for.
class DroppedFile : public virtual Object {
public:
    // Answered with the name's characters (a const char*, not an object).
    static const Key name;

    // Throws kNoMemory when the name cannot be copied.
    DroppedFile(File* file, const char* displayName);
    ~DroppedFile() override;

    File* file() const { return file_.get(); }
    const char* displayName() const { return name_; }

    void* lookup(const Key& key) override;

private:
    Ref<File> file_;
    char* name_ = nullptr;
};

// The program's way to its drop handler, or null when it has none (yet).
using DropHandlerRoute = DropTarget* (*)();
// Registers the route (null: none); answers the previous one.
DropHandlerRoute setDropHandlerRoute(DropHandlerRoute route);
// The handler the route answers now, or null.
DropTarget* currentDropHandler();

}  // namespace framework
