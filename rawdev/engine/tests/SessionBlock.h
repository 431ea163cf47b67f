// The block size a client's session announced (what KVQvrBlenny handed out),
// for tests that hand the library a block with its table area without going
// through the exports; the previous size comes back afterwards.
#pragma once

#include <cstdint>

#include "LibraryState.h"

namespace devtest {

class SessionBlock {
public:
    explicit SessionBlock(std::uint32_t size) : saved_(rawdev::libraryState().blockSize) {
        rawdev::libraryState().blockSize = size;
    }
    ~SessionBlock() { rawdev::libraryState().blockSize = saved_; }
    SessionBlock(const SessionBlock&) = delete;
    SessionBlock& operator=(const SessionBlock&) = delete;

private:
    std::uint32_t saved_;
};

}  // namespace devtest
