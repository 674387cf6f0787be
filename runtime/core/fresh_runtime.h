#pragma once
// Hooks that modules add to every fresh runtime a host makes (project settings, scripted input,
// texture caches ...). They live here, below every module that adds one, so that no module has to
// include the host to be set up by it. The host runs them after Engine::reset().

namespace rt {

using FreshRuntimeHook = void (*)();

// Registers `hook` from a static initialiser; hooks run in registration order.
struct FreshRuntimeRegistrar {
    explicit FreshRuntimeRegistrar(FreshRuntimeHook hook);
};

// Runs every registered hook, in registration order.
void runFreshRuntimeHooks();

}  // namespace rt
