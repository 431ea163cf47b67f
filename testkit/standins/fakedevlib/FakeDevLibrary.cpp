// A stand-in for a development library, for the converter's binding tests.
// It is copied into a scratch program folder under the name a raw file
// selects and does what a script beside it says; every call goes to a log
// beside it.
//
// Script "<module name less extension>.script", lines "key = value":
//   <Export> = N        every call of KVQvr<Export> answers N (default 0;
//                       KVQvrDescent still answers -1 when already open and
//                       KVQvrAscent -1 when not open)
//   version = A B       what KVQvrNapoleon writes (4 0)
//   blocksize = N       what KVQvrBlenny writes (61)
//   figures = A B C D   what KVQvrNejirinbou writes (2 3 7848 4096)
//   entries = T1;T2     the parameter-file texts of KVQvrAnchor / KVQvrEntry
//   progress = P...     percentages the develop exports report (none)
//   delay = MS          pause before each report
//   fail_at = K         answer the scripted result after the K-th report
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

std::vector<long> numbers(const char* key, std::vector<long> fallback) {
    auto it = g_script.find(key);
    if (it == g_script.end()) return fallback;
    std::vector<long> values;
    std::istringstream in(it->second);
    long v;
    while (in >> v) values.push_back(v);
    return values;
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
    }
    ~Call() { g_running.store(nullptr); }
    std::int16_t scripted() const {
        auto it = g_script.find(name_ + 5);  // without "KVQvr"
        return it == g_script.end() ? 0 : static_cast<std::int16_t>(std::strtol(it->second.c_str(), nullptr, 0));
    }
    std::int16_t done(std::int16_t result) {
        log(std::string(name_) + "(" + args_ + ") = " + std::to_string(result));
        return result;
    }
    std::int16_t simple() { return done(scripted()); }
    // The scripted progress reports through `callback`.
    std::int16_t progress(KVQvrProgressFn callback) {
        const long delay = numbers("delay", {0}).empty() ? 0 : numbers("delay", {0})[0];
        const std::vector<long> failAt = numbers("fail_at", {});
        long index = 0;
        for (long p : numbers("progress", {})) {
            if (delay > 0) Sleep(static_cast<DWORD>(delay));
            const std::int16_t answer = callback ? callback(static_cast<std::int32_t>(p)) : 0;
            ++index;
            if (answer != 0) return done(-11);
            if (!failAt.empty() && failAt[0] == index) return done(scripted());
        }
        return done(failAt.empty() ? scripted() : 0);
    }

private:
    const char* name_;
    std::string args_;
};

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
    if (count) *count = static_cast<std::int32_t>(entries().size());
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

SIMPLE_EXPORT(KVQvrKuroyuri, (const void* b, std::int32_t* c), ptr(b))
SIMPLE_EXPORT(KVQvrKuroyuriHaze, (const void* b, void* s), ptr(b))
SIMPLE_EXPORT(KVQvrSarasa, (const void* b, std::int32_t* c), ptr(b))
SIMPLE_EXPORT(KVQvrSarasaHaze, (const void* b, void* e, std::uint16_t* d), ptr(b))
SIMPLE_EXPORT(KVQvrKoban, (const void* b, std::int32_t* c), ptr(b))
SIMPLE_EXPORT(KVQvrKobanHaze, (const void* b, void* e, std::uint16_t* d), ptr(b))
SIMPLE_EXPORT(KVQvrKani, (const void* b, std::int32_t* c), ptr(b))
SIMPLE_EXPORT(KVQvrKaniHaze, (const void* b, void* e, std::uint16_t* d), ptr(b))
SIMPLE_EXPORT(KVQvrSuji, (const void* b, std::int32_t* c), ptr(b))
SIMPLE_EXPORT(KVQvrSujiHaze, (const void* b, void* e, std::uint16_t* d), ptr(b))
SIMPLE_EXPORT(KVQvrSabi, (const void* b, std::int32_t* c), ptr(b))
SIMPLE_EXPORT(KVQvrSabiHaze, (const void* b, void* e, std::uint16_t* d), ptr(b))
SIMPLE_EXPORT(KVQvrGarasu, (const void* b, std::int32_t* c), ptr(b))
SIMPLE_EXPORT(KVQvrGarasuHaze, (const void* b, void* e, std::uint16_t* d), ptr(b))
SIMPLE_EXPORT(KVQvrKasuri, (const void* b, std::int32_t* c), ptr(b))
SIMPLE_EXPORT(KVQvrKasuriHaze, (const void* b, void* e, std::uint16_t* d), ptr(b))
SIMPLE_EXPORT(KVQvrKirakira, (const void* b, std::int32_t* c), ptr(b))
SIMPLE_EXPORT(KVQvrKubiaka, (const void* b, std::int32_t* c), ptr(b))
SIMPLE_EXPORT(KVQvrKuroito, (const void* b, void* t), ptr(b))
SIMPLE_EXPORT(KVQvrGokuraku, (const void* b, void* t), ptr(b))
SIMPLE_EXPORT(KVQvrSazanami, (const void* b, void* t), ptr(b))
SIMPLE_EXPORT(KVQvrUmitake, (const void* b, void* r), ptr(b))
SIMPLE_EXPORT(KVQvrHana, (const void* b, std::int32_t* t), ptr(b))
SIMPLE_EXPORT(KVQvrNichirindate, (const void* b, DevelopSize s, std::uint32_t* n), ptr(b))
SIMPLE_EXPORT(KVQvrYamabuki, (const void* b, const void* i, std::int32_t* c), ptr(b) + "," + ptr(i))
SIMPLE_EXPORT(KVQvrYamabukiHaze, (const void* b, const void* i, std::uint16_t* s, std::uint16_t* r),
              ptr(b) + "," + ptr(i))
SIMPLE_EXPORT(KVQvrAoyagara, (void* r, const char* p), ptr(r) + "," + text(p))
SIMPLE_EXPORT(KVQvrHerayagara, (void* r, std::uint32_t c, const char* p), ptr(r) + "," + text(p))
SIMPLE_EXPORT(KVQvrHanagoi, (const char* p, std::int32_t* s), text(p))
SIMPLE_EXPORT(KVQvrKudagombe, (void* p, QvrHandle* h), ptr(p) + "," + ptr(h))
SIMPLE_EXPORT(KVQvrOyabiccha, (QvrHandle* h), ptr(h))
SIMPLE_EXPORT(KVQvrUmeiro, (QvrHandle* h, QvrRawInfo* i), ptr(h))
SIMPLE_EXPORT(KVQvrHanamuro, (QvrHandle* h, void* b), ptr(h))
SIMPLE_EXPORT(KVQvrKakure, (QvrHandle* h, QvrHeaderInfo* i), ptr(h))
SIMPLE_EXPORT(KVQvrGurukun, (QvrHandle* h, void* i), ptr(h))
SIMPLE_EXPORT(KVQvrSasamuro, (QvrHandle* h, const void* b, void* i, void* buf), ptr(h) + "," + ptr(buf))
SIMPLE_EXPORT(KVQvrTakasago, (QvrHandle* h, const void* b, void* i, DevelopSize s, void* buf),
              ptr(h) + "," + ptr(buf))
SIMPLE_EXPORT(KVQvrTsubameuo,
              (const void* b, const void* i, DevelopSize s, std::uint32_t x, std::uint32_t y, std::uint32_t w,
               std::uint32_t h, std::uint32_t* n),
              std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h))
SIMPLE_EXPORT(KVQvrAkakukuri,
              (const void* b, const void* i, DevelopSize s, const void* raw, DevelopSize* o, void* out,
               std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h),
              std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h))
SIMPLE_EXPORT(KVQvrAkebono, (const void* b, const void* i, void* r), ptr(b) + "," + ptr(i) + "," + ptr(r))

RAWDEV_API std::int16_t KVQvrHammerhead(const void* raw, const void* b, const void* i, const DevelopRecord* r,
                                        void* g, void* b1, void* b2, KVQvrProgressFn callback) {
    return Call("KVQvrHammerhead", ptr(raw) + "," + ptr(r)).progress(callback);
}

RAWDEV_API std::int16_t KVQvrBarracuda(const void* raw, const void* b, void* i, const DevelopRecord* r,
                                       const OutputDescriptor* d, KVQvrProgressFn callback) {
    return Call("KVQvrBarracuda", ptr(raw) + "," + text(d ? d->path : nullptr)).progress(callback);
}

RAWDEV_API std::int16_t KVQvrMantaray(QvrHandle* h, const void* b, const OutputDescriptor* d,
                                      KVQvrProgressFn callback) {
    return Call("KVQvrMantaray", ptr(h) + "," + text(d ? d->path : nullptr)).progress(callback);
}
