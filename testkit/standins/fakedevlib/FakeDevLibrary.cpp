// A stand-in for a development library, for the converter's binding tests.
// It is copied into a scratch program folder under the name a raw file
// selects and does what a script beside it says; every call goes to a log
// beside it.
//
// Script "<module name less extension>.script", lines "key = value":
//   <Export> = N [M...] the calls of KVQvr<Export> answer N, then M, ... (the
//                       last repeats; default 0; KVQvrDescent still answers -1
//                       when already open and KVQvrAscent -1 when not open);
//                       a failing list export writes nothing
//   version = A B       what KVQvrNapoleon writes (4 0)
//   blocksize = N       what KVQvrBlenny writes (61)
//   figures = A B C D   what KVQvrNejirinbou writes (2 3 7848 4096)
//   entries = T1;T2     the parameter-file texts of KVQvrAnchor / KVQvrEntry
//   entries.count = N   the count KVQvrAnchor answers instead of theirs
//   progress = P...     percentages the develop exports report (none)
//   delay = MS          pause before each report
//   fail_at = K         answer the scripted result after the K-th report
//   until_cancel = N... after its reports, the N-th call of a develop export
//                       (N not 0) goes on reporting 50 until the callback
//                       answers cancel (then -11), at most 30 s; KVQvrMantaray
//                       keeps a partial output file meanwhile
//   pause_at = K        after the K-th report, set the event
//                       "FakeDevLibrary.paused.<process id>" and wait (at most
//                       30 s) for "FakeDevLibrary.resume.<process id>", so a
//                       test can act between two reports
// Option lists (a count export answers the list's count, its entries export
// writes that many entries; entries not given carry a pattern of their list
// and position):
//   developsizes, tonecurves, sensitizations, sharpness, colours = N [M...]
//                       the counts of successive count calls (2, 3, 3, 3, 3)
//   outputsizes = W H; W H...          (640 480; 320 240)
//   lightsources = B R G B; ...        words 66-69 (256 300 256 200; 512 512 600 400)
//   temperatures = K B R G B; ...      words 0-4 (5000 256 280 256 230; 6500 256 240 256 280)
//   <list>.count = N [M...]            counts answered instead of the entries'
//   <list>.default = N                 the default index written (1, outputsizes 0)
//   grayblock = B R G B                the gray block's first four 16-bit values (420 400 420 380)
//   capabilities = N                   what KVQvrKubiaka writes (3)
//   dynamicrange = V...; named = V     the steps (100 200 300 400) and the named value (200)
//   dynamicrange.count = N             the count answered instead of the steps
// Raw files: KVQvrKudagombe sets the handle's object when it answers 0 (or
// always with objectonfailure = 1) and KVQvrOyabiccha clears it.
//   filesize = N        what KVQvrHanagoi writes (4096)
//   bytes = N           the buffer size KVQvrNichirindate and KVQvrTsubameuo
//                       write (4096)
//   jpeglength = N      the preview block length KVQvrUmeiro writes and
//                       KVQvrHanamuro fills (64)
// KVQvrAkakukuri writes the region's width and height into the region
// record's words 4 and 5 and logs the region and the record it was given;
// KVQvrHammerhead logs the pick record (request, window, x, y) and the
// record's words 4-7.
// Settings files: with "settingsfile = 1" KVQvrAoyagara writes the record's
// first 2440 bytes to the path and KVQvrHerayagara reads them back.
// KVQvrBarracuda logs its descriptor (path, Software text, the eight words
// from byte 260) and the record's words 4 and 5; KVQvrMantaray its
// descriptor (path, Software text, "stray=N" for the bytes after the text's
// end that are not zero, the eight words).
// Log "<name>.log", one line per call: "<thread id> <Export>(<arguments>) = <result>",
// and "overlap <Export> <other>" when a call starts while another runs.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "RawDevApi.h"

namespace {

HMODULE g_module = nullptr;
std::string g_base;
std::map<std::string, std::string> g_script;
std::mutex g_logLock;
std::mutex g_callLock;
std::map<std::string, long> g_calls;       // calls so far, per export
std::map<std::string, long> g_listCounts;  // the count each list answered last
std::atomic<const char*> g_running{nullptr};
bool g_open = false;

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    const size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

void readScript() {
    char path[MAX_PATH * 2] = {};
    GetModuleFileNameA(g_module, path, sizeof path);
    const std::string self = path;
    g_base = self.substr(0, self.rfind('.'));
    std::FILE* f = std::fopen((g_base + ".script").c_str(), "rb");
    if (!f) return;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        const std::string text = line;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) g_script[trim(text.substr(0, equals))] = trim(text.substr(equals + 1));
    }
    std::fclose(f);
}

// The numbers of a script value ("-7 0x10 3"), any base.
std::vector<long> values(const std::string& text) {
    std::vector<long> out;
    const char* p = text.c_str();
    for (;;) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 0);
        if (end == p) break;
        out.push_back(v);
        p = end;
    }
    return out;
}

std::vector<long> numbers(const char* key, std::vector<long> fallback) {
    auto it = g_script.find(key);
    if (it == g_script.end()) return fallback;
    return values(it->second);
}

std::vector<std::string> entries() {
    std::vector<std::string> out;
    auto it = g_script.find("entries");
    if (it == g_script.end()) return out;
    std::string rest = it->second;
    size_t at;
    while ((at = rest.find(';')) != std::string::npos) {
        out.push_back(rest.substr(0, at));
        rest = rest.substr(at + 1);
    }
    if (!rest.empty()) out.push_back(rest);
    return out;
}

void log(const std::string& line) {
    std::lock_guard<std::mutex> hold(g_logLock);
    if (std::FILE* f = std::fopen((g_base + ".log").c_str(), "ab")) {
        std::fprintf(f, "%lu %s\n", static_cast<unsigned long>(GetCurrentThreadId()), line.c_str());
        std::fclose(f);
    }
}

std::string text(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }
std::string ptr(const void* p) { return p ? "set" : "null"; }

// One export's call: notes overlaps, answers the scripted result, logs.
class Call {
public:
    Call(const char* name, std::string args) : name_(name), args_(std::move(args)) {
        const char* other = g_running.exchange(name_);
        if (other) log(std::string("overlap ") + name_ + " " + other);
        std::lock_guard<std::mutex> hold(g_callLock);
        index_ = g_calls[name_]++;
    }
    ~Call() { g_running.store(nullptr); }
    std::int16_t scripted() const {
        auto it = g_script.find(name_ + 5);  // without "KVQvr"
        if (it == g_script.end()) return 0;
        const std::vector<long> answers = values(it->second);
        if (answers.empty()) return 0;
        return static_cast<std::int16_t>(answers[static_cast<size_t>(index_) < answers.size() ? index_ : answers.size() - 1]);
    }
    long index() const { return index_; }
    // This call's value of a per-call script key ("key = A B ...": the
    // first call's A, the second's B, the last repeating; 0 when not given).
    long perCall(const char* key) const {
        const std::vector<long> v = numbers(key, {});
        if (v.empty()) return 0;
        return v[static_cast<size_t>(index_) < v.size() ? index_ : v.size() - 1];
    }
    std::int16_t done(std::int16_t result) {
        log(std::string(name_) + "(" + args_ + ") = " + std::to_string(result));
        return result;
    }
    std::int16_t simple() { return done(scripted()); }
    // The scripted progress reports through `callback`.
    // `output`, when given, is the file a cancelled call leaves behind: made
    // while it waits for the cancel, removed with it.
    std::int16_t progress(KVQvrProgressFn callback, const char* output = nullptr) {
        const long delay = numbers("delay", {0}).empty() ? 0 : numbers("delay", {0})[0];
        const std::vector<long> failAt = numbers("fail_at", {});
        const std::vector<long> pauseAt = numbers("pause_at", {});
        long index = 0;
        for (long p : numbers("progress", {})) {
            if (delay > 0) Sleep(static_cast<DWORD>(delay));
            const std::int16_t answer = callback ? callback(static_cast<std::int32_t>(p)) : 0;
            ++index;
            if (answer != 0) return done(-11);
            if (!pauseAt.empty() && pauseAt[0] == index) pause();
            if (!failAt.empty() && failAt[0] == index) return done(scripted());
        }
        if (perCall("until_cancel") != 0) {
            // Reports go on until the client answers cancel (at most 30 s),
            // the partial output there meanwhile.
            if (output)
                if (std::FILE* partial = std::fopen(output, "wb")) {
                    std::fputs("partial", partial);
                    std::fclose(partial);
                }
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < 30000) {
                if (callback && callback(50) != 0) {
                    if (output) DeleteFileA(output);
                    return done(-11);
                }
                Sleep(10);
            }
            log("cancel timed out");
        }
        return done(failAt.empty() ? scripted() : 0);
    }

private:
    // Lets the test act between two reports: signals that the call is
    // paused and waits for the test's go-ahead.
    static void pause() {
        const std::string id = std::to_string(GetCurrentProcessId());
        HANDLE paused = CreateEventA(nullptr, TRUE, FALSE, ("FakeDevLibrary.paused." + id).c_str());
        HANDLE resume = CreateEventA(nullptr, TRUE, FALSE, ("FakeDevLibrary.resume." + id).c_str());
        if (paused && resume) {
            SetEvent(paused);
            if (WaitForSingleObject(resume, 30000) != WAIT_OBJECT_0) log("pause timed out");
        }
        if (paused) CloseHandle(paused);
        if (resume) CloseHandle(resume);
    }

    const char* name_;
    std::string args_;
    long index_ = 0;
};

// ---- option lists ----

struct ListSpec {
    const char* key;
    size_t entryBytes;
    const char* defaultCounts;  // for the lists given by counts
    const char* defaultEntries; // for the lists given by entries
    size_t firstWord;           // where an entry's given 16-bit values (or 32-bit sizes) go
};

const ListSpec kLists[] = {
    {"developsizes", 132, "2", nullptr, 0},
    {"outputsizes", 8, nullptr, "640 480; 320 240", 0},
    {"tonecurves", 36, "3", nullptr, 0},
    {"lightsources", 144, nullptr, "256 300 256 200; 512 512 600 400", 66},
    {"temperatures", 12, nullptr, "5000 256 280 256 230; 6500 256 240 256 280", 0},
    {"sensitizations", 32, "3", nullptr, 0},
    {"sharpness", 36, "3", nullptr, 0},
    {"colours", 36, "3", nullptr, 0},
};

std::string scriptValue(const std::string& key, const char* fallback) {
    auto it = g_script.find(key);
    return it != g_script.end() ? it->second : fallback ? fallback : "";
}

std::vector<std::vector<long>> givenEntries(const ListSpec& list) {
    std::vector<std::vector<long>> out;
    std::string rest = scriptValue(list.key, list.defaultEntries);
    size_t at;
    do {
        at = rest.find(';');
        const std::vector<long> v = values(rest.substr(0, at));
        if (!v.empty()) out.push_back(v);
        rest = at == std::string::npos ? std::string() : rest.substr(at + 1);
    } while (at != std::string::npos);
    return out;
}

// The count the list's k-th count call answers.
long listCount(const ListSpec& list, long k) {
    std::vector<long> counts = values(scriptValue(std::string(list.key) + ".count", nullptr));
    if (counts.empty())
        counts = list.defaultEntries ? std::vector<long>{static_cast<long>(givenEntries(list).size())}
                                     : values(scriptValue(list.key, list.defaultCounts));
    if (counts.empty()) return 0;
    return counts[static_cast<size_t>(k) < counts.size() ? k : counts.size() - 1];
}

void writeEntries(const ListSpec& list, void* out) {
    long count;
    {
        std::lock_guard<std::mutex> hold(g_callLock);
        count = g_listCounts[list.key];
    }
    auto* bytes = static_cast<std::uint8_t*>(out);
    const std::vector<std::vector<long>> given = list.defaultEntries ? givenEntries(list) : std::vector<std::vector<long>>{};
    for (long i = 0; out && i < count; ++i) {
        std::uint8_t* entry = bytes + list.entryBytes * i;
        for (size_t b = 0; b < list.entryBytes; ++b)
            entry[b] = static_cast<std::uint8_t>((list.key[0] + 17 * i + b) & 0xFF);
        if (static_cast<size_t>(i) >= given.size()) continue;
        for (size_t w = 0; w < given[i].size(); ++w) {
            if (list.entryBytes == 8) {  // output sizes: two 32-bit values
                const std::int32_t v = static_cast<std::int32_t>(given[i][w]);
                if (w < 2) std::memcpy(entry + 4 * w, &v, 4);
            } else if (2 * (list.firstWord + w) + 2 <= list.entryBytes) {
                const std::uint16_t v = static_cast<std::uint16_t>(given[i][w]);
                std::memcpy(entry + 2 * (list.firstWord + w), &v, 2);
            }
        }
    }
}

std::int16_t countExport(const char* name, int list, std::int32_t* count) {
    Call call(name, "set");
    const std::int16_t r = call.scripted();
    if (r == 0) {
        const long n = listCount(kLists[list], call.index());
        {
            std::lock_guard<std::mutex> hold(g_callLock);
            g_listCounts[kLists[list].key] = n;
        }
        if (count) *count = static_cast<std::int32_t>(n);
    }
    return call.done(r);
}

std::int16_t entriesExport(const char* name, int list, void* entries, std::uint16_t* current) {
    Call call(name, "set");
    const std::int16_t r = call.scripted();
    if (r == 0) {
        writeEntries(kLists[list], entries);
        if (current) {
            const std::vector<long> d = values(scriptValue(std::string(kLists[list].key) + ".default",
                                                           list == 1 ? "0" : "1"));
            *current = static_cast<std::uint16_t>(d.empty() ? 0 : d[0]);
        }
    }
    return call.done(r);
}

#define LIST_EXPORTS(Name, list)                                                                     \
    RAWDEV_API std::int16_t KVQvr##Name(const void*, std::int32_t* c) {                               \
        return countExport("KVQvr" #Name, list, c);                                                  \
    }                                                                                                \
    RAWDEV_API std::int16_t KVQvr##Name##Haze(const void*, void* e, std::uint16_t* d) {               \
        return entriesExport("KVQvr" #Name "Haze", list, e, d);                                      \
    }

#define SIMPLE_EXPORT(name, params, args) \
    RAWDEV_API std::int16_t name params { return Call(#name, args).simple(); }

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        readScript();
        log("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        log("detach");
    }
    return TRUE;
}

RAWDEV_API std::int16_t KVQvrDescent(const char* spec) {
    Call call("KVQvrDescent", text(spec));
    if (g_open) return call.done(-1);
    const std::int16_t r = call.scripted();
    if (r == 0) g_open = true;
    return call.done(r);
}

RAWDEV_API std::int16_t KVQvrAscent() {
    Call call("KVQvrAscent", "");
    if (!g_open) return call.done(-1);
    const std::int16_t r = call.scripted();
    if (r == 0) g_open = false;
    return call.done(r);
}

RAWDEV_API std::int16_t KVQvrNapoleon(std::int32_t* pair) {
    Call call("KVQvrNapoleon", ptr(pair));
    const std::vector<long> v = numbers("version", {4, 0});
    if (pair)
        for (size_t i = 0; i < 2; ++i) pair[i] = static_cast<std::int32_t>(i < v.size() ? v[i] : 0);
    return call.simple();
}

RAWDEV_API std::int16_t KVQvrAnchor(std::int32_t* count) {
    Call call("KVQvrAnchor", ptr(count));
    const long listed = static_cast<long>(entries().size());
    if (count) *count = static_cast<std::int32_t>(numbers("entries.count", {listed}).at(0));
    return call.simple();
}

RAWDEV_API std::int16_t KVQvrEntry(char* names) {
    Call call("KVQvrEntry", ptr(names));
    const std::vector<std::string> list = entries();
    for (size_t i = 0; names && i < list.size(); ++i) {
        std::memset(names + 256 * i, 0, 256);
        std::strncpy(names + 256 * i, list[i].c_str(), 255);
    }
    return call.simple();
}

RAWDEV_API std::int16_t KVQvrBlenny(std::int32_t* size) {
    Call call("KVQvrBlenny", ptr(size));
    if (size) *size = static_cast<std::int32_t>(numbers("blocksize", {61}).at(0));
    return call.simple();
}

RAWDEV_API std::int16_t KVQvrMandarin(void* block) {
    Call call("KVQvrMandarin", ptr(block));
    const long size = numbers("blocksize", {61}).at(0);
    if (block)
        for (long i = 0; i < size; ++i) static_cast<std::uint8_t*>(block)[i] = static_cast<std::uint8_t>(i + 1);
    return call.simple();
}

RAWDEV_API std::int16_t KVQvrNejirinbou(const void* block, std::int32_t* four) {
    Call call("KVQvrNejirinbou", ptr(block));
    const std::vector<long> v = numbers("figures", {2, 3, 7848, 4096});
    if (four)
        for (size_t i = 0; i < 4; ++i) four[i] = static_cast<std::int32_t>(i < v.size() ? v[i] : 0);
    return call.simple();
}

RAWDEV_API std::int16_t KVQvrKuroyuri(const void*, std::int32_t* c) { return countExport("KVQvrKuroyuri", 0, c); }
RAWDEV_API std::int16_t KVQvrKuroyuriHaze(const void*, void* s) {
    return entriesExport("KVQvrKuroyuriHaze", 0, s, nullptr);
}
LIST_EXPORTS(Sarasa, 1)
LIST_EXPORTS(Koban, 2)
LIST_EXPORTS(Kani, 3)
LIST_EXPORTS(Suji, 4)
LIST_EXPORTS(Sabi, 5)
LIST_EXPORTS(Garasu, 6)
LIST_EXPORTS(Kasuri, 7)

SIMPLE_EXPORT(KVQvrKirakira, (const void* b, std::int32_t* c), ptr(b))

RAWDEV_API std::int16_t KVQvrKubiaka(const void* b, std::int32_t* c) {
    Call call("KVQvrKubiaka", ptr(b));
    const std::int16_t r = call.scripted();
    if (r == 0 && c) *c = static_cast<std::int32_t>(numbers("capabilities", {3}).at(0));
    return call.done(r);
}

SIMPLE_EXPORT(KVQvrKuroito, (const void* b, void* t), ptr(b))
SIMPLE_EXPORT(KVQvrGokuraku, (const void* b, void* t), ptr(b))
SIMPLE_EXPORT(KVQvrSazanami, (const void* b, void* t), ptr(b))

RAWDEV_API std::int16_t KVQvrUmitake(const void* b, void* record) {
    Call call("KVQvrUmitake", ptr(b));
    const std::int16_t r = call.scripted();
    if (r == 0 && record) {
        const std::vector<long> v = numbers("grayblock", {420, 400, 420, 380});
        std::uint16_t words[6] = {};
        for (size_t i = 0; i < 4 && i < v.size(); ++i) words[i] = static_cast<std::uint16_t>(v[i]);
        std::memcpy(record, words, sizeof words);
    }
    return call.done(r);
}

SIMPLE_EXPORT(KVQvrHana, (const void* b, std::int32_t* t), ptr(b))
RAWDEV_API std::int16_t KVQvrNichirindate(const void* b, DevelopSize s, std::uint32_t* n) {
    Call call("KVQvrNichirindate", ptr(b));
    const std::int16_t r = call.scripted();
    if (r == 0 && n) *n = static_cast<std::uint32_t>(numbers("bytes", {4096}).at(0));
    return call.done(r);
}

RAWDEV_API std::int16_t KVQvrYamabuki(const void* b, const void* i, std::int32_t* c) {
    Call call("KVQvrYamabuki", ptr(b) + "," + ptr(i));
    const std::int16_t r = call.scripted();
    const long steps = static_cast<long>(numbers("dynamicrange", {100, 200, 300, 400}).size());
    if (r == 0 && c) *c = static_cast<std::int32_t>(numbers("dynamicrange.count", {steps}).at(0));
    return call.done(r);
}

RAWDEV_API std::int16_t KVQvrYamabukiHaze(const void* b, const void* i, std::uint16_t* steps, std::uint16_t* named) {
    Call call("KVQvrYamabukiHaze", ptr(b) + "," + ptr(i));
    const std::int16_t r = call.scripted();
    if (r == 0) {
        const std::vector<long> v = numbers("dynamicrange", {100, 200, 300, 400});
        for (size_t k = 0; steps && k < v.size(); ++k) steps[k] = static_cast<std::uint16_t>(v[k]);
        if (named) *named = static_cast<std::uint16_t>(numbers("named", {200}).at(0));
    }
    return call.done(r);
}

// With "settingsfile = 1" a settings file is the record's first 2440 bytes
// as they are: KVQvrAoyagara writes them, KVQvrHerayagara reads them back
// (-1 when the file cannot be read or is of another size).
constexpr std::size_t kSettingsFileBytes = 2440;

bool settingsFiles() { return numbers("settingsfile", {0}).at(0) != 0; }

RAWDEV_API std::int16_t KVQvrAoyagara(void* r, const char* p) {
    Call call("KVQvrAoyagara", ptr(r) + "," + text(p));
    std::int16_t result = call.scripted();
    if (result == 0 && settingsFiles()) {
        std::FILE* f = r && p ? std::fopen(p, "wb") : nullptr;
        const bool written = f && std::fwrite(r, 1, kSettingsFileBytes, f) == kSettingsFileBytes;
        if (f) std::fclose(f);
        if (!written) result = -1;
    }
    return call.done(result);
}

RAWDEV_API std::int16_t KVQvrHerayagara(void* r, std::uint32_t c, const char* p) {
    Call call("KVQvrHerayagara", ptr(r) + "," + std::to_string(c) + "," + text(p));
    std::int16_t result = call.scripted();
    if (result == 0 && settingsFiles()) {
        std::vector<char> bytes(kSettingsFileBytes + 1);
        std::FILE* f = r && p ? std::fopen(p, "rb") : nullptr;
        const std::size_t n = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
        if (f) std::fclose(f);
        if (n == kSettingsFileBytes) {
            std::memcpy(r, bytes.data(), kSettingsFileBytes);
        } else {
            result = -1;
        }
    }
    return call.done(result);
}
RAWDEV_API std::int16_t KVQvrHanagoi(const char* p, std::int32_t* s) {
    Call call("KVQvrHanagoi", text(p));
    const std::int16_t r = call.scripted();
    if (r == 0 && s) *s = static_cast<std::int32_t>(numbers("filesize", {4096}).at(0));
    return call.done(r);
}

// The raw-file object the fake hands out: only its address matters.
rawdev::RawFile* fakeObject() {
    static char object;
    return reinterpret_cast<rawdev::RawFile*>(&object);
}

RAWDEV_API std::int16_t KVQvrKudagombe(void* p, QvrHandle* h) {
    Call call("KVQvrKudagombe", text(static_cast<const char*>(p)) + "," + ptr(h));
    const std::int16_t r = call.scripted();
    if (h && (r == 0 || numbers("objectonfailure", {0}).at(0) != 0)) h->object = fakeObject();
    return call.done(r);
}

RAWDEV_API std::int16_t KVQvrOyabiccha(QvrHandle* h) {
    Call call("KVQvrOyabiccha", ptr(h) + "," + ptr(h ? h->object : nullptr));
    if (h) h->object = nullptr;
    return call.done(call.scripted());
}

RAWDEV_API std::int16_t KVQvrUmeiro(QvrHandle* h, QvrRawInfo* i) {
    Call call("KVQvrUmeiro", ptr(h) + "," + ptr(h ? h->object : nullptr));
    const std::int16_t r = call.scripted();
    if (r == 0 && i) {
        std::memset(i, 0, sizeof *i);
        std::strcpy(i->model, "FAKE CAMERA");
        i->jpegLength = static_cast<std::uint32_t>(numbers("jpeglength", {64}).at(0));
    }
    return call.done(r);
}

// The embedded preview block: byte k is k * 7 + 1 (low byte), over the
// length Umeiro announced.
RAWDEV_API std::int16_t KVQvrHanamuro(QvrHandle* h, void* b) {
    Call call("KVQvrHanamuro", ptr(h) + "," + ptr(b));
    const std::int16_t r = call.scripted();
    if (r == 0 && b) {
        const long n = numbers("jpeglength", {64}).at(0);
        for (long k = 0; k < n; ++k) static_cast<unsigned char*>(b)[k] = static_cast<unsigned char>(k * 7 + 1);
    }
    return call.done(r);
}

RAWDEV_API std::int16_t KVQvrKakure(QvrHandle* h, QvrHeaderInfo* i) {
    Call call("KVQvrKakure", ptr(h) + "," + ptr(h ? h->object : nullptr));
    const std::int16_t r = call.scripted();
    if (r == 0 && i) std::memset(i, 0, sizeof *i);
    return call.done(r);
}

// Marks the first 16 bytes of the image information with 0x5A.
RAWDEV_API std::int16_t KVQvrGurukun(QvrHandle* h, void* i) {
    Call call("KVQvrGurukun", ptr(h) + "," + ptr(h ? h->object : nullptr));
    const std::int16_t r = call.scripted();
    if (r == 0 && i) std::memset(i, 0x5A, 16);
    return call.done(r);
}
SIMPLE_EXPORT(KVQvrSasamuro, (QvrHandle* h, const void* b, void* i, void* buf), ptr(h) + "," + ptr(buf))
SIMPLE_EXPORT(KVQvrTakasago, (QvrHandle* h, const void* b, void* i, DevelopSize s, void* buf),
              ptr(h) + "," + ptr(buf))
RAWDEV_API std::int16_t KVQvrTsubameuo(const void* b, const void* i, DevelopSize s, std::uint32_t x, std::uint32_t y,
                                       std::uint32_t w, std::uint32_t h, std::uint32_t* n) {
    Call call("KVQvrTsubameuo",
              std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h));
    const std::int16_t r = call.scripted();
    if (r == 0 && n) *n = static_cast<std::uint32_t>(numbers("bytes", {4096}).at(0));
    return call.done(r);
}
RAWDEV_API std::int16_t KVQvrAkakukuri(const void* b, const void* i, DevelopSize s, const void* raw, DevelopSize* o,
                                       void* out, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    Call call("KVQvrAkakukuri", std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                                    std::to_string(h) + ",size=" + std::to_string(s.cropWidth) + "x" +
                                    std::to_string(s.cropHeight));
    const std::int16_t r = call.scripted();
    if (r == 0 && o) {
        *o = s;
        o->cropWidth = w;
        o->cropHeight = h;
    }
    return call.done(r);
}
// Fills the 256-byte work block with ones, so the client's mending shows.
RAWDEV_API std::int16_t KVQvrAkebono(const void* b, const void* i, void* r) {
    Call call("KVQvrAkebono", ptr(b) + "," + ptr(i) + "," + ptr(r));
    const std::int16_t result = call.scripted();
    if (result == 0 && r) std::memset(r, 0xFF, 256);
    return call.done(result);
}

RAWDEV_API std::int16_t KVQvrHammerhead(const void* raw, const void* b, const void* i, const DevelopRecord* r,
                                        void* g, void* b1, void* b2, KVQvrProgressFn callback) {
    // Both bitmaps get their header and a gradient: bitmap 1 the record's
    // words 4 and 5, bitmap 2 words 6 and 7.
    if (r) {
        const std::uint32_t sizes[2][2] = {{r->size.cropWidth, r->size.cropHeight},
                                           {r->size.outputWidth, r->size.outputHeight}};
        void* bitmaps[2] = {b1, b2};
        for (int k = 0; k < 2; ++k) {
            if (!bitmaps[k]) continue;
            auto* header = static_cast<BITMAPINFOHEADER*>(bitmaps[k]);
            std::memset(header, 0, sizeof *header);
            header->biSize = sizeof *header;
            header->biWidth = static_cast<LONG>(sizes[k][0]);
            header->biHeight = static_cast<LONG>(sizes[k][1]);
            header->biPlanes = 1;
            header->biBitCount = 24;
            const std::uint32_t row = ((sizes[k][0] + 1) * 3) & ~3u;
            auto* pixels = reinterpret_cast<std::uint8_t*>(header + 1);
            for (std::uint32_t y = 0; y < sizes[k][1]; ++y)
                for (std::uint32_t x = 0; x < sizes[k][0]; ++x) {
                    std::uint8_t* p = pixels + y * row + x * 3;
                    p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 200;
                }
        }
    }
    std::string args = ptr(raw) + "," + ptr(r);
    if (g) {
        // The pick record: request and reserved bytes, window, x, y.
        const auto* pick = static_cast<const std::uint8_t*>(g);
        std::uint16_t window = 0;
        std::int32_t at[2] = {};
        std::memcpy(&window, pick + 2, 2);
        std::memcpy(at, pick + 4, 8);
        args += ",pick=" + std::to_string(pick[0]) + "," + std::to_string(window) + "," + std::to_string(at[0]) + "," +
                std::to_string(at[1]);
    }
    if (r)
        args += ",size=" + std::to_string(r->size.cropWidth) + "x" + std::to_string(r->size.cropHeight) + "/" +
                std::to_string(r->size.outputWidth) + "x" + std::to_string(r->size.outputHeight);
    return Call("KVQvrHammerhead", args).progress(callback);
}

RAWDEV_API std::int16_t KVQvrBarracuda(const void* raw, const void* b, void* i, const DevelopRecord* r,
                                       const OutputDescriptor* d, KVQvrProgressFn callback) {
    std::string args = ptr(raw) + "," + text(d ? d->path : nullptr);
    if (d) {
        const std::uint32_t words[] = {d->xDenominator, d->xNumerator, d->yDenominator, d->yNumerator,
                                       d->reserved276,  d->reserved280, d->format,      d->reserved288};
        args += "," + text(d->software);
        for (std::uint32_t w : words) args += "," + std::to_string(w);
    }
    if (r) args += ",size=" + std::to_string(r->size.cropWidth) + "x" + std::to_string(r->size.cropHeight);
    return Call("KVQvrBarracuda", args).progress(callback);
}

RAWDEV_API std::int16_t KVQvrMantaray(QvrHandle* h, const void* b, const OutputDescriptor* d,
                                      KVQvrProgressFn callback) {
    std::string args = ptr(h) + "," + text(d ? d->path : nullptr);
    if (d) {
        const std::uint32_t words[] = {d->xDenominator, d->xNumerator, d->yDenominator, d->yNumerator,
                                       d->reserved276,  d->reserved280, d->format,      d->reserved288};
        // Bytes after the Software text's end that are not zero.
        const size_t end = strnlen(d->software, sizeof d->software);
        int stray = 0;
        for (size_t i = end; i < sizeof d->software; ++i) stray += d->software[i] != 0;
        args += "," + text(end < sizeof d->software ? d->software : "") + ",stray=" + std::to_string(stray);
        for (std::uint32_t w : words) args += "," + std::to_string(w);
    }
    return Call("KVQvrMantaray", args).progress(callback, d ? d->path : nullptr);
}
