// The copy presets and the display record on Exif JPEGs made by exiftool,
// the test kit's generator and, where it runs, the example client, against
// exiftool's reading of the same files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ExifDisplayInfo.h"
#include "ExifEx.h"
#include "ToolListings.h"
#include "codec/ExifJpegFile.h"

using namespace codec;

namespace {

std::string jpegDir() { return "../fixtures/codec-exif/"; }
std::string modelDir() { return "../fixtures/codec-exif-model/"; }

std::vector<std::string> fixtures() {
    std::vector<std::string> out;
    std::ifstream m(modelDir() + "manifest.txt");
    for (std::string line; std::getline(m, line);) {
        std::istringstream words(line);
        std::string file;
        if (words >> file) out.push_back(file);
    }
    if (out.empty() && std::getenv("QVR_CODEC_FIXTURES_REQUIRED")) ADD_FAILURE() << "no fixtures in " << modelDir();
    return out;
}

struct Opened {
    std::vector<unsigned char> bytes;
    MemoryCodecStream stream;
    ExifJpegFile file{&stream};
    explicit Opened(const std::string& name) {
        EXPECT_TRUE(listing::readFile(jpegDir() + name, bytes)) << name;
        EXPECT_EQ(stream.reserve(std::uint32_t(bytes.size())), kOk);
        EXPECT_EQ(stream.load(std::uint32_t(bytes.size()), bytes.data()), kOk);
        stream.seek(0);
    }
};

}  // namespace

TEST(ExifImport, DisplayRecordAgreesWithExiftool) {
    int clients = 0;
    for (const std::string& name : fixtures()) {
        Opened o(name);
        ASSERT_EQ(o.file.parse(), kOk) << name;
        std::vector<std::string> want;
        std::ifstream in(modelDir() + name + ".model");
        for (std::string line; std::getline(in, line);) want.push_back(line);
        ASSERT_EQ(want.size(), 5u) << name;
        for (int pass = 0; pass < 2; ++pass) {
            ExifEx exif;
            exif.clear();
            if (pass == 0)
                exif.importSummary(o.file);
            else
                exif.importFull(o.file);
            toolkit::ExifDisplayInfo info;
            info.fill(exif);
            for (int i = 0; i < 3; ++i) {
                if (want[i] == "-")
                    EXPECT_EQ(info.line(i), nullptr) << name << " line " << i;
                else
                    EXPECT_STREQ(info.line(i), want[i].c_str()) << name << " line " << i;
            }
            EXPECT_EQ(info.line(3), want[3] == "-" ? "" : want[3]) << name;
            EXPECT_EQ(info.line(4), want[4] == "-" ? "" : "F" + want[4]) << name;
            if (name.rfind("client_", 0) == 0) {
                const int expected = name.find("BASIC") != std::string::npos    ? 0
                                     : name.find("NORMAL") != std::string::npos ? 1
                                     : name.find("FINE") != std::string::npos   ? 2
                                                                                : -2;
                EXPECT_EQ(info.qualityClass, expected) << name;
                clients += pass == 0;
            }
        }
    }
    if (std::getenv("QVR_CODEC_CLIENT_REQUIRED")) EXPECT_EQ(clients, 3);
}
