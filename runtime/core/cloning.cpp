// Cloning a hierarchy: objects and components copied through their registered fields, with
// references inside the hierarchy remapped to the clone's own objects.

#include "runtime/core/engine.h"

#include "runtime/core/engine_internal.h"
#include "runtime/core/log.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace rt {

// ---- cloning ----------------------------------------------------------------------------------

GameObject* Engine::instantiate(const GameObject& original, Transform* parent) {
    // The clone stays inactive until it has its parent; setActive then gives it the original's own
    // active flag.
    GameObject* root = cloneInactive(original);
    if (parent) root->transform_.setParent(parent, false);
    root->setActive(original.activeSelf_);
    return root;
}

GameObject* Engine::instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                                Transform* parent) {
    // Placed before its components wake, as they may read their position in awake.
    GameObject* root = cloneInactive(original);
    // The parent comes first, so that position and rotation are set with the clone already in its
    // final place in the hierarchy.
    if (parent) root->transform_.setParent(parent, false);
    root->transform_.setPosition(position);
    root->transform_.setRotation(rotation);
    root->setActive(original.activeSelf_);
    return root;
}

// Works in three passes: build the tree while noting old and new ids, copy fields and remap
// references, then register the components. The root is returned inactive for the caller to place
// and activate.
GameObject* Engine::cloneInactive(const GameObject& original) {
    std::unordered_map<uint64_t, ObjectId> remap;
    // Packs both halves of an id into one number, so index 3 of generation 2 becomes
    // 0x0000000300000002 and a reused index is not mistaken for its earlier holder.
    auto key = [](ObjectId id) { return (uint64_t(id.index) << 32) | id.generation; };
    std::vector<std::pair<const Component*, Component*>> comps;

    // Built without lifecycle calls, so nothing runs before the fields are in place.
    std::function<GameObject*(const GameObject&, Transform*)> build = [&](const GameObject& src, Transform* into) {
        GameObject* g = createObject(src.name);
        g->tag = src.tag;
        g->layer = src.layer;
        g->activeSelf_ = src.activeSelf_;
        remap[key(src.id())] = g->id();
        remap[key(src.transform_.id())] = g->transform_.id();
        g->transform_.localPosition_ = src.transform_.localPosition_;
        g->transform_.localRotation_ = src.transform_.localRotation_;
        g->transform_.localScale_ = src.transform_.localScale_;
        if (into) {
            // A child has to leave the root list before it is linked under its parent, or it would
            // stand in both.
            auto& roots = rootsOf(*g);
            roots.erase(std::remove(roots.begin(), roots.end(), &g->transform_), roots.end());
            g->transform_.parent_ = into;
            into->children_.push_back(&g->transform_);
        }
        for (const auto& c : src.components_) {
            if (c->destroyed_) continue;
            // A component that cannot be created is skipped and the rest is still cloned. It gets
            // no remap entry, so references to it keep naming the original.
            if (!c->type_->create) {
                log::error("Engine: component {} cannot be cloned (no default constructor)", c->type_->name);
                continue;
            }
            Component* copy = c->type_->create();
            copy->gameObject_ = g;
            copy->type_ = c->type_;
            copy->enabled_ = c->enabled_;
            g->components_.emplace_back(copy);
            remap[key(c->id())] = copy->id();
            comps.push_back({c.get(), copy});
        }
        for (Transform* child : src.transform_.children_) build(child->gameObject(), &g->transform_);
        return g;
    };

    GameObject* root = build(original, nullptr);
    // Overrides the flag copied in build for the root alone; children keep their own flags.
    root->activeSelf_ = false;
    root->name = original.name + "(Clone)";

    // Starts only when the whole tree exists, so a field can refer to an object built later than
    // its owner.
    for (auto& [from, to] : comps) {
        const reflect::TypeDesc& t = *from->type_->fields;
        void* dst = to->type_->self(to);
        void* src = from->type_->self(const_cast<Component*>(from));
        for (const reflect::FieldDesc& f : t.fields)
            if (f.type->copy) f.type->copy(f.access(dst), f.access(src));
        reflect::forEachRef(t, dst, [&](const reflect::TypeDesc& rt, void* p) {
            // Ids not found here lie outside the cloned hierarchy and are left alone, so the clone
            // shares those objects with the original.
            auto it = remap.find(key(rt.getId(p)));
            if (it != remap.end()) rt.setId(p, it->second);
        });
        // This component's fields are copied and remapped by now, but those of components later in
        // the list are not.
        to->onCloned(*from);
    }
    // A separate loop, so no component is registered while another still lacks its fields.
    for (auto& [from, to] : comps) registerComponent(*to);
    return root;
}

}  // namespace rt
