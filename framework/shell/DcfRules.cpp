/*
 * Reads the numbers of camera file and folder names and checks them against their folders. A
 * pattern's '#' takes a digit into the number, '?' and '$' take a letter, digit or underscore, and
 * '$' also lets the name end early; other pattern characters match themselves or, when upper case,
 * the lower-case letter. The folder checks walk a File::Directory with visitors: SecondFinder
 * stops at a second matching entry, and Filter either accepts entries for collect or just runs its
 * test under forEach. A picture's full number is the folder number times 10000 plus the file
 * number.
 */
#include "DcfRules.h"

#include "Failure.h"
#include "FileFacts.h"

namespace framework {

namespace {

constexpr char kFilePattern[] = "????####.?$$";
constexpr char kFolderPattern[] = "###?????";
constexpr char kLegacyFolderPattern[] = "IM##????";

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

// Whether `name` matches `pattern`; `value` gets the digits' number.
bool matches(const char* name, const char* pattern, int& value) {
    unsigned value32 = 0;  // wraps like the 32-bit number it stands for
    const auto* n = reinterpret_cast<const unsigned char*>(name);
    for (const auto* p = reinterpret_cast<const unsigned char*>(pattern); *p; ++p, ++n) {
        // The name may end at any '$': DSCN0042.JP and DSCN0042.J match too, with number 42.
        if (*p == '$' && *n == 0) break;
        if (*n == 0) return false;
        switch (*p) {
        case '#':
            if (!isDigit(*n)) return false;
            value32 = value32 * 10 + (*n - '0');
            continue;
        case '$':
        case '?':
            if (*n != '_' && !isDigit(*n) && !isLetter(*n)) return false;
            continue;
        default:
            if (*n != *p && !(*n >= 'a' && *n <= 'z' && upper(*n) == *p)) return false;
        }
    }
    if (*n != 0) return false;  // a byte is left over
    value = static_cast<int>(value32);
    return true;
}

// ASCII letters compared without case; both texts must end together.
bool equalsFolded(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (upper(static_cast<unsigned char>(*a)) != upper(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// An entry without a Directory facet is not a folder and throws kPathNotFound.
File::Directory& directoryOf(File& folder) {
    auto* directory = static_cast<File::Directory*>(folder.lookup(File::directory));
    if (!directory) fail(kPathNotFound);
    return *directory;
}

Ref<File> parentOf(File& file) { return Ref<File>(file.parent()); }

// An entry counts as existing when it answers a storage facet.
bool isExistingFile(File& file) { return file.lookup(File::storage) != nullptr; }

// Whether `folder` is "DCIM" at the root of its volume.
bool isDcimFolder(File& folder) {
    const char* name = folder.name();
    if (!name || !equalsFolded(name, "DCIM")) return false;
    Ref<File> root = parentOf(folder);
    return root && isVolumeRoot(*root);
}

// Stops a walk at the second entry that `counts`.
template <class Counts>
class SecondFinder final : public File::Visitor {
public:
    explicit SecondFinder(Counts counts) : counts_(counts) {}
    // && skips the count for entries that do not count, so only the second counted entry answers
    // 1.
    int visit(Ref<File>& entry) override { return counts_(*entry) && ++found_ == 2; }

private:
    Counts counts_;
    int found_ = 0;
};

template <class Counts>
bool holdsTwo(File& folder, Counts counts) {
    SecondFinder<Counts> finder(counts);
    return static_cast<bool>(directoryOf(folder).findFirst(finder));
}

template <class Accepts>
class Filter final : public File::Visitor {
public:
    explicit Filter(Accepts accepts) : accepts_(accepts) {}
    int visit(Ref<File>& entry) override { return accepts_(*entry) ? 1 : 0; }

private:
    Accepts accepts_;
};

template <class Accepts>
Filter<Accepts> filter(Accepts accepts) {
    return Filter<Accepts>(accepts);
}

// Matches existing entries whose own name carries `number`.
auto carriesFileNumber(int number) {
    return [number](File& entry) {
        const char* name = entry.name();
        return isExistingFile(entry) && name && dcfFileNumber(name) == number;
    };
}

}  // namespace

// 0 stands for no match, so a name whose digits are 0000 also answers 0.
int matchDcfPattern(const char* name, const char* pattern) {
    int value = 0;
    return name && pattern && matches(name, pattern, value) ? value : 0;
}

int dcfFileNumber(const char* name) { return matchDcfPattern(name, kFilePattern); }

// 100ABCDE inside a DCIM folder at a volume root gives 100. The walk counts this folder itself, so
// finding two means another folder carries the same number, and the answer is 0.
int dcfDirectoryNumber(File& folder) {
    const int number = matchDcfPattern(folder.name(), kFolderPattern);
    if (number == 0) return 0;
    Ref<File> parent = parentOf(folder);
    if (!parent || !isDcimFolder(*parent)) return 0;
    const bool twice = holdsTwo(*parent, [number](File& entry) {
        return entry.lookup(File::directory) && matchDcfPattern(entry.name(), kFolderPattern) == number;
    });
    return twice ? 0 : number;
}

int isMainDcfFile(File& file) {
    const char* extension = file.extension();
    if (!extension) return 0;
    for (const char* main : {"JPG", "TIF", "QVR"})
        if (equalsFolded(extension, main)) return 1;
    return 0;
}

int dcfUniqueFileNumber(const char* name, File& folder) {
    const int number = dcfFileNumber(name);
    if (number == 0) {
        // Even without a number, a `folder` that is not a directory throws kPathNotFound.
        directoryOf(folder);
        return 0;
    }
    // Two main files with this number, the named file among them, make the number ambiguous and
    // answer 0.
    const bool twice = holdsTwo(folder, [number](File& entry) {
        return carriesFileNumber(number)(entry) && isMainDcfFile(entry);
    });
    return twice ? 0 : number;
}

int dcfFileNumberOfFile(File& file) {
    Ref<File> parent = parentOf(file);
    if (!parent) fail(kPathNotFound);
    return dcfUniqueFileNumber(file.name(), *parent);
}

int countDcfFiles(int number, File::Directory& folder) {
    int count = 0;
    // The filter answers false for each entry, so the walk only counts.
    auto counting = filter([&](File& entry) {
        if (carriesFileNumber(number)(entry)) ++count;
        return false;
    });
    folder.forEach(counting);
    return count;
}

int countDcfFilesOfFile(File& file) {
    const int number = dcfFileNumber(file.name());
    if (number == 0) return 0;
    Ref<File> parent = parentOf(file);
    if (!parent) fail(kPathNotFound);
    return countDcfFiles(number, directoryOf(*parent));
}

void collectDcfFiles(int number, File& folder, RefArray<File>& list) {
    auto accepts = filter(carriesFileNumber(number));
    directoryOf(folder).collect(accepts, list);
}

// 99 when no subfolder carries a number in 100..999.
int highestDcfDirectoryNumber(File& folder) {
    // One walk keeps the highest number in 100..999 that a subfolder carries.
    int highest = 99;
    auto keeping = filter([&](File& entry) {
        if (!entry.lookup(File::directory)) return false;
        const int number = matchDcfPattern(entry.name(), kFolderPattern);
        if (number >= 100 && number <= 999 && number > highest) highest = number;
        return false;
    });
    directoryOf(folder).forEach(keeping);
    return highest;
}

int dcfNumber(File& file) {
    Ref<File> parent = parentOf(file);
    if (!parent) return 0;
    const int folderNumber = dcfDirectoryNumber(*parent);
    if (folderNumber < 100) return 0;
    const int fileNumber = dcfUniqueFileNumber(file.name(), *parent);
    if (fileNumber < 1) return 0;
    // Folder 101 and file 0042 give 1010042.
    return folderNumber * 10000 + fileNumber;
}

int legacyCardNumber(File& file) {
    const int fileNumber = matchDcfPattern(file.name(), kFilePattern);
    if (fileNumber == 0) return 0;
    Ref<File> parent = parentOf(file);
    if (!parent) return 0;
    const int folderNumber = matchDcfPattern(parent->name(), kLegacyFolderPattern);
    if (folderNumber == 0) return 0;
    Ref<File> root = parentOf(*parent);
    if (!root || !isVolumeRoot(*root)) return 0;
    return folderNumber * 10000 + fileNumber;
}

}  // namespace framework
