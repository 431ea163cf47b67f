#include "PathCopies.h"

#include <cstring>
#include <new>

namespace qvrcmp {

namespace {

// One allocation per copy: the link, then the text.  The list is walked by
// address only, so a pointer that is not ours is never dereferenced.
struct Node {
    Node* next;
    char* text() { return reinterpret_cast<char*>(this + 1); }
};

Node* live = nullptr;

}  // namespace

char* PathCopies::make(const char* path) {
    const std::size_t n = std::strlen(path) + 1;
    auto* bytes = new (std::nothrow) unsigned char[sizeof(Node) + n];
    if (!bytes) return nullptr;
    Node* node = new (bytes) Node{live};
    std::memcpy(node->text(), path, n);
    live = node;
    return node->text();
}

bool PathCopies::holds(const void* p) {
    if (!p) return false;
    for (Node* node = live; node; node = node->next)
        if (node->text() == p) return true;
    return false;
}

bool PathCopies::release(const void* p) {
    if (!p) return false;
    for (Node** link = &live; *link; link = &(*link)->next) {
        Node* node = *link;
        if (node->text() != p) continue;
        *link = node->next;
        delete[] reinterpret_cast<unsigned char*>(node);
        return true;
    }
    return false;
}

}  // namespace qvrcmp
