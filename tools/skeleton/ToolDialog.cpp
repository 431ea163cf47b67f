/*
 * Runs the tool's main dialog. It builds the queue of raw files from command lines, hand-overs,
 * dropped files and XML or ".tmp" lists, and checks each file before queuing it. Convert starts a
 * worker thread that processes the queue. The dialog's thread owns the window and the list, while
 * the worker reads queue entries and reports back through queueLock_-guarded fields and sent
 * messages, so the decision that a run is over is made on the dialog's thread. The idle and cancel
 * events in workerParams_ connect the two threads, and closeDialog cancels and waits for the
 * worker before it releases the worker's binding, the events and the busy lock.
 */
#include "ToolDialog.h"
#include "ToolAboutDialog.h"
#include "ToolErrors.h"
#include "ToolInstance.h"
#include "ToolResources.h"
#include "winui/WinApp.h"
#include "winui/WinStrings.h"
#include "winui/WinTextFile.h"

#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tools {

namespace {

// Timer id that onInitDialog starts with a one-second period; onTimer uses it to poll the worker's
// fatal flag.
constexpr UINT_PTR kCloseTimer = 0;
// Sent by the worker when it finds the queue done; answers kRunGoesOn when
// a file was queued meanwhile.
constexpr UINT kRunEndingMessage = WM_APP + 1;
constexpr LRESULT kRunGoesOn = 1;
// Posted by the worker's thread as the last thing it does.
constexpr UINT kWorkerEndedMessage = WM_APP + 2;
constexpr char kQvrSignature[] = "QUORIVANCCD-RAW 02";  // magic, "CCD-RAW " tag and major version
constexpr DWORD kHeaderProbeSize = 92;
// canWriteFolder tries the probe name itself and then the same name suffixed ".1" to ".99".
constexpr int kProbeNameTries = 100;

}  // namespace

ToolDialog::ToolDialog(ToolKind kind, ToolPlatform& platform, HINSTANCE resources, ToolWorker* worker)
    : WinDialog(resources, kToolDialog, nullptr),
      kind_(kind),
      platform_(platform),
      resources_(resources),
      worker_(worker) {
    // startRun resets both events before each thread starts, and workerEntry sets idle again when
    // its thread is done.
    workerParams_.idle.create(true, true);
    workerParams_.cancel.create(true, true);
    icon_ = LoadIconA(resources, MAKEINTRESOURCEA(kAppIcon));

    // The system uses the low four bits of a WM_SYSCOMMAND code, so they are masked off before
    // comparing; any other command returns false and gets default handling.
    onMessage(WM_SYSCOMMAND, [this](WPARAM w, LPARAM, LRESULT&) {
        if ((w & 0xFFF0) != kAboutCommand) return false;
        ToolAboutDialog about(kind_, resources_, hwnd());
        about.runModal();
        return true;
    });
    // Only the minimised dialog paints its icon itself; otherwise painting is left to default
    // handling.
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
    // A second start's command line, fetched by takeHandOver, is queued exactly like the first
    // start's.
    onMessage(kHandOverMessage, [this](WPARAM, LPARAM, LRESULT& result) {
        receiveHandOver();
        result = 0;
        return true;
    });
    // Answers the worker's finishRun on this thread: 0 ends the run, and kRunGoesOn makes the
    // worker go on with files queued meanwhile.
    onMessage(kRunEndingMessage, [this](WPARAM, LPARAM, LRESULT& result) {
        result = endRunIfQueueDone() ? 0 : kRunGoesOn;
        return true;
    });
    // workerEntry has set idle before posting this, so a Convert press that startRun kept in
    // runRequested_ can start the new run here.
    onMessage(kWorkerEndedMessage, [this](WPARAM, LPARAM, LRESULT&) {
        if (runRequested_) {
            runRequested_ = false;
            startRun();
        }
        return true;
    });
    onCommand(kConvertButton, [this] { startRun(); });
    onCommand(kCancelButton, [this] { requestCancel(); });
    onCommand(IDCANCEL, [this] { closeDialog(); });
}

// A thread is still held here only when closeDialog did not run; it is cancelled and waited for
// before the worker is unbound.
ToolDialog::~ToolDialog() {
    if (workerThread_) {
        workerParams_.cancel.set();
        WaitForSingleObject(workerThread_, INFINITE);
        CloseHandle(workerThread_);
    }
    if (worker_) worker_->unbind();
    // Only a lock this dialog opened is closed; closeDialog clears holdsBusyLock_ after closing
    // it, so the destructor does not close it again.
    if (holdsBusyLock_) closeToolMutex(busyLock_);
}

bool ToolDialog::onInitDialog() {
    // 2, 3: About entry, icons, caption.
    const std::string about = winui::loadString(resources_, kStrAboutCommand);
    // An empty string leaves the system menu without an About entry.
    if (!about.empty()) appendSystemMenuCommand(kAboutCommand, about);
    setIcons(icon_, icon_);
    setCaption(winui::loadString(resources_, kStrProductCaption));

    // 4: what the tool's worker binds (preskald: its compression library).
    if (worker_ && !worker_->bind(*this)) {
        // Returning after closeDialog leaves the kept command line unprocessed.
        closeDialog();
        return true;
    }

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
    // A negative LOGFONT height asks for a character height of 12 logical units rather than a cell
    // height.
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    // Only the exact resource text "SHIFTJIS_CHARSET" selects the Japanese character set; any
    // other text gives ANSI_CHARSET.
    font.lfCharSet = winui::loadString(resources_, kStrListCharset) == "SHIFTJIS_CHARSET" ? SHIFTJIS_CHARSET
                                                                                          : ANSI_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = FIXED_PITCH;
    // lstrcpynA truncates the face name to LF_FACESIZE characters, terminator included.
    lstrcpynA(font.lfFaceName, winui::loadString(resources_, kStrListFace).c_str(), LF_FACESIZE);
    listFont_.create(font);
    list_.setFont(listFont_.handle());

    // 9, 10: list styles and columns.
    list_.addExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // Column widths come from resource strings; text that atoi cannot read gives a width of 0.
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
    // Set before the kept command line is processed, so processCommandLine queues it instead of
    // storing it again; the kept copy is cleared before use.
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
    // A sample row, drawn in the list font set just above, gives the label rectangle; the row is
    // removed again so the queue starts empty.
    list_.insertItem(0, winui::loadString(resources_, kStrProductCaption));
    const RECT label = list_.labelRect(0);
    rowHeight_ = label.bottom - label.top;
    // 12 pixels are taken off the label width: a 200-pixel label gives labelWidth_ 188, which
    // rowText fits each path into.
    labelWidth_ = label.right - label.left - 12;
    list_.deleteAllItems();
}

void ToolDialog::layoutStatusBar() {
    status_.create(hwnd(), kStatusBar);
    RECT window{};
    GetWindowRect(hwnd(), &window);
    // The middle edge follows the dialog's width, wherever the dialog stands.
    status_.setParts({300, (window.right - window.left) - 180, -1});
    // The progress bar sits inside part 2, the last part.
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
    // An unknown state returns before anything changes, so state_ and the buttons stay as they
    // were.
    case kStateEmpty: text = winui::loadString(resources_, kStrStateEmpty); break;
    case kStateReady: text = winui::loadString(resources_, kStrStateReady); break;
    case kStateRunning: {
        int next, count;
        queuePosition(next, count);
        // The next index is zero-based: next 1 of count 4 shows the running text followed by
        // "(2/4)".
        text = winui::formatString("%s(%d/%d)", winui::loadString(resources_, kStrStateRunning).c_str(), next + 1,
                                   count);
        break;
    }
    case kStateCompleted: text = winui::loadString(resources_, kStrStateCompleted); break;
    default: return;
    }
    status_.setText(0, text);
    // Convert is enabled only in Ready and Cancel only in Running; Empty and Completed enable
    // neither.
    convertButton_.enable(state == kStateReady);
    cancelButton_.enable(state == kStateRunning);
    state_ = state;
}

void ToolDialog::showTotalProgress(int percent) {
    const std::string label = winui::loadString(resources_, kStrTotalProgress);
    // -1 shows the label alone with the bar at 0; 37 shows the label followed by "37 %" and the
    // bar at 37.
    status_.setText(1, percent < 0 ? label : winui::formatString("%s%d %%", label.c_str(), percent));
    progress_.setPosition(percent < 0 ? 0 : percent);
}

void ToolDialog::scrollToRow(int row) {
    // Scrolls by the pixel distance between rows: row 10 with row 4 at the top and 16-pixel rows
    // scrolls 96 pixels.
    list_.scrollBy((row - list_.verticalScrollPosition()) * rowHeight_);
}

void ToolDialog::showToolError(int code) {
    // E002's message names the file last offered to the queue, which addSourceFile records before
    // its checks.
    tools::showToolError(kind_, resources_, platform_, hwnd(), code, currentFileName_);
}

void ToolDialog::showToolError(int code, const std::string& fileName) {
    tools::showToolError(kind_, resources_, platform_, hwnd(), code, fileName);
}

void ToolDialog::processCommandLine(const std::string& text) {
    if (!initialised_) {
        pendingCommandLine_ = text;
        return;
    }
    // `"a.qvr" "b.qvr"` yields the arguments `"a.qvr"`, `" "` and `"b.qvr"`, leaving a lone `"`
    // that ends the loop.
    if (!text.empty() && text[0] == '"') {
        // Quoted paths; what lies between two of them is passed too and
        // ignored for want of a known extension.
        std::string rest = text;
        for (;;) {
            const size_t quote = rest.find('"', 1);
            if (quote == std::string::npos) break;
            const std::string argument = rest.substr(0, quote + 1);
            // The rest keeps the closing quote, so the next pass takes the text up to the next
            // opening quote as an argument of its own; text after the last quote is not queued.
            rest = rest.substr(quote);
            addSourceFile(argument, 0);
        }
        return;
    }
    std::string rest = text;
    size_t space;
    // Each space ends an argument: "a.qvr b.qvr" yields "a.qvr" in the loop and "b.qvr" after it;
    // empty pieces from double spaces fail addSourceFile's length check.
    while ((space = rest.find(' ')) != std::string::npos) {
        const std::string argument = rest.substr(0, space);
        rest = rest.substr(space + 1);
        addSourceFile(argument, 0);
    }
    addSourceFile(rest, 0);
}

void ToolDialog::addSourceFile(const std::string& given, std::uint32_t rotation, bool mayBeList) {
    std::string path = given;
    // A path starting with a quote loses its first and last characters; a lone quote becomes
    // empty.
    if (!path.empty() && path[0] == '"') path = path.size() >= 2 ? path.substr(1, path.size() - 2) : std::string();
    // Anything shorter than a four-character extension, empty included, is ignored without a
    // message.
    if (path.size() < 4) return;
    // The extension compare ignores case, so "IMG.QVR" matches ".qvr".
    const std::string extension = winui::rightOf(path, 4);

    if (mayBeList && winui::equalsNoCase(extension, ".xml")) {
        // A completed run's queue is cleared, so the list's files start again at row 0.
        if (state_ == kStateCompleted) clearQueue();
        fromXml_ = true;
        // Mode 0 keeps endRunIfQueueDone from starting the host viewer on the output folder;
        // setHandBackMode also rereads the host path.
        setHandBackMode(0);
        // A list that cannot be read, or names no files, queues nothing and shows E201.
        if (readToolFileList(path, inputList_, true) != kListOk || inputList_.fileNames.empty()) {
            showToolError(kErrFileList);
            return;
        }
        {
            // The worker may be handing a file back with the texts it has.
            std::lock_guard<std::mutex> lock(queueLock_);
            outputList_.lang = inputList_.lang;
            outputList_.guid = inputList_.guid;
            outputList_.color = inputList_.color;
            outputList_.match = inputList_.match;
            outputList_.engine = inputList_.engine;
            outputList_.regid = inputList_.regid;
        }
        const ToolFileList listed = inputList_;
        for (size_t i = 0; i < listed.fileNames.size(); ++i)
            addSourceFile(listed.fileNames[i], static_cast<std::uint32_t>(listed.rot[i]), false);
        return;
    }
    if (mayBeList && winui::equalsNoCase(extension, ".tmp")) {
        // Once an XML list has been taken, ".tmp" lists are ignored, and the XML's hand-back mode
        // stays.
        if (fromXml_) return;
        if (state_ == kStateCompleted) clearQueue();
        winui::WinTextFile file;
        if (!file.openForReading(path)) return;
        std::string line;
        while (file.readLine(line)) addSourceFile(line, 0, false);
        file.close();
        DeleteFileA(path.c_str());
        setHandBackMode(1);
        return;
    }
    // Any other extension is dropped without a message.
    if (!winui::equalsNoCase(extension, ".qvr")) return;

    const size_t slash = path.rfind('\\');
    // Recorded before the checks, so an E002 message names this file.
    currentFileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
    // The signature is read from the file itself; a worker, when there is one, may still refuse
    // the file, and both cases give E002.
    if (!isQvrFile(path) || (worker_ && !worker_->acceptsSource(path))) {
        showToolError(kErrUnsupportedFile);
        return;
    }
    // E011 is shown when no new file can be created in the raw file's folder.
    if (!canWriteFolder(path)) {
        showToolError(kErrWriteProtected);
        return;
    }
    int row;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        sourcePaths_.push_back(path);
        rotations_.push_back(rotation);
        // Row and queue index stay equal: both grow by one here and clearQueue zeroes both.
        row = rowCount_++;
        ++queueCount_;
    }
    std::string text;
    {
        // Measured with the list's own font, the one the row is shown in.
        winui::WinDC dc(list_.hwnd());
        dc.selectFont(listFont_.handle());
        text = rowText(path, labelWidth_, [&dc](const std::string& t) { return static_cast<int>(dc.textExtent(t).cx); });
    }
    list_.insertItem(row, text);
    scrollToRow(row);
    // A run that is still going takes the file itself: it ends only on this
    // thread, once it finds nothing queued (finishRun).
    if (state_ != kStateRunning) {
        int next, count;
        queuePosition(next, count);
        // For example, after a completed run of 3 files (next 3), a fourth dropped file gives
        // count 4 and makes the state Ready.
        if (count > next) setDialogState(kStateReady);
    }
}

void ToolDialog::clearQueue() {
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        queueCount_ = 0;
        nextIndex_ = 0;
        rowCount_ = 0;
        sourcePaths_.clear();
        rotations_.clear();
        producedPaths_.clear();
        producedRotations_.clear();
    }
    // The list is emptied after the lock is released, so the lock is not held while a message is
    // sent.
    list_.deleteAllItems();
}

void ToolDialog::queuePosition(int& next, int& count) const {
    // Both values are read under one lock, so they always come from the same moment.
    std::lock_guard<std::mutex> lock(queueLock_);
    next = nextIndex_;
    count = queueCount_;
}

bool ToolDialog::queueEntry(int index, std::string& path, std::uint32_t& rotation) const {
    std::lock_guard<std::mutex> lock(queueLock_);
    // Checks both the count and the vector, so an index past either gives false.
    if (index < 0 || index >= queueCount_ || static_cast<size_t>(index) >= sourcePaths_.size()) return false;
    path = sourcePaths_[static_cast<size_t>(index)];
    rotation = rotations_[static_cast<size_t>(index)];
    return true;
}

void ToolDialog::setNextIndex(int index) {
    std::lock_guard<std::mutex> lock(queueLock_);
    nextIndex_ = index;
}

void ToolDialog::updateProgress() {
    int next, count;
    queuePosition(next, count);
    // next 1 of count 4 gives 25; an empty queue shows 100.
    int total = count > 0 ? next * 100 / count : 100;
    if (next == count) total = 100;
    const int perFile = perFilePercent_;
    // For preskald the current file's share is added: a perFile of 50 with 4 files adds 12, giving
    // 37. A perFile of 100 adds nothing.
    if (kind_ == ToolKind::preskald && perFile != 100 && count > 0) total += perFile / count;
    showTotalProgress(total);
    // This also refreshes the "(next/count)" state text.
    setDialogState(kStateRunning);
}

// Column 1 is the output column.
void ToolDialog::setRowText(int row, const std::string& text) { list_.setItemText(row, 1, text); }

// Written by the worker and read back through outputPath, outputDisplay and launchHostOnFolder,
// each under the lock.
void ToolDialog::setOutput(const std::string& path, const std::string& folder, const std::string& display) {
    std::lock_guard<std::mutex> lock(queueLock_);
    outputPath_ = path;
    outputFolder_ = folder;
    outputDisplay_ = display;
}

std::string ToolDialog::outputPath() const {
    std::lock_guard<std::mutex> lock(queueLock_);
    return outputPath_;
}

std::string ToolDialog::outputDisplay() const {
    std::lock_guard<std::mutex> lock(queueLock_);
    return outputDisplay_;
}

void ToolDialog::addProducedFile(const std::string& path, std::uint32_t rotation) {
    std::lock_guard<std::mutex> lock(queueLock_);
    producedPaths_.push_back(path);
    producedRotations_.push_back(rotation);
}

void ToolDialog::setHandBackMode(int mode) {
    // The host path is read again each time a mode is set.
    readHostPath();
    handBackMode_ = mode;
}

void ToolDialog::readHostPath() {
    std::string host;
    HKEY key = nullptr;
    // Read access is all it needs; all access fails for users without administrator rights.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, winui::loadString(resources_, kStrHostAppPathsKey).c_str(), 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        // The buffer is one byte longer than the size passed, so it stays zero-terminated; strnlen
        // stops at the returned size if the value carries no terminator.
        char value[MAX_PATH + 1] = {};
        DWORD size = MAX_PATH;
        DWORD type = 0;
        // Only string values are taken. Any failure leaves the host path empty, and then no host
        // viewer is started.
        if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ))
            host.assign(value, strnlen(value, size));
        RegCloseKey(key);
    }
    // The lock is taken only for the assignment, after the registry work.
    std::lock_guard<std::mutex> lock(queueLock_);
    hostPath_ = host;
}

void ToolDialog::startHost(const std::string& commandLine) {
    // CreateProcessA may write into its command-line buffer, so a modifiable, zero-terminated copy
    // is passed.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // A hidden start: how the result is shown is the host viewer's own affair.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // Both handles are closed at once; the tool does not wait for the host viewer.
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

void ToolDialog::handFilesToHost() {
    // The list is put together under the lock, from the output list's texts
    // (which a list handed over meanwhile on the dialog's thread replaces)
    // and the produced files, and written from that copy: the output list
    // itself is never used outside the lock.
    ToolFileList list;
    std::string host;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        // With nothing produced since the last hand-over, no list is written and no host is
        // started.
        if (producedPaths_.empty()) return;
        list = outputList_;
        for (size_t i = 0; i < producedPaths_.size(); ++i) {
            list.fileNames.push_back(producedPaths_[i]);
            list.rot.push_back(static_cast<std::int32_t>(producedRotations_[i]));
        }
        // Cleared under the same lock as the copy, so each produced file goes into one list only.
        producedPaths_.clear();
        producedRotations_.clear();
        host = hostPath_;
    }
    std::string listPath;
    // writeFileList fills in listPath; the host is started only if the list was written and a host
    // path was found.
    const int written = platform_.writeFileList(listPath, list, 1, winui::WinApp::modulePath());
    // The registered host viewer is started, never a program a list names.
    if (written == kListOk && !host.empty()) startHost("\"" + host + "\" \"" + listPath + "\"");
}

void ToolDialog::launchHostOnFolder() {
    std::string host, folder;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        host = hostPath_;
        folder = outputFolder_;
    }
    if (!host.empty()) startHost("\"" + host + "\" \"" + folder + "\"");
}

bool ToolDialog::finishRun() {
    // Decided on the dialog's thread, between two of its handlers, so that
    // no file can be queued between finding the queue done and showing the
    // run's end.  A dialog already gone answers 0: the run is over.
    return SendMessageA(hwnd(), kRunEndingMessage, 0, 0) != kRunGoesOn;
}

bool ToolDialog::endRunIfQueueDone() {
    int next, count;
    queuePosition(next, count);
    // While files remain past next, the run goes on and nothing is shown.
    if (next < count) return false;
    // Mode 1, set by a ".tmp" list, opens the host viewer on the output folder.
    if (handBackMode_ == 1) launchHostOnFolder();
    setDialogState(kStateCompleted);
    return true;
}

bool ToolDialog::isQvrFile(const std::string& path) const {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char header[kHeaderProbeSize] = {};
    DWORD got = 0;
    // Bytes not read stay zero, so a file shorter than the signature never matches.
    ReadFile(file, header, sizeof header, &got, nullptr);
    CloseHandle(file);
    // The signature's terminating zero is left out of the comparison.
    return std::memcmp(header, kQvrSignature, sizeof kQvrSignature - 1) == 0;
}

bool ToolDialog::canWriteFolder(const std::string& path) const {
    const size_t slash = path.rfind('\\');
    // The folder keeps its trailing backslash; a path without one makes the probe land in the
    // current directory.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string probe = folder + winui::loadString(resources_, kStrProbeFileName);
    // The probe is always a new file, so that nothing of the user's is
    // truncated or deleted; a name in use gets a number.
    for (int n = 0; n < kProbeNameTries; ++n) {
        const std::string name = n == 0 ? probe : winui::formatString("%s.%d", probe.c_str(), n);
        // CREATE_NEW fails on an existing name instead of opening it.
        HANDLE file = platform_.createFile(name, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_NEW);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            DeleteFileA(name.c_str());
            return true;
        }
        // Any other failure, such as access denied, means the folder is not writable; 100 names
        // all in use also give false.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

void ToolDialog::onDropFiles(HDROP drop) {
    // Index 0xFFFFFFFF makes DragQueryFileA return the number of dropped files.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char path[MAX_PATH + 1] = {};
        if (DragQueryFileA(drop, i, path, sizeof path) == 0) continue;
        const DWORD attributes = GetFileAttributesA(path);
        // Folders and paths whose attributes cannot be read are skipped; all drops are ignored
        // once an XML list has been taken.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) || fromXml_) continue;
        // Dropped files come from the user, so a dropped XML or ".tmp" list is read.
        addSourceFile(path, 0, true);
    }
    // DragFinish releases the drop handle once every name has been read.
    DragFinish(drop);
}

void ToolDialog::startRun() {
    // A press does nothing without a worker, while closing, or during a run.
    if (!worker_ || closing_ || state_ == kStateRunning) return;
    int next, count;
    queuePosition(next, count);
    // Nothing is queued past the next index, so there is nothing to run.
    if (count - next <= 0) return;
    if (!workerParams_.idle.signalled()) {
        // The last run has shown how it ended and its thread is returning:
        // the press is kept, and the run starts once the thread has ended.
        runRequested_ = true;
        return;
    }
    runRequested_ = false;
    if (workerThread_) {  // the last run's thread has ended: idle is set
        WaitForSingleObject(workerThread_, INFINITE);
        CloseHandle(workerThread_);
        workerThread_ = nullptr;
    }
    setDialogState(kStateRunning);
    workerParams_.dialog = this;
    workerParams_.spare = 0;
    // idle is reset before the thread starts, so a later startRun or closeDialog sees a worker
    // running; cancel is reset so an earlier cancel cannot stop this run.
    workerParams_.idle.reset();
    workerParams_.cancel.reset();
    workerThread_ = winui::startWorkerThread(workerEntry, &workerParams_);
    // If no thread starts, idle is set back and the state returns to Ready, so Convert can be
    // pressed again.
    if (!workerThread_) {
        workerParams_.idle.set();
        setDialogState(kStateReady);
    }
}

unsigned __stdcall ToolDialog::workerEntry(void* parameter) {
    auto* params = static_cast<WorkerParams*>(parameter);
    // worker_ is non-null here, because startRun returns early without one.
    params->dialog->worker_->run(*params->dialog, *params);
    // idle is set before posting, so kWorkerEndedMessage finds it signalled and a kept press can
    // start a run.
    params->idle.set();
    PostMessageA(params->dialog->hwnd(), kWorkerEndedMessage, 0, 0);
    return 0;
}

void ToolDialog::waitForWorker() {
    // The worker's calls into the dialog are sent messages: keep handling
    // them until it has ended.
    while (workerThread_) {
        // Wakes either when the thread ends or when any message arrives for this thread.
        const DWORD woke = MsgWaitForMultipleObjects(1, &workerThread_, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            CloseHandle(workerThread_);
            workerThread_ = nullptr;
            break;
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is posted again so the outer message loop still sees it.
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

void ToolDialog::requestCancel() {
    // Cancel is disabled at once; the worker reads the cancel event and stops on its own.
    cancelButton_.enable(false);
    workerParams_.cancel.set();
}

void ToolDialog::onTimer(UINT_PTR id) {
    // The worker thread sets fatal; the dialog is closed here, on its own thread.
    if (id == kCloseTimer && workerParams_.fatal) closeDialog();
}

void ToolDialog::onPaint() {
    winui::WinDC dc(hwnd(), true);
    RECT client{};
    GetClientRect(hwnd(), &client);
    // Centres the icon, rounding up: a 36-pixel-wide client with a 32-pixel icon gives x 2.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.drawIcon(x, y, icon_);
}

void ToolDialog::receiveHandOver() { processCommandLine(takeHandOver(resources_)); }

void ToolDialog::closeDialog() {
    // closing_ is set before waitForWorker dispatches messages, so a second close request, from
    // the timer for instance, returns here.
    if (ended() || closing_) return;
    closing_ = true;
    // Cancel is asked for only while a worker runs.
    if (!workerParams_.idle.signalled()) workerParams_.cancel.set();
    waitForWorker();
    // Released only now: the worker may have been inside the library.
    if (worker_) worker_->unbind();
    killTimer(kCloseTimer);
    progress_.destroy();
    status_.destroy();
    workerParams_.idle.close();
    workerParams_.cancel.close();
    if (holdsBusyLock_) {
        closeToolMutex(busyLock_);
        // Cleared so the destructor does not close the lock again.
        busyLock_ = nullptr;
        holdsBusyLock_ = false;
    }
    endDialog(IDCANCEL);
}

}  // namespace tools
