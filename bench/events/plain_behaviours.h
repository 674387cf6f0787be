#pragma once
// Plain C++ behaviours for the dispatch baselines: a base with a virtual update, and objects of a
// type made in another file, so that a loop over them makes real virtual calls (the compiler
// cannot see which update runs, as with a game's behaviours behind a base class).

#include <memory>

namespace bench {

struct Behaviour {
    virtual ~Behaviour() = default;
    virtual void update() = 0;
};

std::unique_ptr<Behaviour> makeOutOfSightSpinner();

}  // namespace bench
