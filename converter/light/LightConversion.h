// The light edition's conversion of a queued raw file: one call into the
// library (KVQvrMantaray) writes an 8-bit Exif TIFF in sRGB beside the raw
// file, under the first free numbered name, with the library's own default
// settings.  The edition record hands these to the core's model and queue
// worker (LightEdition.cpp).
//
// Threads: the conversion runs on the development worker, its end on the
// queue worker; messages are shown on the user-interface thread while the
// caller waits.  Library calls are made under the library call lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "RawDevApi.h"

namespace framework {
class Object;
}

namespace converter {
class ModelVexlor;
}

namespace light {

// The output path for the raw file at `source` (a folder with its final
// backslash and a file name) into `out` (`capacity` bytes): the folder and
// "<base>_<n>.TIF" for the smallest n of 1-9999 for which no "<base>_<n>.*"
// exists there (base: the file name without its extension).  Each name
// tried becomes the model's output name.  0, or 1525 when every number is
// taken or the path does not fit `out` (left empty then).
std::int16_t makeTifName(converter::ModelVexlor& model, char* out, std::size_t capacity, const char* source);

// Converts the open raw file into `output` through KVQvrMantaray with
// `software` (at most 255 characters kept) as the Exif Software text, 72
// dpi and format 0 (8-bit TIFF), reporting through `callback`: the
// library's result, or -1 when KVQvrMantaray or KVQvrSazanami is not bound.
// The caller holds the library call lock.
std::int16_t convertOneCall(const char* output, const char* software, KVQvrProgressFn callback);

// ModelVexlor::convertQueuedFile of the light edition: names the output,
// tests that it can be written, stops any preview, prepares the entry's own
// library and opens its file when another library (or none) is loaded, and
// converts.  0 after success (entry state 4, the output handed over), -11
// after a cancellation (1514 shown, the state kept), otherwise the message
// id shown (entry state 8); 1513 and 1521 are thrown as fatal.  A library
// preparation that failed in another way than with a code of its own fails
// the entry (state 8) and answers 0, so the run goes on.  Throws -1 without
// the application.
std::int16_t convertQueuedFile(converter::ModelVexlor& model, framework::Object* entry);

// The queue worker's step after a conversion that was not stopped: the raw
// file is closed and the output folder handed no entry.
void conversionEnded(converter::ModelVexlor& model);

}  // namespace light
