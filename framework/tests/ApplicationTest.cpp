// The application object's entity registry.
#include <gtest/gtest.h>

#include <vector>

#include "Application.h"
#include "Ref.h"

using namespace framework;

namespace {

constexpr char kServiceText[] = "Service::entity";
// Same text as kServiceText in a separate array, so twinKey has the same text at another address.
constexpr char kTwinText[] = "Service::entity";
constexpr char kOtherText[] = "Other::entity";
const Key serviceKey(kServiceText);
const Key twinKey(kTwinText);
const Key otherKey(kOtherText);

// Records its id in the shared list when deleted and answers serviceKey with itself, other keys
// through RefObject.
struct Service : RefObject {
    explicit Service(std::vector<int>* deleted, int id) : deleted(deleted), id(id) {}
    ~Service() override { deleted->push_back(id); }
    void* lookup(const Key& key) override { return key == serviceKey ? this : RefObject::lookup(key); }
    std::vector<int>* deleted;
    int id;
};

struct TestApplication : Application {};

}  // namespace

// The registry holds the only reference: replacing an entity under the same key deletes the first.
// terminate empties the registry without releasing, so the test releases the second itself.
TEST(Application, RegisteringUnderAUsedKeyReplacesTheEntity) {
    std::vector<int> deleted;
    TestApplication app;
    EXPECT_EQ(Application::current(), &app);
    auto* first = new Service(&deleted, 1);
    auto* second = new Service(&deleted, 2);
    app.registerEntity(first, serviceKey);
    EXPECT_EQ(first->referenceCount(), 1);
    app.registerEntity(second, serviceKey);
    EXPECT_EQ(deleted, std::vector<int>{1}) << "the first lost its only reference";
    EXPECT_EQ(app.findEntity(serviceKey), second);
    EXPECT_EQ(second->referenceCount(), 1);
    EXPECT_EQ(app.lookup(serviceKey), second) << "the entity's own answer";
    EXPECT_EQ(app.findEntity(twinKey), nullptr) << "keys go by address";
    EXPECT_EQ(app.lookup(otherKey), nullptr);

    app.terminate();
    EXPECT_EQ(app.findEntity(serviceKey), nullptr);
    EXPECT_EQ(second->referenceCount(), 1) << "terminate keeps the entities alive";
    releaseObject(second);
}

// After two adds and one register the count is 4 with the Ref's; the three releases leave only the
// Ref, whose release at scope end deletes the service, and destroying the application leaves no
// current one.
TEST(Application, KeylessEntriesAreNeverFound) {
    std::vector<int> deleted;
    {
        TestApplication app;
        Ref<Service> service(new Service(&deleted, 1));
        app.addEntity(service.get());
        app.addEntity(service.get());
        EXPECT_EQ(service->referenceCount(), 3);
        EXPECT_EQ(app.findEntity(serviceKey), nullptr);
        EXPECT_EQ(app.lookup(serviceKey), nullptr);
        app.registerEntity(service.get(), otherKey);
        EXPECT_EQ(app.findEntity(otherKey), service.get());
        app.unregisterEntity(service.get());
        EXPECT_EQ(app.findEntity(otherKey), nullptr);
        EXPECT_EQ(service->referenceCount(), 4) << "unregistering releases nothing";
        for (int i = 0; i < 3; ++i) releaseObject(service.get());
    }
    EXPECT_EQ(deleted, std::vector<int>{1});
    EXPECT_EQ(Application::current(), nullptr);
}

// A bare subclass keeps the defaults: processArguments returns the argument count, run 0, openFile
// 1 even for null, and the application holds one reference to itself.
TEST(Application, DefaultsOpenNothingAndRunReturnsZero) {
    TestApplication app;
    char program[] = "program";
    char* arguments[] = {program, program, program};
    EXPECT_EQ(app.processArguments(3, arguments), 3);
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.openFile(nullptr), 1);
    EXPECT_EQ(app.referenceCount(), 1) << "the process's application holds itself";
}
