// A logical drive of Windows, named by its index (0 for A:).  Answers
// `WinDrive::access` with itself.
#pragma once

#include "Drive.h"
#include "Key.h"
#include "Ref.h"

namespace framework {

class WinDrive : public Drive {
public:
    static const Key access;

    explicit WinDrive(int index) : index_(index) {}

    // Calls `callback` with every drive of GetLogicalDrives, from A: upward;
    // the drive for which it answers non-zero is the result, null when none.
    // Any failure inside, the callback's included, is thrown as kCleanedUp.
    static Ref<Drive> enumerate(int (*callback)(Drive* drive, void* data), void* data);

    int number() override;
    int kind() override;
    int isRemovable() override;
    Volume* createVolume() override;
    void* lookup(const Key& key) override;

private:
    int index_;
};

}  // namespace framework
