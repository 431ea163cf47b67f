// Writing the model: the lists into TIFF directories, the preparation for a
// file this program writes, the date stamp and the thumbnail.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ExifEx.h"
#include "Loader.h"
#include "Ref.h"
#include "RgbImage.h"
#include "RgbResampler.h"

namespace codec {

namespace {

constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;
constexpr std::uint16_t kInteropPointer = 0xA005;
// Exif's 19-character date layout, all blank, plus its NUL: 20 bytes.
constexpr char kBlankDate[20] = "    :  :     :  :  ";

// A list entry of type 0 is written as LONG.
std::uint16_t storedType(const ExifEntry& e) { return e.type ? e.type : std::uint16_t(kLong); }

// A directory write's status as the list operations throw it.
void checkWrite(int status) {
    if (status == 0) return;
    // Negative statuses pass through as they are; positive ones become kExifBadEntry.
    throw status <= 0 ? status : kExifBadEntry;
}

}  // namespace

// ---- lists into directories

void ExifTagList::declareIn(rawdev::TagDirectory& ifd) const {
    for (int i = 0; i < count_; ++i) {
        const ExifEntry& e = entries_[i];
        // Entries with no count or no data are neither declared nor written.
        if (e.count == 0 || !e.data) continue;
        if (const rawdev::DirectoryEntry* present = ifd.findEntry(e.tag)) {
            // An entry the directory already holds is kept only when its type and count match the
            // list's. Otherwise the call throws; nothing is replaced.
            if (present->type != storedType(e) || present->count != e.count) throw kExifBadEntry;
            continue;
        }
        checkWrite(ifd.addEntry(e.tag, storedType(e), e.count));
    }
}

void ExifTagList::writeInto(rawdev::TagDirectory& ifd) const {
    for (int i = 0; i < count_; ++i) {
        const ExifEntry& e = entries_[i];
        if (e.count == 0 || !e.data) continue;
        const rawdev::DirectoryEntry* present = ifd.findEntry(e.tag);
        // Each entry must already have been declared with the same type and count, so declareIn
        // must run first.
        if (!present || present->type != storedType(e) || present->count != e.count) throw kExifBadEntry;
        checkWrite(ifd.setValue(e.tag, e.data));
    }
}

namespace {

// The list and the directory of one name; a missing directory takes no entries.
void declareList(const ExifTagList& list, rawdev::TagDirectory* ifd) {
    // An empty list needs no directory, so a missing one is an error only when the list has
    // entries.
    if (list.count() == 0) return;
    if (!ifd) throw kExifBadEntry;
    list.declareIn(*ifd);
}

void writeList(const ExifTagList& list, rawdev::TagDirectory* ifd) {
    if (list.count() == 0) return;
    if (!ifd) throw kExifBadEntry;
    list.writeInto(*ifd);
}

}  // namespace

void ExifEx::declareInto(ExifOutputDirectories& file) const {
    declareList(ifd0, file.ifd0());
    declareList(exif, file.exifIfd());
    declareList(interop, file.interop());
    declareList(gps, file.gps());
}

void ExifEx::writeAllInto(ExifOutputDirectories& file) const {
    writeList(ifd0, file.ifd0());
    writeList(exif, file.exifIfd());
    writeList(interop, file.interop());
    writeList(gps, file.gps());
}

// ---- writing into a file

void ExifEx::mapStatus(int status) {
    // The format layer's statuses are 16-bit: stream codes arrive negative.
    if (status > 0x7FFF && status <= 0xFFFF) status = static_cast<std::int16_t>(status);
    // 16-bit codes are sign-extended first: 59526 becomes -6010 and is thrown as -1. 1 and -5001
    // are thrown as they are; 2 becomes -1.
    switch (status) {
        case 0:
            return;
        case 1002:
        case 1003:
        case 1100:
        case 1101:
        case -1:
        case -6010:
        case -6011:
            throw -1;
        default:
            throw status <= 1 ? status : -1;
    }
}

namespace {

// A pointer entry (one LONG) of `parent`: an existing one is used.
void addPointer(rawdev::TagDirectory& parent, std::uint16_t tag) {
    if (const rawdev::DirectoryEntry* e = parent.findEntry(tag)) {
        // A pointer entry that is present but is not a single LONG throws rather than being
        // replaced.
        if (e->type != kLong || e->count != 1) throw kExifBadEntry;
        return;
    }
    ExifEx::mapStatus(parent.addEntry(tag, kLong, 1));
}

void layOut(rawdev::TagDirectory& ifd) { ExifEx::mapStatus(ifd.write()); }

void storePointer(rawdev::TagDirectory& parent, std::uint16_t tag, const rawdev::TagDirectory& child) {
    // The child's position is known only after it has been laid out.
    const std::uint32_t at = child.position();
    ExifEx::mapStatus(parent.setValue(tag, &at));
}

}  // namespace

void ExifEx::writeToFile(ExifOutputDirectories& file) const {
    rawdev::TagDirectory* ifd0Dir = file.ifd0();
    rawdev::TagDirectory* exifDir = file.exifIfd();
    // Without IFD0 and Exif directories, kBadState maps to a thrown code.
    if (!ifd0Dir || !exifDir) mapStatus(kBadState);
    const bool withInterop = interop.count() > 0, withGps = gps.count() > 0;
    if ((withInterop && !file.interop()) || (withGps && !file.gps())) mapStatus(kBadState);

    // Entries the file's directories hold already (a ShutterSpeedValue the
    // list lacks, say) keep their values: only the lists' tags are written.
    ifd0.declareIn(*ifd0Dir);
    exif.declareIn(*exifDir);
    // A pointer tag given by the file takes the place of the standard Exif pointer.
    const std::uint16_t exifPointer = file.exifPointerTag() ? file.exifPointerTag() : kExifPointer;
    // Pointer entries are added before their parents are laid out, so the layout makes room for
    // them.
    addPointer(*ifd0Dir, exifPointer);
    if (withInterop) {
        interop.declareIn(*file.interop());
        addPointer(*exifDir, kInteropPointer);
    }
    if (withGps) {
        gps.declareIn(*file.gps());
        addPointer(*ifd0Dir, kGpsPointer);
    }

    // Every directory is laid out before any value is written, because values and pointers need
    // final positions.
    layOut(*ifd0Dir);
    layOut(*exifDir);
    if (withInterop) layOut(*file.interop());
    if (withGps) layOut(*file.gps());

    writeAllInto(file);
    // Pointers are stored only after writeAllInto, once every child's position is fixed.
    storePointer(*ifd0Dir, exifPointer, *exifDir);
    if (withInterop) storePointer(*exifDir, kInteropPointer, *file.interop());
    if (withGps) storePointer(*ifd0Dir, kGpsPointer, *file.gps());
    // IFD0's laid-out position becomes the header's first-IFD offset, before every directory is
    // rewritten in place.
    mapStatus(ifd0Dir->tiff()->setFirstIfdOffset(ifd0Dir->position()));
    mapStatus(file.rewriteAll());
}

// ---- preparing a file of this program

void ExifEx::prepareForOutput(int qualityIndex, bool withInterop) {
    static const std::uint16_t layoutTags[] = {0x8825, 0x8769, 0x213, 0x212, 0x211, 0x202, 0x201, 0x11C, 0x117,
                                               0x116,  0x115,  0x111, 0x106, 0x103, 0x102, 0x101, 0x100};
    static const std::uint16_t exifTags[] = {0x9102, 0x927C, 0xA005, 0xA420};
    // Removes the picture-layout and link tags from IFD0, since this program writes its own
    // picture and links.
    for (std::uint16_t tag : layoutTags) ifd0.remove(tag);
    for (std::uint16_t tag : exifTags) exif.remove(tag);
    interop.clear();
    static const char make[] = "QUORIVAN";
    static const char model[] = "DARVENTO EXVer.2.0";
    // Make and Model are set only when the image has none.
    ifd0.setIfAbsent(271, kAscii, sizeof make, make);
    ifd0.setIfAbsent(272, kAscii, sizeof model, model);
    exif.set(0x9000, kUndefined, 4, "0220");
    exif.setIfAbsent(0x9003, kAscii, sizeof kBlankDate, kBlankDate);
    exif.setIfAbsent(0x9004, kAscii, sizeof kBlankDate, kBlankDate);
    static const std::uint8_t gpsVersion[4] = {2, 2, 0, 0};
    // The GPS version is replaced only in a GPS list that already has one; an empty GPS list stays
    // empty.
    gps.replaceIfPresent(0, kByte, 4, gpsVersion);
    if (withInterop) {
        interop.set(1, kAscii, 4, "R98");
        interop.set(2, kUndefined, 4, "0100");
    }
    // qualityIndex 0 maps to 2 (FINE) and 2 maps to 0 (BASIC). Any other value, negative included,
    // maps to 3 ("Hi"), so setQuality always writes.
    setQuality(qualityIndex >= 0 && qualityIndex <= 2 ? 2 - qualityIndex : 3);
    // After setQuality the maker-note list is never empty, so this always replaces the MakerNote
    // removed above.
    buildMakerNote("0130");
    stampDateTime();
}

void ExifEx::stampDateTime() {
    char text[32];
    std::memcpy(text, kBlankDate, sizeof kBlankDate);
    const std::time_t now = std::time(nullptr);
    if (now != static_cast<std::time_t>(-1)) {
        if (const std::tm* local = std::localtime(&now)) {
            char stamp[64];
            const int n = std::snprintf(stamp, sizeof stamp, "%04d:%02d:%02d %02d:%02d:%02d", local->tm_year + 1900,
                                        local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min,
                                        local->tm_sec);
            // Only an exact 19-character stamp is used; a year that does not fit four digits
            // leaves the blanks.
            if (n == 19) std::memcpy(text, stamp, 20);
        }
    }
    ifd0.set(306, kAscii, 20, text);
    exif.remove(0x9290);
    if (framework::Loader* loader = framework::Loader::current()) {
        char name[272] = {};
        loader->loadString(65, name, sizeof name);
        // The last byte is forced to NUL whatever loadString leaves.
        name[sizeof name - 1] = '\0';
        // The count includes the NUL, as Exif ASCII values do.
        if (name[0]) ifd0.set(305, kAscii, static_cast<std::uint32_t>(std::strlen(name) + 1), name);
    }
}

// ---- thumbnail

toolkit::RgbImage* ExifEx::makeThumbnail(toolkit::RgbImage& image, bool stepped) {
    const framework::Point box(kThumbnailWidth, kThumbnailHeight);
    toolkit::InlineRgbImage* thumbnail = toolkit::InlineRgbImage::create(box);
    framework::Fresh<toolkit::RgbImage> owner(thumbnail);
    const std::int64_t w = image.raster().width, h = image.raster().height;
    // An image with no pixels gives the blank thumbnail.
    if (w < 1 || h < 1) return owner.release();
    // The fitted size, as RgbImage::scaledToFit finds it.
    std::int64_t fw, fh;
    // A 4000 x 3000 image compares 808000 with 909000, so it is height-bound: fh = 202, fw =
    // ceil(808000 / 3000) = 270, and the offsets below are 16 and 0.
    if (w * box.y < h * box.x) {
        fh = box.y;
        fw = (w * box.y + h - 1) / h;
    } else {
        fw = box.x;
        fh = (h * box.x + w - 1) / w;
    }
    if (fw < 1) fw = 1;
    if (fh < 1) fh = 1;
    const framework::Point fitted(static_cast<int>(fw), static_cast<int>(fh));
    // The caller's image is only read; the halved steps are held here.
    toolkit::RgbImage* source = &image;
    framework::Ref<toolkit::RgbImage> step;
    if (stepped) {
        int k = 0;
        while (k < 30 && ((fw << k) < w || (fh << k) < h)) ++k;
        for (int j = k - 1; j >= 1; --j) {
            toolkit::RgbImage* smaller =
                source->scaledToFit(framework::Point(static_cast<int>(fw << j), static_cast<int>(fh << j)));
            // When scaledToFit hands back the same image, no step is made.
            if (smaller == source) continue;
            // `step` holds the newest smaller image so that `source` stays valid for the next
            // step.
            step.assign(smaller);
            source = smaller;
        }
    }
    const int ox = (kThumbnailWidth - fitted.x) / 2, oy = (kThumbnailHeight - fitted.y) / 2;
    toolkit::RgbResampler(fitted, source->size(), source->raster())
        .resample(0, 0, fitted.x, fitted.y, thumbnail->raster(), ox, oy);
    return owner.release();
}

}  // namespace codec
