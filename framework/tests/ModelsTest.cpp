// Models and dependents: registration order, removal, notification and the
// order of a dying model's farewells.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Model.h"
#include "Ref.h"

using namespace framework;

namespace {

// All callbacks append here in call order. Each test clears it just before the step it checks.
std::vector<std::string> journal;

constexpr char kAspectText[] = "Sample::aspect";
// The key carries its text, which changed() writes into the journal.
const Key aspect(kAspectText);

struct Watcher : Dependent {
    explicit Watcher(std::string name) : name(std::move(name)) {}
    ~Watcher() override = default;
    void update() override { journal.push_back(name + ".update"); }
    void changed(const Key& key) override { journal.push_back(name + ".changed " + key.text()); }
    void modelGone() override {
        // Recording whether model() is still set shows whether the link was cut before modelGone
        // was called.
        journal.push_back(name + ".modelGone " + (model() ? "with model" : "without model"));
    }
    std::string name;
};

struct CountingModel : Model {
    ~CountingModel() override { journal.push_back("model destroyed"); }
    void noDependents() override { journal.push_back("noDependents"); }
};

std::vector<std::string> order(Model& m) {
    std::vector<std::string> out;
    // Reads the dependents by index. The static_cast relies on every dependent in these tests
    // being a Watcher.
    for (int i = 0; i < m.dependentCount(); ++i) out.push_back(static_cast<Watcher*>(m.dependentAt(i))->name);
    return out;
}

}  // namespace

TEST(Models, RemovalMovesTheLastDependentIntoTheGap) {
    const struct {
        const char* removed;
        std::vector<std::string> left;
    } cases[] = {{"B", {"A", "C"}}, {"A", {"C", "B"}}, {"C", {"A", "B"}}};
    for (const auto& c : cases) {
        CountingModel model;
        Watcher a("A"), b("B"), c3("C");
        for (Watcher* w : {&a, &b, &c3}) model.addDependent(w);
        // Adding a dependent that is already there returns 1 and adds no second entry, as the
        // later order check confirms.
        EXPECT_EQ(model.addDependent(&b), 1) << "a second add keeps the entry";
        Watcher* removed = std::string(c.removed) == "A" ? &a : std::string(c.removed) == "B" ? &b : &c3;
        model.removeDependent(removed);
        EXPECT_EQ(order(model), c.left) << c.removed;
        // The model's list is emptied before the local watchers and model are destroyed at the end
        // of the iteration.
        model.releaseDependents();
    }
}

TEST(Models, EmptyingTheListCallsNoDependents) {
    CountingModel model;
    Watcher a("A");
    journal.clear();
    // noDependents fires whenever a removal leaves the list empty, even when nothing was removed.
    // A second removal of nullptr does not fire it again.
    model.removeDependent(&a);
    EXPECT_EQ(journal, std::vector<std::string>{"noDependents"}) << "also when nothing was removed";
    model.removeDependent(nullptr);
    EXPECT_EQ(journal.size(), 1u);

    a.setModel(&model);
    journal.clear();
    // Leaving the model calls the old model's noDependents first, then the dependent's own update.
    a.setModel(nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"noDependents", "A.update"}));
}

TEST(Models, SetModelJoinsAndUpdatesOnce) {
    CountingModel first, second;
    Watcher a("A");
    journal.clear();
    a.setModel(&first);
    // Setting the same model again is ignored, so update runs only once.
    a.setModel(&first);
    EXPECT_EQ(journal, std::vector<std::string>{"A.update"});
    a.setModel(&second);
    EXPECT_EQ(first.dependentCount(), 0);
    EXPECT_EQ(second.dependentCount(), 1);
    // A copied Watcher follows the same model and is registered as a second dependent.
    Watcher copy(a);
    EXPECT_EQ(copy.model(), &second);
    EXPECT_EQ(second.dependentCount(), 2);

    journal.clear();
    second.updateAll();
    second.changed(aspect);
    // updateAll and changed each reach both dependents once, in registration order.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.update", "A.update", "A.changed Sample::aspect",
                                                 "A.changed Sample::aspect"}));
}

TEST(Models, ADyingModelTellsEveryDependentFirst) {
    // The model is reference counted here and dies when the Ref leaves the block.
    struct CountedModel : ModelObject {
        ~CountedModel() override { journal.push_back("model destroyed"); }
        void noDependents() override { journal.push_back("noDependents"); }
    };
    Watcher a("A"), b("B");
    {
        Ref<CountedModel> model(new CountedModel);
        a.setModel(model.get());
        b.setModel(model.get());
        journal.clear();
    }
    // The dying model tells each dependent in order, with the link already cut, before its own
    // noDependents and destructor run.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.modelGone without model", "B.modelGone without model",
                                                 "noDependents", "model destroyed"}));
    EXPECT_EQ(a.model(), nullptr);
    EXPECT_EQ(b.model(), nullptr);
}

TEST(Models, ADependentThatCannotJoinFollowsNoModel) {
    // Four dependents join without trouble; the fifth join is made to fail.
    Watcher w[5] = {Watcher("0"), Watcher("1"), Watcher("2"), Watcher("3"), Watcher("4")};
    auto model = std::make_unique<CountingModel>();
    for (int i = 0; i < 4; ++i) w[i].setModel(model.get());
    {
        testkit::InjectedFailure failure(1);
        EXPECT_THROW(w[4].setModel(model.get()), int);
    }
    // A failed join leaves the watcher with no model and the model's count unchanged at 4.
    EXPECT_EQ(w[4].model(), nullptr);
    EXPECT_EQ(model->dependentCount(), 4);
    model.reset();  // the dependent that never joined is not reached through a dead model
    w[4].setModel(nullptr);
}
