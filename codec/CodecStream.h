// The codec's byte streams.
//
// `CodecStream` is the format layer's stream interface under the codec's
// name: six operations in this order, read (n, buffer), write (n, buffer),
// tell, seek (position), size and seekEnd, with unsigned 32-bit positions and
// sizes; a failed read or write moves nothing.  `copyTo` (destination, n) and
// `copyRestTo` (destination) copy through one buffer of at most 16 KB.
//
// A stream is used by one thread at a time; the objects reading or writing
// through it never own it.
#pragma once

#include "CodecStatus.h"
#include "rawdev/formats/FormatStream.h"

namespace codec {

using CodecStream = rawdev::FormatStream;
// What an implementation's operations answer: the format layer's signed
// 16-bit status, with the same numbers as CodecStatus.
using CodecStreamStatus = rawdev::Status;

}  // namespace codec
