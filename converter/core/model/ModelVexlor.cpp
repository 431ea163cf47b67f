/*
 * Holds the converter model's life cycle, its lookup through the application, and its filing of
 * option controls in the command table. The status-text and progress operations can be called from
 * any thread and hand their window work to the user-interface thread through UiThreadCalls. They
 * also record what the status line shows in statusText_ and gauge_. showMessage turns a library
 * result or message id into a shown message and names the first unfinished queued file where the
 * message concerns a file.
 */
#include "ModelVexlor.h"

#include <new>

#include "Application.h"
#include "ConverterAlerts.h"
#include "ConverterApplication.h"
#include "MainWindowVexlor.h"
#include "Failure.h"
#include "PartVexlorDynamicRange.h"
#include "PartVexlorTemp.h"
#include "PartVexlorTone.h"
#include "PartVexlorWhite.h"
#include "RawDevelopContext.h"
#include "LibraryMessages.h"
#include "UiThreadCalls.h"

namespace converter {

namespace {
constexpr char kSelfText[] = "ModelVexlor::self";
}  // namespace

const framework::Key ModelVexlor::self(kSelfText);

// A failed allocation of the command table throws through throwIfNull. The three critical sections
// are initialised here and deleted last in the destructor, so every lock taken in between is
// valid.
ModelVexlor::ModelVexlor() : commandTable_(framework::throwIfNull(new (std::nothrow) CommandTable)) {
    InitializeCriticalSection(&queueGuard_);
    InitializeCriticalSection(&outputNameGuard_);
    InitializeCriticalSection(&fileListGuard_);
}

ModelVexlor::~ModelVexlor() {
    if (mainWindowObject_) {
        const HWND handle = mainWindowObject_->handle();
        // The handle is read before the window object's reference is released. DestroyWindow runs
        // only if the handle still names a live window.
        mainWindowObject_.release();
        if (handle && IsWindow(handle)) DestroyWindow(handle);
    }
    views_ = Views();
    rootComponent_.release();
    setStatusBar(nullptr);
    statusBarHolder_.release();
    if (guiFont_) DeleteObject(guiFont_);
    for (HANDLE mutex : {instanceMutex_, busyMutex_})
        if (mutex) CloseHandle(mutex);
    {
        // The queue is emptied under its own lock before the critical sections are deleted below;
        // deleting them first would leave this lock on a deleted section.
        QueueLock hold(*this);
        queue_.clear();
    }
    fileList_.reset();
    DeleteCriticalSection(&fileListGuard_);
    DeleteCriticalSection(&outputNameGuard_);
    DeleteCriticalSection(&queueGuard_);
}

ModelVexlor* ModelVexlor::current() {
    return framework::lookupAs<ModelVexlor>(framework::Application::current(), ConverterApplication::MODEL);
}

void* ModelVexlor::lookup(const framework::Key& key) {
    if (key == self) return this;
    return framework::ModelObject::lookup(key);
}

bool ModelVexlor::isClosing() const {
    ConverterApplication* application = ConverterApplication::current();
    return !application || application->isExiting();
}

framework::Object* ModelVexlor::findControl(int id) const { return commandTable_->findControl(id); }

void ModelVexlor::fileControl(int id, framework::Object* control) { commandTable_->fileControl(id, control); }

// The control and the command are each filed only when non-null; without a model nothing is filed.
void registerOptionControl(int id, framework::Object* command, framework::Object* control) {
    ModelVexlor* model = ModelVexlor::current();
    if (!model) return;
    if (control) model->fileControl(id, control);
    if (command) model->commandTable()->add(id, command);
}

// The display operations keep the model alive until they have run: the
// model goes only with the application, after the workers have stopped.
void ModelVexlor::setStatusText(int stringId) {
    UiThreadCalls::post([this, stringId] {
        statusText_ = stringId;
        gauge_ = 0;
        toolkit::StatusBar* bar = statusBar();
        if (!bar) return;
        char text[256] = {};
        // The buffer starts zeroed, so string id 0 leaves it empty and the line is cleared.
        if (stringId != 0) loadMessageText(stringId, text, sizeof text);
        bar->setText(text);
        bar->setSubText(nullptr);
        bar->setProgress(0);
    });
}

void ModelVexlor::setProgress(int percent) {
    UiThreadCalls::post([this, percent] {
        RawDevelopContext* binding = RawDevelopContext::instance();
        // A progress update that arrives after the binding began stopping, or while closing, is
        // dropped so the gauge does not move after a stop.
        if ((binding && binding->stopState() > 0) || isClosing()) return;
        gauge_ = percent;
        // The bar gets ten times the percent, e.g. 45 becomes 450.
        if (toolkit::StatusBar* bar = statusBar()) bar->setProgress(percent * 10);
    });
}

int ModelVexlor::messageFor(int code) {
    // Positive codes are already message ids; 0 and negative library results go through the
    // library's table.
    if (code > 0) return code;
    // The table the media's check uses too.
    return toolkit::messageForLibraryResult(code);
}

std::int16_t ModelVexlor::showMessage(int code, int withCancel) {
    if (code == 0 || isClosing()) return 0;
    const int message = messageFor(code);
    std::string name;
    if (message == kMsgUnsupportedFile || message == kMsgFileOfOtherCamera) {
        // The file the message is about: the first one not finished yet.
        for (int i = 0, n = entryCount(); i < n; ++i) {
            // If every entry is done or failed, the name stays empty and the message is shown
            // without one.
            const int state = entryState(i);
            if (state & (entry_state::kDone | entry_state::kFailed)) continue;
            name = entryFileName(i);
            break;
        }
    }
    showMessageText(message, withCancel, name.c_str());
    return static_cast<std::int16_t>(message);
}

}  // namespace converter
