/*
 * Holds one image file's picture with its Exif lists, date text and title for the internal viewer,
 * tracks whether it was changed, and keeps at most one waiting overlay: a mask, a position and the
 * colour taken when it was set. setOverlay and commitOverlay announce each overlay change under
 * InternalImageView::self, which the views answer by remaking their preview. save commits the
 * overlay, then writes through the medium's ImageWriter; canClose asks before dropping edits.
 * Commands builds the window around an InternalImageView with its zoom commands.
 */
#include "InternalViewer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Alert.h"
#include "CommandTable.h"
#include "DateTexts.h"
#include "EtchedToolBar.h"
#include "Desktop.h"
#include "Dialog.h"
#include "Failure.h"
#include "FileFacts.h"
#include "IconHolder.h"
#include "ImageFileChecks.h"
#include "ImageWriter.h"
#include "InternalImageView.h"
#include "Medium.h"
#include "WinDialog.h"
#include "WinEdgeWidgetWrapper.h"
#include "WinIcon.h"
#include "WinWindow.h"
#include "Wrapper.h"
#include "ZoomCommand.h"

namespace toolkit {

using framework::Point;
using framework::Rectangle;
using framework::Ref;

namespace {

constexpr char kSelf[] = "InternalViewer::self";
// The window's resources.
constexpr char kIconName[] = "APPL";
constexpr char kMenuName[] = "MENU_2";
constexpr char kCloseDialog[] = "CLOSE_CONFIRM";
// Commands of the window's zoom keys.
constexpr int kZoomInCommand = 621;
constexpr int kZoomOutCommand = 622;

bool isEmpty(const Rectangle& r) { return r.width() <= 0 || r.height() <= 0; }

// The rectangle of a raster of `size` at `origin`, cut to the raster whose
// size is `bounds`.
Rectangle overlap(Point origin, Point size, Point bounds) {
    // A 10 by 10 raster at (-5, 2) over a 100 by 100 one gives (0, 2)-(5, 12).
    return Rectangle::intersection(origin.rectangleWithExtent(size), Point().rectangleWithExtent(bounds));
}

}  // namespace

const framework::Key InternalViewer::self(kSelf);

InternalViewer::InternalViewer() = default;

InternalViewer::~InternalViewer() = default;

void* InternalViewer::lookup(const framework::Key& key) {
    if (key == self) return this;
    return ImageModel::lookup(key);
}

void InternalViewer::changed(const framework::Key& aspect) {
    // Any new image counts as an edit; setMedium and save clear the flag again afterwards.
    if (aspect == ImageModel::imageHolder) modified_ = true;
    ImageModel::changed(aspect);
}

// --- filling ----------------------------------------------------------------

void InternalViewer::setMedium(ImageFile& medium) {
    clipPart().setMinimumSize(kThumbnailSize);
    medium_.assign(&medium);
    file_.assign(medium.file());
    medium.fillExif(exif_);
    medium.info();
    auto* image = static_cast<RgbImage*>(medium.lookup(Medium::image));
    // A medium without an image fails as out of memory.
    if (!image) framework::fail(framework::kNoMemory);
    imagePart().setImage(image);
    const codec::ExifEx::Resolution resolution = exif_.resolution(true);
    // The image's own dpi goes in only when the Exif lists carry no resolution on either axis.
    if (resolution.x == 0 && resolution.y == 0)
        exif_.setResolution(static_cast<std::uint32_t>(image->xDpi()), static_cast<std::uint32_t>(image->yDpi()));
    const char* taken = exif_.exif.asciiValue(0x9003, 0);  // DateTimeOriginal
    date_[0] = 0;
    if (taken) framework::formatExifDateTime(taken, date_, sizeof date_);
    // Without a readable Exif date the file's modification time is shown instead.
    if (!date_[0] && file_) framework::formatDateTime(framework::fileModifiedTime(*file_), date_, sizeof date_);
    TextLabel line;
    if (Medium* owner = medium.owner()) owner->infoLine(line);
    titlePart().setSubtitle(line.text());
    const char* name = file_ ? file_->name() : nullptr;
    titlePart().setTitle(name ? name : "");
    // Holding the file's own image is no change of it.
    modified_ = false;
}

// --- overlay ----------------------------------------------------------------

void InternalViewer::setOverlay(ByteImage* mask, Point position) {
    mask_.assign(mask);
    position_ = position;
    // The colour is taken now, so a later setStamp does not recolour an overlay that is already
    // waiting.
    overlayColour_ = currentColour_;
    // A null mask removes the overlay; the clip rectangle is cleared either way and the views
    // remake their preview.
    clipPart().clear();
    changed(InternalImageView::self);
}

void InternalViewer::commitOverlay() {
    if (!mask_) return;
    if (RgbImage* image = imagePart().image()) {
        // The image is changed, and counts as modified, only where the mask lies on it; with an
        // overlay, the mask goes and the views are told in every case.
        if (!isEmpty(overlap(position_, mask_->size(), image->size()))) {
            blendMask(image->raster(), *mask_, position_, overlayColour_);
            modified_ = true;
        }
    }
    mask_.release();
    changed(InternalImageView::self);
}

void InternalViewer::setStamp(const char* text, std::uint32_t colour) {
    stamp_.setText(text && *text ? text : nullptr);
    currentColour_ = colour;
}

void InternalViewer::copyRegion(const RgbImage::Raster& source, const RgbImage::Raster& destination, Point origin) {
    // A window of the destination's size at origin in the source is copied: with origin (-5, 0), a
    // 10-pixel-wide destination and a wide source, source columns 0-4 land in destination columns
    // 5-9.
    const Rectangle r = overlap(origin, Point(destination.width, destination.height), Point(source.width, source.height));
    if (isEmpty(r)) return;
    const std::size_t bytes = static_cast<std::size_t>(r.width()) * 3;
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* from = source.rows + static_cast<std::size_t>(y) * source.bytesPerRow + 3 * static_cast<std::size_t>(r.left);
        std::uint8_t* to = destination.rows + static_cast<std::size_t>(y - origin.y) * destination.bytesPerRow +
                           3 * static_cast<std::size_t>(r.left - origin.x);
        std::memcpy(to, from, bytes);
    }
}

void InternalViewer::blendMask(const RgbImage::Raster& destination, const ByteImage& mask, Point origin,
                               std::uint32_t colour) {
    const Rectangle r = overlap(origin, mask.size(), Point(destination.width, destination.height));
    if (isEmpty(r)) return;
    // Bits 16-23, 8-15 and 0-7 of the colour go to the pixel's bytes 0, 1 and 2.
    const unsigned paired[3] = {colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF};
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* m = mask.row(y - origin.y) + (r.left - origin.x);
        std::uint8_t* p = destination.rows + static_cast<std::size_t>(y) * destination.bytesPerRow + 3 * static_cast<std::size_t>(r.left);
        for (int x = r.left; x < r.right; ++x, ++m, p += 3) {
            if (*m == 0) continue;
            if (*m == 255) {
                for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(paired[i]);
                continue;
            }
            // Mask value m weighs the colour by (m + 1)/256: m = 127 gives t = u = 128, an even
            // mean; 0 and 255 are handled above as a plain skip and a plain copy.
            const unsigned t = *m + 1u, u = 256 - t;
            for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>((p[i] * u + paired[i] * t) >> 8);
        }
    }
}

// --- saving and closing -----------------------------------------------------

bool InternalViewer::isRawFile() const {
    Medium* owner = medium_ ? medium_->owner() : nullptr;
    // The file counts as raw when either the owner's kind or the file's type says so.
    if (owner && owner->kind() == Medium::kRawKind) return true;
    return file_ && mediumTypeOfFile(*file_) == Medium::kRawKind;
}

void InternalViewer::save() {
    // The overlay is committed first so that the saved image includes it.
    commitOverlay();
    RgbImage* image = imagePart().image();
    auto* writer = medium_ ? static_cast<ImageWriter*>(medium_->lookup(ImageWriter::self)) : nullptr;
    // A raw file is the camera's original: the viewer never writes over it.
    if (!writer || !file_ || !image || isRawFile()) {
        // kCleanedUp follows the message, and canClose treats it as a refusal rather than an
        // error.
        framework::alertById(kMessageLocked, 0);
        framework::fail(framework::kCleanedUp);
    }
    // The image stays counted through the check and the write.
    Ref<RgbImage> kept(image);
    const int kind = checkSaveTarget(0, image, *file_, 1);
    ExifDisplayInfo record;
    // Kinds 0 and 1 are the JPEG classes that get a display record; kind 2 is the raw class.
    const bool jpegClass = kind == 0 || kind == 1;
    if (jpegClass) record.fill(exif_);
    writer->writeImage(*file_, *image, exif_, jpegClass ? &record : nullptr, date_, kind == 2);
    // The change notice sets modified_, so the flag is cleared only after it.
    changed(ImageModel::imageHolder);
    modified_ = false;
    const char* name = file_->name();
    titlePart().setTitle(name ? name : "");
}

int InternalViewer::canClose() {
    if (!isModified()) return 1;
    int answer;
    try {
        Ref<framework::Dialog> dialog(framework::openDialogByName(kCloseDialog));
        answer = dialog->runModal(nullptr);
    } catch (int) {
        return 0;  // without the question nothing may be dropped
    }
    // Any answer but the two known ones keeps the window open.
    if (answer == kCloseWithoutSaving) return 1;
    if (answer != kSaveAndClose) return 0;
    try {
        save();
    } catch (int code) {
        // Refused or cancelled, its message shown: the edits stay on screen.
        if (code == framework::kCleanedUp || code == framework::kCancelled) return 0;
        throw;
    }
    return 1;
}

// --- the window -------------------------------------------------------------

framework::ContainerWindow* InternalViewer::Commands::show() {
    framework::Desktop* desktop = framework::Desktop::current();
    Ref<framework::ContainerWindow> window(framework::ContainerWindow::create(&model_, desktop));
    // The icon and accelerators are set only where the window has a Windows peer.
    if (auto* peer = framework::lookupAs<framework::WinWindow>(window.get(), framework::WinWindow::access)) {
        Ref<framework::Object> icon(framework::createIconHolder(kIconName));
        if (auto* holder = dynamic_cast<framework::IconHolder*>(icon.get())) peer->setIcon(holder->icon());
        peer->setAccelerators(kMenuName);
    }
    window->setMenuBarByName(kMenuName);
    Ref<framework::CommandTable> commands(framework::throwIfNull(new (std::nothrow) framework::CommandTable));
    Ref<ZoomCommand> zoomIn(ZoomCommand::create(true)), zoomOut(ZoomCommand::create(false));
    // 621 and 622 are the zoom commands of the window's menu and keys.
    commands->add(kZoomInCommand, zoomIn.get());
    commands->add(kZoomOutCommand, zoomOut.get());
    window->setMenu(commands.get());

    Ref<InternalImageView> view(framework::throwIfNull(new (std::nothrow) InternalImageView));
    view->setModel(&model_);
    Ref<framework::ComponentInterface> wrapper(framework::createNativeWrapper(view.get()));
    Ref<framework::ToolBarFrameWrapper> frame(framework::createBarFrameWrapper(wrapper.get(), 0, 1));
    Ref<EtchedToolBar> tools(EtchedToolBar::create());
    frame->setBar(tools.get(), 1);
    window->setRoot(frame.get());
    Point client;
    window->extent(client);
    const Rectangle root = frame->bounds();
    // The minimum is the client area's part outside the root frame plus the smallest picture:
    // client (800, 600) and root (780, 560) leave (20, 40) on top of kSmallestPicture.
    window->setMinimumSize(client - Point(root.width(), root.height()) + kSmallestPicture);

    // updateAll runs before fitToScreen, which sizes the window from the view's zoom and extent.
    model_.updateAll();
    view->fitToScreen();
    window->setFocus(view.get());
    window->open(1);
    return window.get();
}

int InternalViewer::Commands::activateIfShowing(Medium* medium) {
    // Gives 0 unless the medium is the file this viewer shows, and 1 after the model announces
    // waitForActive.
    if (!medium || !model_.file_ || !medium->isFile(model_.file_.get())) return 0;
    model_.changed(framework::VisualComponent::waitForActive);
    return 1;
}

}  // namespace toolkit
