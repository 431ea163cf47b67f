// Class keys: the names under which objects answer `Object::lookup`, models
// report a changed aspect and the application registers its services.
//
// A key is the address of a static text such as "File::self".  Two keys are
// the same key exactly when the addresses are equal; the text is only there to
// be read in a debugger.  Every key is a constant: it is set during constant
// initialisation, before any framework object is made, and lives as long as the
// process.  Keys may be used from any thread.
//
// Each key's text is a named array of its own (never a bare string literal),
// so that two keys with equal texts still have two addresses:
//
//     namespace { constexpr char kFileSelf[] = "File::self"; }
//     const Key File::self(kFileSelf);
#pragma once

namespace framework {

class Key {
public:
    constexpr explicit Key(const char* text) : text_(text) {}

    constexpr const char* text() const { return text_; }

    friend constexpr bool operator==(const Key& a, const Key& b) { return a.text_ == b.text_; }
    friend constexpr bool operator!=(const Key& a, const Key& b) { return a.text_ != b.text_; }

private:
    const char* text_;
};

// The three keys named by a bare word: the modeless-dialog and inactive-window
// hooks of the event dispatcher, and the Windows side of a portable widget.
// The screen desktop pushes and answers its modal-level hook under
// `inactiveHook` itself, so that anyone may ask the dispatcher for it.
extern const Key modalessHook;
extern const Key inactiveHook;
extern const Key windowsEntity;

}  // namespace framework
