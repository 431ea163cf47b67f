// What the shell shows for paths, drives and volumes: icons and display names.
// Names are copied with the size limit (always terminated) and are empty when
// the shell has none.  User-interface thread.
#pragma once

#include "Object.h"

namespace framework {

class Volume;

// A new icon holder (count 0) of the shell's icon for `path`, or null when the
// shell has no icon; throws kNoMemory (the icon destroyed) when no holder can
// be made.
Object* shellIconHolder(const char* path);
void shellDisplayName(const char* path, char* buffer, int size);
// Drive 0 is A:.
Object* driveIcon(int drive);
void driveDisplayName(int drive, char* buffer, int size);
Object* volumeIcon(Volume& volume);
void volumeDisplayName(Volume& volume, char* buffer, int size);

}  // namespace framework
