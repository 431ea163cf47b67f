/*
 * Builds the one-line description of an image medium and answers lookups for the medium's own key.
 * infoLine picks one of two program format strings: when the medium answers a display record for
 * ExifDisplayInfo::info, it joins Make and Model, cuts them to a whole-character limit, and adds
 * the date and time taken, exposure, aperture and a kind text; otherwise it formats the pixel size
 * with the file's modified date and time. cutWhole shortens text by whole characters so a
 * multi-byte character is never split.
 */
#include "VisualMedium.h"

#include <cstring>
#include <string>

#include "AnsiText.h"
#include "DateTexts.h"
#include "ExifDisplayInfo.h"
#include "TextFitting.h"
#include "TextLabel.h"

namespace toolkit {

namespace {

constexpr char kVisualMediumSelf[] = "VisualMedium::self";
constexpr int kImageLineFormat = 70;     // "%s   %d X %d   %s %s   %s   %s   %s"
constexpr int kPlainImageLineFormat = 71;  // "%d X %d   %s %s"
constexpr int kQualityNames = 50;        // "BASIC(JPEG)/NORMAL(JPEG)/.../"
constexpr int kCameraText = 127;         // Make and Model together, at most
constexpr int kDateBuffer = 65;
constexpr int kKindBuffer = 33;

// The first `limit` bytes of `text`, cut before a character that would cross it.
std::string cutWhole(const std::string& text, int limit) {
    // Text already within the limit comes back as it is, without stepping through its characters.
    if (static_cast<int>(text.size()) <= limit) return text;
    int kept = 0;
    while (kept < limit) {
        // For example, with limit 127 and a character of step 2 starting at byte 126, 126 + 2 =
        // 128 crosses the limit, so the loop stops and 126 bytes are kept.
        const int step = ansiCharLength(text.c_str() + kept);
        if (kept + step > limit) break;
        kept += step;
    }
    return text.substr(0, static_cast<std::size_t>(kept));
}

}  // namespace

const framework::Key VisualMedium::self(kVisualMediumSelf);

// Answers this medium for its own key and leaves every other key to Medium, which is how
// ExifDisplayInfo::info reaches the display record.
void* VisualMedium::lookup(const framework::Key& key) {
    if (key == self) return this;
    return Medium::lookup(key);
}

void VisualMedium::infoLine(TextLabel& text) {
    text.setText("");
    if (checkStatus() == kRefused) return;
    const framework::Point pixels = size();
    char date[kDateBuffer] = {};
    char time[kDateBuffer] = {};
    // A null record means no display record, which selects the shorter format with the file's
    // modified time.
    const auto* record = static_cast<const ExifDisplayInfo*>(lookup(ExifDisplayInfo::info));
    if (!record) {
        framework::formatDate(modifiedTime(), date, sizeof date);
        framework::formatTime(modifiedTime(), time, sizeof time);
        setInfoText(text, kPlainImageLineFormat, pixels.x, pixels.y, date, time);
        return;
    }
    const char* make = record->line(ExifDisplayInfo::kMake);
    const char* model = record->line(ExifDisplayInfo::kModel);
    std::string camera = cutWhole(make ? make : "", kCameraText);
    // Model is added only when Make alone is under the limit; the space goes in only when there is
    // a Make, and the joined text is cut again to the same limit.
    if (static_cast<int>(camera.size()) < kCameraText) {
        if (!camera.empty()) camera += ' ';
        camera += model ? model : "";
        camera = cutWhole(camera, kCameraText);
    }
    const char* taken = record->line(ExifDisplayInfo::kDateTimeOriginal);
    framework::formatExifDate(taken ? taken : "", date, sizeof date);
    // The time is formatted only when the date came out non-empty, so an unreadable date leaves
    // both fields empty.
    if (date[0]) framework::formatExifTime(taken ? taken : "", time, sizeof time);
    char kindText[kKindBuffer] = {};
    if (kind() == kRawKind)
        std::strcpy(kindText, "CCD-RAW");
    else
        framework::loadStringListItem(kQualityNames, record->qualityClass, kindText, sizeof kindText);
    const char* exposure = record->line(ExifDisplayInfo::kExposure);
    const char* aperture = record->line(ExifDisplayInfo::kAperture);
    setInfoText(text, kImageLineFormat, camera.c_str(), pixels.x, pixels.y, date, time, exposure ? exposure : "",
                aperture ? aperture : "", kindText);
}

}  // namespace toolkit
