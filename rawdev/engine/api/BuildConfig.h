// What differs between the camera builds of the development library.  Each
// build (rawdev/builds/<name>) defines `buildConfig()`.
#pragma once

namespace rawdev {

struct BuildConfig {
    const char* libraryName;  // "RD0ADF36": registry key and data file names
    const char* cameraId;     // camera identifier in the raw file header, "KV712502"
};

const BuildConfig& buildConfig();

}  // namespace rawdev
