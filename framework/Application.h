// The application object: the process's root, driven by the loader
// (processArguments, openFile per document, run, terminate), and the keeper of
// the entity registry through which process-wide services are found and kept
// alive.
//
// A program makes exactly one, as a static object of a class derived from
// Application; constructing it makes it the process's application, which
// holds one reference to it, so releases never destroy it.  User-interface
// thread only.
#pragma once

#include "File.h"
#include "Key.h"
#include "List.h"
#include "Model.h"
#include "Ref.h"

namespace framework {

class Application : public ModelObject {
public:
    Application();
    ~Application() override;

    // The process's application, or null.
    static Application* current();

    // Answers n: the loader opens arguments 1 to count - n as documents.  The
    // default answers the count (nothing opened).
    virtual int processArguments(int count, char** arguments);
    // The main loop; answers the exit code.  Default: 0 at once.
    virtual int run();
    // Called after run.  Default: empties the registry, without releasing the
    // entities (the services' plain singleton pointers stay valid until exit).
    virtual void terminate();
    // terminate, the first time only: the end of the user's session runs it
    // early, and the loader's own call afterwards is skipped.
    void terminateOnce();
    // Asks the program to end.  Default: nothing.
    virtual void quit();
    // Opens one document; 0 stops the loader's walk over the arguments.
    // Default: 1.
    virtual int openFile(File* file);
    // Shows or logs a failure the main loop caught.  Default: nothing.
    virtual void reportError(int code);

    // The entity registered under `key` (the oldest such entry), or null.
    Object* findEntity(const Key& key) const;
    // Appends an entry without key (never found by key), taking a reference.
    // Never throws: false when memory ran out and nothing was registered (an
    // entry without key cannot be looked for afterwards, so the caller that
    // must keep the entity alive learns it here).
    bool addEntity(Object* entity);
    // Registers `entity` under `key`, replacing (and releasing) an entity
    // already registered there.  When memory runs out nothing is registered.
    void registerEntity(Object* entity, const Key& key);
    // Removes every entry of `entity`, newest first; its references are not
    // released (the entity is usually on its way out).
    void unregisterEntity(Object* entity);
    // The registered entity's own answer to `key`; null when none is registered.
    void* lookup(const Key& key) override;

    File* programFile() const { return programFile_.get(); }
    void setProgramFile(File* file) { programFile_.assign(file); }

private:
    struct Entry {
        const char* key;  // the key's text address; null for an entry without key
        Object* entity;   // one reference held, until terminate empties the registry
        bool operator==(const Entry& other) const { return key == other.key && entity == other.entity; }
    };
    bool append(const char* key, Object* entity);

    Ref<File> programFile_;
    bool terminated_ = false;
    List<Entry> registry_;
};

}  // namespace framework
