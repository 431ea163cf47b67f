/*
 * Keeps the binding in one process-wide atomic pointer; unregistering clears it only while the
 * given binding is still the one stored.
 */
#include "RawFileBinding.h"

#include <atomic>

namespace toolkit {

namespace {
std::atomic<RawFileBinding*> g_binding{nullptr};
}

RawFileBinding* rawFileBinding() { return g_binding.load(); }

void registerRawFileBinding(RawFileBinding* binding) { g_binding.store(binding); }

void unregisterRawFileBinding(RawFileBinding* binding) {
    RawFileBinding* expected = binding;
    g_binding.compare_exchange_strong(expected, nullptr);
}

}  // namespace toolkit
