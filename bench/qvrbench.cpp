// Development benchmark.
//
//   qvrbench make DIR                 generates the raw file (SAMPLE.QVR: two plane sets,
//                                     a 4096 x 1536 compact mosaic) and reads its raw samples
//                                     into SAMPLES.BIN and INFO.BIN
//   qvrbench export DIR FORMAT [--alt]
//                                     develops SAMPLES.BIN and writes OUT.JPG (FORMAT jpeg:
//                                     FINE) or OUT.TIF (tiff16) through the develop-and-write
//                                     export; prints the whole time, the stage times (timers
//                                     around the stages and the progress callback) and the
//                                     peak memory; then twice more in the same process
//                                     (OUT2 and OUT3), as a converter develops many files
//   qvrbench stages DIR [--alt]       develops with every thread (stage times the best of
//                                     three runs) and with one: stage times, the best of
//                                     five memcpys of each stage's bytes, and whether the two
//                                     pictures agree bit for bit; writes PICTURE.PPM (the
//                                     24-bit picture the JPEG writer encodes) and, from
//                                     OUT.JPG, CJPEG.TXT (tables and sampling for cjpeg)
//   qvrbench smoke [--alt]            the same code path on a small picture, in memory;
//                                     exits non-zero when the pictures differ
//
// With QVRBENCH_THREADS=N set in the environment, export uses N row threads;
// with QVRBENCH_PLAIN=1 the JPEG writer takes its plain paths, not its SSE2 ones.
// With QVRBENCH_LANES=sse2 (avx2, avx512) the demosaic uses that set of vector forms
// instead of the best the processor runs (export and stages).
// With QVRBENCH_STEPS set in the environment, stages and smoke also print the
// time between every two progress reports ("steps ...", in ms).
//
// The parameter set turns every stage on: demosaic (or, with --alt, the
// alternative demosaic with its chroma and luma filters), distortion,
// sharpen with impulse removal and coring, dynamic range with its
// pre-filter, a filter crop and a resize.  Output lines are "key value ..."
// records that scripts/bench turns into a table.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DemosaicRows.h"
#include "DevelopDrivers.h"
#include "EveryStageOn.h"
#include "DevelopExports.h"
#include "DevelopSample.h"
#include "DynamicRangeStage.h"
#include "ImageInfo.h"
#include "JpegEncoder.h"
#include "JpegTables.h"
#include "LibraryState.h"
#include "OutputDrivers.h"
#include "ParamBlock.h"
#include "RawDevApi.h"
#include "RawFileHandle.h"
#include "RowThreads.h"
#include "SharpenStage.h"
#include "StageTiming.h"

using namespace rawdev;

namespace {

// --- clock and memory ---------------------------------------------------------------

double now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(frequency.QuadPart);
}

// Page faults of the process so far (soft ones included: a fresh page's
// first touch).  Where the system keeps no count (Wine), the host kernel's
// count of minor faults of the host process QVRBENCH_HOST_PID names (the
// benchmark script passes the process it starts), read from its process file
// through the drive that maps the host's root; 0 where neither is at hand.
double hostMinorFaults() {
    static const std::string path = [] {
        const char* pid = std::getenv("QVRBENCH_HOST_PID");
        return pid && *pid ? "Z:\\proc\\" + std::string(pid) + "\\stat" : std::string();
    }();
    if (path.empty()) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    char text[1024];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // The command name is in parentheses and may hold spaces: the fields
    // count from the last ')'.  Minor faults are the 10th field, the 8th after it.
    const char* p = std::strrchr(text, ')');
    if (!p) return 0;
    for (int field = 0; field < 8 && p; ++field) p = std::strchr(p + 1, ' ');
    return p ? std::strtod(p + 1, nullptr) : 0;
}

double pageFaults() {
    PROCESS_MEMORY_COUNTERS c;
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    if (c.PageFaultCount) return double(c.PageFaultCount);
    return hostMinorFaults();
}

// Starts a new peak of the working set where the host keeps it (Wine takes
// the peak from the host kernel's count, which its process file resets);
// false where it cannot, and then the peak is the process's.
bool resetPeakWorkingSet() {
    const char* pid = std::getenv("QVRBENCH_HOST_PID");
    if (!pid || !*pid) return false;
    const std::string path = "Z:\\proc\\" + std::string(pid) + "\\clear_refs";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

double peakWorkingSet() {
    PROCESS_MEMORY_COUNTERS c;
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return double(c.PeakWorkingSetSize);
}

// Peak and current working set in bytes.
void workingSet(double& peak, double& current) {
    PROCESS_MEMORY_COUNTERS c;
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    peak = double(c.PeakWorkingSetSize);
    current = double(c.WorkingSetSize);
}

// --- the sample ----------------------------------------------------------------------

struct BenchConfig {
    bool alt = false;
    bool small = false;
};

devsample::SampleOptions sampleOptions(const BenchConfig& c) {
    devsample::SampleOptions o;
    o.width = c.small ? 96 : 2048;    // raw samples per row: a mosaic of 2W columns
    o.height = c.small ? 80 : 3072;   // raw rows: a compact mosaic of H/2 rows
    o.secondPlaneSet = true;
    o.distortion = true;
    o.altDemosaic = c.alt;
    o.patchRows = 4;
    o.cropMargin = 16;
    o.toneCurve = true;
    o.patches = {{1000, 1000, 1000}, {3000, 1500, 600}, {500, 2500, 900}, {2000, 2000, 2000},
                 {3500, 3000, 2500}, {800, 1200, 2600}, {2600, 900, 1800}, {1500, 1500, 1500}};
    return o;
}

// The development size: the sample's crop (16 columns and rows off every
// side) through the 5 x 5 filter, resized to about 98 % of it.
DevelopSize benchSize(const devsample::SampleOptions& o) {
    const std::vector<std::int32_t> words = devsample::developSize(o);
    DevelopSize s;
    std::memcpy(&s, words.data(), sizeof s);
    s.outputWidth = s.cropWidth / 16 * 16 * 63 / 64 / 2 * 2;
    s.outputHeight = s.cropHeight / 16 * 16 * 63 / 64 / 2 * 2;
    s.cropMode = 1;
    s.filterDivisor = 32;
    std::memset(s.filter, 0, sizeof s.filter);
    s.filter[8] = 40;  // k58, the centre
    s.filter[7] = -2;  // k56
    s.filter[5] = -2;  // k52
    return s;
}

// Raw values with texture: each patch's value modulated by a smooth wave and
// a little noise, so that the stages' edge tests take every branch.
void textureRaw(testkit::QvrSpec& spec, const devsample::SampleOptions& o) {
    for (std::size_t set = 0; set < spec.planeSets.size(); ++set) {
        std::vector<std::uint16_t>& v = spec.planeSets[set].values;
        std::uint32_t seed = 12345 + static_cast<std::uint32_t>(set);
        for (unsigned y = 0; y < o.height; ++y)
            for (unsigned x = 0; x < o.width; ++x) {
                std::uint16_t& s = v[std::size_t(y) * o.width + x];
                const double base = double(s) - o.black;
                const double wave = 1.0 + 0.35 * std::sin(x / 23.0) * std::cos(y / 31.0);
                seed = seed * 1103515245u + 12345u;
                const double noise = double((seed >> 16) & 63) - 32.0;
                const double t = base * wave + noise;
                s = static_cast<std::uint16_t>(std::min(16383.0 - o.black, std::max(0.0, t)) + o.black);
            }
    }
}

// A lens record that magnifies the corners by about 1 %.
void distortLens(testkit::QvrSpec& spec) {
    for (testkit::QvrPlaneSetSpec& p : spec.planeSets)
        for (testkit::CfaRecord& r : p.tags)
            if (r.tag == 0x9530) {
                std::vector<std::uint16_t> L(r.data.size() / 2, 0);
                L[2] = L[3] = 100;            // linear terms
                L[6] = L[7] = 4096;           // constant terms (2^12: unity)
                L[10] = 1;                    // radius coefficient
                L[11] = L[12] = L[13] = L[14] = 12;
                L[15] = L[16] = 12;
                L[17] = 24;
                for (std::size_t i = 0; i < L.size(); ++i) {
                    r.data[2 * i] = static_cast<std::uint8_t>(L[i] >> 8);
                    r.data[2 * i + 1] = static_cast<std::uint8_t>(L[i]);
                }
            }
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }

// The sample's block with every stage turned on.
std::vector<std::uint8_t> benchBlock(const BenchConfig& c, const devsample::SampleOptions& o, const DevelopSize& size) {
    std::vector<std::uint8_t> b = devsample::developBlock(o).bytes;
    // The development size presets: the benchmark's size first.
    std::memcpy(&b[block::kDevelopSizes + 4], &size, sizeof size);

    stagetest::turnEveryStageOn(b.data(), c.alt);

    // JPEG quality entries {AC, DC scale} of formats 2 (FINE), 3 and 4; room for
    // the embedded JPEG.
    const std::uint32_t scales[3] = {512, 1024, 2048};
    for (std::uint32_t code = 2; code <= 4; ++code) {
        put32(b, block::kJpegQuality + 8 * code, scales[code - 2]);
        put32(b, block::kJpegQuality + 8 * code + 4, scales[code - 2]);
    }
    put32(b, block::kJpegRoom, 1 << 16);
    return b;
}

// The library as a client leaves it after initialising for sRGB output.
void initialiseLibrary() {
    LibraryState& s = libraryState();
    s.initialised = 1;
    s.informationOnly = 0;
    std::strncpy(s.outputSpec, "sRGB IEC61966-2.1/0/", sizeof s.outputSpec - 1);
    static const std::uint8_t profile[1000] = {1, 2, 3};
    keepOutputProfile(profile, sizeof profile);
}

// Everything a develop needs, in memory.
struct Prepared {
    BenchConfig config;
    devsample::SampleOptions options;
    std::vector<std::uint8_t> block, info, samples;
    DevelopRecord record{};
};

bool writeFile(const std::string& path, const void* data, std::size_t n) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    out.resize(n > 0 ? std::size_t(n) : 0);
    const bool ok = n >= 0 && std::fread(out.data(), 1, out.size(), f) == out.size();
    std::fclose(f);
    return ok;
}

// The parameter block and the development record (cheap: rebuilt by every run).
void prepareBlock(Prepared& p) {
    p.options = sampleOptions(p.config);
    std::memset(&p.record, 0, sizeof p.record);
    p.record.size = benchSize(p.options);
    p.block = benchBlock(p.config, p.options, p.record.size);
    // The session's block: the size KVQvrBlenny would have handed out.
    libraryState().blockSize = static_cast<std::uint32_t>(p.block.size());
}

// Builds the raw file and reads its samples (the raw file is written to
// `rawPath` when it is not empty).
int makeSamples(Prepared& p, const std::string& rawPath) {
    initialiseLibrary();
    prepareBlock(p);
    testkit::QvrSpec spec = devsample::rawSpec(p.options);
    spec.jpeg.cameraExif = true;
    textureRaw(spec, p.options);
    distortLens(spec);
    double t0 = now();
    std::vector<std::uint8_t> raw = testkit::QvrBuilder(spec).bytes();
    spec = testkit::QvrSpec();
    const double built = now() - t0;
    if (!rawPath.empty() && !writeFile(rawPath, raw.data(), raw.size())) {
        std::fprintf(stderr, "cannot write %s\n", rawPath.c_str());
        return 1;
    }
    QvrHandle handle{kQvrSourceMemory, static_cast<std::int32_t>(raw.size()), nullptr};
    if (openRawFile(raw.data(), &handle) != kOk) {
        std::fprintf(stderr, "the raw file does not open\n");
        return 1;
    }
    const std::int32_t room = 1 << 16;
    p.info.assign(kImageInfoFixedSize + room, 0);
    Result r = fillImageInfo(&handle, p.info.data(), true, room);
    std::uint32_t bytes = 0;
    if (r == kOk) r = sampleBufferBytes(p.record.size, 2, &bytes);
    if (r == kOk) {
        p.samples.assign(bytes, 0);
        t0 = now();
        r = KVQvrSasamuro(&handle, p.block.data(), p.info.data(), p.samples.data());
        if (!p.config.small)
            std::printf("raw_read ms=%.1f build_ms=%.1f raw_bytes=%zu sample_bytes=%u\n", (now() - t0) * 1e3,
                        built * 1e3, raw.size(), bytes);
    }
    closeRawFile(&handle);
    if (r != kOk) {
        std::fprintf(stderr, "raw samples: %d\n", r);
        return 1;
    }
    return 0;
}

int loadSamples(Prepared& p, const std::string& dir) {
    prepareBlock(p);
    if (!readFile(dir + "\\SAMPLES.BIN", p.samples) || !readFile(dir + "\\INFO.BIN", p.info)) {
        std::fprintf(stderr, "no samples in %s (run make first)\n", dir.c_str());
        return 1;
    }
    return 0;
}

// --- stage timing ----------------------------------------------------------------------

struct StageEvent {
    std::string stage;
    bool begin;
    double time;
    double faults, peak;
    std::uint32_t width, height;
    int kind;
};
std::vector<StageEvent> g_events;
std::vector<double> g_progress;

void __cdecl recordStage(const char* stage, bool begin, const ImageBuffer* image) {
    g_events.push_back({stage, begin, now(), pageFaults(), peakWorkingSet(), image ? image->width() : 0, image ? image->height() : 0,
                        image ? image->kind() : 0});
}

std::int16_t __cdecl recordProgress(std::int32_t) {
    g_progress.push_back(now());
    return 0;
}

double imageBytes(const StageEvent& e) {
    const double planes = (e.kind == kKindRgb || e.kind == kKindYcc) ? 3 : 1;
    return planes * 2.0 * e.width * e.height;
}

struct StageTime {
    std::string stage;
    double ms = 0, callbackMs = -1, bytes = 0, faults = 0, peakGrowth = 0;
};

// The essential bytes a stage reads and writes: its input and its output
// image, and what else it reads (the second plane set, the displacement maps).
double stageBytes(const StageEvent& in, const StageEvent& out) {
    const std::string& s = in.stage;
    const double plane = 2.0 * out.width * out.height;
    if (s.rfind("mosaic colour", 0) == 0) return 2 * plane;        // raw buffer plane in, mosaic out
    if (s == "dynamic range") return 3 * plane;                      // both planes in, main out
    if (s == "sharpen") return 2 * plane;                            // luma in and out
    if (s == "chroma") return 3 * plane + 2 * plane;                 // three planes in, chroma out
    if (s == "distortion") return 3 * plane + 4 * plane + 3 * plane; // planes and both maps in, planes out
    if (s == "JPEG writer") return 0;
    return imageBytes(in) + imageBytes(out);
}

std::vector<StageTime> stageTimes() {
    std::vector<StageTime> out;
    for (std::size_t i = 0; i < g_events.size(); ++i) {
        if (!g_events[i].begin) continue;
        for (std::size_t j = i + 1; j < g_events.size(); ++j)
            if (!g_events[j].begin && g_events[j].stage == g_events[i].stage) {
                StageTime t;
                t.stage = g_events[i].stage;
                t.ms = (g_events[j].time - g_events[i].time) * 1e3;
                t.bytes = stageBytes(g_events[i], g_events[j]);
                t.faults = g_events[j].faults - g_events[i].faults;
                t.peakGrowth = g_events[j].peak - g_events[i].peak;
                // From the progress callback: the last report before the stage
                // began to the first report after it ended.
                double before = -1, after = -1;
                for (double p : g_progress) {
                    if (p <= g_events[i].time) before = p;
                    if (p >= g_events[j].time && after < 0) after = p;
                }
                if (before >= 0 && after >= 0) t.callbackMs = (after - before) * 1e3;
                out.push_back(t);
                break;
            }
    }
    return out;
}

// Best of a few memcpy runs of n bytes, in milliseconds.
double memcpyMs(std::size_t n) {
    if (n == 0) return 0;
    std::unique_ptr<std::uint8_t[]> a(new (std::nothrow) std::uint8_t[n]), b(new (std::nothrow) std::uint8_t[n]);
    if (!a || !b) return -1;
    std::memset(a.get(), 1, n);
    std::memset(b.get(), 2, n);
    double best = 1e30;
    for (int k = 0; k < 5; ++k) {
        const double t0 = now();
        std::memcpy(b.get(), a.get(), n);
        best = std::min(best, now() - t0);
        a[k] = b[n - 1 - k];  // keeps the copies
    }
    return best * 1e3;
}

// --- modes ------------------------------------------------------------------------------


// One develop-and-write, the process's `run`th (1-3); its records: "total"
// and "export_stage" for the first, "again" and "again_stage" for the second
// and the third (with run=2, run=3), which find the memory the first left;
// "memory" for each, with the peak of the run where the host can tell it
// (own_peak 1) and else the process's peak so far.
int exportOnce(Prepared& p, const std::string& dir, const std::string& format, int run) {
    const bool jpeg = format == "jpeg";
    const bool again = run > 1;
    const std::string path = dir + "\\OUT" + (again ? std::to_string(run) : std::string()) + (jpeg ? ".JPG" : ".TIF");
    OutputDescriptor d{};
    d.path = path.c_str();
    std::strcpy(d.software, "qvrbench");
    d.xNumerator = d.yNumerator = 300;
    d.xDenominator = d.yDenominator = 1;
    d.format = jpeg ? 2u : 1u;

    double peak0, current0, peak1, current1;
    const bool ownPeak = resetPeakWorkingSet();
    workingSet(peak0, current0);
    const double faults0 = pageFaults();
    g_events.clear();
    setStageTimingHook(recordStage);
    g_progress.clear();
    g_progress.push_back(now());
    const double t0 = now();
    const std::int16_t r =
        KVQvrBarracuda(p.samples.data(), p.block.data(), p.info.data(), &p.record, &d, recordProgress);
    const double total = now() - t0;
    const double faults = pageFaults() - faults0;
    setStageTimingHook(nullptr);
    workingSet(peak1, current1);
    if (r != 0) {
        std::fprintf(stderr, "develop and write: %d\n", r);
        return 1;
    }
    std::uint32_t planeBytes = 0;
    rawPlaneBytes(p.record.size, 2, planeBytes);
    std::printf("%s format=%s run=%d ms=%.1f threads=%u faults=%.0f\n", again ? "again" : "total", format.c_str(),
                run, total * 1e3, rowThreadCount(), faults);
    std::printf("memory format=%s run=%d peak_ws=%.0f before_ws=%.0f own_peak=%d sample_buffer=%zu sample_planes=%u\n",
                format.c_str(), run, peak1, current0, ownPeak ? 1 : 0, p.samples.size(), planeBytes);
    for (const StageTime& t : stageTimes())
        std::printf("%s format=%s run=%d name=\"%s\" ms=%.1f callback_ms=%.1f faults=%.0f peak_growth=%.0f\n",
                    again ? "again_stage" : "export_stage", format.c_str(), run, t.stage.c_str(), t.ms, t.callbackMs,
                    t.faults, t.peakGrowth);
    return 0;
}

int exportMode(Prepared& p, const std::string& dir, const std::string& format) {
    if (format != "jpeg" && format != "tiff16") {
        std::fprintf(stderr, "format: jpeg or tiff16\n");
        return 2;
    }
    initialiseLibrary();
    for (int run = 1; run <= 3; ++run)
        if (const int r = exportOnce(p, dir, format, run)) return r;
    return 0;
}

struct Developed {
    std::unique_ptr<ImageBuffer> image;
    std::vector<StageTime> stages;
    double ms = 0;
};

int developOnce(Prepared& p, Developed& out) {
    g_events.clear();
    g_progress.clear();
    g_progress.push_back(now());
    ProgressMeter meter;
    meter.setCallback(recordProgress);
    meter.setStepTable(reinterpret_cast<const std::uint16_t*>(&p.block[block::kStepsWrite]));
    GreyReference grey{};
    ImageBuffer* image = nullptr;
    setStageTimingHook(recordStage);
    const double t0 = now();
    Result r;
    {
        RowThreadScope threads;
        RowPoolScope rows;
        r = developMain(p.samples.data(), &p.record, p.block.data(), p.info.data(), &grey, 0, &meter, 12, &image,
                        nullptr);
    }
    out.ms = (now() - t0) * 1e3;
    setStageTimingHook(nullptr);
    out.image.reset(image);
    if (r != kOk || !image) {
        std::fprintf(stderr, "develop: %d\n", r);
        return 1;
    }
    out.stages = stageTimes();
    if (std::getenv("QVRBENCH_STEPS")) {
        std::string line = "steps";
        for (std::size_t i = 1; i < g_progress.size(); ++i)
            line += " " + std::to_string(int((g_progress[i] - g_progress[i - 1]) * 1e4) / 10.0).substr(0, 6);
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

// A picture as its size and kind and a digest of each row of each plane, so
// that two developments can be compared without holding both pictures.
struct PictureDigest {
    std::uint32_t width = 0, height = 0;
    int kind = 0;
    std::vector<std::uint64_t> rows;  // plane by plane
};

PictureDigest digestOf(const ImageBuffer* image) {
    PictureDigest d;
    d.width = image->width();
    d.height = image->height();
    d.kind = image->kind();
    const auto* planes = static_cast<const Rgb16*>(image);
    for (unsigned pl = 0; pl < 3; ++pl)
        for (std::uint32_t y = 0; y < d.height; ++y) {
            std::uint64_t h = 14695981039346656037ull;
            const std::uint16_t* row = planes->plane(pl)[y];
            for (std::uint32_t x = 0; x < d.width; ++x) h = (h ^ row[x]) * 1099511628211ull;
            d.rows.push_back(h);
        }
    return d;
}

bool samePictures(const PictureDigest& a, const PictureDigest& b, std::string& where) {
    if (a.width != b.width || a.height != b.height || a.kind != b.kind) {
        where = "size or kind";
        return false;
    }
    for (std::size_t i = 0; i < a.rows.size(); ++i)
        if (a.rows[i] != b.rows[i]) {
            where = "plane " + std::to_string(i / a.height) + " row " + std::to_string(i % a.height);
            return false;
        }
    return true;
}

// Tables, sampling and restart interval of a JPEG file's main picture as
// cjpeg arguments (the quantisation tables in natural order into `tables`).
bool cjpegArguments(const std::vector<std::uint8_t>& f, std::string& tables, std::string& args) {
    std::vector<std::vector<unsigned>> q(4);
    std::string sampling;
    unsigned restart = 0;
    std::size_t i = 2;
    while (i + 4 <= f.size() && f[i] == 0xFF) {
        const std::uint8_t m = f[i + 1];
        const std::size_t len = (std::size_t(f[i + 2]) << 8) | f[i + 3];
        const std::uint8_t* s = &f[i + 4];
        if (i + 2 + len > f.size()) return false;
        if (m == 0xDB) {
            std::size_t k = 0;
            while (k + 1 < len - 2) {
                const unsigned pq = s[k] >> 4, tq = s[k] & 15;
                ++k;
                std::vector<unsigned> natural(64);
                for (unsigned z = 0; z < 64; ++z) {
                    const unsigned v = pq ? (unsigned(s[k + 2 * z]) << 8 | s[k + 2 * z + 1]) : s[k + z];
                    natural[kJpegZigZag[z]] = v;
                }
                k += pq ? 128 : 64;
                if (tq < 4) q[tq] = natural;
            }
        } else if (m == 0xC0) {
            const unsigned n = s[5];
            for (unsigned c = 0; c < n; ++c) {
                if (c) sampling += ",";
                sampling += std::to_string(s[6 + 3 * c + 1] >> 4) + "x" + std::to_string(s[6 + 3 * c + 1] & 15);
            }
        } else if (m == 0xDD) {
            restart = (unsigned(s[0]) << 8) | s[1];
        } else if (m == 0xDA) {
            break;
        }
        i += 2 + len;
    }
    std::string slots;
    unsigned count = 0;
    for (unsigned t = 0; t < 4; ++t) {
        if (q[t].empty()) break;
        for (unsigned r = 0; r < 8; ++r) {
            for (unsigned c = 0; c < 8; ++c) tables += std::to_string(q[t][8 * r + c]) + (c < 7 ? " " : "\n");
        }
        tables += "\n";
        slots += (count ? "," : "") + std::to_string(t);
        ++count;
    }
    if (count == 0 || sampling.empty()) return false;
    args = "-qslots " + slots + " -sample " + sampling + " -dct int -baseline";
    if (restart) args += " -restart " + std::to_string(restart) + "B";
    return true;
}

int stagesMode(Prepared& p, const std::string& dir) {
    const unsigned threads = rowThreadCount();
    // One development first, not counted: the row threads' start and the
    // heap's first growth are paid once per process, and the two counted runs
    // should meet the same conditions.
    Developed many, one;
    if (developOnce(p, many) != 0) return 1;
    many = Developed();
    if (developOnce(p, many) != 0) return 1;

    const ImageBuffer* picture = many.image.get();
    const PictureDigest manyDigest = digestOf(picture);
    const std::uint32_t w = picture->width(), h = picture->height();
    if (!dir.empty()) {
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
        packRgb24(static_cast<const Rgb16*>(picture)->planeTable(), rgb.data(), w, h);
        const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        std::vector<std::uint8_t> ppm(header.begin(), header.end());
        ppm.insert(ppm.end(), rgb.begin(), rgb.end());
        std::vector<std::uint8_t>().swap(rgb);
        if (!writeFile(dir + "\\PICTURE.PPM", ppm.data(), ppm.size())) return 1;
        std::vector<std::uint8_t> jpeg;
        std::string tables, args;
        if (readFile(dir + "\\OUT.JPG", jpeg) && cjpegArguments(jpeg, tables, args)) {
            writeFile(dir + "\\QTABLES.TXT", tables.data(), tables.size());
            writeFile(dir + "\\CJPEG.TXT", args.data(), args.size());
        }
    }
    // The stage times are the best of three developments, as the memcpy they
    // are held against is the best of five copies: the host's noise only
    // adds time.  Each run meets the conditions the first met (the picture
    // before it gone).
    many.image.reset();
    for (int run = 0; run < 2; ++run) {
        Developed again;
        if (developOnce(p, again) != 0) return 1;
        again.image.reset();
        many.ms = std::min(many.ms, again.ms);
        for (std::size_t k = 0; k < many.stages.size() && k < again.stages.size(); ++k)
            if (again.stages[k].stage == many.stages[k].stage)
                many.stages[k].ms = std::min(many.stages[k].ms, again.stages[k].ms);
    }
    // The one-thread development likewise: its rows take the pages the
    // pictures before it held instead of fresh ones.
    setRowThreadCount(1);
    const int failed = developOnce(p, one);
    setRowThreadCount(0);
    if (failed) return 1;
    std::string where;
    const bool same = samePictures(manyDigest, digestOf(one.image.get()), where);
    one.image.reset();
    std::printf("identical threads=%u result=%s%s%s\n", threads, same ? "yes" : "no", same ? "" : " at=",
                where.c_str());
    std::printf("develop threads=%u ms=%.1f single_ms=%.1f\n", threads, many.ms, one.ms);
    std::printf("lanes name=%s\n", demosaic::laneForms().name);

    for (std::size_t k = 0; k < many.stages.size(); ++k) {
        const StageTime& t = many.stages[k];
        const double single = k < one.stages.size() ? one.stages[k].ms : -1;
        const double copy = dir.empty() ? 0 : memcpyMs(static_cast<std::size_t>(t.bytes / 2));
        std::printf("stage name=\"%s\" ms=%.1f single_ms=%.1f callback_ms=%.1f bytes=%.0f memcpy_ms=%.2f faults=%.0f\n",
                    t.stage.c_str(), t.ms, single, t.callbackMs, t.bytes, copy, t.faults);
    }
    return same ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qvrbench make|export|stages|smoke ...\n");
        return 2;
    }
    const std::string mode = argv[1];
    Prepared p;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--alt") == 0) p.config.alt = true;
        else args.push_back(argv[i]);
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (mode == "smoke") {
        p.config.small = true;
        if (makeSamples(p, "") != 0) return 1;
        setRowThreadCount(std::max(2u, rowThreadCount()));
        return stagesMode(p, "");
    }
    if (args.empty()) {
        std::fprintf(stderr, "qvrbench %s: the folder is missing\n", mode.c_str());
        return 2;
    }
    const std::string dir = args[0];
    if (mode == "make") {
        CreateDirectoryA(dir.c_str(), nullptr);
        if (makeSamples(p, dir + "\\SAMPLE.QVR") != 0) return 1;
        if (!writeFile(dir + "\\SAMPLES.BIN", p.samples.data(), p.samples.size()) ||
            !writeFile(dir + "\\INFO.BIN", p.info.data(), p.info.size()))
            return 1;
        return 0;
    }
    if (loadSamples(p, dir) != 0) return 1;
    if (const char* lanes = std::getenv("QVRBENCH_LANES")) {
        const demosaic::LaneForms* chosen = nullptr;
        for (const demosaic::LaneForms* forms : demosaic::runnableLaneForms())
            if (std::strcmp(forms->name, lanes) == 0) chosen = forms;
        if (!chosen) {
            std::fprintf(stderr, "this processor does not run the %s forms\n", lanes);
            return 2;
        }
        demosaic::useLaneForms(chosen);
    }
    if (mode == "export") {
        if (args.size() < 2) return 2;
        // QVRBENCH_THREADS=N: the export with N row threads (a profile of
        // the one-thread work takes 1).
        if (const char* n = std::getenv("QVRBENCH_THREADS")) setRowThreadCount(unsigned(std::atoi(n)));
        if (const char* plain = std::getenv("QVRBENCH_PLAIN")) setJpegVectorPaths(std::atoi(plain) == 0);
        return exportMode(p, dir, args[1]);
    }
    if (mode == "stages") return stagesMode(p, dir);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
