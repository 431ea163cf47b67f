// The Win32 subset that the portable modules call, for the native Linux build
// only (the Windows build includes the real <windows.h>).  Types, constants and
// calls keep their Win32 names, sizes and meanings; the implementations in this
// folder map them onto POSIX: files and folders, the module path and string
// tables of loaded modules, memory status, disk space, the language ids (taken
// from the locale environment), local time and a process-wide registry held in
// memory.
//
// DWORD, LONG and ULONG have their Windows widths (32 bits) on the 64-bit
// native build too; pointers and the _PTR types are native.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define APIENTRY
#define CALLBACK
#define WINBASEAPI
#ifndef __cdecl
#define __cdecl
#endif
#ifndef __stdcall
#define __stdcall
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- basic types -----------------------------------------------------------

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// 32 bits on every build, even where a 64-bit native long would be 64.
typedef uint32_t DWORD;
// int32_t rather than long keeps LONG at 4 bytes, so registry results and structure layouts keep
// their Windows sizes.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef long long LONGLONG;
typedef unsigned long long ULONGLONG;
typedef intptr_t INT_PTR, LONG_PTR;
typedef uintptr_t UINT_PTR, ULONG_PTR, DWORD_PTR;
// Pointer-wide, so the MEMORYSTATUS fields are 8 bytes on the 64-bit native build even though
// GlobalMemoryStatus caps their values at 0x7FFFFFFF.
typedef ULONG_PTR SIZE_T;
// The low 10 bits hold the primary language and the high 6 bits the sublanguage, as MAKELANGID
// builds them.
typedef WORD LANGID;
typedef DWORD LCID;
// The registry tests these bits by requiring every bit of a right to be present.
typedef DWORD REGSAM;
typedef LONG LSTATUS;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;

// Plain void*. HINSTANCE and HKEY below are pointers to distinct incomplete structs, so passing
// one where the other is wanted needs a cast.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef struct HINSTANCE__* HINSTANCE;
// One type with HINSTANCE, so a module handle from LoadLibraryA goes straight to LoadStringA.
typedef HINSTANCE HMODULE;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
// A generic function pointer. The caller casts GetProcAddress's result to the real signature
// before calling it.
typedef INT_PTR(WINAPI* FARPROC)(void);

// The anonymous struct and QuadPart overlay the same 8 bytes, and LowPart is the low half on
// little-endian hosts.
typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// The same layout with a signed HighPart and QuadPart, so a negative value sign-extends through
// the high half.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

// A 64-bit count split into two DWORDs, which keeps the struct at 4-byte alignment. Join the
// halves as ((ULONGLONG)high << 32) | low.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

// GetLocalTime and GetSystemTime fill wMonth from 1 to 12, wDayOfWeek from 0 for Sunday, and
// wSecond up to 59.
typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

// RegCreateKeyExA takes a pointer to this struct and ignores it.
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Declared but never defined, so only a pointer to it can be passed to ReadFile and WriteFile.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

// GlobalMemoryStatus sets dwLength to sizeof before calling GlobalMemoryStatusEx, and the Ex call
// reads none of the struct's fields.
typedef struct _MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

// Sizes and indexes are split into high and low DWORDs. The comment at GetFileInformationByHandle
// tells what fills the serial and index.
typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

// Device-independent bitmaps (<wingdi.h>).
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;

// Blue comes first, the byte order of a BMP palette entry.
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

// bmiColors has one declared entry but is used as a trailing array, so allocate
// sizeof(BITMAPINFOHEADER) plus n RGBQUADs for n palette entries.
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

#pragma pack(push, 2)
// Packing at 2 keeps bfSize right after bfType, for 2+4+2+2+4 = 14 bytes, the size of the file's
// header. Natural alignment would pad bfType to 4 and give 16.
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)

// Values of biCompression: uncompressed pixels, or pixels described by colour masks that follow
// the header.
#define BI_RGB 0L
#define BI_BITFIELDS 3L

typedef struct _SYSTEM_INFO {
    // dwOemId overlays wProcessorArchitecture and wReserved. GetSystemInfo zeroes the whole struct
    // first, so wReserved and wProcessorRevision stay 0.
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    // Pointer-wide, but GetSystemInfo sets at most 32 bits.
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_INTEL_PENTIUM 586

// Counts the terminator, so a path holds at most 259 characters.
#define MAX_PATH 260

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    // A fixed buffer of MAX_PATH bytes, terminator included.
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

// ---- constants -------------------------------------------------------------

#define TRUE 1
#define FALSE 0

// -1 passed through LONG_PTR sets every bit at pointer width, a value distinct from a null handle.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
// The same value, 0xFFFFFFFF, as INVALID_SET_FILE_POINTER and INVALID_FILE_ATTRIBUTES.
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

// Rights sit in the top four bits and are ORed together as the access argument of CreateFileA.
#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define GENERIC_EXECUTE 0x20000000UL
#define GENERIC_ALL 0x10000000UL

// Share bits combine with OR; a value of 0 shares nothing.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// A disposition is a single choice numbered 1 to 5, not a set of bits, so dispositions cannot be
// ORed together.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Attribute bits use the low end of the same argument whose high end holds the FILE_FLAG bits, so
// both can be ORed into CreateFileA's attributes argument.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100

#define FILE_FLAG_WRITE_THROUGH 0x80000000UL
#define FILE_FLAG_OVERLAPPED 0x40000000UL
#define FILE_FLAG_NO_BUFFERING 0x20000000UL
#define FILE_FLAG_RANDOM_ACCESS 0x10000000UL
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000UL
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000UL
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000UL

// The method argument of SetFilePointer: the distance counts from the start, from the current
// position, or from the end.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// The numbers GetLastError returns, which the registry calls also return directly as LONG.
// ERROR_SUCCESS and NO_ERROR are both 0.
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_FILENAME_EXCED_RANGE 206L
// RegQueryValueExA's answer when the caller's buffer is too small, with *size set to the count
// needed.
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
// Returned for any handle whose key RegDeleteKeyA has removed.
#define ERROR_KEY_DELETED 1018L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// The reason values a module's DllMain receives.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Registry.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000UL)
// The four roots are fixed numbers, never real pointers. The registry maps 0x80000000 to
// 0x80000003 onto its root keys and never dereferences these values.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001UL)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002UL)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003UL)

// Each right is a single bit, and a check passes only when every bit of the right is in the
// handle's access.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
// 0x20019 holds KEY_QUERY_VALUE, KEY_ENUMERATE_SUB_KEYS and KEY_NOTIFY (0x1 | 0x8 | 0x10) plus
// 0x20000. KEY_EXECUTE has the same value.
#define KEY_READ 0x20019
// 0x20006 holds KEY_SET_VALUE and KEY_CREATE_SUB_KEY (0x2 | 0x4) plus 0x20000.
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
// The low 0x3F holds all six rights from 0x1 to 0x20. Root keys resolve with this value.
#define KEY_ALL_ACCESS 0xF003F

// Stored only as a tag beside the value's bytes; the registry does not interpret it.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// RegCreateKeyExA ignores its options, so keys behave the same under either one, and the whole
// registry ends with the process.
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
// Written to RegCreateKeyExA's disposition to say whether a new key was made or an existing one
// opened.
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Languages.
#define MAKELANGID(p, s) ((WORD)((((WORD)(s)) << 10) | (WORD)(p)))
// MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_SWISS) is (2 << 10) | 7 = 0x807, for which PRIMARYLANGID
// gives 7 and SUBLANGID gives 2.
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#define SORT_DEFAULT 0x0
// The sort id goes into the high word. With SORT_DEFAULT the LCID equals the LANGID, and
// LANGIDFROMLCID takes the low word back.
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))

// LoadStringA ranks strings in this language after those of the wanted language, whether exact,
// neutral or another sublanguage.
#define LANG_NEUTRAL 0x00
#define LANG_CHINESE 0x04
#define LANG_CZECH 0x05
#define LANG_DANISH 0x06
#define LANG_GERMAN 0x07
#define LANG_GREEK 0x08
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0a
#define LANG_FINNISH 0x0b
#define LANG_FRENCH 0x0c
#define LANG_HUNGARIAN 0x0e
#define LANG_ITALIAN 0x10
#define LANG_JAPANESE 0x11
#define LANG_KOREAN 0x12
#define LANG_DUTCH 0x13
#define LANG_NORWEGIAN 0x14
#define LANG_POLISH 0x15
#define LANG_PORTUGUESE 0x16
#define LANG_RUSSIAN 0x19
#define LANG_SWEDISH 0x1d
#define LANG_TURKISH 0x1f

// MAKELANGID(p, SUBLANG_NEUTRAL) is p itself, the form LoadStringA ranks second.
#define SUBLANG_NEUTRAL 0x00
// A sublanguage number means something only together with its primary language: 0x01 is United
// States for English but traditional for Chinese.
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_CHINESE_TRADITIONAL 0x01
#define SUBLANG_CHINESE_SIMPLIFIED 0x02
#define SUBLANG_CHINESE_HONGKONG 0x03
#define SUBLANG_CHINESE_SINGAPORE 0x04
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02
#define SUBLANG_GERMAN 0x01
#define SUBLANG_GERMAN_SWISS 0x02
#define SUBLANG_GERMAN_AUSTRIAN 0x03
#define SUBLANG_FRENCH 0x01
#define SUBLANG_FRENCH_BELGIAN 0x02
#define SUBLANG_FRENCH_CANADIAN 0x03
#define SUBLANG_FRENCH_SWISS 0x04
#define SUBLANG_SPANISH 0x01
#define SUBLANG_SPANISH_MEXICAN 0x02
#define SUBLANG_SPANISH_MODERN 0x03
#define SUBLANG_JAPANESE_JAPAN 0x01
#define SUBLANG_PORTUGUESE_BRAZILIAN 0x01
#define SUBLANG_PORTUGUESE 0x02

// Words and bytes.
#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | ((WORD)((BYTE)(b))) << 8))
// MAKELONG(0x1234, 0xABCD) is 0xABCD1234, which is negative as a LONG.
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | ((DWORD)((WORD)(b))) << 16))
// These go through DWORD_PTR so they also accept pointers and handles, such as the character
// CharUpperA carries in a pointer's low word.
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))

// ---- errors ----------------------------------------------------------------

DWORD WINAPI GetLastError(void);
// The module and environment calls set it on failure, and copyOut, used by GetModuleFileNameA,
// also sets ERROR_SUCCESS on success.
void WINAPI SetLastError(DWORD error);

// ---- files and folders (backslashes in paths are taken as separators) -------

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD attributes, HANDLE templateFile);
BOOL WINAPI CloseHandle(HANDLE handle);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD moved, LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD moved, LPOVERLAPPED overlapped);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD high);
BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method);
BOOL WINAPI SetEndOfFile(HANDLE file);
BOOL WINAPI FlushFileBuffers(HANDLE file);
// Device and inode stand in for the volume serial number and the file index.
BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
// The absolute form of a path (from the current folder), "." and ".." resolved,
// without looking at the file system.
DWORD WINAPI GetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* filePart);
BOOL WINAPI CreateHardLinkA(LPCSTR link, LPCSTR existing, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI DeleteFileA(LPCSTR path);
BOOL WINAPI CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists);
BOOL WINAPI MoveFileA(LPCSTR existing, LPCSTR target);
DWORD WINAPI GetFileAttributesA(LPCSTR path);
BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes);
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI RemoveDirectoryA(LPCSTR path);
// The returned handle is walked with FindNextFileA and released with FindClose.
HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found);
BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA found);
BOOL WINAPI FindClose(HANDLE find);
DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer);
BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                              LPDWORD totalClusters);
BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                PULARGE_INTEGER totalFree);

// ---- modules and their string tables ---------------------------------------

// Loads a shared object by path; a bare name is looked for beside the program,
// then in the current folder.  The module handle is the module's base address.
HMODULE WINAPI LoadLibraryA(LPCSTR name);
// Drops one reference taken by LoadLibraryA or GetModuleHandleExA. The dynamic loader unloads the
// module only when its own count reaches zero.
BOOL WINAPI FreeLibrary(HMODULE module);
// Looks up symbols of a module loaded through LoadLibraryA, or of the global scope for a null or
// the program's handle.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
// Finds only modules loaded through LoadLibraryA, by full path or file name, without taking a
// reference. A null name gives the program.
HMODULE WINAPI GetModuleHandleA(LPCSTR name);
// Only GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS: the module holding an address,
// with a reference FreeLibrary drops (none for the program itself).
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR address, HMODULE* module);
// Truncates to size - 1 characters, then returns size with ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// Looks up the id in the table registered for the module (null means the program) and picks the
// string whose language ranks best for the locale.
int WINAPI LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);

// ---- process, memory, time, locale ------------------------------------------

DWORD WINAPI GetCurrentProcessId(void);
DWORD WINAPI GetCurrentThreadId(void);
// Wraps after about 49.7 days.
DWORD WINAPI GetTickCount(void);
// The processors online (at most 32, the width of the mask), a 32-bit
// process's 2 GB address space, 4 KB pages.
void WINAPI GetSystemInfo(LPSYSTEM_INFO info);
BOOL WINAPI QueryPerformanceCounter(PLARGE_INTEGER count);
// Always 10^9, because the counter counts nanoseconds.
BOOL WINAPI QueryPerformanceFrequency(PLARGE_INTEGER frequency);
void WINAPI Sleep(DWORD milliseconds);
// Returns the length on success, or the size needed including the terminator when the buffer is
// missing or too small.
DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
// Values are capped at 0x7FFFFFFF.
void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status);
BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);
void WINAPI GetLocalTime(LPSYSTEMTIME time);
void WINAPI GetSystemTime(LPSYSTEMTIME time);
LANGID WINAPI GetSystemDefaultLangID(void);
LANGID WINAPI GetUserDefaultLangID(void);
// All five language calls read the same locale variables.
LANGID WINAPI GetUserDefaultUILanguage(void);
LCID WINAPI GetSystemDefaultLCID(void);
LCID WINAPI GetUserDefaultLCID(void);

// ---- registry ----------------------------------------------------------------

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// reserved, className, options and security are accepted and ignored. Missing intermediate keys
// are created along with the last one.
LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access,
                            LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// Closing a root handle does nothing and succeeds.
LONG WINAPI RegCloseKey(HKEY key);
// Null data with a non-null size asks only for the byte count.
LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name);
// Only a key without sub-keys can be removed.
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);

// ---- strings -------------------------------------------------------------------

int WINAPI lstrlenA(LPCSTR text);
LPSTR WINAPI lstrcpyA(LPSTR target, LPCSTR source);
// size counts the terminator.
LPSTR WINAPI lstrcpynA(LPSTR target, LPCSTR source, int size);
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b);
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b);
// A pointer below 0x10000 is taken as a single character.
LPSTR WINAPI CharUpperA(LPSTR text);
LPSTR WINAPI CharLowerA(LPSTR text);

// ---- the C runtime's Windows additions ------------------------------------------

#define _MAX_PATH 260
// Room for a letter, a colon and the terminator. Since the drive part is always empty here,
// _splitpath_s needs a size of only 1 for it.
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256
// A plain int, the type of the EINVAL and ERANGE results.
typedef int errno_t;
// Splits a path into drive (always empty here), folder (with its trailing
// separator), file name and extension (with its dot); 0, or EINVAL / ERANGE
// with every part emptied.
errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir, size_t dirSize, char* name,
                     size_t nameSize, char* ext, size_t extSize);
// Unlike lstrcmpiA, a null argument is not turned into an empty string.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);

#ifdef __cplusplus
}
#endif
