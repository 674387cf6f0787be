/*
 * Writes live objects as the JSON text of a scene or a template. A Saver works in two passes: its
 * constructor walks the hierarchies, notes which game object owns each runtime id and gives file
 * ids to the objects that fields refer to; object then writes the tree recursively through
 * component, value and reference. The first pass must be complete before writing starts, because a
 * field may refer to an object that comes later. Values equal to the defaults are left out, and
 * references that cannot be expressed become null with a warning, returned beside the text.
 */
#include "runtime/data/saver.h"

#include "runtime/core/layers.h"
#include "runtime/data/json_util.h"
#include "runtime/data/loader.h"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace rt::data {

using reflect::Kind;
using reflect::ObjectId;
using reflect::TypeDesc;
using reflect::Value;
using Out = nlohmann::ordered_json;

namespace {

// Floats as their shortest decimal form, so 0.1f is written as 0.1 and reads back the same.
Out number(float f) { return Out(std::stod(fmt::format("{}", f))); }

// Puts the index in the upper 32 bits and the generation below it: index 2, generation 5 gives
// 0x200000005. Ids that share an index but differ in generation therefore stay distinct.
uint64_t key(ObjectId id) { return (uint64_t(id.index) << 32) | id.generation; }

// Names from below `from` down to `to`, found by walking up the parents and prepending. For Hand
// under Arm under the root it gives "Arm/Hand"; when both are the same transform it is empty.
std::string childPath(const Transform& from, const Transform& to) {
    std::string path;
    for (const Transform* t = &to; t && t != &from; t = t->parent())
        path = t->gameObject().name + (path.empty() ? "" : "/" + path);
    return path;
}

class Saver {
public:
    explicit Saver(const std::vector<const GameObject*>& roots) {
        // All roots are collected before ids are given out, since a field in the first root may
        // point into the last.
        for (const GameObject* r : roots) collect(*r);
        // Every object that a field refers to gets an id, unique by its name.
        std::set<std::string> taken;
        for (const GameObject* g : order_)
            for (const auto& c : g->components())
                reflect::forEachRef(*c->type().fields, c->type().self(c.get()), [&](const TypeDesc& t, void* p) {
                    auto it = owner_.find(key(t.getId(p)));
                    // Null references, assets and objects outside the saved roots have no owner
                    // here; an object met before keeps its first id.
                    if (it == owner_.end() || ids_.count(it->second)) return;
                    std::string id = it->second->name.empty() ? "object" : it->second->name;
                    // Two referenced objects named Lamp become "Lamp" and "Lamp_2", in the order
                    // the references are met. The loop goes on past suffixed names that are
                    // already taken.
                    for (int n = 2; taken.count(id); ++n) id = (it->second->name.empty() ? "object" : it->second->name) + "_" + std::to_string(n);
                    taken.insert(id);
                    ids_[it->second] = id;
                });
    }

    Out object(const GameObject& g, const std::string& pointer) {
        Out j = Out::object();
        j["name"] = g.name;
        if (auto it = ids_.find(&g); it != ids_.end()) j["id"] = it->second;
        if (g.tag != "Untagged") j["tag"] = g.tag;
        if (g.layer != 0) {
            // The name comes from the layer names in force while saving; an unnamed layer is
            // written as its number.
            const std::string& name = Layers::layerToName(g.layer);
            j["layer"] = name.empty() ? Out(g.layer) : Out(name);
        }
        // Only the object's own flag is stored, so a child under an inactive parent is not marked
        // inactive itself.
        if (!g.activeSelf()) j["active"] = false;
        Out t = transform(g.transform());
        if (!t.empty()) j["transform"] = std::move(t);
        Out comps = Out::array();
        // size() is read before the push, so it is the index the new element will have, and the
        // pointer in a warning matches the written file. The children below work the same way.
        for (const auto& c : g.components()) comps.push_back(component(*c, detail::child(detail::child(pointer, "components"), comps.size())));
        if (!comps.empty()) j["components"] = std::move(comps);
        Out children = Out::array();
        for (const Transform* c : g.transform().children())
            children.push_back(object(c->gameObject(), detail::child(detail::child(pointer, "children"), children.size())));
        if (!children.empty()) j["children"] = std::move(children);
        return j;
    }

    std::vector<std::string> warnings;

private:
    // Maps the ids of the game object, its transform and its components to the same object, so a
    // reference to any of them leads to one file id. Parents come before their children in order_.
    void collect(const GameObject& g) {
        order_.push_back(&g);
        owner_[key(g.id())] = &g;
        owner_[key(g.transform().id())] = &g;
        for (const auto& c : g.components()) owner_[key(c->id())] = &g;
        for (const Transform* c : g.transform().children()) collect(c->gameObject());
    }

    // v must point to n floats in a row; callers pass the address of a vector's first member.
    static Out vec(const float* v, int n) {
        Out a = Out::array();
        for (int i = 0; i < n; ++i) a.push_back(number(v[i]));
        return a;
    }

    // Euler degrees to a thousandth when they give back the same rotation (then saving again
    // writes the same numbers), the quaternion otherwise.
    static Out rotation(const Quaternion& q) {
        Vector3 e = math::eulerAngles(q);
        for (int i = 0; i < 3; ++i) e[i] = std::round(e[i] * 1000.0f) / 1000.0f;
        Quaternion back = math::euler(e);
        // q and -q are the same rotation, so the absolute value of the dot product is compared
        // with 1.
        if (std::fabs(std::fabs(glm::dot(back, q)) - 1.0f) < 1e-7f) {
            Out a = Out::array();
            // Rounded again as double, because a widened float shows its error: 0.1f is about
            // 0.1000000015, times 1000 rounds to 100, and dividing gives 0.1.
            for (int i = 0; i < 3; ++i) a.push_back(std::round(double(e[i]) * 1000.0) / 1000.0 + 0.0);  // no -0
            return a;
        }
        // Copied member by member, so the written order is x, y, z, w whatever the memory layout
        // of Quaternion.
        const float xyzw[4] = {q.x, q.y, q.z, q.w};
        return vec(xyzw, 4);
    }

    static Out transform(const Transform& t) {
        Out j = Out::object();
        if (t.localPosition() != Vector3(0.0f)) j["position"] = vec(&t.localPosition().x, 3);
        if (t.localRotation() != math::identity()) j["rotation"] = rotation(t.localRotation());
        if (t.localScale() != Vector3(1.0f)) j["scale"] = vec(&t.localScale().x, 3);
        return j;
    }

    Out component(const Component& c, const std::string& pointer) {
        Out j = Out::object();
        const ComponentType& type = c.type();
        j["type"] = type.name;
        if (!c.enabled()) j["enabled"] = false;
        // The constructor's values decide what needs writing.
        std::unique_ptr<Component> defaults(type.create ? type.create() : nullptr);
        Out fields = Out::object();
        // The const is cast away for the reflection calls, which work on mutable pointers; the
        // saver only reads through them.
        void* self = type.self(const_cast<Component*>(&c));
        for (const reflect::FieldDesc& f : type.fields->fields) {
            if (f.state) continue;  // the loader refuses it
            std::string at = detail::child(detail::child(pointer, "fields"), f.name);
            Out v = value(*f.type, f.access(self), at, true);
            if (defaults) {
                std::vector<std::string> kept;
                // Warnings gathered so far are set aside while the default is converted and
                // swapped back afterwards, so nothing about the throwaway component is reported.
                kept.swap(warnings);
                Out d = value(*f.type, f.access(type.self(defaults.get())), at, false);
                kept.swap(warnings);
                // Compared as JSON and as a whole: a record with one changed member is written
                // with all its non-state members. A reference that was written as null equals a
                // null default and is skipped here, yet its warning remains.
                if (v == d) continue;
            }
            fields[f.name] = std::move(v);
        }
        if (!fields.empty()) j["fields"] = std::move(fields);
        return j;
    }

    // Converts one reflected value. Records and lists recurse and references go through their id,
    // all before t.read, which is left for the plain kinds. `pointer` follows the nesting and
    // serves only the warnings.
    Out value(const TypeDesc& t, void* p, const std::string& pointer, bool warn) {
        switch (t.kind) {
            case Kind::Record: {
                Out j = Out::object();
                for (const reflect::FieldDesc& f : t.fields)
                    if (!f.state) j[f.name] = value(*f.type, f.access(p), detail::child(pointer, f.name), warn);
                return j;
            }
            case Kind::List: {
                Out j = Out::array();
                size_t n = t.size(p);
                for (size_t i = 0; i < n; ++i) j.push_back(value(*t.element, t.at(p, i), detail::child(pointer, i), warn));
                return j;
            }
            case Kind::Ref: return reference(t, t.getId(p), pointer, warn);
            default: break;
        }
        Value v = t.read(p);
        switch (t.kind) {
            case Kind::Bool: return Out(*v.get<bool>());
            case Kind::Int: return Out(*v.get<int64_t>());
            case Kind::Float: return number(*v.get<float>());
            case Kind::Double: return Out(*v.get<double>());
            case Kind::String: return Out(*v.get<std::string>());
            case Kind::Vector2: return vec(&v.get<Vector2>()->x, 2);
            case Kind::Vector3: return vec(&v.get<Vector3>()->x, 3);
            case Kind::Vector4: return vec(&v.get<Vector4>()->x, 4);
            case Kind::Quaternion: {
                const Quaternion& q = *v.get<Quaternion>();
                const float xyzw[4] = {q.x, q.y, q.z, q.w};
                // Quaternion fields keep their four numbers; the Euler form is used for the
                // transform's rotation only.
                return vec(xyzw, 4);
            }
            case Kind::Color: return vec(&v.get<Color>()->r, 4);
            case Kind::Enum: {
                int64_t n = *v.get<int64_t>();
                const reflect::EnumName* e = t.findEnum(n);
                // A number without a matching enum name is written as it is, so the value is not
                // lost.
                return e ? Out(e->name) : Out(n);
            }
            default: return Out();
        }
    }

    // Writes a reference as an asset path, a file id, or a template path with an optional child
    // path. An id that no longer finds an object gives null without a warning.
    Out reference(const TypeDesc& t, ObjectId id, const std::string& pointer, bool warn) {
        Object* o = Object::find(id);
        if (!o) return Out();
        if (auto* a = dynamic_cast<Asset*>(o)) return Out{{"asset", a->path}};
        const GameObject* g = nullptr;
        const Component* comp = dynamic_cast<const Component*>(o);
        bool isTransform = dynamic_cast<const Transform*>(o) != nullptr;
        // Components and transforms are reduced to their game object, as file ids and template
        // paths name only those.
        if (comp) g = &comp->gameObject();
        else if (isTransform) g = &static_cast<const Transform*>(o)->gameObject();
        else g = dynamic_cast<const GameObject*>(o);
        if (!g) return Out();

        Out j = Out::object();
        // Ids are tried before the template case, so when a template itself is saved, references
        // within it stay local instead of naming its file.
        if (auto it = ids_.find(g); it != ids_.end()) {
            j["object"] = it->second;
        } else if (g->isTemplate()) {
            const Transform& root = *const_cast<GameObject*>(g)->transform().root();
            std::string path = templatePath(root.gameObject());
            if (path.empty()) {
                if (warn) warnings.push_back(detail::shown(pointer) + ": template " + root.gameObject().name + " was not loaded from a file; written as null");
                return Out();
            }
            j["template"] = path;
            // The path is left out for the template's root; for Hand under Arm it is "Arm/Hand".
            if (&root != &g->transform()) j["path"] = childPath(root, g->transform());
        } else {
            if (warn) warnings.push_back(detail::shown(pointer) + ": " + g->name + " is outside the saved objects; written as null");
            return Out();
        }
        // The parts so far name only a game object, so a component field adds the type to pick on
        // it. Transform is written literally because it is not reached through comp.
        if (t.refTarget == reflect::RefTarget::Component) j["component"] = isTransform ? "Transform" : comp->type().name;
        return j;
    }

    std::vector<const GameObject*> order_;
    std::map<uint64_t, const GameObject*> owner_;
    // Keyed by address, so the objects must stay alive and in place until writing is done.
    std::map<const GameObject*, std::string> ids_;
};

}  // namespace

SaveResult saveScene(const std::vector<const GameObject*>& roots) {
    Saver s(roots);
    Out objects = Out::array();
    for (const GameObject* r : roots) objects.push_back(s.object(*r, detail::child("/objects", objects.size())));
    Out doc = Out::object();
    doc["objects"] = std::move(objects);
    // Warnings are moved out last, after every object call has had its chance to add one.
    return {doc.dump(2), std::move(s.warnings)};
}

// Uses the same Saver with a single root, so references to objects outside that root's hierarchy
// get no file id.
SaveResult saveTemplate(const GameObject& root) {
    Saver s({&root});
    Out doc = Out::object();
    doc["root"] = s.object(root, "/root");
    return {doc.dump(2), std::move(s.warnings)};
}

}  // namespace rt::data
