#include "ProcessNode.h"

#include "ProgressMeter.h"

namespace rawdev {

void ProcessNode::setImage(ImageBuffer* image) {
    image_ = image;
    width_ = image ? image->width() : 0;
    height_ = image ? image->height() : 0;
}

ImageBuffer* ProcessNode::takeImage() {
    ImageBuffer* image = image_;
    image_ = nullptr;
    return image;
}

void ProcessNode::releaseImage() {
    if (image_) {
        image_->release();
        delete image_;
    }
    image_ = nullptr;
    width_ = 0;
    height_ = 0;
    status_ = -1;
}

Result ProcessNode::progressStep() {
    if (!progress_) return kOk;
    // Inside the stages every non-zero answer stops the development at this
    // check: the client's cancel (0xFFFF) as kCancelled, any other answer (the
    // converters' stop, 0xFFF5, is kCancelled itself) as it is.
    const std::int16_t answer = progress_->step();
    return answer == kProgressCancel ? Result(kCancelled) : Result(answer);
}

Result MosaicStage::acquireInput() {
    if (!image_ || image_->kind() != kKindMosaic || image_->width() == 0 || image_->height() == 0)
        return kBadArgument;
    width_ = image_->width();
    height_ = image_->height();
    rows_ = static_cast<std::uint16_t**>(image_->rows());
    return rows_ ? kOk : kFailure;
}

Result ColourStage::acquireInput() {
    if (!image_ || (image_->kind() != kKindYcc && image_->kind() != kKindRgb) || image_->width() == 0 ||
        image_->height() == 0)
        return kBadArgument;
    width_ = image_->width();
    height_ = image_->height();
    planes_ = static_cast<std::uint16_t***>(image_->rows());
    return planes_ ? kOk : kFailure;
}

}  // namespace rawdev
