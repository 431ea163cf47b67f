// The light edition's "OutFormat": the output format as text.
#include "LightBinding.h"
#include "RegistryValues.h"
#include "core/settings/Parameter.h"

namespace light {

namespace {
constexpr char kOutFormat[] = "OutFormat";
}

void readOutputFormat(HKEY key, converter::ParameterEntry& entry) {
    entry.outFormatText.clear();
    converter::readRegistryText(key, kOutFormat, entry.outFormatText);
}

void writeOutputFormat(HKEY key, const converter::ParameterEntry& entry) {
    // An empty text has nothing to say: the full converter's format word
    // under the shared key stays as it is.
    if (entry.outFormatText.empty()) return;
    framework::writeRegistryString(key, kOutFormat, entry.outFormatText.c_str());
}

}  // namespace light
