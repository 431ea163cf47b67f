#include "BuildConfig.h"

namespace rawdev {

const BuildConfig& buildConfig() {
    static const BuildConfig config{"RD0ADF36", "KV712502"};
    return config;
}

}  // namespace rawdev
