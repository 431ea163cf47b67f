// qvrgen: writes a synthetic QVR raw file from a text description.
//
//   qvrgen [-e LINE]... [--jpeg FILE] [--samples SET FILE] DESCRIPTION OUTPUT
//
// DESCRIPTION is a description file, "-" for standard input, or "default"
// for the built-in defaults.  Each -e LINE is appended to the description
// (for quick variants: -e "[broken]" -e "truncate = 100").  --jpeg also
// writes the embedded JPEG on its own; --samples writes plane set SET's sample
// values as little-endian 16-bit words, row after row.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "QvrBuilder.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: qvrgen [-e LINE]... [--jpeg FILE] [--samples SET FILE] DESCRIPTION OUTPUT\n");
    return 2;
}

std::string readAll(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    std::string extra, jpegPath, samplesPath;
    int samplesSet = 0;
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-e") == 0 && i + 1 < argc) {
            extra += argv[++i];
            extra += '\n';
        } else if (std::strcmp(argv[i], "--jpeg") == 0 && i + 1 < argc) {
            jpegPath = argv[++i];
        } else if (std::strcmp(argv[i], "--samples") == 0 && i + 2 < argc) {
            samplesSet = std::atoi(argv[++i]);
            samplesPath = argv[++i];
        } else if (count < 2 && (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) {
            positional[count++] = argv[i];
        } else {
            return usage();
        }
    }
    if (count != 2) return usage();

    try {
        std::string description;
        if (positional[0] == "-") {
            description = readAll(std::cin);
        } else if (positional[0] != "default") {
            std::ifstream in(positional[0], std::ios::binary);
            if (!in) throw std::runtime_error("cannot open " + positional[0]);
            description = readAll(in);
        }
        testkit::QvrBuilder builder = testkit::QvrBuilder::fromDescription(description + "\n" + extra);
        builder.writeFile(positional[1]);
        if (!jpegPath.empty()) testkit::writeBytes(jpegPath, builder.jpeg());
        if (!samplesPath.empty()) {
            const std::vector<std::uint16_t> samples = builder.samples(samplesSet);
            if (samples.empty()) throw std::runtime_error("no plane set " + std::to_string(samplesSet));
            std::vector<std::uint8_t> bytes;
            for (std::uint16_t s : samples) {
                bytes.push_back(static_cast<std::uint8_t>(s));
                bytes.push_back(static_cast<std::uint8_t>(s >> 8));
            }
            testkit::writeBytes(samplesPath, bytes);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvrgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
