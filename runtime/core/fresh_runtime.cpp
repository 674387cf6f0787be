#include "runtime/core/fresh_runtime.h"

#include <vector>

namespace rt {

namespace {
// A function-local list: registrars run from static initialisers of other files.
std::vector<FreshRuntimeHook>& hooks() {
    static std::vector<FreshRuntimeHook> h;
    return h;
}
}  // namespace

FreshRuntimeRegistrar::FreshRuntimeRegistrar(FreshRuntimeHook hook) { hooks().push_back(hook); }

void runFreshRuntimeHooks() {
    for (FreshRuntimeHook h : hooks()) h();
}

}  // namespace rt
