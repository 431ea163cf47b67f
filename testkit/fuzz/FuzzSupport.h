// Shared pieces of the libFuzzer targets: seed writing, scratch files and the
// checks that every answer is a documented code.
//
// A target defines `void writeSeeds(fuzz::Seeds&)` and uses QVR_FUZZ_SEEDS();
// run with --make-seeds=<folder> it writes its seed corpus there and exits.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

class Seeds {
public:
    explicit Seeds(std::string folder) : folder_(std::move(folder)) {}
    void add(const std::string& name, const Bytes& bytes) {
        const std::string path = folder_ + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        ++count_;
    }
    int count() const { return count_; }

private:
    std::string folder_;
    int count_ = 0;
};

// A file of this process in a memory-backed folder when there is one; it is
// removed when the process exits.
inline std::string scratchPath(const std::string& name) {
    static std::vector<std::string>* made = [] {
        static std::vector<std::string> paths;
        std::atexit([] {
            for (const std::string& p : paths) std::remove(p.c_str());
        });
        return &paths;
    }();
    const char* tmp = std::getenv("TMPDIR");
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp");
    const std::string path = std::string(base) + "/qvrfuzz-" + std::to_string(getpid()) + "-" + name;
    made->push_back(path);
    return path;
}

inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

// Stops the run when `what` is false: an invariant of the code under test broke.
#define QVR_FUZZ_CHECK(what)                                                                  \
    do {                                                                                      \
        if (!(what)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #what);     \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

inline bool oneOf(long value, std::initializer_list<long> allowed) {
    for (long a : allowed)
        if (a == value) return true;
    return false;
}

// The development library's result codes.
inline bool libraryCode(long r) { return oneOf(r, {0, -1, -2, -3, -7, -8, -9, -10, -11, -12, -13, -14, -15}); }
// The format layer's statuses (streams in memory: no runtime results).
inline bool formatStatus(long s) {
    return oneOf(s, {0, 1000, 1001, 1002, 1003, 1004, 1007, 1100, 1200, 1203, 1204, 1205, 1206, 1300, 1301});
}

}  // namespace fuzz

void writeSeeds(fuzz::Seeds& seeds);

#define QVR_FUZZ_SEEDS()                                                                       \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {                             \
        for (int i = 1; i < *argc; ++i) {                                                      \
            const char* a = (*argv)[i];                                                        \
            if (std::strncmp(a, "--make-seeds=", 13) == 0) {                                   \
                fuzz::Seeds seeds(a + 13);                                                     \
                writeSeeds(seeds);                                                             \
                std::printf("%d seeds\n", seeds.count());                                      \
                std::exit(0);                                                                  \
            }                                                                                  \
        }                                                                                      \
        return 0;                                                                              \
    }
