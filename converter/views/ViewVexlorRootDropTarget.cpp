/*
 * Decides whether a drag over the root view is accepted, and handles the drop. The framework
 * reaches this handler through rootDropHandler, which walks from the current model to its root
 * view's drop-target controller. lookup answers DropTarget::access only while the model answers
 * ModelVexlor::self. enter turns its files into objects and applies the extension test in
 * enterItems. dropFiles walks the items in order and queues each file on the model, until a
 * settings file (or a host list, where the edition allows) is handed to documentCall and ends the
 * drop.
 */
#include "ViewVexlorRootDropTarget.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "Application.h"
#include "DCFObject.h"
#include "Event.h"
#include "FileFacts.h"
#include "ViewVexlorRootBase.h"
#include "WinFile.h"
#include "core/common/Edition.h"
#include "core/model/ModelVexlor.h"

namespace converter::views {

namespace {

// The files a drag is accepted for: pictures, films, sounds, raw files,
// settings files and the host viewer's lists.
constexpr const char* kAcceptedExtensions[] = {"JPG", "TIF", "QVR", "BMP", "FPX", "AVI", "MOV",
                                               "MPG", "ASF", "WMV", "WAV", "UCP", "XML"};

// This is the default document call. A settings file becomes a load request for its WinFile path,
// with an empty path when the file has no spec or path. Any other kind is opened by the current
// application, or ignored when there is none.
void openDocument(ModelVexlor& model, framework::File& file, DroppedDocument kind) {
    if (kind == DroppedDocument::kSettingsFile) {
        auto* spec = framework::lookupAs<framework::WinFile::Spec>(&file, framework::WinFile::spec);
        model.requestSettingsLoad(spec && spec->path() ? spec->path() : "");
        return;
    }
    if (framework::Application* application = framework::Application::current()) application->openFile(&file);
}

// Replaced through setDocumentCall. It is never null, because a null replacement restores
// openDocument.
DocumentCall documentCall = openDocument;

// The file an item stands for: a camera-card object's main file, else the
// item itself as a file; null for anything else.
framework::File* fileOf(framework::Object* item) {
    if (!item) return nullptr;
    if (auto* group = framework::lookupAs<framework::DCFObject>(item, framework::DCFObject::self))
        return group->mainFile();
    return framework::lookupAs<framework::File>(item, framework::File::self);
}

// The last four characters of `name` are `suffix`, in any case.  A shorter
// name never matches.
bool endsWith(const char* name, const char* suffix) {
    const std::size_t length = std::strlen(name);
    // Example: "IMG.UCP" has length 7, so name + 3 is ".UCP", which equals ".ucp" when case is
    // ignored.
    return length >= 4 && lstrcmpiA(name + length - 4, suffix) == 0;
}

}  // namespace

RootController::RootController(ViewVexlor& root) : root_(root) {
    // The allocation throws no exception on failure, so a failed allocation is reported by
    // throwing -1 here.
    auto* event = new (std::nothrow) framework::Event(&root);
    if (!event) throw -1;
    setEvent(event);
}

bool isAcceptedDragName(const char* name) {
    if (!name) return false;
    const char* extension = framework::findExtension(name);
    // A name whose extension does not start with a dot is refused before the list is searched; the
    // comparison skips the dot.
    if (*extension != '.') return false;
    for (const char* accepted : kAcceptedExtensions)
        if (lstrcmpiA(extension + 1, accepted) == 0) return true;
    return false;
}

void* ViewVexlorRootDropTarget::lookup(const framework::Key& key) {
    if (key == framework::DropTarget::access) {
        ModelVexlor* model = root().model();
        if (model && model->lookup(ModelVexlor::self)) return static_cast<framework::DropTarget*>(this);
    }
    return nullptr;
}

int ViewVexlorRootDropTarget::enter(int kind, framework::RefArray<framework::File>& files) {
    framework::RefArray<framework::Object> items;
    // Each file is wrapped as an object reference so that the same test as enterItems applies.
    for (int i = 0; i < files.count(); ++i) items.append(framework::Ref<framework::Object>(files.at(i).get()));
    return enterItems(kind, &items);
}

int ViewVexlorRootDropTarget::enterItems(int kind, const framework::RefArray<framework::Object>* items) {
    constexpr int kRefused = framework::DropTarget::kFinal;
    constexpr int kAccepted = framework::DropTarget::kFinal | framework::DropTarget::kAcceptCopy;
    // Only file or mixed drags are considered and any other kind is refused outright. A null list,
    // with no items to check, is accepted.
    if (kind != framework::DropTarget::kFiles && kind != framework::DropTarget::kMixed) return kRefused;
    if (!items) return kAccepted;
    // Scans from the last item back. The first file with an accepted extension accepts the whole
    // drag, and items that are not files are skipped.
    for (int i = items->count() - 1; i >= 0; --i) {
        framework::File* file = fileOf(items->at(i).get());
        if (file && isAcceptedDragName(file->name())) return kAccepted;
    }
    return kRefused;
}

void ViewVexlorRootDropTarget::dropFiles(int, framework::RefArray<framework::Object>& items) {
    ModelVexlor* model = root().model();
    // Nothing happens without a model that answers ModelVexlor::self, or when the list is empty.
    if (!model || !model->lookup(ModelVexlor::self) || items.count() == 0) return;
    for (int i = 0; i < items.count(); ++i) {
        framework::Ref<framework::Object> item(items.at(i).get());
        framework::File* file = fileOf(item.get());
        if (!file) continue;
        if (!file->exists()) throw kDroppedFileGone;
        const char* name = file->name() ? file->name() : "";
        if (endsWith(name, ".ucp")) {
            documentCall(*model, *file, DroppedDocument::kSettingsFile);
            return;
        }
        if (converter::edition().dropOpensHostList && endsWith(name, ".xml")) {
            documentCall(*model, *file, DroppedDocument::kHostList);
            return;
        }
        model->queueFile(file, -1);
    }
}

framework::DropTarget* rootDropHandler() {
    ModelVexlor* model = ModelVexlor::current();
    ViewVexlorRootBase* root = model ? ViewVexlorRootBase::fromCore(model->rootView()) : nullptr;
    framework::Controller* controller = root ? root->dropTarget() : nullptr;
    // Null wherever a link is missing: no current model, no root view, no controller, or a
    // controller that does not answer DropTarget::access.
    return controller ? framework::lookupAs<framework::DropTarget>(controller, framework::DropTarget::access) : nullptr;
}

DocumentCall setDocumentCall(DocumentCall call) {
    DocumentCall previous = documentCall;
    documentCall = call ? call : openDocument;
    return previous;
}

}  // namespace converter::views
