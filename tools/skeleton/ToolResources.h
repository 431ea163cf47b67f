// Resource ids shared by both tools' resource scripts and their code.  The
// string-table ids are the same in every language and in both tools.
#pragma once

namespace tools {

enum ToolStringId : unsigned {
    kStrAboutCommand = 301,      // system-menu entry of the About box
    kStrUnsupportedFile = 302,   // second half of E002's text
    kStrNoMemory = 303,
    kStrWriteProtected = 304,
    kStrAborted = 305,
    kStrExtractNotWritable = 306,  // mirelda's texts of codes 13 to 16; blank in preskald
    kStrExtractNoName = 307,
    kStrExtractDiskFull = 308,
    kStrExtractCancelled = 309,
    kStrProductCaption = 311,    // dialog caption, text of the row that measures rows
    kStrSourceColumn = 312,
    kStrOutputColumn = 313,
    kStrConvertButton = 314,
    kStrCancelButton = 315,
    kStrStateEmpty = 316,
    kStrStateReady = 317,
    kStrStateRunning = 318,
    kStrStateCompleted = 319,
    kStrTotalProgress = 320,
    kStrProductName = 321,       // message-box captions
    kStrListCharset = 323,       // "SHIFTJIS_CHARSET" picks that character set
    kStrListFace = 324,
    kStrSourceColumnWidth = 325,
    kStrOutputColumnWidth = 326,
    kStrFileLead = 327,          // first part of E002's text
    kStrInstanceName = 328,      // single-instance mutex and window property
    kStrHandOverMapping = 329,
    kStrHandOverEvent = 330,
    kStrProbeFileName = 331,     // write probe made while queuing
    kStrErrorOutput = 332,
    kStrHostAppPathsKey = 333,
    kStrFileListError = 335,
    kStrBusy = 336,
    kStrCompressDiskFull = 337,  // preskald's texts of codes 15, 16, 13, 14; blank in mirelda
    kStrCompressCancelled = 338,
    kStrCompressNotWritable = 339,
    kStrCompressNoName = 340,
};

enum ToolResourceId : int {
    kAboutDialog = 300,
    kToolDialog = 302,
    kAppIcon = 328,
    kAboutBitmap = 1004,
};

enum ToolControlId : int {
    kConvertButton = 1001,
    kCancelButton = 1003,
    kQueueList = 1000,
    kAboutPicture = 1004,
    kAboutVersion = 1006,
    kAboutLegal = 1008,
    kStatusBar = 59393,
};

// System-menu command of the About box.
constexpr unsigned kAboutCommand = 16;
// Posted by a second start to the running dialog: its command line waits in the mapping.
constexpr unsigned kHandOverMessage = 0x400 + 14;

}  // namespace tools
