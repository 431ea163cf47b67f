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
// Threads: the queue worker, the development worker and the user-interface
// thread all call it; the binding takes no lock, keeping the calls apart is
// the callers' task.  Only the busy counter is changed with interlocked
// operations.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DevelopParams.h"
#include "LibraryBindingSeam.h"
#include "LibraryEntryPoints.h"
#include "Object.h"
#include "RawDevApi.h"

namespace converter {

// The option lists' counts, defaults and base words that the parameter block
// needs; the option-list reading fills them.
struct OptionLists {
    std::uint16_t outputSizeCount = 0, outputSizeDefault = 0;
    std::uint16_t toneCurveCount = 0, toneCurveDefault = 0;
    std::vector<std::uint16_t> lightSourceBase;  // base word of each light source
    std::uint16_t lightSourceDefault = 0;
    std::vector<std::uint16_t> temperatureBase;  // base word of each colour temperature
    std::uint16_t temperatureDefault = 0;
    std::uint16_t sharpnessCount = 0, sharpnessDefault = 0;
    std::uint16_t colourCount = 0, colourDefault = 0;
    std::uint16_t sensitizationCount = 0, sensitizationDefault = 0;
    std::uint16_t dynamicRangeCount = 0, dynamicRangeDefault = 0;
    std::uint16_t grayBase = 0;  // base value of the library's gray block
};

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

class RawDevelopContext : public virtual framework::Object, public LibraryBindingSeam {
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
    const char* libraryNameForFile(const char* path) override;
    // 0 the current library, 1 another, 2 unusable file, 3 no current library.
    int compareLibraryForFile(const char* path) override;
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

    // ---- opening ----
    std::int16_t selectColourSpace(int index);
    static const char* colourSpaceText(int index);
    int colourSpace() const { return colourSpace_; }
    std::int16_t initLibrary(const char* text);
    std::int16_t closeLibrary();
    static bool isLibraryOpen();
    // KVQvrAscent alone, keeping the library loaded.
    std::int16_t endSession();
    bool isSessionOpen() const { return isLibraryOpen(); }
    bool hasEntryCount() const;
    bool hasEntryList() const;
    std::int16_t countParameterEntries(std::int32_t* count);
    std::int16_t readParameterEntries(char* buffer);
    void setMonitorProfile(const char* name);
    const std::string& monitorProfile() const { return monitorProfile_; }
    std::uint32_t interfaceVersion();
    // 0, or 1513 / 1521 after reporting the failure.
    int loadLibraryParameters();
    // 0 and -11 pass silently; -2 shows 1513 and answers it; any other code
    // shows 1521 and answers it.
    int reportLibraryError(int code);
    // KVQvrMantaray on the open file (no caller in the full converter).
    std::int16_t convertInOneCall(const rawdev::OutputDescriptor* descriptor, KVQvrProgressFn callback);

    // ---- the parameter block ----
    DevelopParams& currentParams() { return current_; }
    void setCurrentBlock(const DevelopParams& block) { current_.copyDataFrom(block); }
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
    OptionLists& optionLists() { return lists_; }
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

    // Stop flags read by the progress callbacks: setting abort sets
    // interrupt; clearing interrupt clears abort.
    void setInterrupt(bool on);
    void setAbort(bool on);
    bool interrupted() const { return interrupt_ != 0; }
    bool aborted() const { return abort_ != 0; }

private:
    int readHeader(const char* path, char* name);
    // Replaces the current library name without binding.
    static void setLibraryNameOnly(const char* name);
    // Export `index` as a function of type Fn, or null.
    template <class Fn>
    static Fn entry(unsigned index);
    // The program file's full path: 0, or the Windows error.
    int programFile(std::string& path) const;
    void resetToneCurve();
    void resetWhitePoint();

    std::string programPath_;
    QvrHandle fileRecord_{};
    volatile LONG busy_ = 0;
    volatile std::uint8_t interrupt_ = 0, abort_ = 0;
    bool fileOpen_ = false, filePrepared_ = false, rawDataLoaded_ = false;
    bool regionMode_ = false, sizeFound_ = false, previewValid_ = false, fitZoom_ = false;
    std::int32_t version_[2] = {};
    std::vector<std::uint8_t> paramBlock_;
    std::uint8_t infoBlock_[80] = {};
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
    bool settingsInitialised_ = false, settingsInitialisedForPanel_ = false;
    int previewSizeChoice_ = -1;  // unset

    // Development buffers (the preview and output developments fill them).
    std::vector<std::uint8_t> previewBitmaps_[2];
    std::vector<std::uint8_t> planeBuffer_;
    std::vector<std::uint8_t> rawSamples_;
    std::vector<std::uint32_t> regionIndexes_;
    std::vector<rawdev::DevelopSize> developSizes_;
};

}  // namespace converter
