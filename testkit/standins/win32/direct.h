// The C runtime's folder calls of Windows (<direct.h>), for the native build.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int _mkdir(const char* path);
int _rmdir(const char* path);
int _chdir(const char* path);
char* _getcwd(char* buffer, int size);

#ifdef __cplusplus
}
#endif
