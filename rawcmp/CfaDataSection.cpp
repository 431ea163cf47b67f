/*
 * Checks the part, lets the section reader take the header words, and refuses a read section
 * ending past the file before keeping its length.
 */
#include "CfaDataSection.h"

namespace qvrcmp {

Result CfaDataSection::init(const std::uint32_t* headerWords, int part, std::uint8_t mode) {
    if (part != 1 && part != 2) return rawdev::kFailure;
    const Result r = section_.setup(headerWords, part, mode);
    if (r != rawdev::kOk) return r;
    if (mode == rawdev::kSectionRead && std::uint64_t(section_.offset()) + section_.length() > fileSize_)
        return rawdev::kShortIo;
    length_ = section_.length();
    return rawdev::kOk;
}

}  // namespace qvrcmp
