#pragma once
// Writes the name of every raise of the chosen no-payload events into a list, and takes its
// callbacks out again when it goes: the registries outlive each test.

#include "game/core/events.h"

#include <string>
#include <vector>

class BusJournal {
public:
    explicit BusJournal(std::vector<std::string> eventNames) {
        for (const std::string& n : eventNames) {
            auto* e = static_cast<Kestrune::Event<>*>(Kestrune::Events::find(n));
            if (!e || e->payload() != Kestrune::Payload::None) throw std::invalid_argument(n);
            *e += handler(*e);
            events_.push_back(e);
        }
    }
    ~BusJournal() {
        for (Kestrune::Event<>* e : events_) *e -= handler(*e);
    }
    BusJournal(const BusJournal&) = delete;
    BusJournal& operator=(const BusJournal&) = delete;

    std::vector<std::string> names;

private:
    Kestrune::Handler<> handler(Kestrune::Event<>& e) {
        return Kestrune::Callback::keyed<>(this, [this, &e] { names.emplace_back(e.name); });
    }
    std::vector<Kestrune::Event<>*> events_;
};
