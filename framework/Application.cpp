/*
 * Keeps the process's single application object and its registry of process-wide entities, matched
 * by key-text address. Constructing an Application records it as the current one and gives it a
 * reference it never releases. The loader's hooks (processArguments, run, openFile, reportError,
 * quit) do almost nothing here. The registry holds one reference per entry; registerEntity
 * replaces an entry in place, while unregisterEntity and terminate drop entries without releasing
 * them.
 */
#include "Application.h"

namespace framework {

namespace {
Application* application = nullptr;
}  // namespace

Application::Application() {
    application = this;
    addRef(this);
}

Application::~Application() {
    // A later application may have replaced this one; it is then left as the current one.
    if (application == this) application = nullptr;
}

Application* Application::current() { return application; }

int Application::processArguments(int count, char**) { return count; }

int Application::run() { return 0; }

void Application::terminate() { registry_.clear(); }

void Application::terminateOnce() {
    if (terminated_) return;
    terminated_ = true;
    terminate();
}

void Application::quit() {}

int Application::openFile(File*) { return 1; }

void Application::reportError(int) {}

Object* Application::findEntity(const Key& key) const {
    // Keys match by the address of their text, not its characters, and the oldest entry wins.
    for (int i = 0; i < registry_.count(); ++i)
        if (registry_.at(i).key == key.text()) return registry_.at(i).entity;
    return nullptr;
}

bool Application::append(const char* key, Object* entity) {
    try {
        registry_.append({key, entity});
    } catch (int) {
        // The reference is taken only after a successful append, so a failed append leaves the
        // entity's count as it was.
        return false;  // out of memory: left unregistered
    }
    addRef(entity);
    return true;
}

bool Application::addEntity(Object* entity) { return entity && append(nullptr, entity); }

void Application::registerEntity(Object* entity, const Key& key) {
    if (!entity) return;
    for (int i = 0; i < registry_.count(); ++i) {
        Entry& entry = registry_.at(i);
        if (entry.key != key.text()) continue;
        Object* old = entry.entity;
        // Registering the same entity again takes no second reference.
        if (old == entity) return;
        entry.entity = entity;
        addRef(entity);
        // The entry already points at the new entity when the old one is released, so code run by
        // that release sees the new entry.
        releaseObject(old);
        return;
    }
    append(key.text(), entity);
}

void Application::unregisterEntity(Object* entity) {
    // Walking backwards keeps removeAt from skipping the entry that slides into a removed slot.
    for (int i = registry_.count() - 1; i >= 0; --i)
        if (registry_.at(i).entity == entity) registry_.removeAt(i);
}

void* Application::lookup(const Key& key) {
    Object* entity = findEntity(key);
    // The same key is passed on, so the registered entity answers for itself.
    return entity ? entity->lookup(key) : nullptr;
}

}  // namespace framework
