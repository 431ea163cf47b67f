// The test program's loader: program strings come from the program's own
// string table (strings.rc).
#include <gtest/gtest.h>
#include <windows.h>

#include "WinLoader.h"

namespace {

class LoaderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { new framework::WinLoader(GetModuleHandleA(nullptr)); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new LoaderEnvironment);

}  // namespace
