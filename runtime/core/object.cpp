#include "runtime/core/object.h"

#include <vector>

namespace rt {

namespace {

struct Slot {
    Object* object = nullptr;
    uint32_t generation = 0;
};

struct Table {
    std::vector<Slot> slots{Slot{}};  // slot 0 is never used, so ObjectId{} is "none"
    std::vector<uint32_t> free;
};

// Never destroyed: caches of assets are static objects too, and may be torn down after this
// table would be at exit.
Table& table() {
    static Table* t = new Table;
    return *t;
}

}  // namespace

Object::Object() {
    Table& t = table();
    uint32_t index;
    if (!t.free.empty()) {
        index = t.free.back();
        t.free.pop_back();
    } else {
        index = uint32_t(t.slots.size());
        t.slots.push_back(Slot{});
    }
    Slot& s = t.slots[index];
    s.object = this;
    s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
    id_ = ObjectId{index, s.generation};
}

Object::~Object() {
    Table& t = table();
    Slot& s = t.slots[id_.index];
    s.object = nullptr;
    t.free.push_back(id_.index);
}

Object* Object::find(ObjectId id) {
    if (!id.valid()) return nullptr;
    Table& t = table();
    if (id.index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}

}  // namespace rt
