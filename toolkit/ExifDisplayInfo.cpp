/*
 * Defines the two lookup keys of the display record from their fixed names.
 */
#include "ExifDisplayInfo.h"

namespace toolkit {

namespace {
constexpr char kSetupInfo[] = "ExifEx::setupInfo";
constexpr char kInfo[] = "ExifEx::info";
}  // namespace

const framework::Key ExifDisplayInfo::setupInfo(kSetupInfo);
const framework::Key ExifDisplayInfo::info(kInfo);

}  // namespace toolkit
