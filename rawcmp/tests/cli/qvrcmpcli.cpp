// A minimal client of KVQvrCmp.DLL for the tool checks: compresses one raw
// file by path, as the compressor tool does, with optional replacement texts.
//   qvrcmpcli SOURCE OUTPUT [--copy] [--software T] [--copyright T] [--datetime T]
//             [--original T] [--digitized T] [--comment T]
// Exit status 0 on success, else 1 with the library's code on stderr.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "DevLibrary.h"
#include "QvrCmpApi.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qvrcmpcli SOURCE OUTPUT [options]\n");
        return 1;
    }
    testkit::DevLibrary lib("KVQvrCmp.DLL");
    const auto init = lib.get<QvrCmpInitFn>("QvrCmpInit");
    const auto exit = lib.get<QvrCmpExitFn>("QvrCmpExit");
    const auto open = lib.get<QvrCmpOpenFn>("QvrCmpOpen");
    const auto close = lib.get<QvrCmpCloseFn>("QvrCmpClose");
    const auto compress = lib.get<QvrCmpCompressFn>("QvrCmpCompress");
    if (!init || !exit || !open || !close || !compress) {
        std::fprintf(stderr, "KVQvrCmp.DLL not found\n");
        return 1;
    }

    qvrcmp::CompressOutput out;
    std::memset(&out, 0, sizeof out);
    std::int32_t size = 0;
    out.target = argv[2];
    out.size = &size;
    std::int32_t mode = 1;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--copy") {
            mode = 0;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", argv[i]);
            return 1;
        }
        const char* value = argv[++i];
        auto put = [&](char* field, std::size_t n) { std::strncpy(field, value, n - 1); };
        if (option == "--software") put(out.software, sizeof out.software);
        else if (option == "--copyright") put(out.copyright, sizeof out.copyright);
        else if (option == "--datetime") put(out.dateTime, sizeof out.dateTime);
        else if (option == "--original") put(out.dateTimeOriginal, sizeof out.dateTimeOriginal);
        else if (option == "--digitized") put(out.dateTimeDigitized, sizeof out.dateTimeDigitized);
        else if (option == "--comment") {
            std::memcpy(out.userComment, "ASCII\0\0\0", 8);
            std::strncpy(reinterpret_cast<char*>(out.userComment) + 8, value, sizeof out.userComment - 9);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i - 1]);
            return 1;
        }
    }

    const qvrcmp::CompressSettings settings{9, 0};
    qvrcmp::QvrHandle h{qvrcmp::kSourcePath, 0, nullptr};
    std::int16_t r = init(0);
    if (r == 0) r = open(argv[1], &h);
    if (r == 0) {
        r = compress(&h, mode, &settings, &out, nullptr);
        close(&h);
    }
    exit();
    if (r != 0) std::fprintf(stderr, "compression failed: %d\n", r);
    return r == 0 ? 0 : 1;
}
