// A counted holder of one icon that answers every key by asking the icon.
#pragma once

#include "Object.h"
#include "Ref.h"
#include "WinIcon.h"

namespace framework {

class IconHolder : public virtual Object {
public:
    explicit IconHolder(WinIcon* icon) : icon_(icon) {}

    void* lookup(const Key& key) override { return icon_ ? icon_->lookup(key) : nullptr; }

    WinIcon* icon() const { return icon_.get(); }

private:
    Ref<WinIcon> icon_;
};

// A fresh holder of the icon resource `name`, loaded under the loader's
// mapped name first and then under the plain name; null when neither gives an
// icon or anything fails.  Never throws.
Object* createIconHolder(const char* name);

}  // namespace framework
