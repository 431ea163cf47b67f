// Example client of a development library.
//
//   qvrclient [library file] [raw file] [output folder]
//
// Loads the library by name, as a converter does, and develops the raw file
// into every output format: an 8-bit TIFF, a JPEG in each quality and the two
// display bitmaps in sRGB, a 16-bit TIFF with its profile in Adobe RGB, and so
// on, printing what it wrote.  The parameter file must lie beside the library.
// Beside the pictures it writes manifest.txt, the list of what each file
// should show (read by the test of the outputs).
//
// Without a raw file it only initialises the library and reports its level.
//
//   qvrclient --picture barracuda|mantaray LIBRARY RAW SPEC FORMAT OUTPUT
//
// writes one picture as a converter asks for it: initialised with output
// specification SPEC, developed through KVQvrBarracuda (the first development
// size, the current sensitization, the camera's settings) or in one call
// through KVQvrMantaray, in format word FORMAT (decimal or 0x hex), 72 dpi.
// The acceptance run compares the converters' pictures with these.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RawDevApi.h"

namespace {

// Resolves one export by name and casts it to the pointer type Fn. A missing export gives null
// after a message naming it, and the caller decides whether that is fatal.
template <class Fn>
Fn lookup(HMODULE module, const char* name) {
    Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!fn) std::fprintf(stderr, "export %s is missing\n", name);
    return fn;
}

// Holds the loaded module and one pointer per export. Every pointer is null until load fills it,
// and the rest of the file reaches the library only through these.
struct Library {
    HMODULE module = nullptr;
    KVQvrDescentFn descent = nullptr;
    KVQvrAscentFn ascent = nullptr;
    KVQvrNapoleonFn napoleon = nullptr;
    KVQvrBlennyFn blenny = nullptr;
    KVQvrMandarinFn mandarin = nullptr;
    KVQvrKuroyuriFn kuroyuri = nullptr;
    KVQvrKuroyuriHazeFn kuroyuriHaze = nullptr;
    KVQvrSabiFn sabi = nullptr;
    KVQvrSabiHazeFn sabiHaze = nullptr;
    KVQvrNejirinbouFn nejirinbou = nullptr;
    KVQvrNichirindateFn nichirindate = nullptr;
    KVQvrKudagombeFn kudagombe = nullptr;
    KVQvrOyabicchaFn oyabiccha = nullptr;
    KVQvrGurukunFn gurukun = nullptr;
    KVQvrSasamuroFn sasamuro = nullptr;
    KVQvrHammerheadFn hammerhead = nullptr;
    KVQvrBarracudaFn barracuda = nullptr;
    KVQvrMantarayFn mantaray = nullptr;  // not every build has it

    // Looks up every export before judging, so a single run reports all missing names at once.
    // Returns true only when the module loaded and all seventeen lookups through lookup succeeded.
    bool load(const char* file) {
        module = LoadLibraryA(file);
        if (!module) {
            std::fprintf(stderr, "cannot load %s (error %lu)\n", file, GetLastError());
            return false;
        }
        descent = lookup<KVQvrDescentFn>(module, "KVQvrDescent");
        ascent = lookup<KVQvrAscentFn>(module, "KVQvrAscent");
        napoleon = lookup<KVQvrNapoleonFn>(module, "KVQvrNapoleon");
        blenny = lookup<KVQvrBlennyFn>(module, "KVQvrBlenny");
        mandarin = lookup<KVQvrMandarinFn>(module, "KVQvrMandarin");
        kuroyuri = lookup<KVQvrKuroyuriFn>(module, "KVQvrKuroyuri");
        kuroyuriHaze = lookup<KVQvrKuroyuriHazeFn>(module, "KVQvrKuroyuriHaze");
        sabi = lookup<KVQvrSabiFn>(module, "KVQvrSabi");
        sabiHaze = lookup<KVQvrSabiHazeFn>(module, "KVQvrSabiHaze");
        nejirinbou = lookup<KVQvrNejirinbouFn>(module, "KVQvrNejirinbou");
        nichirindate = lookup<KVQvrNichirindateFn>(module, "KVQvrNichirindate");
        kudagombe = lookup<KVQvrKudagombeFn>(module, "KVQvrKudagombe");
        oyabiccha = lookup<KVQvrOyabicchaFn>(module, "KVQvrOyabiccha");
        gurukun = lookup<KVQvrGurukunFn>(module, "KVQvrGurukun");
        sasamuro = lookup<KVQvrSasamuroFn>(module, "KVQvrSasamuro");
        hammerhead = lookup<KVQvrHammerheadFn>(module, "KVQvrHammerhead");
        barracuda = lookup<KVQvrBarracudaFn>(module, "KVQvrBarracuda");
        // Fetched directly, not through lookup, so its absence prints nothing and does not fail
        // load. picture checks it for null before calling it.
        mantaray = reinterpret_cast<KVQvrMantarayFn>(reinterpret_cast<void*>(GetProcAddress(module, "KVQvrMantaray")));
        return descent && ascent && napoleon && blenny && mandarin && kuroyuri && kuroyuriHaze && sabi && sabiHaze &&
               nejirinbou && nichirindate && kudagombe && oyabiccha && gurukun && sasamuro && hammerhead && barracuda;
    }
};

// Percentages the library reported during the current call, emptied by progressText.
std::vector<int> g_progress;

// The progress callback handed to hammerhead, barracuda and mantaray. It records each percentage
// and returns 0 every time.
std::int16_t __cdecl onProgress(std::int32_t percent) {
    g_progress.push_back(percent);
    return 0;
}

// Joins the recorded percentages with spaces, so reports 0, 50, 100 become "0 50 100". It then
// clears them, so the next printed line shows only its own call's reports.
std::string progressText() {
    std::string s;
    for (int p : g_progress) s += (s.empty() ? "" : " ") + std::to_string(p);
    g_progress.clear();
    return s;
}

long fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    // Gives -1 when the attributes cannot be read; main prints this only after a successful write.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return -1;
    return static_cast<long>(a.nFileSizeLow);
}

// One output: the format word, the file name, and its manifest line.
struct Output {
    // Passed unchanged as OutputDescriptor::format to barracuda.
    std::uint32_t format;
    const char* name;
    // Appended to manifest.txt only when this output's barracuda call returns 0.
    const char* manifest;
};

// One initialisation of the library: an output specification and what it writes.
struct Session {
    // Handed to descent, the call the printed lines report as the initialisation.
    const char* spec;
    std::vector<Output> outputs;
    // Whether displayBitmaps runs for this session before its outputs.
    bool bitmaps;
};

// A raw file open in an initialised library, with the buffers a develop needs.
struct OpenRaw {
    // blenny sizes block and mandarin fills it; figures[2] from nejirinbou sizes info;
    // nichirindate sizes samples and sasamuro fills them.
    std::vector<std::uint8_t> block, info, samples;
    // object stays null until kudagombe opens the file. Callers close it through oyabiccha only
    // when it is set.
    QvrHandle handle{kQvrSourcePath, 0, nullptr};
    // openRaw fills size from the first preset and sensitizationIndex from the current entry;
    // everything else stays zero.
    DevelopRecord record{};
};

// Makes the calls in the order each one's inputs require. It initialises with spec, checks the
// interface level, sizes and fills the block, sizes the info, and opens and describes the raw
// file. It then picks the development settings and finally sizes and reads the samples. Returns 0
// or the first failing status. The handle may already be open when a later step fails, so the
// caller still closes it.
int openRaw(Library& lib, const char* spec, const char* rawPath, OpenRaw& r) {
    std::int16_t s = lib.descent(spec);
    std::printf("initialise       \"%s\" -> %d\n", spec, s);
    // Each step's name goes with its failure.
    auto failed = [](const char* step, int code) {
        std::printf("  %s failed: %d\n", step, code);
        // A step that returned 0 but gave an unusable count (block size, presets or sensitizations
        // below 1) yields -1, so the caller never sees success.
        return code ? code : -1;
    };
    // A failed initialisation stops here; its status was already printed on the line above.
    if (s != 0) return s;
    std::int32_t level[2] = {};
    if ((s = lib.napoleon(level)) != 0) return failed("KVQvrNapoleon", s);
    std::printf("interface level  %ld.%ld\n", static_cast<long>(level[0]), static_cast<long>(level[1]));
    std::int32_t blockSize = 0;
    // The size must be positive because it sizes the block that mandarin and every later call
    // read.
    if ((s = lib.blenny(&blockSize)) != 0 || blockSize <= 0) return failed("KVQvrBlenny", s);
    r.block.assign(static_cast<std::size_t>(blockSize), 0);
    if ((s = lib.mandarin(r.block.data())) != 0) return failed("KVQvrMandarin", s);

    std::int32_t figures[4] = {};
    if ((s = lib.nejirinbou(r.block.data(), figures)) != 0) return failed("KVQvrNejirinbou", s);
    // Only figures[2] is used here, as the byte count of the info buffer gurukun fills.
    r.info.assign(static_cast<std::size_t>(figures[2]), 0);
    // kudagombe takes a non-const pointer, hence the cast. From here on r.handle may hold an open
    // file.
    if ((s = lib.kudagombe(const_cast<char*>(rawPath), &r.handle)) != 0) return failed("KVQvrKudagombe", s);
    if ((s = lib.gurukun(&r.handle, r.info.data())) != 0) return failed("KVQvrGurukun", s);

    // The first development size, automatic settings, the current sensitization.
    std::int32_t sizes = 0;
    // At least one preset is required because presets[0] is taken below.
    if ((s = lib.kuroyuri(r.block.data(), &sizes)) != 0 || sizes < 1) return failed("KVQvrKuroyuri", s);
    std::vector<DevelopSize> presets(static_cast<std::size_t>(sizes));
    if ((s = lib.kuroyuriHaze(r.block.data(), presets.data())) != 0) return failed("KVQvrKuroyuriHaze", s);
    std::int32_t sensitizations = 0;
    if ((s = lib.sabi(r.block.data(), &sensitizations)) != 0 || sensitizations < 1) return failed("KVQvrSabi", s);
    // sabiHaze writes 32 bytes per sensitization (3 entries need 96 bytes) and reports the current
    // one separately.
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(sensitizations) * 32);
    std::uint16_t current = 0;
    if ((s = lib.sabiHaze(r.block.data(), entries.data(), &current)) != 0) return failed("KVQvrSabiHaze", s);
    r.record.size = presets[0];
    r.record.sensitizationIndex = current;

    std::uint32_t bytes = 0;
    // The sample size depends on the chosen development size, so it is asked for only after
    // record.size is set.
    if ((s = lib.nichirindate(r.block.data(), r.record.size, &bytes)) != 0) return failed("KVQvrNichirindate", s);
    r.samples.assign(bytes, 0);
    if ((s = lib.sasamuro(&r.handle, r.block.data(), r.info.data(), r.samples.data())) != 0)
        return failed("KVQvrSasamuro", s);
    std::printf("raw samples      %u x %u, %u bytes with the displacement maps\n", r.record.size.width,
                r.record.size.height, bytes);
    return 0;
}

// Writes a display bitmap (BITMAPINFOHEADER and rows) as a .BMP file.
bool writeBitmap(const std::string& path, const std::vector<std::uint8_t>& dib) {
    // The DIB from hammerhead already starts with its 40-byte BITMAPINFOHEADER; only the file
    // header is put in front.
    BITMAPFILEHEADER h{};
    h.bfType = 0x4D42;
    h.bfSize = static_cast<DWORD>(sizeof h + dib.size());
    // Pixel rows start right after both headers (14 + 40 = 54 bytes), with no colour table
    // between.
    h.bfOffBits = sizeof h + sizeof(BITMAPINFOHEADER);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(&h, sizeof h, 1, f) == 1 && std::fwrite(dib.data(), 1, dib.size(), f) == dib.size();
    return std::fclose(f) == 0 && ok;
}

// One hammerhead call fills both bitmaps into caller-sized buffers. crop is at the crop size and
// view at the output size, each a 40-byte header followed by 24-bit rows.
int displayBitmaps(Library& lib, OpenRaw& r, const std::string& out) {
    const DevelopSize& s = r.record.size;
    // Each 24-bit row is padded to a multiple of 4 bytes, and w % 4 equals the padding 3w needs.
    // For example, w = 5 gives 15 + 1 = 16 and w = 6 gives 18 + 2 = 20.
    const auto rowBytes = [](std::uint32_t w) { return 3 * w + w % 4; };
    std::vector<std::uint8_t> crop(40 + std::size_t(s.cropHeight) * rowBytes(s.cropWidth));
    std::vector<std::uint8_t> view(40 + std::size_t(s.outputHeight) * rowBytes(s.outputWidth));
    // Twelve zero bytes passed as the grey argument.
    std::uint8_t grey[12] = {};
    const std::int16_t result = lib.hammerhead(r.samples.data(), r.block.data(), r.info.data(), &r.record, grey,
                                               crop.data(), view.data(), onProgress);
    std::printf("display bitmaps  -> %d (progress %s)\n", result, progressText().c_str());
    if (result != 0) return result;
    const std::string cropPath = out + "\\SAMPLE_CROP.BMP", viewPath = out + "\\SAMPLE_VIEW.BMP";
    if (!writeBitmap(cropPath, crop) || !writeBitmap(viewPath, view)) return -1;
    std::printf("  wrote %s (%u x %u), %s (%u x %u)\n", cropPath.c_str(), s.cropWidth, s.cropHeight,
                viewPath.c_str(), s.outputWidth, s.outputHeight);
    return 0;
}

// Builds a 72 dpi descriptor. d.path points into the caller's string, which must outlive every use
// of d. The software name is cut to fit and stays terminated because d starts zeroed.
OutputDescriptor descriptorOf(const std::string& path, std::uint32_t format, const char* software) {
    OutputDescriptor d{};
    d.path = path.c_str();
    std::strncpy(d.software, software, sizeof d.software - 1);
    d.xDenominator = d.yDenominator = 1;
    d.xNumerator = d.yNumerator = 72;
    d.format = format;
    return d;
}

// --picture: one picture as a converter asks for it.
int picture(int argc, char** argv) {
    // argv[2] is the way, followed by library, raw file, spec, format word and output path.
    if (argc != 8) {
        std::fprintf(stderr, "usage: qvrclient --picture barracuda|mantaray LIBRARY RAW SPEC FORMAT OUTPUT\n");
        return 2;
    }
    const std::string how = argv[2], output = argv[7];
    // Base 0 reads plain decimal or 0x-prefixed hex.
    const std::uint32_t format = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 0));
    Library lib;
    if (!lib.load(argv[3])) return 1;
    const OutputDescriptor d = descriptorOf(output, format, "qvrclient 1.0");
    std::int16_t result = -1;
    if (how == "barracuda") {
        OpenRaw raw;
        // openRaw initialises with SPEC, picks the first preset and current sensitization, and
        // reads the samples.
        result = static_cast<std::int16_t>(openRaw(lib, argv[5], argv[4], raw));
        // As a converter hands it over: unit fine gains, in a block of the
        // size the library announced.
        std::int32_t figures[4] = {};
        // Asked again here for figures[3], the record size the library announced.
        if (result == 0) result = lib.nejirinbou(raw.block.data(), figures);
        if (result == 0) {
            for (auto& gain : raw.record.fineGains) gain = 1;
            // The record is copied into a buffer at least as large as that announced size,
            // zero-filled past the DevelopRecord. A larger announced size still finds readable
            // bytes.
            std::vector<std::uint8_t> record(std::max<std::size_t>(sizeof raw.record, figures[3] > 0 ? figures[3] : 0));
            std::memcpy(record.data(), &raw.record, sizeof raw.record);
            result = lib.barracuda(raw.samples.data(), raw.block.data(), raw.info.data(),
                                   reinterpret_cast<const DevelopRecord*>(record.data()), &d, onProgress);
        }
        // Closes the raw file even after a failure, since openRaw may have opened it before
        // failing.
        if (raw.handle.object) lib.oyabiccha(&raw.handle);
    } else if (how == "mantaray" && lib.mantaray) {
        // This path makes only the initialise, block, open and mantaray calls: no level check,
        // presets, sensitizations or sample reading.
        result = lib.descent(argv[5]);
        std::int32_t blockSize = 0;
        std::vector<std::uint8_t> block;
        if (result == 0 && (result = lib.blenny(&blockSize)) == 0 && blockSize > 0) {
            block.assign(static_cast<std::size_t>(blockSize), 0);
            result = lib.mandarin(block.data());
        }
        QvrHandle handle{kQvrSourcePath, 0, nullptr};
        if (result == 0) result = lib.kudagombe(argv[4], &handle);
        if (result == 0) result = lib.mantaray(&handle, block.data(), &d, onProgress);
        if (handle.object) lib.oyabiccha(&handle);
    } else {
        std::fprintf(stderr, "no way \"%s\" in %s\n", how.c_str(), argv[3]);
    }
    // ascent runs on every path once the library has loaded, whatever the result.
    lib.ascent();
    std::printf("%s %s format 0x%08lx -> %d\n", how.c_str(), output.c_str(), static_cast<unsigned long>(format), result);
    FreeLibrary(lib.module);
    return result == 0 ? 0 : 1;
}

}  // namespace

// Without --picture, argv[1] is the library, argv[2] the raw file and argv[3] the output folder.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--picture") == 0) return picture(argc, argv);
    const char* libraryFile = argc > 1 ? argv[1] : "RD0ADF36.DLL";
    Library lib;
    if (!lib.load(libraryFile)) return 1;
    std::printf("library          %s\n", libraryFile);

    // Checks the library without a raw file. napoleon runs only when initialisation returned 0,
    // and the exit code is 0 only if both returned 0.
    if (argc < 4) {
        const std::int16_t r = lib.descent("sRGB IEC61966-2.1/0/");
        std::int32_t level[2] = {};
        const std::int16_t n = r == 0 ? lib.napoleon(level) : r;
        std::printf("initialise       -> %d\ninterface level  %ld.%ld (result %d)\nend              -> %d\n", r,
                    static_cast<long>(level[0]), static_cast<long>(level[1]), n, lib.ascent());
        FreeLibrary(lib.module);
        return r == 0 && n == 0 ? 0 : 1;
    }
    const char* rawPath = argv[2];
    const std::string out = argv[3];
    CreateDirectoryA(out.c_str(), nullptr);
    std::printf("raw file         %s\n", rawPath);

    // Each session initialises the library anew with its spec and writes its outputs from one
    // reading of the raw file. Only the first session writes the display bitmaps. Spec strings and
    // format words go to the library as they stand.
    const Session sessions[] = {
        {"sRGB IEC61966-2.1/0/",
         {{0, "SAMPLE.TIF", "tiff8 SAMPLE.TIF SAMPLE_16.TIF"},
          {2, "SAMPLE_FINE.JPG", "jpeg SAMPLE_FINE.JPG FINE srgb -"}},
         true},
        {"QUORIVAN Adobe RGB (1998)/48/",
         {{1 | 0x80000000u, "SAMPLE_16.TIF", "tiff16 SAMPLE_16.TIF adobe.icc"},
          {3 | 0x80000000u, "SAMPLE_NORMAL.JPG", "jpeg SAMPLE_NORMAL.JPG NORMAL adobe adobe.icc"}},
         false},
        {"QUORIVAN Pellora RGB 1.8/0/",
         {{4 | 0x80000000u, "SAMPLE_BASIC.JPG", "jpeg SAMPLE_BASIC.JPG BASIC pellora pellora.icc"}},
         false},
    };
    const char* software = "qvrclient 1.0";
    std::string manifest = std::string("expect IFD0:Software ") + software + "\n";
    int failures = 0;
    // openRaw reopens and rereads the raw file per session, because each spec needs its own
    // initialisation and block.
    for (const Session& session : sessions) {
        OpenRaw raw;
        int r = openRaw(lib, session.spec, rawPath, raw);
        if (r == 0 && session.bitmaps) r = displayBitmaps(lib, raw, out);
        // A session that fails to open or to write its bitmaps counts once, and the break below
        // skips all of its outputs.
        if (r != 0) ++failures;
        for (const Output& o : session.outputs) {
            if (r != 0) break;
            const std::string path = out + "\\" + o.name;
            OutputDescriptor d{};
            d.path = path.c_str();
            std::strncpy(d.software, software, sizeof d.software - 1);
            d.xDenominator = d.yDenominator = 1;
            // Outputs here are written at 300 dpi, unlike the 72 dpi of --picture.
            d.xNumerator = d.yNumerator = 300;
            d.format = o.format;
            const std::int16_t w = lib.barracuda(raw.samples.data(), raw.block.data(), raw.info.data(), &raw.record,
                                                 &d, onProgress);
            std::printf("format 0x%08lx  %-18s -> %d, %ld bytes (progress %s)\n", static_cast<unsigned long>(o.format),
                        o.name, w, w == 0 ? fileSize(path) : 0L, progressText().c_str());
            // Only written files enter the manifest, so the test reading it is never pointed at a
            // file that failed.
            if (w == 0) manifest += std::string(o.manifest) + "\n";
            else ++failures;
        }
        // The raw file is closed before ascent ends the session, even when opening failed partway.
        if (raw.handle.object) lib.oyabiccha(&raw.handle);
        std::printf("end              -> %d\n", lib.ascent());
    }
    // The manifest is written even when outputs failed. It holds the Software line and the lines
    // of the outputs that succeeded.
    if (std::FILE* m = std::fopen((out + "\\manifest.txt").c_str(), "w")) {
        std::fputs(manifest.c_str(), m);
        std::fclose(m);
    }
    FreeLibrary(lib.module);
    std::printf("%s\n", failures == 0 ? "all outputs written" : "some outputs failed");
    return failures == 0 ? 0 : 1;
}
