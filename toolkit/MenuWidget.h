// A drop-down list that stands for a range of commands: entry i performs
// command id commandId + i.  The entries are the items of the string of the
// widget's label id, split at every occurrence of the string's last character
// ("one|two|" lists "one" and "two").  The window's Menu::selection decides
// which entry shows as chosen.
//
// `MenuWidget::create` makes the Windows widget; its "COMBOBOX" is made when
// the widget first gets a container or is first laid out.  It answers
// windowsEntity with its list's window wrapper.  User-interface thread only.
#pragma once

#include "CommandWidget.h"
#include "Ref.h"
#include "WinHwnd.h"

namespace toolkit {

class MenuWidget : public CommandWidget {
public:
    static const framework::Key self;  // "MenuWidget::self"

    // The Windows menu widget listing the items of string `labelId`; throws
    // -1 when memory runs out.
    static MenuWidget* create(int labelId);

    // The number of entries.
    virtual int count() = 0;
    // The chosen entry's index.
    virtual int current() { return current_; }
    // Chooses entry `index` (nothing when it is already chosen).
    virtual void select(int index) { current_ = index; }

    // The command state, then the window's menu selection picks the entry.
    void updateState() override;
    // Performs commandId + current.
    void execute() override;
    void* lookup(const framework::Key& key) override;

protected:
    int current_ = 0;
};

class WinMenuWidget : public MenuWidget {
public:
    explicit WinMenuWidget(int labelId);
    ~WinMenuWidget() override;

    int count() override;
    void select(int index) override;
    // The list is enabled exactly while the widget can perform and has items.
    void redisplay() override;

    void setContainer(framework::Container* container) override;
    void layout(const framework::Rectangle& rect, int final) override;
    framework::Rectangle bounds() override;
    framework::Point preferredSize() override;
    // Gained: the list takes the keyboard focus when it can perform, else the
    // window's next component does.
    void focus(int gained) override;
    void* lookup(const framework::Key& key) override;

    HWND listWindow() const;

    class List;

private:
    void makeWindow();
    framework::Ref<List> list_;
};

}  // namespace toolkit
