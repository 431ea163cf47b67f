// The main road's development library in a program folder, as the tests
// that convert through it lay it out: RD0ADF36 from the build's program
// folder with the client sample's language file and its parameter file cut
// to the one set "sRGB EX/0/" (so no output-format dialog asks), and the
// sample's raw file.  The client sample's files come from the
// converter_sample fixture; paths are relative to the build's program
// folder, the tests' working folder.
#pragma once

#include <string>

namespace converter::test {

// The client sample's folder (the converter_sample fixture).
constexpr char kClientSample[] = "testdata\\converter-sample\\";

// Writes `to`: the parameter file `from` with its patch source and only the
// set named `keep`.  False when it cannot be read or holds no such set.
bool cutParameterFile(const std::string& from, const std::string& to, const std::string& keep);

// RD0ADF36.DLL, RD0ADF36.QCL and the cut RD0ADF36.QCP into `folder`: false
// when one of them cannot be placed.
bool placeMainRoadLibrary(const std::string& folder);

// The sample's raw file into `folder` as SAMPLE.QVR: its path, or "" when
// it cannot be read or written.
std::string placeMainRoadRawFile(const std::string& folder);

}  // namespace converter::test
