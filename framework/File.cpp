#include "File.h"

#include <cstdio>
#include <ctime>

#include "Failure.h"

namespace framework {

namespace {
constexpr char kFileSelf[] = "File::self";
constexpr char kFileStorage[] = "File::storage";
constexpr char kFileDirectory[] = "File::directory";
}  // namespace

const Key File::self(kFileSelf);
const Key File::storage(kFileStorage);
const Key File::directory(kFileDirectory);

namespace {

long long systemClock() { return static_cast<long long>(std::time(nullptr)); }

File::Clock temporaryClock = systemClock;

// Names per time value: the stem alone, then .001 to .999.
constexpr int kNamesPerTime = 1000;
// Time values tried before giving up: the clock may stand still while every
// name of one value is taken, or nothing at all can be created here.
constexpr int kTimesTried = 3;

File* createTemporaryEntry(File::Directory& folder, bool asFolder) {
    for (int round = 0; round < kTimesTried; ++round) {
        char name[16] = {};
        std::snprintf(name, sizeof name, "%08lX.tmp", static_cast<unsigned long>(temporaryClock() & 0xFFFFFFFF));
        Fresh<File> candidate;
        try {
            candidate.reset(folder.child(name));
        } catch (...) {
            fail(kCleanedUp);
        }
        for (int i = 0;;) {
            try {
                if (asFolder)
                    candidate->createDirectory(1);
                else
                    candidate->createFile(1);
                return candidate.release();
            } catch (...) {
                // taken: the next name
            }
            if (++i >= kNamesPerTime) break;
            std::snprintf(name + 9, 4, "%03d", i);
            try {
                candidate->setName(name);
            } catch (...) {
                fail(kCleanedUp);
            }
        }
    }
    fail(kCleanedUp);
}

}  // namespace

File* File::createTemporary(Directory& folder) { return createTemporaryEntry(folder, false); }

File* File::createTemporaryDirectory(Directory& folder) { return createTemporaryEntry(folder, true); }

File::Clock File::setTemporaryClock(Clock clock) {
    const Clock previous = temporaryClock;
    temporaryClock = clock ? clock : systemClock;
    return previous;
}

void* File::lookup(const Key& key) {
    if (key == self) return static_cast<File*>(this);
    return Object::lookup(key);
}

}  // namespace framework
