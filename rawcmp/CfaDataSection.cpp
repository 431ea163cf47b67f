#include "CfaDataSection.h"

namespace qvrcmp {

Result CfaDataSection::init(const std::uint32_t* headerWords, int part, std::uint8_t mode) {
    if (part != 1 && part != 2) return rawdev::kFailure;
    const Result r = section_.setup(headerWords, part, mode);
    if (r == rawdev::kOk) length_ = section_.length();
    return r;
}

}  // namespace qvrcmp
