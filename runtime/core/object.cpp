/*
 * Gives each object a table slot and an id on construction, and frees the slot on destruction.
 */
#include "runtime/core/object.h"

namespace rt {

Object::Object(ObjectKind kind) : kind_(kind) {
    detail::ObjectTable& t = detail::objectTable();
    uint32_t index;
    if (!t.free.empty()) {
        index = t.free.back();
        t.free.pop_back();
    } else {
        index = uint32_t(t.slots.size());
        t.slots.push_back(detail::ObjectSlot{});
    }
    detail::ObjectSlot& s = t.slots[index];
    s.object = this;
    // Reuse raises the generation, so old ids stop matching. On wrap-around it skips 0: 0xffffffff
    // is followed by 1.
    s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
    id_ = ObjectId{index, s.generation};
}

Object::~Object() {
    detail::ObjectTable& t = detail::objectTable();
    detail::ObjectSlot& s = t.slots[id_.index];
    s.object = nullptr;
    t.free.push_back(id_.index);
}

}  // namespace rt
