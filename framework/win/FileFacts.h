// Facts about files and paths, and opening files with their programs.
//
// File arguments are framework file objects with a Windows path.  Functions
// marked "storage" first require the object to be an existing file (not a
// folder) and throw kFileNotFound otherwise.  Paths are texts of the ANSI code
// page; every scan steps over double-byte characters whole.  Free functions,
// safe on any thread.
#pragma once

#include <ctime>

#include "File.h"
#include "List.h"
#include "Ref.h"
#include "StringBuffer.h"

namespace framework {

class Volume;

// The full path of `file` with every component in the case and long form the
// file system stores, from the last component back; a component that is not
// found keeps itself and every one before it as written.  A final "." is
// dropped.  Throws kNoMemory.
void longPathName(File& file, toolkit::StringBuffer& result);
// 1 for a non-empty name without \ / : * ? " < > |.
int isValidFileName(const char* name);
// The last dot of `name`, or its end when it has no dot or its only dot leads.
const char* findExtension(const char* name);

// The runtime's modification time; kFileNotFound when it cannot be read.
std::time_t fileModifiedTime(File& file);
// The creation time, or the modification time where the file system reports
// the zero of its clock (1980-01-01 00:00 at UTC+9) for files it has none for.
std::time_t fileCreationTime(File& file);
// Creation and last-write time to `time`, to the second; failures are silent.
void setFileTimes(File& file, std::time_t time);
// Storage: major, minor, build and revision (their low bytes) from high to
// low; 0 without version information.
unsigned long fileVersion(File& file);
int isExecutableFile(File& file);
// 1 for an existing file whose extension is LNK, in any case.
int isShortcutFile(File& file);
// kFileNotFound when the attributes cannot be read.
int isReadOnlyFile(File& file);
// Storage: 1 while someone else holds the file so it cannot be opened alone.
int isFileInUse(File& file);
int isVolumeRoot(File& file);
// Creates and deletes a temporary file in `folder`: whether one can be
// written there.  kPathNotFound when `folder` is not a folder.
void probeDirectory(File& folder);

// Launching is done by the program launcher; until one is registered every
// launch answers 0.  `argument` may be null.
using FileLauncher = int (*)(File& file, File* argument);
FileLauncher setFileLauncher(FileLauncher launcher);
int openWithShell(File& file);
// Storage: the launcher's answer.
int openFileWith(File& file, File* argument);
// Without arguments the file alone; otherwise once per argument in order,
// stopping at the first failure.  1 when every launch succeeded.
int openWithEach(File& file, List<Ref<File>>& arguments);

// The free clusters of the volume, and its bytes per cluster when asked;
// kNotReady when the disk cannot be queried.
unsigned long diskFreeSpace(Volume& volume, unsigned long* bytesPerCluster = nullptr);
// The same drive; for shares, the same share too.
bool sameVolume(Volume& a, Volume& b);

// The path of a file object (its WinFile::spec), or null.
const char* pathOfFile(File& file);

}  // namespace framework
