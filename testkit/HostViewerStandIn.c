/* Stands in for the host image viewer that the programs hand their results
 * to.  A test registers this program as the viewer's App Paths entry and
 * names a folder in QVR_HOST_RECORD; each start writes call-<n>.txt there:
 *
 *   cmd=<the command line as received>
 *   cwd=<the current folder>
 *   show=<the show state asked for, -1 when none was>
 *
 * and copies an argument ending in ".xml" that names an existing file to
 * list-<n>.xml, before the program that started it can delete it.  n counts
 * from 1; each call takes the first free number. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static int ends_with_xml(const char *s) {
    size_t n = strlen(s);
    return n >= 4 && lstrcmpiA(s + n - 4, ".xml") == 0;
}

int main(int argc, char **argv) {
    char folder[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("QVR_HOST_RECORD", folder, sizeof folder);
    if (n == 0 || n >= sizeof folder) return 2;
    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof cwd, cwd);
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? (int)si.wShowWindow : -1;

    for (int call = 1; call < 1000; ++call) {
        char record[MAX_PATH + 32];
        snprintf(record, sizeof record, "%s\\call-%d.txt", folder, call);
        HANDLE f = CreateFileA(record, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (f == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return 3;
        }
        for (int i = 1; i < argc; ++i) {
            if (!ends_with_xml(argv[i])) continue;
            char copy[MAX_PATH + 32];
            snprintf(copy, sizeof copy, "%s\\list-%d.xml", folder, call);
            CopyFileA(argv[i], copy, FALSE);
        }
        char text[4096];
        int len = snprintf(text, sizeof text, "cmd=%s\r\ncwd=%s\r\nshow=%d\r\n", GetCommandLineA(), cwd, show);
        DWORD written = 0;
        if (len > 0) WriteFile(f, text, (DWORD)(len < (int)sizeof text ? len : (int)sizeof text - 1), &written, NULL);
        CloseHandle(f);
        return 0;
    }
    return 4;
}
