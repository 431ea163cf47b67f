/* Stands in for the host image viewer that the programs hand their results
 * to.  A test registers this program as the viewer's App Paths entry and
 * names a folder in QVR_HOST_RECORD; each start writes call-<n>.txt there:
 *
 *   cmd=<the command line as received>
 *   cwd=<the current folder>
 *   pid=<the process id>
 *   argc=<the number of arguments after the program>
 *   arg<i>=<argument i as the runtime split it>   (one line each, from 1)
 *   show=<the show state asked for, -1 when none was>
 *
 * and copies an argument ending in ".xml" that names an existing file to
 * list-<n>.xml, before the program that started it can delete it.  n counts
 * from 1; each call takes the first free number.  The record is written whole
 * at once, so a record with its "show=" line is complete.
 *
 * Then the program idles like a viewer waiting for its user: its message
 * queue answers, so the starter's wait for input readiness ends, and it ends
 * itself a few seconds later.  With the argument /busy it never gets ready
 * for input; it ends after a minute unless a test ends it sooner (by the pid
 * of its record). */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static int ends_with_xml(const char *s) {
    size_t n = strlen(s);
    return n >= 4 && lstrcmpiA(s + n - 4, ".xml") == 0;
}

static void idle(DWORD milliseconds) {
    MSG msg;
    DWORD start = GetTickCount();
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE); /* the queue exists: ready for input */
    for (;;) {
        DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds) return;
        MsgWaitForMultipleObjects(0, NULL, FALSE, milliseconds - spent, QS_ALLINPUT);
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            DispatchMessageA(&msg);
        }
    }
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
    int busy = 0;
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "/busy") == 0) busy = 1;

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
        static char text[16384];
        int len = snprintf(text, sizeof text, "cmd=%s\r\ncwd=%s\r\npid=%lu\r\nargc=%d\r\n", GetCommandLineA(), cwd,
                           (unsigned long)GetCurrentProcessId(), argc - 1);
        for (int i = 1; i < argc && len > 0 && len < (int)sizeof text; ++i)
            len += snprintf(text + len, sizeof text - len, "arg%d=%s\r\n", i, argv[i]);
        if (len > 0 && len < (int)sizeof text)
            len += snprintf(text + len, sizeof text - len, "show=%d\r\n", show);
        DWORD written = 0;
        if (len > 0) WriteFile(f, text, (DWORD)(len < (int)sizeof text ? len : (int)sizeof text - 1), &written, NULL);
        CloseHandle(f);
        if (busy)
            Sleep(60000);
        else
            idle(3000);
        return 0;
    }
    return 4;
}
