// Commands, command tables and simple commands: dispatch by id, range entries,
// selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Command.h"
#include "CommandTable.h"
#include "Ref.h"
#include "SimpleCommand.h"

using namespace framework;

namespace {

using Log = std::vector<std::string>;

// A command that logs what it is asked and accepts the ids low..high.
class Recorder : public Command {
public:
    // The defaults low 1 and high 0 form an empty range, so such a recorder accepts no id and is
    // found only by an exact entry.
    Recorder(std::string name, Log& log, int low = 1, int high = 0) : name_(std::move(name)), log_(log), low_(low), high_(high) {}

    int perform(int id, Object*) override {
        log_.push_back(name_ + " perform " + std::to_string(id));
        return answer;
    }
    // Returns enabled as is; the table answers 1 for any nonzero value, as the test with 5 shows.
    int canPerform(int, Object*) override { return enabled; }
    int isSelected(int) override { return selected; }
    int accepts(int id) override { return id >= low_ && id <= high_; }
    void select(int id) override { log_.push_back(name_ + " select " + std::to_string(id)); }
    void deselect(int id) override { log_.push_back(name_ + " deselect " + std::to_string(id)); }

    // Set by the tests to script what perform, canPerform and isSelected return.
    int answer = 1;
    int enabled = 1;
    int selected = 0;

private:
    std::string name_;
    Log& log_;
    int low_;
    int high_;
};

}  // namespace

// Adding takes a reference and a second entry for an id hides the first; remove with a handler
// drops that entry and its reference, returning 0, or -1 when no such entry is left.
TEST(Commands, TheNewestEntryOfAnIdWins) {
    Log log;
    Ref<Recorder> a(new Recorder("A", log)), b(new Recorder("B", log));
    CommandTable table;
    table.add(5, a.get());
    table.add(5, b.get());
    EXPECT_EQ(a->referenceCount(), 2) << "the table holds its handlers";
    EXPECT_EQ(table.find(5), b.get());
    b->answer = 17;
    EXPECT_EQ(table.perform(5, nullptr), 17);
    EXPECT_EQ(log, Log{"B perform 5"});

    EXPECT_EQ(table.remove(5, b.get()), 0);
    EXPECT_EQ(b->referenceCount(), 1);
    EXPECT_EQ(table.find(5), a.get());
    EXPECT_EQ(table.remove(5, b.get()), -1);
}

// An entry added with -1 serves every id its handler accepts, here 100 to 199, and the id -1
// itself. Where an exact and a range entry both match, the one added last wins.
TEST(Commands, RangeEntriesServeWhatTheirHandlerAccepts) {
    Log log;
    Ref<Recorder> range(new Recorder("R", log, 100, 199)), exact(new Recorder("X", log));
    for (bool rangeFirst : {true, false}) {
        CommandTable table;
        if (rangeFirst) table.add(-1, range.get());
        table.add(150, exact.get());
        if (!rangeFirst) table.add(-1, range.get());
        EXPECT_EQ(table.find(150), rangeFirst ? exact.get() : range.get()) << "the newest match wins";
        EXPECT_EQ(table.find(151), range.get());
        EXPECT_EQ(table.find(199), range.get());
        EXPECT_EQ(table.find(200), nullptr);
        EXPECT_EQ(table.find(-1), range.get()) << "the entry's own id matches too";
        EXPECT_EQ(table.accepts(120), 1);
        EXPECT_EQ(table.accepts(99), 0);
    }
}

// Id 42 has no entry and id 2's handler is neither command nor selection, so every call answers 0
// or does nothing, yet accepts still reports id 2.
TEST(Commands, IdsWithoutAHandlerPerformNothing) {
    Log log;
    Ref<Recorder> a(new Recorder("A", log));
    Ref<RefObject> mute(new RefObject);  // answers neither interface
    a->selected = 1;
    CommandTable table;
    table.add(1, a.get());
    table.add(2, mute.get());
    for (int id : {42, 2}) {
        EXPECT_EQ(table.perform(id, nullptr), 0) << id;
        EXPECT_EQ(table.canPerform(id, nullptr), 0) << id;
        EXPECT_EQ(table.isSelected(id), 0) << id;
        table.select(id);
        table.deselect(id);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(table.accepts(42), 0);
    EXPECT_EQ(table.accepts(2), 1) << "a handler is there, whatever it answers";

    a->enabled = 5;
    EXPECT_EQ(table.canPerform(1, nullptr), 1);
    EXPECT_EQ(table.isSelected(1), 1);
    a->enabled = 0;
    EXPECT_EQ(table.canPerform(1, nullptr), 0);
}

// With a null handler, remove drops the newest entry of the id: C first, then A, then -1 when none
// is left; both references are released.
TEST(Commands, RemovingWithoutAHandlerTakesTheNewestEntryOfTheId) {
    Log log;
    Ref<Recorder> a(new Recorder("A", log)), b(new Recorder("B", log)), c(new Recorder("C", log));
    CommandTable table;
    table.add(7, a.get());
    table.add(8, b.get());
    table.add(7, c.get());
    EXPECT_EQ(table.remove(7, nullptr), 0);
    EXPECT_EQ(table.find(7), a.get());
    EXPECT_EQ(table.find(8), b.get());
    EXPECT_EQ(table.remove(7, nullptr), 0);
    EXPECT_EQ(table.remove(7, nullptr), -1);
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(a->referenceCount(), 1);
    EXPECT_EQ(c->referenceCount(), 1);
}

// selectAll and deselectAll walk entries newest first, passing each its own id, -1 for the range
// entry; select(150) reaches the range handler.
TEST(Commands, SelectAllVisitsEveryEntryWithItsOwnId) {
    Log log;
    Ref<Recorder> a(new Recorder("A", log)), r(new Recorder("R", log, 100, 199)), b(new Recorder("B", log));
    CommandTable table;
    table.add(3, a.get());
    table.add(-1, r.get());
    table.add(9, b.get());
    table.add(4, a.get());
    table.selectAll();
    EXPECT_EQ(log, (Log{"A select 4", "B select 9", "R select -1", "A select 3"}));
    log.clear();
    table.deselectAll();
    EXPECT_EQ(log, (Log{"A deselect 4", "B deselect 9", "R deselect -1", "A deselect 3"}));
    log.clear();
    table.select(150);
    table.deselect(9);
    EXPECT_EQ(log, (Log{"R select 150", "B deselect 9"}));
}

namespace {

class Toggle : public SimpleCommand {
public:
    int action(Object* argument) override {
        lastArgument = argument;
        return 23;
    }
    // Enabled only when an argument is given.
    int isEnabled(Object* argument) override { return argument != nullptr; }
    int isSelectedState() override { return state; }
    void setSelectedState(int flag) override { state = flag; }

    Object* lastArgument = nullptr;
    int state = 0;
};

// Removes itself from its table while it runs.
class OneShot : public SimpleCommand {
public:
    OneShot(CommandTable& table, bool& running, bool& diedRunning) : table_(table), running_(running), diedRunning_(diedRunning) {}
    // Notes whether the object died while action was still running.
    ~OneShot() override { diedRunning_ = running_; }
    int action(Object*) override {
        running_ = true;
        table_.remove(1, this);
        running_ = false;
        return 1;
    }

private:
    CommandTable& table_;
    bool& running_;
    bool& diedRunning_;
};

}  // namespace

// A simple command added with -1 serves ids no newer exact entry claims, returns its action's
// value and keeps its selected state through select and deselect.
TEST(Commands, SimpleCommandsRunTheirAction) {
    Ref<Toggle> toggle(new Toggle);
    Ref<RefObject> source(new RefObject);
    CommandTable table;
    table.add(-1, toggle.get());
    Log log;
    Ref<Recorder> exact(new Recorder("X", log));
    table.add(5, exact.get());
    EXPECT_EQ(table.find(5), exact.get());
    EXPECT_EQ(table.find(6), toggle.get()) << "a simple command accepts every id";

    EXPECT_EQ(table.perform(6, source.get()), 23);
    EXPECT_EQ(toggle->lastArgument, source.get());
    EXPECT_EQ(table.canPerform(6, source.get()), 1);
    EXPECT_EQ(table.canPerform(6, nullptr), 0);
    table.select(6);
    EXPECT_EQ(toggle->state, 1);
    EXPECT_EQ(table.isSelected(6), 1);
    table.deselect(6);
    EXPECT_EQ(toggle->state, 0);
    toggle->selectAll();
    toggle->deselectAll();
    EXPECT_EQ(toggle->state, 0);

    bool running = false, diedRunning = false;
    // OneShot removes its entry while performing; the table must keep it alive until action
    // returns, after which id 1 falls back to the toggle's range entry.
    table.add(1, new OneShot(table, running, diedRunning));  // only the table holds it
    EXPECT_EQ(table.perform(1, nullptr), 1);
    EXPECT_FALSE(diedRunning) << "the table keeps a running command alive";
    EXPECT_EQ(table.find(1), toggle.get());
}

// The helpers return the command's own interface pointers, while a fresh Key built from the same
// text finds nothing.
TEST(Commands, CommandsAnswerTheirInterfacesByKey) {
    Ref<Toggle> toggle(new Toggle);
    EXPECT_EQ(commandHandlerOf(toggle.get()), static_cast<CommandHandler*>(toggle.get()));
    EXPECT_EQ(menuSelectionOf(toggle.get()), static_cast<MenuSelection*>(toggle.get()));
    EXPECT_EQ(toggle->lookup(Key("Command::handler")), nullptr) << "keys are told apart by address";
}
