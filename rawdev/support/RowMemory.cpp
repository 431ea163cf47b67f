#include "RowMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "RowThreads.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ROW_MEMORY_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROW_MEMORY_CHECKED 1
#endif
#endif
#if defined(ROW_MEMORY_CHECKED)
#include <sanitizer/asan_interface.h>
#endif

namespace rawdev {

namespace {

constexpr std::size_t kGranule = 256;  // row sizes are rounded up to this
constexpr std::size_t kHeader = 64;    // in front of every piece and every row

// A size class: the size rounded up to the granule; 0 when it overflows.
std::size_t sizeClass(std::size_t bytes) {
    if (bytes > SIZE_MAX / 4) return 0;
    return bytes == 0 ? kGranule : (bytes + kGranule - 1) / kGranule * kGranule;
}

constexpr std::size_t kPage = 4096;
// Chunks come from the system in this size at least (whole chunks go back).
constexpr std::size_t kChunkBytes = std::size_t(16) << 20;
constexpr std::size_t kChunkGranule = std::size_t(64) << 10;
// Free pages kept beyond the last development; a 32-bit process has little
// address space to hold idle.
constexpr std::size_t kKeptLimit = (sizeof(void*) == 4 ? std::size_t(192) : std::size_t(768)) << 20;
// The piece single rows of one size class share.
constexpr std::size_t kSharedPieceBytes = std::size_t(256) << 10;
// The largest piece of a row table.  A stage that makes its output from the
// rows its input leaves behind frees the input's other rows while the rows
// it took live on: a piece goes back only when its last row does, so pieces
// of a few dozen rows keep such freed rows from sitting idle in a piece as
// large as a whole plane.
constexpr std::size_t kTablePieceBytes = std::size_t(256) << 10;
constexpr unsigned kMaxChunks = 4096;
constexpr unsigned kSharedSlots = 16;

// Under the address sanitizer every byte the pool holds is poisoned but the
// headers it reads and the bytes a caller asked for, so a row running over
// its end or a row used after it went back is reported as with the heap.
void poison(const void* at, std::size_t bytes) {
#if defined(ROW_MEMORY_CHECKED)
    ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at, (void)bytes;
#endif
}

void unpoison(const void* at, std::size_t bytes) {
#if defined(ROW_MEMORY_CHECKED)
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at, (void)bytes;
#endif
}

std::size_t pagesOf(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

struct Chunk {
    unsigned char* base;  // null: an unused entry
    std::size_t bytes;
    std::size_t touched;  // bytes from the base handed out at some time: faulted in
};

// Free pages: a header at their start, in a list by address.
struct FreeSpan {
    FreeSpan* prev;
    FreeSpan* next;
    std::size_t bytes;
    unsigned chunk;
};

// A piece: this header, then `capacity` rows, each behind a row header whose
// last word points to the piece.
struct Piece {
    std::size_t bytes;
    std::size_t stride;  // row header and row
    std::uint32_t capacity;
    std::uint32_t used;  // rows handed out from the start
    std::uint32_t live;
    unsigned chunk;
    bool shared;  // in a shared slot: further single rows of its class come from it
};
static_assert(sizeof(Piece) <= kHeader, "piece header");
static_assert(sizeof(FreeSpan) <= kPage, "free span header");

unsigned char* systemTake(std::size_t bytes) {
#if defined(_WIN32)
    return static_cast<unsigned char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
    return static_cast<unsigned char*>(std::aligned_alloc(kPage, bytes));
#endif
}

void systemGive(unsigned char* base) {
#if defined(_WIN32)
    VirtualFree(base, 0, MEM_RELEASE);
#else
    std::free(base);
#endif
}

Piece*& pieceOf(unsigned char* row) { return *reinterpret_cast<Piece**>(row - sizeof(Piece*)); }

class Pool {
public:
    Pool() = default;
    ~Pool() { release(0); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    std::mutex mutex;
    unsigned scopes = 0;

    RowMemoryFigures figures() const { return {chunkBytes_, freeBytes_}; }

    // `count` rows of `size` bytes (a size class) into rows[]; false when
    // memory runs out, with nothing kept.  The pieces come first, each held
    // in the rows[] slot of its first row; their fresh pages are faulted in
    // on the row threads before the rows' headers are written, since a first
    // touch costs far less spread over threads than made one after the other
    // under the pool's lock.
    bool takeRows(std::size_t size, std::uint32_t count, void** rows) {
        const std::size_t stride = size + kHeader;
        if (count > (SIZE_MAX / 2 - kChunkBytes) / stride) return false;
        fresh_.clear();
        noteFresh_ = true;
        std::uint32_t done = 0;
        while (done < count) {
            std::size_t want = pagesOf(kHeader + (count - done) * stride);
            if (want > kTablePieceBytes) want = std::max(kTablePieceBytes, pagesOf(kHeader + stride));
            Piece* piece = newPiece(stride, pagesOf(kHeader + stride), want);
            if (!piece) {
                noteFresh_ = false;
                forEachPiece(rows, done, [&](Piece* taken, std::uint32_t, std::uint32_t) {
                    putFree(reinterpret_cast<unsigned char*>(taken), taken->bytes, taken->chunk);
                });
                return false;
            }
            rows[done] = piece;
            done += piece->capacity < count - done ? piece->capacity : count - done;
        }
        noteFresh_ = false;
        touchFresh();
        forEachPiece(rows, count, [&](Piece* piece, std::uint32_t first, std::uint32_t n) {
            for (std::uint32_t i = 0; i < n; ++i) rows[first + i] = rowAt(piece);
        });
        return true;
    }

    // One row of `size` bytes from the shared piece of its class.
    void* takeSharedRow(std::size_t size) {
        const std::size_t stride = size + kHeader;
        unsigned slot = kSharedSlots;
        for (unsigned i = 0; i < kSharedSlots; ++i)
            if (shared_[i] && shared_[i]->stride == stride) slot = i;
        if (slot == kSharedSlots || shared_[slot]->used == shared_[slot]->capacity) {
            Piece* piece = newPiece(stride, pagesOf(kHeader + stride), kSharedPieceBytes);
            if (!piece) return nullptr;
            if (slot == kSharedSlots) {
                slot = nextSlot_;
                nextSlot_ = (nextSlot_ + 1) % kSharedSlots;
            }
            unshare(slot);
            piece->shared = true;
            shared_[slot] = piece;
        }
        return rowAt(shared_[slot]);
    }

    void giveRow(unsigned char* row) {
        Piece* piece = pieceOf(row);
        poison(row, piece->stride - kHeader);
        if (--piece->live != 0) return;
        if (piece->shared)
            piece->used = 0;  // taken again from its start
        else
            putFree(reinterpret_cast<unsigned char*>(piece), piece->bytes, piece->chunk);
    }

    // Idle shared pieces go back to the free pages, where they join their
    // neighbours; then whole free chunks go back to the system while more
    // than `keep` bytes are free.
    void release(std::size_t keep) {
        for (unsigned i = 0; i < kSharedSlots; ++i)
            if (shared_[i] && shared_[i]->live == 0) unshare(i);
        giveBack(keep);
    }

private:
    // The pieces takeRows holds in rows[0..count): f(piece, index of its
    // first row, its rows).
    template <class F>
    void forEachPiece(void** rows, std::uint32_t count, F f) {
        for (std::uint32_t first = 0; first < count;) {
            Piece* piece = static_cast<Piece*>(rows[first]);
            const std::uint32_t n = piece->capacity < count - first ? piece->capacity : count - first;
            f(piece, first, n);
            first += n;
        }
    }

    // Faults in the fresh pages noted by takeRows.  Each page takes a write
    // of 0 to its last byte: fresh pages hold nothing yet but the piece
    // headers at their starts (rows' headers come after), and a write, not a
    // read, maps a page once.  Under the address sanitizer the pages are
    // poisoned and left to the rows' users.
    void touchFresh() {
#if !defined(ROW_MEMORY_CHECKED)
        if (fresh_.size() >= 2)
            parallelRows(0, static_cast<std::uint32_t>(fresh_.size()), [this](std::uint32_t i0, std::uint32_t i1) {
                for (std::uint32_t i = i0; i < i1; ++i)
                    for (std::size_t at = kPage - 1; at < fresh_[i].bytes; at += kPage)
                        *static_cast<volatile unsigned char*>(fresh_[i].at + at) = 0;
            });
#endif
        fresh_.clear();
    }

    void giveBack(std::size_t keep) {
        for (FreeSpan* s = free_; s && freeBytes_ > keep;) {
            FreeSpan* next = s->next;
            Chunk& c = chunks_[s->chunk];
            if (reinterpret_cast<unsigned char*>(s) == c.base && s->bytes == c.bytes) {
                unlink(s);
                freeBytes_ -= c.bytes;
                chunkBytes_ -= c.bytes;
                unpoison(c.base, c.bytes);
                systemGive(c.base);
                c = Chunk{};
            }
            s = next;
        }
    }

    unsigned char* rowAt(Piece* piece) {
        unsigned char* row =
            reinterpret_cast<unsigned char*>(piece) + kHeader + std::size_t(piece->used) * piece->stride + kHeader;
        unpoison(row - sizeof(Piece*), sizeof(Piece*));
        pieceOf(row) = piece;
        ++piece->used;
        ++piece->live;
        return row;
    }

    void unshare(unsigned slot) {
        Piece* piece = shared_[slot];
        shared_[slot] = nullptr;
        if (!piece) return;
        piece->shared = false;
        if (piece->live == 0) putFree(reinterpret_cast<unsigned char*>(piece), piece->bytes, piece->chunk);
    }

    // A piece of at least `least` bytes, `want` where pages allow; pages
    // already touched go first.
    Piece* newPiece(std::size_t stride, std::size_t least, std::size_t want) {
        std::size_t got = 0;
        unsigned chunk = 0;
        unsigned char* at = takePages(least, want, got, chunk);
        if (!at) return nullptr;
        poison(at, got);
        unpoison(at, sizeof(Piece));
        auto* piece = reinterpret_cast<Piece*>(at);
        piece->bytes = got;
        piece->stride = stride;
        piece->capacity = static_cast<std::uint32_t>((got - kHeader) / stride);
        piece->used = 0;
        piece->live = 0;
        piece->chunk = chunk;
        piece->shared = false;
        return piece;
    }

    std::size_t touchedBytes(const FreeSpan* s) const {
        const Chunk& c = chunks_[s->chunk];
        const auto* start = reinterpret_cast<const unsigned char*>(s);
        const unsigned char* end = c.base + c.touched;
        if (end <= start) return 0;
        const std::size_t t = static_cast<std::size_t>(end - start);
        return t < s->bytes ? t : s->bytes;
    }

    unsigned char* takePages(std::size_t least, std::size_t want, std::size_t& got, unsigned& chunk) {
        // Touched pages: the smallest run that holds the whole request, else
        // the largest run that holds a part.
        FreeSpan* fit = nullptr;
        FreeSpan* part = nullptr;
        std::size_t fitBytes = 0, partBytes = 0;
        for (FreeSpan* s = free_; s; s = s->next) {
            const std::size_t t = touchedBytes(s);
            if (t >= want) {
                if (!fit || t < fitBytes) fit = s, fitBytes = t;
            } else if (t >= least && t > partBytes) {
                part = s, partBytes = t;
            }
        }
        if (fit) return takeFrom(fit, want, got, chunk);
        if (part) return takeFrom(part, partBytes, got, chunk);
        // Fresh pages of the chunks there are: the smallest span that holds
        // the request, else the largest that holds a part.
        fit = part = nullptr;
        for (FreeSpan* s = free_; s; s = s->next) {
            if (s->bytes >= want) {
                if (!fit || s->bytes < fit->bytes) fit = s;
            } else if (s->bytes >= least && (!part || s->bytes > part->bytes)) {
                part = s;
            }
        }
        if (fit) return takeFrom(fit, want, got, chunk);
        if (part) return takeFrom(part, part->bytes, got, chunk);
        // A new chunk.
        unsigned index = 0;
        while (index < kMaxChunks && chunks_[index].base) ++index;
        if (index == kMaxChunks) return nullptr;
        std::size_t bytes = (want + kChunkGranule - 1) / kChunkGranule * kChunkGranule;
        if (bytes < kChunkBytes) bytes = kChunkBytes;
        unsigned char* base = systemTake(bytes);
        if (!base && bytes > want) base = systemTake(bytes = (want + kChunkGranule - 1) / kChunkGranule * kChunkGranule);
        if (!base && freeBytes_ > 0) {
            // Whole free chunks too small for this request may be what
            // keeps the address space from holding it.
            giveBack(0);
            base = systemTake(bytes);
        }
        if (!base) return nullptr;
        chunks_[index] = Chunk{base, bytes, 0};
        chunkBytes_ += bytes;
        poison(base, bytes);
        putFree(base, bytes, index);
        return takeFrom(reinterpret_cast<FreeSpan*>(base), want, got, chunk);
    }

    // The first `bytes` of a free span.
    unsigned char* takeFrom(FreeSpan* s, std::size_t bytes, std::size_t& got, unsigned& chunk) {
        auto* at = reinterpret_cast<unsigned char*>(s);
        chunk = s->chunk;
        got = bytes;
        if (bytes == s->bytes) {
            unlink(s);
        } else {
            auto* rest = reinterpret_cast<FreeSpan*>(at + bytes);
            unpoison(rest, sizeof(FreeSpan));
            *rest = FreeSpan{s->prev, s->next, s->bytes - bytes, s->chunk};
            if (rest->prev) rest->prev->next = rest;
            else free_ = rest;
            if (rest->next) rest->next->prev = rest;
        }
        freeBytes_ -= bytes;
        Chunk& c = chunks_[chunk];
        const std::size_t start = static_cast<std::size_t>(at - c.base), end = start + bytes;
        if (end > c.touched) {
            const std::size_t from = std::max(start, c.touched);
            if (noteFresh_) {
                try {
                    fresh_.push_back({c.base + from, end - from});
                } catch (const std::bad_alloc&) {
                    // Left to be faulted in where the rows are first written.
                }
            }
            c.touched = end;
        }
        return at;
    }

    void unlink(FreeSpan* s) {
        if (s->prev) s->prev->next = s->next;
        else free_ = s->next;
        if (s->next) s->next->prev = s->prev;
    }

    // Pages back to the free list, joined with their free neighbours of the
    // same chunk.
    void putFree(unsigned char* at, std::size_t bytes, unsigned chunk) {
        freeBytes_ += bytes;
        FreeSpan* prev = nullptr;
        FreeSpan* next = free_;
        while (next && reinterpret_cast<unsigned char*>(next) < at) {
            prev = next;
            next = next->next;
        }
        const bool joinsNext = next && next->chunk == chunk && at + bytes == reinterpret_cast<unsigned char*>(next);
        if (prev && prev->chunk == chunk && reinterpret_cast<unsigned char*>(prev) + prev->bytes == at) {
            prev->bytes += bytes;
            poison(at, bytes);
            if (joinsNext) {
                prev->bytes += next->bytes;
                unlink(next);
                poison(next, sizeof(FreeSpan));
            }
            return;
        }
        poison(at, bytes);
        unpoison(at, sizeof(FreeSpan));
        auto* s = reinterpret_cast<FreeSpan*>(at);
        *s = FreeSpan{prev, next, bytes, chunk};
        if (joinsNext) {
            s->bytes += next->bytes;
            s->next = next->next;
            poison(next, sizeof(FreeSpan));
        }
        if (s->next) s->next->prev = s;
        if (prev) prev->next = s;
        else free_ = s;
    }

    // Pages handed out for the first time while takeRows notes them.
    struct FreshPages {
        unsigned char* at;
        std::size_t bytes;
    };

    Chunk chunks_[kMaxChunks] = {};
    std::vector<FreshPages> fresh_;
    bool noteFresh_ = false;
    FreeSpan* free_ = nullptr;
    std::size_t chunkBytes_ = 0;
    std::size_t freeBytes_ = 0;
    Piece* shared_[kSharedSlots] = {};
    unsigned nextSlot_ = 0;
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

void* allocateRow(std::size_t bytes) {
    const std::size_t size = sizeClass(bytes);
    if (size == 0) return nullptr;
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    void* row = nullptr;
    if (size + kHeader > kSharedPieceBytes / 4) {
        if (!p.takeRows(size, 1, &row)) row = nullptr;
    } else {
        row = p.takeSharedRow(size);
    }
    if (row) unpoison(row, bytes);
    return row;
}

void freeRow(void* row) {
    if (!row) return;
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.giveRow(static_cast<unsigned char*>(row));
}

bool allocateRows(std::size_t bytes, std::uint32_t count, void** rows) {
    const std::size_t size = sizeClass(bytes);
    if (size == 0) return false;
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.takeRows(size, count, rows)) return false;
    for (std::uint32_t i = 0; i < count; ++i) unpoison(rows[i], bytes);
    return true;
}

RowPoolScope::RowPoolScope() {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    ++p.scopes;
}

RowPoolScope::~RowPoolScope() {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (--p.scopes == 0) p.release(kKeptLimit);
}

void releaseRowMemory() {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.release(0);
}

void releaseIdleRowMemory() {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.scopes == 0) p.release(0);
}

RowMemoryFigures rowMemoryFigures() {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.figures();
}

}  // namespace rawdev
