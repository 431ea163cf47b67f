// Counted objects, references, keys, arrays and lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Array.h"
#include "CommandTable.h"
#include "DCFObject.h"
#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"
#include "Task.h"
#include "WinFile.h"

using namespace framework;

namespace {

// Counts its own deletions; `onDelete` runs in the destructor.
struct Counted : RefObject {
    explicit Counted(int id, std::vector<int>* deleted) : id(id), deleted(deleted) {}
    ~Counted() override {
        deleted->push_back(id);
        if (onDelete) onDelete();
    }
    int id;
    std::vector<int>* deleted;
    std::function<void()> onDelete;
};

constexpr char kTextA[] = "Sample::key";
constexpr char kTextB[] = "Sample::key";
const Key keyA(kTextA);
const Key keyB(kTextB);

struct Answering : RefObject {
    void* lookup(const Key& key) override { return key == keyA ? this : RefObject::lookup(key); }
};

}  // namespace

TEST(ObjectBase, RefAssignAndReleaseFollowTheHolders) {
    std::vector<int> deleted;
    {
        SCOPED_TRACE("assigning the held object changes nothing");
        // One holder at count 1; assigning the pointer it already holds must neither add a
        // reference nor drop it, so the count stays 1 and leaving the block destroys the object
        // exactly once.
        Ref<Counted> ref(new Counted(1, &deleted));
        ref.assign(ref.get());
        EXPECT_EQ(ref->referenceCount(), 1);
    }
    EXPECT_EQ(deleted, std::vector<int>{1});

    deleted.clear();
    {
        SCOPED_TRACE("replacing a sole holder's object destroys it after the new one is stored");
        Ref<Counted> ref(new Counted(1, &deleted));
        auto* second = new Counted(2, &deleted);
        Counted* heldWhenDeleted = nullptr;
        // The callback captures the Ref by reference and reads what it holds while the first
        // object is being destroyed, so it shows whether assign stored the new pointer before
        // releasing the old one.
        ref->onDelete = [&] { heldWhenDeleted = ref.get(); };
        ref.assign(second);
        EXPECT_EQ(deleted, std::vector<int>{1});
        // Seeing the second object from inside the first one's destructor shows that the
        // replacement is already in place when the old object goes.
        EXPECT_EQ(heldWhenDeleted, second);
        EXPECT_EQ(second->referenceCount(), 1);
    }

    deleted.clear();
    {
        SCOPED_TRACE("releasing with another holder keeps the object");
        Ref<Counted> a(new Counted(1, &deleted));
        Ref<Counted> b(a);
        EXPECT_EQ(a->referenceCount(), 2);
        Counted* object = a.get();
        // Release drops only this holder's reference, from 2 to 1, and nulls the Ref; b still
        // keeps the object alive.
        a.release();
        EXPECT_TRUE(deleted.empty());
        EXPECT_EQ(object->referenceCount(), 1);
        EXPECT_EQ(a.get(), nullptr);
        a.assign(object);  // a later assign takes its reference again
        EXPECT_EQ(object->referenceCount(), 2);
        b.release();
        a.release();
        // The object goes only when the last of the two holders releases, so deleted gets id 1
        // exactly once.
        EXPECT_EQ(deleted, std::vector<int>{1});
        EXPECT_EQ(a.get(), nullptr);
        a.release();  // a null Ref: nothing
    }
}

TEST(ObjectBase, ArrayResizeReleasesDroppedEntriesAndZeroFreesTheBlock) {
    std::vector<int> deleted;
    Array<Ref<Counted>> array;
    // Growing from empty gives five null Refs, and each then takes a new Counted at count 1.
    array.resize(5);
    for (int i = 0; i < 5; ++i) array.at(i).assign(new Counted(i, &deleted));
    // Shrinking to 3 destroys the objects at indexes 3 and 4, and only those; the sort is there
    // because the order in which they are released is not checked.
    array.resize(3);
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<int>{3, 4}));
    ASSERT_EQ(array.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(array.at(i)->id, i);
        EXPECT_EQ(array.at(i)->referenceCount(), 1);
    }
    // Resizing to zero releases the last three and frees the block itself, so data() must be null
    // afterwards.
    array.resize(0);
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(deleted.size(), 5u);
}

TEST(ObjectBase, ListGrowsByAThirdPlusFour) {
    List<int> list;
    // The list starts with no storage, so the first recorded capacity is 0.
    std::vector<int> capacities{list.capacity()};
    for (int i = 0; i < 37; ++i) {
        // append returns the index of the new entry, which equals the count before the call.
        EXPECT_EQ(list.append(i * 10), i);
        if (list.capacity() != capacities.back()) capacities.push_back(list.capacity());
    }
    // Each growth adds a third of the old capacity (integer division) plus four: 0+0+4=4, 4+1+4=9,
    // 9+3+4=16, 16+5+4=25, 25+8+4=37, which is exactly enough for 37 appends.
    EXPECT_EQ(capacities, (std::vector<int>{0, 4, 9, 16, 25, 37}));
    for (int i = 0; i < 37; ++i) EXPECT_EQ(list.at(i), i * 10);
    EXPECT_EQ(list.indexOf(120), 12);
    // A value that is not present gives the count (37) and not -1.
    EXPECT_EQ(list.indexOf(7), 37);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
}

TEST(ObjectBase, RemoveAtKeepsTheOrderAndDropsTheEntryLast) {
    std::vector<int> deleted;
    RefArray<Counted> list;
    for (int i = 0; i < 4; ++i) list.append(Ref<Counted>(new Counted(i, &deleted)));
    std::vector<int> seenWhenDeleted;
    // The callback walks the list while entry 1 is being destroyed, to see whether the later
    // entries have already moved down.
    list.at(1)->onDelete = [&] {
        for (int i = 0; i < list.count(); ++i) seenWhenDeleted.push_back(list.at(i)->id);
    };
    list.removeAt(1);
    EXPECT_EQ(deleted, std::vector<int>{1});
    // The callback saw 0, 2, 3, so removeAt shifts the entries first and releases the removed one
    // afterwards.
    EXPECT_EQ(seenWhenDeleted, (std::vector<int>{0, 2, 3}));
    ASSERT_EQ(list.count(), 3);
    // Removing one of several entries keeps the capacity at 4 and does not shrink the storage.
    EXPECT_EQ(list.capacity(), 4);
    EXPECT_FALSE(list.at(3)) << "the vacated place is cleared";

    // An index equal to the count is out of range and is ignored.
    list.removeAt(3);  // beyond the count: nothing
    EXPECT_EQ(list.count(), 3);
    list.removeAt(2);
    list.removeAt(0);
    EXPECT_EQ(list.at(0)->id, 2);
    list.removeAt(0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0) << "removing the only entry frees the storage";
    // The deletion order follows the removals: 1, then the entry at index 2 (id 3), then id 0, and
    // last id 2.
    EXPECT_EQ(deleted, (std::vector<int>{1, 3, 0, 2}));
}

TEST(ObjectBase, FailedGrowthThrowsMinusOneAndChangesNothing) {
    std::vector<int> deleted;
    // Reserving before the scope opens means the destructors' push_backs never need to reallocate
    // inside it.
    deleted.reserve(8);
    testkit::AllocationScope scope;
    {
        RefArray<Counted> list;
        for (int i = 0; i < 4; ++i) list.append(Ref<Counted>(new Counted(i, &deleted)));
        Ref<Counted> extra(new Counted(9, &deleted));
        {
            // The list is full (count 4, capacity 4), so append has to allocate a larger block.
            // The test expects that allocation to fail and append to throw -1.
            testkit::InjectedFailure failure(1);
            try {
                list.append(extra);
                FAIL() << "no failure";
            } catch (int code) {
                EXPECT_EQ(code, -1);
            }
            EXPECT_TRUE(failure.happened());
        }
        EXPECT_EQ(list.count(), 4);
        EXPECT_EQ(list.capacity(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(list.at(i)->id, i);
            EXPECT_EQ(list.at(i)->referenceCount(), 1);
        }
        // extra is still at count 1, so the failed append took no reference that it then kept.
        EXPECT_EQ(extra->referenceCount(), 1);

        IntArray numbers;
        numbers.resize(2);
        numbers.at(1) = 7;
        {
            testkit::InjectedFailure failure(1);
            // Growing a plain int array under the same failure also throws, and the old two
            // entries and their values stay as they were.
            EXPECT_THROW(numbers.resize(6), int);
        }
        EXPECT_EQ(numbers.count(), 2);
        EXPECT_EQ(numbers.at(1), 7);
        EXPECT_TRUE(deleted.empty());
    }
    EXPECT_EQ(deleted.size(), 5u);
    // Everything allocated inside the scope, the lists' blocks included, has been freed by the
    // end.
    EXPECT_EQ(scope.leaked(), 0);
}

// An object nobody holds yet (its maker's, count 0) handed to a holder whose
// list cannot grow: the failure is thrown and the object is still alive and
// its maker's; handed over again with room, the holder keeps it.
TEST(ObjectBase, HoldersThatCannotGrowLeaveAFreshObjectToItsMaker) {
    // Sets the flag from its destructor, so the test can tell whether a failed add destroyed the
    // object.
    struct MortalFile : WinFile {
        explicit MortalFile(bool* gone) : gone(gone) {}
        ~MortalFile() override { *gone = true; }
        bool* gone;
    };
    struct Case {
        const char* holder;
        std::function<void(Object*)> add;
        std::function<int()> count;
    };
    Ref<Task::Scheduler> scheduler(Task::Scheduler::create());
    Ref<CommandTable> table(new CommandTable);
    Ref<DCFObject> group(new DCFObject);
    // The three holders take the object through different calls. The picture group is given the
    // object cast to File*.
    const Case cases[] = {
        {"scheduler", [&](Object* o) { scheduler->add(o); }, [&] { return scheduler->taskCount(); }},
        {"command table", [&](Object* o) { table->add(7, o); }, [&] { return table->count(); }},
        {"picture group", [&](Object* o) { group->add(dynamic_cast<File*>(o)); }, [&] { return group->count(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        bool gone = false;
        // A new object starts at count 0; only a holder raises it.
        auto* fresh = new MortalFile(&gone);
        {
            testkit::InjectedFailure failure(1);  // the empty list's first block
            try {
                c.add(fresh);
                ADD_FAILURE() << "a list that cannot grow throws";
            } catch (int code) {
                EXPECT_EQ(code, kNoMemory);
            }
            EXPECT_TRUE(failure.happened());
        }
        // After the failed add the object must still be alive and at count 0: the holder neither
        // kept it nor destroyed it, so its maker still owns it.
        ASSERT_FALSE(gone);
        EXPECT_EQ(fresh->referenceCount(), 0);
        EXPECT_EQ(c.count(), 0);
        // The same object is added again without an injected failure. Now the holder keeps it at
        // count 1 and frees it along with itself.
        c.add(fresh);
        EXPECT_EQ(c.count(), 1);
        EXPECT_EQ(fresh->referenceCount(), 1);
    }
}

TEST(ObjectBase, ForEachVisitsEntriesAppendedDuringTheWalk) {
    List<int> list;
    list.append(1);
    list.append(2);
    struct Walk {
        List<int>* list;
        std::vector<int> seen;
    } walk{&list, {}};
    // The callback is a lambda without captures, which converts to a plain function pointer, so
    // the walk's state goes through the void* argument.
    list.forEach(
        [](int* entry, void* argument) {
            auto* w = static_cast<Walk*>(argument);
            w->seen.push_back(*entry);
            // Trace: visiting 1 appends 3, 2 appends 4, 3 appends 5; 4 and 5 append nothing. The
            // walk therefore checks the count as it goes and sees 1, 2, 3, 4, 5.
            if (*entry < 4) w->list->append(*entry + 2);
        },
        &walk);
    EXPECT_EQ(walk.seen, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ObjectBase, KeysAreTheirTextsAddresses) {
    EXPECT_STREQ(keyA.text(), keyB.text());
    // kTextA and kTextB are separate arrays, so they have separate addresses even though their
    // characters are equal.
    EXPECT_NE(keyA, keyB) << "equal texts at two addresses are two keys";
    EXPECT_EQ(keyA, Key(kTextA));
    EXPECT_NE(modalessHook, inactiveHook);
    EXPECT_STREQ(windowsEntity.text(), "windowsEntity");

    Ref<Answering> object(new Answering);
    EXPECT_EQ(object->lookup(keyA), object.get());
    // keyB has the same text as keyA but is a different key, so Answering passes it on to
    // RefObject::lookup, which the test expects to return null.
    EXPECT_EQ(object->lookup(keyB), nullptr);
    // Looking up on a null object gives null instead of calling through it.
    EXPECT_EQ(lookupAs<Answering>(nullptr, keyA), nullptr);
}
