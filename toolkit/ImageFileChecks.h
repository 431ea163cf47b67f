// Rules of the image-file level shared by the image media and the viewers:
// the thumbnail size, the class of each save format, and the test a
// destination passes before an image is saved into it.
//
// Free functions for the user-interface thread (the save test shows message
// boxes).
#pragma once

#include "File.h"
#include "Point.h"
#include "RgbImage.h"

namespace toolkit {

// The thumbnail size, also the smallest image a camera-card save accepts and
// the smallest selection the internal viewer allows.
constexpr framework::Point kThumbnailSize{160, 120};

// The class of save format `index` (0-4): 0, 0, 0, 1, 4; -1 for any other index.
int formatClass(int index);

// Tests `destination` before `image` is saved in save format `formatIndex`,
// and answers the format's class when every test passes.  With `cameraCheck`:
// a class 0 or 1 image must be at least the thumbnail size (message 1031),
// and a destination in a camera-card picture folder beside a file of the same
// card number asks first (message 1018 with Cancel).  Then an existing file
// must not be read-only (1019) nor held open by someone else (1016).  A
// failed test throws kCleanedUp after its message, Cancel throws kCancelled;
// in every case the input queued meanwhile is thrown away first.
int checkSaveTarget(int formatIndex, RgbImage* image, framework::File& destination, int cameraCheck);

}  // namespace toolkit
