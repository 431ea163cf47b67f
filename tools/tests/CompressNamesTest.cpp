// preskald's output names in-process: the output folder of each source
// folder, the file names in it, the path limits, the library's path and the
// Software text.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "CompressWorker.h"
#include "ScratchDir.h"

namespace {

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A scratch folder; the output folders made in it go with it.
struct Folder {
    testkit::ScratchDir dir;
    ~Folder() {
        for (int n = 1; n <= 3; ++n) {
            const std::string folder = dir.file("COMPRESS_" + std::to_string(n));
            for (const char* name : {"A.QVR", "A_1.QVR", "A_2.QVR", "B.qvr"}) DeleteFileA((folder + "\\" + name).c_str());
            RemoveDirectoryA(folder.c_str());
        }
    }
};

struct Named {
    int result;
    std::string path, folder, display;
};

Named name(tools::CompressWorker& worker, const std::string& source) {
    Named n;
    n.result = worker.makeCompressPath(source, n.path, n.folder, n.display);
    return n;
}

TEST(CompressNames, OneOutputFolderPerSourceFolderAndTheFirstFreeName) {
    Folder one, two;
    ASSERT_TRUE(CreateDirectoryA(one.dir.file("COMPRESS_1").c_str(), nullptr));
    tools::CompressWorker worker;

    const Named a = name(worker, one.dir.file("A.QVR"));
    ASSERT_EQ(0, a.result);
    EXPECT_EQ(one.dir.file("COMPRESS_2"), a.folder) << "a folder left by an earlier start is not reused";
    EXPECT_EQ(one.dir.file("COMPRESS_2\\A.QVR"), a.path);
    EXPECT_EQ("COMPRESS_2\\A.QVR", a.display);
    EXPECT_TRUE(exists(a.folder));

    // Taken names get a number; the folder stays that of the source folder.
    one.dir.write("COMPRESS_2\\A.QVR", {1});
    one.dir.write("COMPRESS_2\\A_1.QVR", {1});
    const Named again = name(worker, one.dir.file("A.QVR"));
    EXPECT_EQ(0, again.result);
    EXPECT_EQ(one.dir.file("COMPRESS_2\\A_2.QVR"), again.path);
    EXPECT_EQ("COMPRESS_2\\A_2.QVR", again.display);
    EXPECT_FALSE(exists(one.dir.file("COMPRESS_3")));

    // Another folder gets its own; the comparison of folders is exact.
    const Named b = name(worker, two.dir.file("B.qvr"));
    EXPECT_EQ(0, b.result);
    EXPECT_EQ(two.dir.file("COMPRESS_1\\B.qvr"), b.path);

    // A folder gone since it was mapped stays the folder (the worker makes it again).
    ASSERT_TRUE(RemoveDirectoryA(two.dir.file("COMPRESS_1").c_str()));
    EXPECT_EQ(two.dir.file("COMPRESS_1\\B.qvr"), name(worker, two.dir.file("B.qvr")).path);
}

TEST(CompressNames, LimitsAndFailures) {
    Folder one;
    tools::CompressWorker worker;
    // An output path over 260 characters.
    const std::string longName = std::string(260 - one.dir.path().size(), 'n') + ".QVR";
    EXPECT_EQ(14, name(worker, one.dir.file(longName)).result);
    // A folder that cannot be made: its parent does not exist.
    EXPECT_EQ(13, name(worker, one.dir.file("missing\\A.QVR")).result);
}

TEST(CompressNames, LibraryPathAndSoftwareText) {
    EXPECT_EQ("C:\\Tools\\KVQvrCmp.dll", tools::compressLibraryPath("C:\\Tools\\preskald.exe"));
    EXPECT_EQ("", tools::compressLibraryPath("preskald.exe"));
    const std::string folder = "C:\\" + std::string(MAX_PATH - 17, 'f');
    EXPECT_EQ(folder + "\\KVQvrCmp.dll", tools::compressLibraryPath(folder + "\\p.exe"));
    EXPECT_EQ("", tools::compressLibraryPath(folder + "x\\p.exe")) << "no room in MAX_PATH";
    EXPECT_EQ("PRESKALD Ver.0.0", tools::CompressWorker::softwareText("PRESKALD", "C:\\no\\such.exe"));
}

}  // namespace
