// The root view's controller and drop handler.  The framework's drop target
// finds it through the model's root view (`rootDropHandler`, registered as
// the framework's route) while the model answers; it accepts a drag that
// holds a file the converter opens, and on a drop loads a settings file,
// opens a host viewer's file list, or queues raw files.  Every edition's
// root view takes it; the edition record says whether a dropped list opens.
//
// Life cycle: made by the root view's factory, held by the root (not
// counting it back).  User-interface thread only.
#pragma once

#include "Controller.h"
#include "DropTarget.h"
#include "List.h"
#include "Ref.h"

namespace converter {
class ModelVexlor;
}

namespace converter::views {

class ViewVexlor;

// The controller of the root view: the default handlers and an event made
// for the view.
class RootController : public framework::Controller {
public:
    // Throws -1 when the event cannot be made.
    explicit RootController(ViewVexlor& root);
    ViewVexlor& root() const { return root_; }

private:
    ViewVexlor& root_;
};

class ViewVexlorRootDropTarget : public RootController, public framework::DropTarget {
public:
    // The code of a drop whose file has gone.
    static constexpr int kDroppedFileGone = -6001;

    explicit ViewVexlorRootDropTarget(ViewVexlor& root) : RootController(root) {}

    // "DropTarget::access": this handler, while the root's model answers
    // ModelVexlor::self; every other key: null.
    void* lookup(const framework::Key& key) override;

    // dropFiles.
    void drop(int operation, framework::RefArray<framework::Object>& items) override { dropFiles(operation, items); }
    int enter(int kind, framework::RefArray<framework::File>& files) override;
    int over(framework::Point, int) override { return 0; }
    void leave() override {}

    // The enter test on any items (files or camera-card objects); null: no
    // list.  0x8002 to accept (final, copy), 0x8000 to refuse.
    int enterItems(int kind, const framework::RefArray<framework::Object>* items);
    // In list order: a ".ucp" file loads settings and ends the drop, a
    // ".xml" file opens the host viewer's list and ends it (where the
    // edition opens dropped lists; else it is queued), any other file is
    // queued.  Throws kDroppedFileGone at the first file that is gone (the
    // files before it stay queued).
    void dropFiles(int operation, framework::RefArray<framework::Object>& items);
};

// Whether `name` has one of the 13 extensions a drag is accepted for.
bool isAcceptedDragName(const char* name);

// The framework's route to the drop handler: the application's model, its
// root view, that view's controller.
framework::DropTarget* rootDropHandler();

// What a dropped settings file (".ucp") or host viewer's list (".xml") is
// handed to: by default a settings file goes to the model's load request
// and a list to the application, which opens it as the host viewer's list.
// Answers the previous call; null restores the default.
enum class DroppedDocument { kSettingsFile, kHostList };
using DocumentCall = void (*)(ModelVexlor& model, framework::File& file, DroppedDocument kind);
DocumentCall setDocumentCall(DocumentCall call);

}  // namespace converter::views
