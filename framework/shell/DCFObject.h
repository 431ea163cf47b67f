// The files of one camera picture: the picture itself (the main file, with a
// main extension) and the files of the same shot (a sound note, a raw file's
// companions).  Drag and drop carry such groups as one item.
//
// Life cycle: the factories answer fresh objects (count 0) for a `Ref`; the
// group holds a counted reference to each file.  One thread at a time.
#pragma once

#include "File.h"
#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"

namespace framework {

class DCFObject : public virtual Object {
public:
    static const Key self;

    // A group of just `file` (its main file).  Throws kCleanedUp when it
    // cannot be made.
    static DCFObject* forFile(File* file);
    // The group of `file`'s picture: every file of its folder with the same
    // number.  Null when the name carries no number or the group has no main
    // file or more than one; kCleanedUp when anything fails.
    static DCFObject* forPicture(File& file);

    // Appends a file to the group; kNoMemory when the list cannot grow, the
    // file then left as it was given.
    void add(File* file);
    // The file number of the main file's name.
    int fileNumber();

    int count() const { return files_.count(); }
    File* fileAt(int i) const { return files_.at(i).get(); }
    int mainIndex() const { return mainIndex_; }
    File* mainFile() const { return mainIndex_ < files_.count() ? files_.at(mainIndex_).get() : nullptr; }

    void* lookup(const Key& key) override;

private:
    RefArray<File> files_;
    int mainIndex_ = 0;
};

}  // namespace framework
