// The tools' dialog layer: a thin, ANSI-only wrapper over plain Win32 that
// gives the two tool programs their application object, modal dialogs,
// native controls, strings, text files and threads.  Everything the tools
// take from a windowing class library is here and nowhere else; the tool
// code above it (tools/skeleton) calls Win32 only for kernel objects and
// files.
//
// All classes live on the thread that created their window, except
// WinEvent and startWorkerThread, which exist to be shared between threads.
#pragma once

#include "WinApp.h"
#include "WinControls.h"
#include "WinDialog.h"
#include "WinStrings.h"
#include "WinSync.h"
#include "WinTextFile.h"
