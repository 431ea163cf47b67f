// The camera file system rules (DCF) of memory cards: a folder "DCIM" at the
// card's root, picture folders "###?????" in it, picture files "????####.?$$"
// (and the older layout's folders "IM##????" at the root).  Files of one shot
// share the four-digit number; the one with a main extension (JPG, TIF, QVR)
// is the picture.
//
// A number of 0 is no number: names that do not match answer 0, never an
// error.  Operations that walk a folder named by a file throw kPathNotFound
// when it is not a folder; an unreadable folder has no entries, so a number
// is then unique and a count 0.  Free functions; one thread at a time per
// file object.
#pragma once

#include "File.h"
#include "List.h"
#include "Ref.h"

namespace framework {

// The number `name` carries under `pattern`, or 0.  Pattern characters: '#' a
// digit (taken into the number), '?' a letter, digit or '_', '$' like '?' or
// the end of the name (which then ends the match); any other character
// itself, an upper-case one matching either case.
int matchDcfPattern(const char* name, const char* pattern);
// The file number of a picture file name ("????####.?$$").
int dcfFileNumber(const char* name);
// The folder's number ("###?????") when it lies in the DCIM folder at the
// root of its volume and no other folder there carries the same number.
int dcfDirectoryNumber(File& folder);
// 1 when the extension is JPG, TIF or QVR (any case).
int isMainDcfFile(File& file);
// The file number of `name`, unless `folder` holds a second existing main
// file with that number.
int dcfUniqueFileNumber(const char* name, File& folder);
int dcfFileNumberOfFile(File& file);
// How many existing files (not folders) of the folder carry `number`.
int countDcfFiles(int number, File::Directory& folder);
// The same for the number of `file`'s name in its own folder; 0 without one.
int countDcfFilesOfFile(File& file);
// Appends the existing files (not folders) of `folder` carrying `number`.
void collectDcfFiles(int number, File& folder, RefArray<File>& list);
// The highest number (100 to 999) of a picture folder in `folder`; 99 when
// there is none.
int highestDcfDirectoryNumber(File& folder);
// The picture number folder * 10000 + file, from a folder number of 100 or
// more and a unique file number; else 0.
int dcfNumber(File& file);
// The picture number of the older layout: a file "????####.?$$" in a folder
// "IM##????" at the root of its volume; else 0.  No uniqueness test.
int legacyCardNumber(File& file);

}  // namespace framework
