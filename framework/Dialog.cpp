/*
 * Defines the item kind keys and the shared parts of dialogs: setController links the controller
 * back to its dialog, item caches items by id so a control yields one object, and the default
 * controller ends the modal run when a push button notifies.
 */
#include "Dialog.h"

#include "DialogItem.h"

namespace framework {

namespace {
constexpr char kPushButton[] = "DialogItem::pushButton";
constexpr char kStateButton[] = "DialogItem::stateButton";
constexpr char kText[] = "DialogItem::text";
constexpr char kEditText[] = "DialogItem::editText";
constexpr char kMenu[] = "DialogItem::menu";
constexpr char kScroller[] = "DialogItem::scroller";
constexpr char kWrapper[] = "DialogItem::wrapper";
}  // namespace

const Key DialogItem::pushButton(kPushButton);
const Key DialogItem::stateButton(kStateButton);
const Key DialogItem::text(kText);
const Key DialogItem::editText(kEditText);
const Key DialogItem::menu(kMenu);
const Key DialogItem::scroller(kScroller);
const Key DialogItem::wrapper(kWrapper);

// --- Dialog -----------------------------------------------------------------

void Dialog::setController(DialogController* controller) {
    if (controller == controller_.get()) return;
    controller_.assign(controller);
    if (controller) controller->setDialog(this);
}

DialogItem* Dialog::item(int id) {
    // Null slots are skipped, and createItem is asked only on a miss, so it runs once per id it
    // answers for.
    for (int i = items_.count() - 1; i >= 0; --i) {
        DialogItem* cached = items_.at(i).get();
        if (cached && cached->id() == id) return cached;
    }
    DialogItem* made = createItem(id);
    if (!made) return nullptr;
    Ref<DialogItem> held(made);  // released again when the cache cannot grow
    items_.append(held);
    return made;
}

// --- DialogController -------------------------------------------------------

void DialogController::setDialog(Dialog* dialog) { dialog_ = dialog; }

void DialogController::opened() {}

void DialogController::closed() {}

void DialogController::tick() {}

int DialogController::itemNotify(DialogItem* item) {
    // Only a push button answers that kind key, so a null item or any other control answers 0.
    if (!item || !item->lookup(DialogItem::pushButton)) return 0;
    // Without a dialog the press still answers 1, but nothing ends.
    if (dialog_) dialog_->endModal(item->id());
    return 1;
}

}  // namespace framework
