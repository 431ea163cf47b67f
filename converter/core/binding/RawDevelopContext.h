// The library binding: chooses the development library for a raw file from
// its header, loads it from the program's own folder, binds its 51 exports,
// opens it for an output colour space (writing the matching ICC profile to
// the temporary folder) and loads its parameter block; it turns the current
// DevelopParams into the DevelopRecord the library reads.
//
// Life cycle: a program makes one as a static object (after the application
// object, before the workers); `instance` answers the one made last.  One
// library is loaded at a time; the loaded module, its entry points, the open
// flag and the current library name are process-wide.  The destructor shuts
// down and unloads the library.
//
// The binding is the toolkit's raw-file binding (toolkit::RawFileBinding): it
// registers itself when it is made and unregisters when it goes, so a
// medium's check opens its file through it.
//
// Threads: the queue worker, the development worker and the user-interface
// thread all call it; the binding takes no lock, keeping the calls apart is
// the callers' task.  Only the busy counter is changed with interlocked
// operations.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "DevelopParams.h"
#include "LibraryEntryPoints.h"
#include "Object.h"
#include "OptionLists.h"
#include "PreviewDevelopment.h"
#include "PreviewGeometry.h"
#include "RawDevApi.h"
#include "RawFileBinding.h"
#include "SettingsRecord.h"
#include "codec/MemoryCodecStream.h"

namespace converter {

// The development worker's lock, which initialiseSettings takes; the worker
// registers it when it is made.
class WorkerLock {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;

protected:
    ~WorkerLock() = default;
};

// Tone-curve points are 16.16 fixed point (65,536 = full scale).
struct CurvePoint {
    std::int32_t x, y;
};

// A point of the white-balance fine-tune control, in control units.
struct ControlPoint {
    std::int32_t x, y;
};

// The three white-balance factors shown to the user (gain / base, two decimals).
struct WhiteFactors {
    double red, green, blue;
};

// Internal units of the fine-tune point: full scale on an axis.
constexpr std::int32_t kWhiteFullScale = 0x8000;

class RawDevelopContext : public virtual framework::Object,
                          public toolkit::RawFileBinding,
                          public PreviewDevelopment {
public:
    RawDevelopContext();
    ~RawDevelopContext() override;
    RawDevelopContext(const RawDevelopContext&) = delete;
    RawDevelopContext& operator=(const RawDevelopContext&) = delete;

    // The binding made last, or null once it is gone.
    static RawDevelopContext* instance();

    // ---- header and name ----
    // 0 usable (the current name becomes the file's library name); 1 bad name,
    // unreadable file or failed header test; -1 shorter than 108 bytes or
    // sections that do not fit.  Records the camera identifier.
    int selectLibraryForFile(const char* path);
    // The file's library name in one static buffer (the next call overwrites
    // it), or null; the same tests.
    const char* libraryNameForFile(const char* path);
    // 0 the current library, 1 another, 2 unusable file, 3 no current library.
    int compareLibraryForFile(const char* path);
    // Replaces the current name and binds it: bindLibrary's result.
    int setLibraryName(const char* name);
    void clearLibraryName();
    // The current library name, or null.
    static const char* libraryName();
    // The camera identifier of the last header read ("" before any).
    const char* cameraIdentifier() const { return cameraId_; }

    // ---- binding ----
    // 0 when already loaded or bound completely; else the Windows error of the
    // last failure (program path, loading, a missing required export; the
    // library stays loaded when only exports are missing).
    int bindLibrary();
    void unloadLibrary();
    static bool isLibraryLoaded();
    // Whether export `index` is bound.
    static bool isBound(unsigned index);
    int lastBindError() const { return lastBindError_; }
    // The program file whose folder holds the libraries; empty uses the
    // running program's module file.
    void setProgramPath(const std::string& path) { programPath_ = path; }

    void closeFile();
    void freeBuffers();
    void shutdown();

    // ---- files ----
    // Opens the raw file at `path` in the binding (a file still open is
    // closed first and the buffers of the file before are freed): its raw
    // information, image information and dynamic-range steps.  0, the
    // library's failure, -1 when the library leaves no file object, a
    // needed export is missing or no parameter block is loaded, -2 when the
    // image information cannot be allocated.
    std::int16_t openFile(const char* path);
    // Whether the loaded library reads the file at `path`, without opening
    // it in the binding: 0, or the library's failure (-1 without the exports
    // or a file object).
    std::int16_t probeFile(const char* path);
    // Once per open file: reads its embedded preview block into `stream`
    // (positioned at 0) and lets the library prepare its work block.  0, or
    // -1 without an open file, image information, parameter block or the
    // exports.  A library failure throws -1 (memory), -5000 (the file) or
    // -5001 (anything else); a failed allocation throws -1.
    std::int16_t prepareFile(codec::MemoryCodecStream& stream);
    // The whole file's raw samples, read once per open file: 0, or the
    // library's result.  A failed size query throws as in prepareFile; a
    // buffer that cannot be had throws -2.
    std::int16_t loadRawData();
    bool rawDataLoaded() const { return rawDataLoaded_; }
    // Develops the open file into `path` with the current block's output
    // size and settings, `software` as the Exif Software text (at most 255
    // characters), reporting through `callback`: the library's result; -1
    // without the exports, an output size or a development-size record, or
    // when anything thrown stops it before the development (the samples'
    // buffer that cannot be had among them); -2 when the development
    // record's block cannot be had.
    std::int16_t developToFile(const char* path, const char* software, KVQvrProgressFn callback);
    // Develops the preview of the prepared file from the current block
    // (`block` is the binding's current block): only the stages its flags
    // name.  0; -1 without a prepared file or the export; -11 when stopped
    // or when the model is gone or closing; 1513 / 1521 after the message.
    int developPreview(DevelopParams& block) override;
    // Takes `block`'s data as the current block and drops the preview: both
    // images released, both bitmaps freed, redevelopBitmaps set.
    void adoptParameters(DevelopParams& block) override;
    // The preview's progress callback: -1 to stop (interrupted, or the model
    // closing), else 0 after showing the progress on the model's gauge.
    static std::int16_t __cdecl previewProgress(std::int32_t percent);
    // Preview bitmap i (0 or 1) as developed and its byte size.
    HGLOBAL previewBitmap(unsigned i) const { return i < 2 ? bitmaps_[i] : nullptr; }
    std::size_t previewBitmapBytes(unsigned i) const { return i < 2 ? bitmapBytes_[i] : 0; }
    bool previewValid() const { return previewValid_; }

    // Developments running now (the busy counter).
    LONG busyCount() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&busy_), 0, 0); }

    // The open file's raw information (80 bytes) and preview block.
    const std::uint8_t* rawInformation() const { return infoBlock_; }
    const std::vector<std::uint8_t>& previewBlock() const { return previewBytes_; }
    // The library's work block of the prepared file (64 words).
    const std::uint32_t* preparedBlock() const { return workBlock_; }
    const std::vector<std::uint8_t>& imageInformation() const { return imageInfo_; }

    // ---- opening ----
    std::int16_t selectColourSpace(int index);
    static const char* colourSpaceText(int index);
    int colourSpace() const { return colourSpace_; }
    std::int16_t initLibrary(const char* text);
    std::int16_t closeLibrary();
    static bool libraryOpen();
    // The toolkit's raw-file binding: openFile, and whether a library is open.
    std::int16_t openRawFile(const char* path) override { return openFile(path); }
    bool isLibraryOpen() override { return libraryOpen(); }
    // KVQvrAscent alone, keeping the library loaded.
    std::int16_t endSession();
    bool isSessionOpen() const { return libraryOpen(); }
    bool hasEntryCount() const;
    bool hasEntryList() const;
    std::int16_t countParameterEntries(std::int32_t* count);
    std::int16_t readParameterEntries(char* buffer);
    void setMonitorProfile(const char* name);
    const std::string& monitorProfile() const { return monitorProfile_; }
    std::uint32_t interfaceVersion();
    // 0, or 1513 / 1521 after reporting the failure.
    int loadLibraryParameters();
    // Whether the last load of the open session's parameters went through.
    bool parametersLoaded() const { return parametersLoaded_ && libraryOpen(); }
    // 0 and -11 pass silently; -2 shows 1513 and answers it; any other code
    // shows 1521 and answers it.  Called inside library calls: the box
    // comes up once the caller has let go of the library call lock and the
    // development worker's mutex, on the user-interface thread (the alert
    // road of UiThreadCalls).
    int reportLibraryError(int code);
    // KVQvrMantaray on the open file (no caller in the full converter).
    std::int16_t convertInOneCall(const rawdev::OutputDescriptor* descriptor, KVQvrProgressFn callback);

    // ---- the parameter block ----
    DevelopParams& currentParams() { return current_; }
    // Takes `block`'s settings part as the current block, under the busy
    // counter, and releases both preview images.
    void setCurrentBlock(const DevelopParams& block);
    void resetToCameraSettings(DevelopParams* block = nullptr);
    void resetParameters(DevelopParams* block = nullptr);
    void initialiseSettings(DevelopParams* block = nullptr);
    void setOutputSizeIndex(std::uint16_t index) { current_.outputSizeIndex = index; }
    // Builds the settings part of the development record from the block and
    // clamps its indexes: 0, or -2 when a buffer cannot be allocated; throws
    // -1 without a parameter block or when a lookup table cannot be made.
    std::int16_t applyParameters(DevelopParams* block = nullptr);
    bool isDynamicRangeCustom(const DevelopParams* block = nullptr) const;
    std::uint16_t dynamicRangeIndex(const DevelopParams* block = nullptr) const;
    bool settingsInitialised() const { return settingsInitialised_; }
    bool settingsInitialisedForPanel() const { return settingsInitialisedForPanel_; }
    void clearSettingsInitialised() { settingsInitialisedForPanel_ = false; }
    static void setWorkerLock(WorkerLock* lock);

    const rawdev::DevelopRecord& developRecord() const { return record_; }
    bool hasParameterBlock() const { return !paramBlock_.empty(); }
    std::size_t parameterBlockSize() const { return paramBlock_.size(); }
    const std::int32_t* libraryFigures() const { return figures_; }
    const std::int32_t* versionPair() const { return version_; }
    // The library's gray-record count, never above the two records a block holds.
    unsigned grayCount() const;
    const std::vector<std::uint16_t>& userCurveTables() const { return userCurves_; }
    std::vector<std::uint16_t>& userCurveTablesForEdit() { return userCurves_; }
    const std::vector<CurvePoint>& curvePoints() const { return curvePoints_; }
    bool isFilePrepared() const { return filePrepared_; }
    bool isFileOpen() const { return fileOpen_; }
    // The library's parameter block (null before one is loaded).
    const void* parameterBlock() const { return paramBlock_.empty() ? nullptr : paramBlock_.data(); }
    // The open file's image information, which the dynamic-range exports
    // read; opening a file fills it, loading a library's lists drops it.
    void adoptImageInformation(std::vector<std::uint8_t> info) { imageInfo_ = std::move(info); }

    // ---- option lists ----
    // Empties every list, default and the image information, then reads the
    // development sizes, output sizes, tone curves, light sources, colour
    // temperatures, sensitization, sharpness and colour steps and the gray
    // block: 0, or the first failure (-1 without a parameter block).  An
    // allocation failure throws -1.
    std::int16_t loadOptionLists();
    // The library's counts: 0 without a parameter block, and 0 after the
    // failure message when the export fails or answers a count outside
    // 0-65,535.
    std::uint16_t developSizeCount();
    std::uint16_t outputSizeCount();
    std::uint16_t toneCurveCount();
    std::uint16_t lightSourceCount();
    std::uint16_t colourTemperatureCount();
    std::uint16_t sensitizationCount();
    std::uint16_t sharpnessCount();
    std::uint16_t colourCount();
    std::int32_t dynamicRangeStepCount();
    // Each list read again: -1 without a parameter block or for a count of 0;
    // otherwise the list takes the count (keeping the entries that fit; an
    // allocation failure throws -1) and the entries export's result is
    // returned.
    std::int16_t readDevelopSizes();
    std::int16_t readOutputSizes();
    std::int16_t readToneCurves();
    std::int16_t readLightSources();
    std::int16_t readColourTemperatures();
    std::int16_t readSensitizations();
    std::int16_t readSharpness();
    std::int16_t readColours();
    std::int16_t readCapabilityFlags();
    // The capability word, then the file's dynamic-range steps; success
    // clears dynamicRangeCustom of the current block and makes the last step
    // equal to the library's named value the default.
    std::int16_t readDynamicRangeSteps();
    // Output size i ({0, 0} beyond the list).
    OutputSize outputSizeAt(unsigned i) const;
    unsigned dynamicRangeCount() const;
    // Step i in percent; 100 without a parameter block or beyond the count.
    std::uint16_t dynamicRangeValue(unsigned i) const;
    // The plane buffer size of a region development of the preview's
    // development size: the library's result, -1 without a block or export.
    std::int16_t outputSizeFor(const DevelopRegion& region, std::uint32_t* bytes);
    // The lists as read (the settings panels show them).
    const OptionLists& optionLists() const { return lists_; }
    OptionLists& optionLists() { return lists_; }
    const std::vector<LightSource>& lightSourceTable() const { return lists_.lightSources; }
    std::uint16_t defaultLightSourceIndex() const { return lists_.lightSourceDefault; }
    const std::vector<ColourTemperature>& temperatureTable() const { return lists_.temperatures; }
    const GrayBlock& grayPointGains() const { return lists_.grayBlock; }
    std::int32_t capabilityFlags() const { return lists_.capabilityFlags; }
    const std::vector<std::uint16_t>& dynamicRangeSteps() const { return lists_.dynamicRangeSteps; }

    // ---- white balance ----
    // The block's gains become the default light source's base value; the
    // factors are 1.0.
    WhiteFactors resetWhiteGains(DevelopParams* block = nullptr);
    // The block's gains from the stored fine-tune point, and the factors
    // shown to the user.
    WhiteFactors whiteGainsFromPoint(DevelopParams* block = nullptr);
    // The same for a point in control units, which is not stored.
    WhiteFactors setWhiteGainsAt(DevelopParams* block, std::int32_t x, std::int32_t y);
    // Keeps the undo copy, then stores the point given in control units.
    void setWhitePoint(std::int32_t x, std::int32_t y);
    // The stored point in control units.
    ControlPoint whitePoint() const;
    // The stored point in internal units (kWhiteFullScale on the rim).
    ControlPoint fineTunePoint() const { return {whitePoint_[0], whitePoint_[1]}; }
    void setFineTunePoint(std::int32_t fx, std::int32_t fy) { whitePoint_[0] = fx, whitePoint_[1] = fy; }
    // Control units for full scale (100 after a library's parameters are
    // loaded; the fine-tune control sets its radius).  Values below 1 are
    // ignored.
    std::int32_t whitePointScale() const { return whitePointScale_; }
    void setWhitePointScale(std::int32_t scale);
    // The undo copy of the block's white balance and the fine-tune point.
    void saveWhiteState(const DevelopParams* block = nullptr);
    // Exchanges them with the undo copy; nothing while no copy is kept.
    void swapWhiteState(DevelopParams* block = nullptr);
    bool whiteUndoKept() const { return whiteUndoKept_; }

    // ---- tone state ----
    // Keeps the undo copy, empties the point list and clears the first
    // settings-initialised mark.
    void clearCurvePoints();
    void addCurvePoint(std::int32_t x, std::int32_t y);
    // False when i is not below the count.
    bool curvePointAt(unsigned i, CurvePoint* out) const;
    // Point i; the caller keeps i below curvePointCount.
    CurvePoint curvePoint(unsigned i) const { return curvePoints_[i]; }
    unsigned curvePointCount() const { return static_cast<unsigned>(curvePoints_.size()); }
    // The undo copy of the block's tone mode and standard curve, the three
    // user-curve tables and the point list.
    void saveToneState(const DevelopParams* block = nullptr);
    // Exchanges them with the undo copy; nothing while no copy is kept.
    void swapToneState(DevelopParams* block = nullptr);
    bool toneUndoKept() const { return toneUndoKept_; }

    // ---- settings record and files ----
    // Fills the record from the current block: 0, or -1 (record zero) while
    // no library is open.
    std::int16_t makeSettingsRecord(SettingsRecord* record);
    // -1 when `library` is given and is not the current library (any case);
    // otherwise applies the record to the block and answers 0.
    std::int16_t applySettingsRecord(const SettingsRecord& record, const char* library = nullptr,
                                     DevelopParams* block = nullptr);
    // The settings record's size (0 when the edition's binding serves no
    // settings files).
    static std::size_t settingsRecordSize();
    // Writes the current settings to a ".ucp" file through the library.
    std::int16_t saveSettingsFile(const char* path);
    // Reads a ".ucp" file into the record through the library; an unloaded
    // current library is loaded from the program's folder for the call.
    std::int16_t readSettingsFile(const char* path, SettingsRecord* record);
    // Reads, optionally checks the camera, applies to the block.
    std::int16_t loadSettingsFile(const char* path, DevelopParams* block, bool checkCamera);
    // 0 while no library is open or when the record is the binding's camera's;
    // else -10 (0xFFF6).
    std::int16_t checkSettingsCamera(const SettingsRecord& record) const;

    // ---- preview geometry ----
    // The preview pane's bounds, when the program has a pane: true after
    // filling `bounds`.  The model registers it; chooseDevelopSize reads it.
    using PaneBoundsFn = bool (*)(RectI32* bounds);
    static void setPaneBounds(PaneBoundsFn source);
    // Chooses the development size for the current block's zoom and pane
    // (paneRect, first filled from the registered pane; record A is the
    // chosen record once the development copies it): the position in the
    // development-size list, or -1 without an open, prepared file, without a
    // parameter block or without a usable full size.
    int chooseDevelopSize();
    // The current block's rectangles, the region and the scale for the marks
    // chooseDevelopSize left: 0, or -1 for an unusable full size or record A.
    int previewGeometry();
    // The display size of the bitmap to develop (record B's words 6 and 7 in
    // region mode, record A's otherwise).
    void setDisplaySize();
    // The block's pick in development pixels for a gray measurement.
    void placePick();
    // The scale that fits the image into width x height, snapped down to the
    // zoom table with snap; 0.0 without a parameter block or sizes.
    double fitScale(double width, double height, bool snap) const;
    // 1 when a reduced development size serves the scale (0: the rectangle's
    // width); 1 also without an open, prepared file or a parameter block.
    int usesReducedSize(double scale, const RectI32& rect) const;
    bool regionMode() const { return regionMode_; }
    bool sizeFound() const { return sizeFound_; }
    // Record A (the chosen size), record B (the region record the library
    // fills), the region in record-A pixels and the scale s.
    rawdev::DevelopSize& previewRecord() { return previewSize_; }
    rawdev::DevelopSize& regionRecord() { return regionSize_; }
    const DevelopRegion& developRegion() const { return region_; }
    double developScale() const { return developScale_; }

    // Stop flags read by the progress callbacks: setting abort sets
    // interrupt; clearing interrupt clears abort.
    void setInterrupt(bool on);
    void setAbort(bool on);
    bool interrupted() const { return interrupt_.load() != 0; }
    bool aborted() const { return abort_.load() != 0; }
    // 0 running on, 1 interrupted by a newer request, 2 aborted.
    int stopState() const { return aborted() ? 2 : interrupted() ? 1 : 0; }

private:
    int readHeader(const char* path, char* name);
    // Replaces the current library name without binding.
    static void setLibraryNameOnly(const char* name);
    // Export `index` as a function of type Fn, or null.
    template <class Fn>
    static Fn entry(unsigned index) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(entryAddress(index)));
    }
    static FARPROC entryAddress(unsigned index);
    // The program file's full path: 0, or the Windows error.
    int programFile(std::string& path) const;
    // The current library's file in the program's folder: 0, or the Windows error.
    int libraryPath(std::string& path) const;
    void resetToneCurve();
    void resetWhitePoint();
    // A count export's answer: the count, or 0 after the failure message.
    std::uint16_t listCount(unsigned entry);
    template <class Entry>
    std::int16_t readList(unsigned countEntry, unsigned listEntry, std::vector<Entry>& list, std::uint16_t* defaultIndex);
    // The channel values and the base value of a white-balance choice.
    void whiteChannels(double ratios[3]) const;
    std::uint16_t whiteBase(const DevelopParams& block) const;
    WhiteFactors gainsFromPoint(DevelopParams& block, std::int32_t fx, std::int32_t fy) const;
    // Control units to internal units, halves away from zero.
    std::int32_t toFineTune(std::int32_t v) const;

    std::string programPath_;
    QvrHandle fileRecord_{};
    volatile LONG busy_ = 0;
    std::atomic<std::uint8_t> interrupt_{0}, abort_{0};
    bool fileOpen_ = false, filePrepared_ = false, rawDataLoaded_ = false;
    // The open session's parameters and lists were loaded whole: only then
    // does the current block belong to the bound library.
    bool parametersLoaded_ = false;
    // The message reportLibraryError showed last since the parameters'
    // load began (0: none), which the load answers rather than showing a
    // second one.
    int failureShown_ = 0;
    bool regionMode_ = false, sizeFound_ = false, previewValid_ = false, fitZoom_ = false;
    std::int32_t version_[2] = {};
    // The library's parameter block, allocated through operator new
    // (std::nothrow), whose failure the loading reports as -2.
    template <class T>
    struct BlockAllocator {
        using value_type = T;
        BlockAllocator() = default;
        template <class U>
        BlockAllocator(const BlockAllocator<U>&) {}
        T* allocate(std::size_t n) {
            void* p = n <= static_cast<std::size_t>(-1) / sizeof(T) ? ::operator new(n * sizeof(T), std::nothrow)
                                                                     : nullptr;
            if (!p) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        void deallocate(T* p, std::size_t) { ::operator delete(p); }
        template <class U>
        bool operator==(const BlockAllocator<U>&) const { return true; }
        template <class U>
        bool operator!=(const BlockAllocator<U>&) const { return false; }
    };
    std::vector<std::uint8_t, BlockAllocator<std::uint8_t>> paramBlock_;
    alignas(8) std::uint8_t infoBlock_[80] = {};
    std::vector<std::uint8_t> previewBytes_;  // the embedded preview block
    std::uint32_t workBlock_[64] = {};        // the prepared file's 256-byte work block
    rawdev::DevelopRecord record_{};
    OptionLists lists_;
    std::vector<std::uint8_t> imageInfo_;
    std::int32_t figures_[4] = {};
    DevelopParams current_;
    std::string monitorProfile_;
    int colourSpace_ = 0;
    std::string colourSpaceText_;
    char cameraId_[9] = {};
    int lastBindError_ = 0;

    // What the record points at; valid until the next applyParameters.
    std::uint32_t keptToneCurve_ = 0, keptLightSource_ = 0, keptSharpness_ = 0, keptColour_ = 0;
    std::uint16_t keptDynamicRange_ = 0;
    std::vector<std::uint16_t> toneTables_;
    std::unique_ptr<std::uint8_t[]> grayBuffer_;
    std::vector<std::uint16_t> userCurves_;  // three tables of 65,536 entries
    std::vector<CurvePoint> curvePoints_;
    std::int32_t whitePoint_[2] = {};
    std::int32_t whitePointScale_ = 100;
    bool toneUndoKept_ = false, whiteUndoKept_ = false;
    struct ToneUndo {
        std::int32_t toneMode = 0;
        std::uint16_t toneCurveIndex = 0;
        std::uint32_t rememberedCurve = 0;  // the kept standard curve index of the record
        std::vector<std::uint16_t> tables;  // the three user-curve tables
        std::vector<CurvePoint> points;
    } toneUndo_;
    struct WhiteUndo {
        std::int32_t mode = 0;
        std::uint16_t lightSourceIndex = 0, colourTemperatureIndex = 0;
        std::uint16_t grayPoints[kMaxGrayRecords][kGrayRecordWords] = {};
        std::int32_t point[2] = {};
        std::int32_t scale = 100;
        std::uint16_t gains[3] = {};
    } whiteUndo_;
    bool settingsInitialised_ = false, settingsInitialisedForPanel_ = false;
    int previewSizeChoice_ = -1;  // unset
    rawdev::DevelopSize previewSize_{};  // record A: the development size the preview uses
    rawdev::DevelopSize regionSize_{};   // record B: the region record the library fills
    DevelopRegion region_{};             // the region to develop, record-A pixels
    double developScale_ = 1.0;          // full-size pixels per record-A display pixel

    // Development buffers (the preview and output developments fill them).
    HGLOBAL bitmaps_[2] = {};        // the two preview bitmaps, movable global memory
    std::size_t bitmapBytes_[2] = {};
    // A block of committed virtual memory, released as a whole.
    class CommittedBlock {
    public:
        CommittedBlock() = default;
        ~CommittedBlock() { release(); }
        CommittedBlock(const CommittedBlock&) = delete;
        CommittedBlock& operator=(const CommittedBlock&) = delete;
        // Releases the old block and commits `bytes` zeroed bytes: false
        // (no block) when they cannot be had.
        bool replace(std::uint64_t bytes);
        void release();
        void* data() const { return data_; }
        std::size_t size() const { return size_; }

    private:
        void* data_ = nullptr;
        std::size_t size_ = 0;
    };
    CommittedBlock rawSamples_;
    CommittedBlock planeBuffer_;
    std::vector<std::uint16_t> reducedSamples_;
    int reducedChoice_ = -1;  // the development size the reduced samples are of

    void freeBitmaps();
    // Develops the raw planes for the current block's zoom and pane; throws
    // a library code, -2 (memory) or -11 (stopped).
    void developRawPlanes();
    // The bitmaps and images stages of developPreview; throw as above.
    void developBitmaps();
    void rebuildImages();
    std::vector<std::uint32_t> regionIndexes_;
    std::vector<rawdev::DevelopSize> developSizes_;
};

}  // namespace converter
