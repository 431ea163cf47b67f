#include "ToolDialog.h"
#include "ToolAboutDialog.h"
#include "ToolErrors.h"
#include "ToolInstance.h"
#include "ToolResources.h"
#include "winui/WinStrings.h"

#include <shellapi.h>

#include <cstdlib>
#include <cstring>

namespace tools {

namespace {

constexpr UINT_PTR kCloseTimer = 0;
constexpr char kQvrSignature[] = "QUORIVANCCD-RAW 02";  // magic, "CCD-RAW " tag and major version
constexpr DWORD kHeaderProbeSize = 92;
constexpr int kProbeNameTries = 100;

}  // namespace

ToolDialog::ToolDialog(ToolKind kind, ToolPlatform& platform, HINSTANCE resources)
    : WinDialog(resources, kToolDialog, nullptr), kind_(kind), platform_(platform), resources_(resources) {
    workerParams_.idle.create(true, true);
    workerParams_.cancel.create(true, true);
    icon_ = LoadIconA(resources, MAKEINTRESOURCEA(kAppIcon));

    onMessage(WM_SYSCOMMAND, [this](WPARAM w, LPARAM, LRESULT&) {
        if ((w & 0xFFF0) != kAboutCommand) return false;
        ToolAboutDialog about(kind_, resources_, hwnd());
        about.runModal();
        return true;
    });
    onMessage(WM_PAINT, [this](WPARAM, LPARAM, LRESULT&) {
        if (!IsIconic(hwnd())) return false;
        onPaint();
        return true;
    });
    onMessage(WM_QUERYDRAGICON, [this](WPARAM, LPARAM, LRESULT& result) {
        result = reinterpret_cast<LRESULT>(icon_);
        return true;
    });
    onMessage(WM_DROPFILES, [this](WPARAM w, LPARAM, LRESULT&) {
        onDropFiles(reinterpret_cast<HDROP>(w));
        return true;
    });
    onMessage(WM_TIMER, [this](WPARAM w, LPARAM, LRESULT&) {
        onTimer(w);
        return true;
    });
    onMessage(kHandOverMessage, [this](WPARAM, LPARAM, LRESULT& result) {
        receiveHandOver();
        result = 0;
        return true;
    });
    onCommand(kConvertButton, [this] { startRun(); });
    onCommand(kCancelButton, [this] { requestCancel(); });
    onCommand(IDCANCEL, [this] { closeDialog(); });
}

ToolDialog::~ToolDialog() {
    if (holdsBusyLock_) closeToolMutex(busyLock_);
}

bool ToolDialog::onInitDialog() {
    // 2, 3: About entry, icons, caption.
    const std::string about = winui::loadString(resources_, kStrAboutCommand);
    if (!about.empty()) appendSystemMenuCommand(kAboutCommand, about);
    setIcons(icon_, icon_);
    setCaption(winui::loadString(resources_, kStrProductCaption));

    // 5: the busy lock.  Held elsewhere, the dialog closes before it reads
    // anything it was given, so that a list on the command line stays for
    // the program that holds the lock.
    if (openToolMutex(busyLock_) == kMutexHeldElsewhere) {
        holdsBusyLock_ = false;
        showToolError(kErrBusy);
        closeDialog();
        return true;
    }
    holdsBusyLock_ = true;

    // 6, 7: buttons, and the property a second start finds the dialog by.
    convertButton_.attach(item(kConvertButton));
    cancelButton_.attach(item(kCancelButton));
    list_.attach(item(kQueueList));
    convertButton_.setText(winui::loadString(resources_, kStrConvertButton));
    cancelButton_.setText(winui::loadString(resources_, kStrCancelButton));
    setProperty(winui::loadString(resources_, kStrInstanceName), reinterpret_cast<HANDLE>(1));

    // 8: the list font.
    LOGFONTA font{};
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = winui::loadString(resources_, kStrListCharset) == "SHIFTJIS_CHARSET" ? SHIFTJIS_CHARSET
                                                                                          : ANSI_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = FIXED_PITCH;
    lstrcpynA(font.lfFaceName, winui::loadString(resources_, kStrListFace).c_str(), LF_FACESIZE);
    listFont_.create(font);
    list_.setFont(listFont_.handle());

    // 9, 10: list styles and columns.
    list_.addExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    list_.insertColumn(0, winui::loadString(resources_, kStrSourceColumn),
                       std::atoi(winui::loadString(resources_, kStrSourceColumnWidth).c_str()));
    list_.insertColumn(1, winui::loadString(resources_, kStrOutputColumn),
                       std::atoi(winui::loadString(resources_, kStrOutputColumnWidth).c_str()));

    // 11, 12: row measures, status bar and progress bar.
    measureRows();
    layoutStatusBar();

    // 13-15.
    showTotalProgress(-1);
    setDialogState(kStateEmpty);
    initialised_ = true;
    if (!pendingCommandLine_.empty()) {
        const std::string text = pendingCommandLine_;
        pendingCommandLine_.clear();
        processCommandLine(text);
    }
    setTimer(kCloseTimer, 1000);
    return true;
}

void ToolDialog::measureRows() {
    list_.insertItem(0, winui::loadString(resources_, kStrProductCaption));
    const RECT label = list_.labelRect(0);
    rowHeight_ = label.bottom - label.top;
    labelWidth_ = label.right - label.left - 12;
    list_.deleteAllItems();
}

void ToolDialog::layoutStatusBar() {
    status_.create(hwnd(), kStatusBar);
    RECT window{};
    GetWindowRect(hwnd(), &window);
    // The middle edge follows the dialog's width, wherever the dialog stands.
    status_.setParts({300, (window.right - window.left) - 180, -1});
    progress_.create(status_.hwnd(), status_.partRect(2), true);
    progress_.setRange(0, 100);
}

bool ToolDialog::preTranslateMessage(MSG& message) {
    // Neither Enter nor Esc ends the dialog.
    return message.message == WM_KEYDOWN && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE);
}

void ToolDialog::setDialogState(int state) {
    std::string text;
    switch (state) {
    case kStateEmpty: text = winui::loadString(resources_, kStrStateEmpty); break;
    case kStateReady: text = winui::loadString(resources_, kStrStateReady); break;
    case kStateRunning:
        text = winui::formatString("%s(%d/%d)", winui::loadString(resources_, kStrStateRunning).c_str(),
                                   nextIndex_ + 1, queueCount_);
        break;
    case kStateCompleted: text = winui::loadString(resources_, kStrStateCompleted); break;
    default: return;
    }
    status_.setText(0, text);
    convertButton_.enable(state == kStateReady);
    cancelButton_.enable(state == kStateRunning);
    state_ = state;
}

void ToolDialog::showTotalProgress(int percent) {
    const std::string label = winui::loadString(resources_, kStrTotalProgress);
    status_.setText(1, percent < 0 ? label : winui::formatString("%s%d %%", label.c_str(), percent));
    progress_.setPosition(percent < 0 ? 0 : percent);
}

void ToolDialog::scrollToRow(int row) {
    list_.scrollBy((row - list_.verticalScrollPosition()) * rowHeight_);
}

void ToolDialog::showToolError(int code) {
    tools::showToolError(kind_, resources_, platform_, hwnd(), code, currentFileName_);
}

void ToolDialog::processCommandLine(const std::string& text) {
    if (!initialised_) {
        pendingCommandLine_ = text;
        return;
    }
    if (!text.empty() && text[0] == '"') {
        // Quoted paths; what lies between two of them is passed too and
        // ignored for want of a known extension.
        std::string rest = text;
        for (;;) {
            const size_t quote = rest.find('"', 1);
            if (quote == std::string::npos) break;
            const std::string argument = rest.substr(0, quote + 1);
            rest = rest.substr(quote);
            addSourceFile(argument, 0);
        }
        return;
    }
    std::string rest = text;
    size_t space;
    while ((space = rest.find(' ')) != std::string::npos) {
        const std::string argument = rest.substr(0, space);
        rest = rest.substr(space + 1);
        addSourceFile(argument, 0);
    }
    addSourceFile(rest, 0);
}

void ToolDialog::addSourceFile(const std::string& given, std::uint32_t rotation) {
    std::string path = given;
    if (!path.empty() && path[0] == '"') path = path.size() >= 2 ? path.substr(1, path.size() - 2) : std::string();
    const std::string extension = winui::rightOf(path, 4);
    if (path.size() < 4 || !winui::equalsNoCase(extension, ".qvr")) return;

    const size_t slash = path.rfind('\\');
    currentFileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!isQvrFile(path)) {
        showToolError(kErrUnsupportedFile);
        return;
    }
    if (!canWriteFolder(path)) {
        showToolError(kErrWriteProtected);
        return;
    }
    sourcePaths_.push_back(path);
    rotations_.push_back(rotation);

    std::string row;
    {
        winui::WinDC dc(list_.hwnd());
        dc.selectFont(listFont_.handle());
        row = rowText(path, labelWidth_, [&dc](const std::string& t) { return static_cast<int>(dc.textExtent(t).cx); });
    }
    list_.insertItem(rowCount_, row);
    scrollToRow(rowCount_);
    ++rowCount_;
    ++queueCount_;
    if (state_ != kStateRunning && queueCount_ - nextIndex_ > 0) setDialogState(kStateReady);
}

void ToolDialog::clearQueue() {
    queueCount_ = 0;
    nextIndex_ = 0;
    rowCount_ = 0;
    list_.deleteAllItems();
    sourcePaths_.clear();
    rotations_.clear();
    producedPaths_.clear();
    producedRotations_.clear();
}

bool ToolDialog::isQvrFile(const std::string& path) const {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char header[kHeaderProbeSize] = {};
    DWORD got = 0;
    ReadFile(file, header, sizeof header, &got, nullptr);
    CloseHandle(file);
    return std::memcmp(header, kQvrSignature, sizeof kQvrSignature - 1) == 0;
}

bool ToolDialog::canWriteFolder(const std::string& path) const {
    const size_t slash = path.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string probe = folder + winui::loadString(resources_, kStrProbeFileName);
    // The probe is always a new file, so that nothing of the user's is
    // truncated or deleted; a name in use gets a number.
    for (int n = 0; n < kProbeNameTries; ++n) {
        const std::string name = n == 0 ? probe : winui::formatString("%s.%d", probe.c_str(), n);
        HANDLE file = platform_.createFile(name, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_NEW);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            DeleteFileA(name.c_str());
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

void ToolDialog::onDropFiles(HDROP drop) {
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char path[MAX_PATH + 1] = {};
        if (DragQueryFileA(drop, i, path, sizeof path) == 0) continue;
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) || fromXml_) continue;
        addSourceFile(path, 0);
    }
    DragFinish(drop);
}

void ToolDialog::startRun() {
    // The run itself belongs to the tool's worker, which is not part of the skeleton yet.
}

void ToolDialog::requestCancel() {
    cancelButton_.enable(false);
    workerParams_.cancel.set();
}

void ToolDialog::onTimer(UINT_PTR id) {
    if (id == kCloseTimer && workerParams_.fatal) closeDialog();
}

void ToolDialog::onPaint() {
    winui::WinDC dc(hwnd(), true);
    RECT client{};
    GetClientRect(hwnd(), &client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.drawIcon(x, y, icon_);
}

void ToolDialog::receiveHandOver() { processCommandLine(takeHandOver(resources_)); }

void ToolDialog::closeDialog() {
    if (ended()) return;
    if (!workerParams_.idle.signalled()) workerParams_.cancel.set();
    killTimer(kCloseTimer);
    progress_.destroy();
    status_.destroy();
    workerParams_.idle.close();
    workerParams_.cancel.close();
    if (holdsBusyLock_) {
        closeToolMutex(busyLock_);
        busyLock_ = nullptr;
        holdsBusyLock_ = false;
    }
    endDialog(IDCANCEL);
}

}  // namespace tools
