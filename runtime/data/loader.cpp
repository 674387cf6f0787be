/*
 * Builds scenes and templates from JSON files into live engine objects. A FileBuild first creates
 * every object and component of one file, keeping them from running, and only then writes the
 * component fields, so that a reference may name an object further down. If anything fails it
 * destroys what it made and throws a Refusal, and the public functions turn that into an error
 * text. Templates are built once and cached by normalised file, then cloned for instances or
 * pointed at by references; since a template can need others, building may nest, and the list of
 * templates in progress catches cycles.
 */
#include "runtime/data/loader.h"

#include "runtime/core/content.h"
#include "runtime/core/engine.h"
#include "runtime/data/assets.h"
#include "runtime/data/field_writer.h"

#include <filesystem>
#include <map>
#include <optional>

namespace rt::data {

using namespace detail;
using reflect::ObjectId;
using reflect::RefTarget;
using reflect::TypeDesc;

namespace {

// The key decides whether two entries are the same template; the path is there only to be shown in
// the message about a cycle.
struct LoadingTemplate {
    std::string key;   // resolved, normalised file
    std::string path;  // as written
};

struct State {
    // Empty until setContentRoot is called or contentRoot first needs the default.
    std::optional<std::string> root;
    struct Cached {
        Ref<GameObject> root;
        std::string path;  // as written in files
    };
    std::map<std::string, Cached> templates;
    std::vector<LoadingTemplate> loading;  // templates being built, outermost first
};

State& state() {
    static State s;
    return s;
}

// Works on the text without touching the disk, so "a/./b.json" and "a/b.json" give one key whether
// or not the file exists.
std::string normalised(const std::string& file) { return std::filesystem::path(file).lexically_normal().string(); }

bool isFile(const std::string& file) {
    // With an error code the query gives false on a file system error where the other overload
    // would throw.
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

GameObject* templateFor(const std::string& path, const std::string& pointer);

// One file being built. Holds what it made so far, so that a refusal can take it all back.
class FileBuild final : public ReferenceResolver {
public:
    FileBuild(std::string file, bool asTemplate) : file_(std::move(file)), template_(asTemplate) {}

    // Builds everything and writes every field; throws Refusal after taking back what it made.
    void build(const Json& doc) {
        try {
            if (!doc.is_object()) throw Fault("", "expected an object, got " + got(doc));
            // The two kinds of file differ in shape: a template must have exactly one "root",
            // while a scene has a list of "objects" and, without it, builds nothing.
            if (template_) {
                checkKeys(doc, "", {"root"});
                const Json* root = member(doc, "root");
                if (!root) throw Fault("", "a template needs its \"root\" object");
                buildObject(*root, "/root", nullptr);
            } else {
                checkKeys(doc, "", {"objects"});
                if (const Json* objects = member(doc, "objects")) {
                    if (!objects->is_array()) throw Fault("/objects", "expected an array of objects, got " + got(*objects));
                    for (size_t i = 0; i < objects->size(); ++i)
                        buildObject((*objects)[i], child("/objects", i), nullptr);
                }
            }
            // By now each id in the file is registered, so resolve finds objects in either
            // direction. A template first needed by a reference is built by a FileBuild of its
            // own, so this list does not change while it is walked.
            for (const PendingComponent& pc : components_) {
                Component* c = pc.component.get();
                writeValue(*pc.fields, *c->type().fields, c->type().self(c), pc.pointer, *this);
            }
        } catch (const Fault& f) {
            // The fault knows its place but not its file, which is added here. A Refusal comes
            // from a nested template and already names that template's file, so it is rethrown as
            // it is. Both derive from std::exception, so the general handler has to come last.
            takeBack();
            throw Refusal(refusal(file_, f.pointer, f.what()));
        } catch (const Refusal&) {
            takeBack();
            throw;
        } catch (const std::exception& e) {
            takeBack();
            throw Refusal(file_ + ": " + e.what());
        }
    }

    // Gives each scene root its authored active flag: awake and onEnable run from here.
    std::vector<GameObject*> activate() {
        // Runs after build has succeeded, so code started by an activation finds the whole file
        // wired. That code may also destroy another root, hence the null check. Template roots are
        // returned without being activated; placeObject has already set their flag.
        std::vector<GameObject*> out;
        for (auto& [ref, active] : roots_) {
            GameObject* g = ref.get();
            if (!g) continue;
            if (!template_ && active) g->setActive(true);
            out.push_back(g);
        }
        return out;
    }

    ObjectId resolve(const Json& j, const TypeDesc& t, const std::string& pointer) override;

private:
    // The fields of a component, put off until all objects exist. The pointer leads into the
    // parsed document, which therefore has to outlive the build.
    struct PendingComponent {
        const Json* fields;
        std::string pointer;
        Ref<Component> component;
    };
    // Remembers where an id was given, so that a duplicate can name the first place.
    struct Id {
        Ref<GameObject> object;
        std::string pointer;
    };

    void buildObject(const Json& j, const std::string& pointer, Transform* parent);
    void buildInstance(const Json& j, const std::string& pointer, Transform* parent);
    void buildOverride(GameObject& g, const std::string& templ, const Json& j, const std::string& pointer,
                       std::map<std::string, size_t>& seen);
    void placeObject(GameObject& g, bool active, Transform* parent);
    void registerId(const Json& j, const std::string& pointer, GameObject& g);
    void buildComponent(GameObject& g, const Json& j, const std::string& pointer);
    void readTransform(Transform& t, const Json& j, const std::string& pointer);

    void takeBack() {
        // Only objects without a parent are destroyed here; those below are left to go with their
        // root. A null reference stands for an object already gone, such as the holder that
        // buildInstance destroys itself.
        Engine& engine = Engine::instance();
        for (auto& ref : created_)
            if (GameObject* g = ref.get(); g && !g->transform().parent()) engine.destroyImmediate(g);
        created_.clear();
        roots_.clear();
    }

    std::string file_;
    bool template_;
    // Each object is added right after it is made, the temporary holders of instances included, so
    // that takeBack can reach it whatever fails next.
    std::vector<Ref<GameObject>> created_;
    std::vector<std::pair<Ref<GameObject>, bool>> roots_;  // with the authored active flag
    // Holds the ids of this file only. Ids inside a template belong to the FileBuild that read it,
    // so a file cannot name them through an instance.
    std::map<std::string, Id> ids_;
    std::vector<PendingComponent> components_;
};

// Transforms and the values of settings files hold no references.
class NoReferences final : public ReferenceResolver {
public:
    ObjectId resolve(const Json&, const TypeDesc&, const std::string& pointer) override {
        throw Fault(pointer, "references are not allowed here");
    }
};

void FileBuild::placeObject(GameObject& g, bool active, Transform* parent) {
    if (parent) {
        // Attached before the flag is set: while still without a parent, an object set active
        // could start to run at once.
        g.transform().setParent(parent, false);
        g.setActive(active);  // under an inactive root or a template: nothing runs yet
    } else {
        // A scene root is made inactive whatever the file says, and its authored flag waits in
        // roots_ for activate. A template root takes its flag now, because buildInstance later
        // reads it with activeSelf.
        g.setActive(template_ && active);
        roots_.push_back({&g, active});
    }
}

// The id is optional. An empty one is refused, as resolve would refuse a reference to it.
void FileBuild::registerId(const Json& j, const std::string& pointer, GameObject& g) {
    const Json* id = member(j, "id");
    if (!id) return;
    std::string at = child(pointer, "id");
    if (!id->is_string() || id->get_ref<const std::string&>().empty())
        throw Fault(at, "expected a non-empty string, got " + got(*id));
    const std::string& name = id->get_ref<const std::string&>();
    if (auto it = ids_.find(name); it != ids_.end())
        throw Fault(at, "duplicate id \"" + name + "\" (first at " + it->second.pointer + ")");
    ids_[name] = Id{&g, at};
}

void FileBuild::buildObject(const Json& j, const std::string& pointer, Transform* parent) {
    if (!j.is_object()) throw Fault(pointer, "expected an object, got " + got(j));
    // An object with a "template" key is an instance and has its own set of allowed keys:
    // "children", "tag" and "layer" are refused there.
    if (j.contains("template")) return buildInstance(j, pointer, parent);
    checkKeys(j, pointer, {"name", "id", "tag", "layer", "active", "transform", "components", "children"});

    GameObject* g = Engine::instance().createObject(readString(j, pointer, "name", "GameObject"), template_);
    created_.push_back(g);
    // Placed before any component is added, so that a scene root is already inactive when
    // buildComponent runs. A child is attached to its parent at this point too and is covered by
    // the parent's state.
    placeObject(*g, readBool(j, pointer, "active", true), parent);
    registerId(j, pointer, *g);
    // Without a "tag", the object keeps the one the engine gave it; the layer below works the same
    // way.
    g->tag = readString(j, pointer, "tag", g->tag);
    if (const Json* layer = member(j, "layer")) g->layer = layerFrom(*layer, child(pointer, "layer"));
    if (const Json* t = member(j, "transform")) readTransform(g->transform(), *t, child(pointer, "transform"));

    if (const Json* comps = member(j, "components")) {
        std::string at = child(pointer, "components");
        if (!comps->is_array()) throw Fault(at, "expected an array of components, got " + got(*comps));
        for (size_t i = 0; i < comps->size(); ++i) buildComponent(*g, (*comps)[i], child(at, i));
    }
    if (const Json* children = member(j, "children")) {
        std::string at = child(pointer, "children");
        if (!children->is_array()) throw Fault(at, "expected an array of objects, got " + got(*children));
        // The recursion is bounded because parse has refused documents nested too deeply.
        for (size_t i = 0; i < children->size(); ++i) buildObject((*children)[i], child(at, i), &g->transform());
    }
}

// A clone of a cached template, placed like any object. It is cloned under an inactive holder
// so that nothing in it wakes before the whole file is wired.
void FileBuild::buildInstance(const Json& j, const std::string& pointer, Transform* parent) {
    checkKeys(j, pointer, {"template", "id", "name", "active", "transform", "components"});
    std::string at = child(pointer, "template");
    const Json& p = j["template"];
    if (!p.is_string() || p.get_ref<const std::string&>().empty())
        throw Fault(at, "expected the path of a template file, got " + got(p));
    std::string path = p.get<std::string>();
    checkContentPath(path, at);
    // The first use of a template reads and builds it here, in the middle of this file's build.
    // Its refusal passes through this build, which then takes back its own objects as well.
    GameObject* original = templateFor(path, at);

    Engine& engine = Engine::instance();
    GameObject* holder = engine.createObject("", template_);
    created_.push_back(holder);
    // Must come before instantiate, so that the clone is born under an inactive parent.
    holder->setActive(false);
    GameObject* g = engine.instantiate(*original, &holder->transform());
    created_.push_back(g);
    // The clone's own flag is cleared before it leaves the holder; otherwise an active clone would
    // wake on becoming a root. The holder can be destroyed only after the clone has moved out, or
    // the clone would go with it.
    g->setActive(false);
    g->transform().setParent(nullptr, false);
    engine.destroyImmediate(holder);

    // Name and active flag fall back to the template's own. The flag cannot be read from the
    // clone, which was just forced inactive.
    g->name = readString(j, pointer, "name", original->name);
    placeObject(*g, readBool(j, pointer, "active", original->activeSelf()), parent);
    registerId(j, pointer, *g);
    if (const Json* t = member(j, "transform")) readTransform(g->transform(), *t, child(pointer, "transform"));
    if (const Json* comps = member(j, "components")) {
        std::string cat = child(pointer, "components");
        if (!comps->is_array()) throw Fault(cat, "expected an array of component overrides, got " + got(*comps));
        std::map<std::string, size_t> seen;
        for (size_t i = 0; i < comps->size(); ++i) buildOverride(*g, path, (*comps)[i], child(cat, i), seen);
    }
}

// The n-th override of a type goes to the n-th component of that type on the instance's root.
void FileBuild::buildOverride(GameObject& g, const std::string& templ, const Json& j, const std::string& pointer,
                              std::map<std::string, size_t>& seen) {
    if (!j.is_object()) throw Fault(pointer, "expected an object with the component's \"type\", got " + got(j));
    checkKeys(j, pointer, {"type", "enabled", "fields"});
    const Json* typeName = member(j, "type");
    std::string at = child(pointer, "type");
    if (!typeName) throw Fault(pointer, "a component override needs its \"type\"");
    if (!typeName->is_string()) throw Fault(at, "expected a component type name, got " + got(*typeName));
    const std::string& name = typeName->get_ref<const std::string&>();
    if (name == "Transform") throw Fault(at, "give the instance's pose as its \"transform\"");
    // Counts the overrides of this type seen so far. The third one for a type gets wanted = 2 and
    // so skips two matching components. The counter n moves only on a matching name, because the
    // name is compared first.
    size_t wanted = seen[name]++;
    Component* c = nullptr;
    size_t n = 0;
    for (const auto& own : g.components())
        if (own->type().name == name && n++ == wanted) {
            c = own.get();
            break;
        }
    if (!c) {
        // The earlier overrides of this type all found their component, so the number wanted is
        // also the number the root has: a failing second override reports "has only 1".
        if (wanted == 0) throw Fault(at, "the root of template " + templ + " has no " + name + " component");
        throw Fault(at, "the root of template " + templ + " has only " + std::to_string(wanted) + " " + name +
                            " component" + (wanted == 1 ? "" : "s"));
    }
    // Without the key, the instance keeps the state cloned from the template.
    if (member(j, "enabled")) c->setEnabled(readBool(j, pointer, "enabled", c->enabled()));
    if (const Json* fields = member(j, "fields")) {
        std::string fat = child(pointer, "fields");
        if (!fields->is_object()) throw Fault(fat, "expected an object with the fields of " + name + ", got " + got(*fields));
        // Queued like the fields of new components. Members not listed keep the values cloned from
        // the template.
        components_.push_back({fields, fat, c});
    }
}

void FileBuild::readTransform(Transform& t, const Json& j, const std::string& pointer) {
    if (!j.is_object()) throw Fault(pointer, "expected an object with position, rotation and scale, got " + got(j));
    checkKeys(j, pointer, {"position", "rotation", "scale"});
    // A pose holds no references, so it is written at once and not queued. Each part starts from
    // the current local value and is set only if given, so an instance keeps the rest of its
    // template's pose.
    NoReferences none;
    if (const Json* p = member(j, "position")) {
        Vector3 v = t.localPosition();
        writeValue(*p, *reflect::describe<Vector3>(), &v, child(pointer, "position"), none);
        t.setLocalPosition(v);
    }
    if (const Json* r = member(j, "rotation")) {
        Quaternion q = t.localRotation();
        writeValue(*r, *reflect::describe<Quaternion>(), &q, child(pointer, "rotation"), none);
        // Compares the squared length, so the limit is a length of about 0.000001. A quaternion of
        // zeros describes no rotation and could not be normalised.
        if (glm::dot(q, q) < 1e-12f) throw Fault(child(pointer, "rotation"), "a rotation quaternion cannot be zero");
        t.setLocalRotation(q);
    }
    if (const Json* s = member(j, "scale")) {
        Vector3 v = t.localScale();
        writeValue(*s, *reflect::describe<Vector3>(), &v, child(pointer, "scale"), none);
        t.setLocalScale(v);
    }
}

void FileBuild::buildComponent(GameObject& g, const Json& j, const std::string& pointer) {
    if (!j.is_object()) throw Fault(pointer, "expected an object with the component's \"type\", got " + got(j));
    checkKeys(j, pointer, {"type", "enabled", "fields"});
    const Json* typeName = member(j, "type");
    std::string at = child(pointer, "type");
    if (!typeName) throw Fault(pointer, "a component needs its \"type\"");
    if (!typeName->is_string()) throw Fault(at, "expected a component type name, got " + got(*typeName));
    const std::string& name = typeName->get_ref<const std::string&>();
    // The Transform comes with the object, so listing it as a component would ask for a second
    // one.
    if (name == "Transform") throw Fault(at, "every object has a Transform: give it as the object's \"transform\"");
    const ComponentType* type = ComponentRegistry::find(name);
    if (!type) throw Fault(at, "unknown component type \"" + name + "\"");
    // A type can be registered without a create function; such a type is known by name but cannot
    // be made from a file.
    if (!type->create) throw Fault(at, "component type " + name + " cannot be created from a file");

    Component* c = g.addComponent(*type);
    if (!c) throw Fault(at, "component type " + name + " could not be created");
    // Acts only on an authored false; otherwise the component keeps the state it was created with.
    if (!readBool(j, pointer, "enabled", true)) c->setEnabled(false);
    if (const Json* fields = member(j, "fields")) {
        std::string fat = child(pointer, "fields");
        if (!fields->is_object()) throw Fault(fat, "expected an object with the fields of " + name + ", got " + got(*fields));
        // Without "fields" nothing is queued, and the component keeps its initial values.
        components_.push_back({fields, fat, c});
    }
}

// Words for fault messages only. What is neither an object nor an asset target is taken to be a
// component.
std::string targetName(const TypeDesc& t) {
    if (t.refTarget == RefTarget::GameObject) return "an object";
    if (t.refTarget == RefTarget::Asset) return "an asset of type " + t.refType();
    return "a " + t.refType() + " component";
}

// Turns a written reference into an id in three steps: find the object named by id or template
// path, follow "path" down to a child if given, then take the object or one of its components as
// the field demands. Assets are settled separately near the top. It runs only while fields are
// written, after all ids are known.
ObjectId FileBuild::resolve(const Json& j, const TypeDesc& t, const std::string& pointer) {
    // Null is a valid reference and gives an empty id, which lets an instance clear a reference
    // set in its template.
    if (j.is_null()) return {};
    const std::string forms = "{\"object\": id}, {\"template\": path}, {\"asset\": path} or null";
    if (!j.is_object()) throw Fault(pointer, "expected a reference to " + targetName(t) + " (" + forms + "), got " + got(j));
    checkKeys(j, pointer, {"object", "template", "asset", "component", "path"});
    // None gives 0 and two together give 2; both are refused, so the branches below can rely on
    // exactly one being there.
    int kinds = int(j.contains("object")) + int(j.contains("template")) + int(j.contains("asset"));
    if (kinds != 1) throw Fault(pointer, "a reference names exactly one of \"object\", \"template\" or \"asset\"");

    // Callers must have checked that the key is present, because reading a missing key from a
    // const JSON object is undefined.
    auto text = [&](std::string_view key) {
        const Json& v = j[std::string(key)];
        if (!v.is_string() || v.get_ref<const std::string&>().empty())
            throw Fault(child(pointer, key), "expected a non-empty string, got " + got(v));
        return v.get<std::string>();
    };

    if (j.contains("asset")) {
        std::string path = text("asset");
        std::string at = child(pointer, "asset");
        // Checked before loading, so a reference in the wrong kind of field does not cause the
        // file to be read.
        if (t.refTarget != RefTarget::Asset)
            throw Fault(at, "expected a reference to " + targetName(t) + ", got an asset reference");
        if (j.contains("component") || j.contains("path"))
            throw Fault(pointer, "an asset reference has only its \"asset\" path");
        checkContentPath(path, at);
        std::string why;
        Asset* a = loadAsset(t.refType(), path, &why);
        if (!a) throw Fault(at, why);
        // A loader is registered under a name and could return another type of asset, so the
        // result is checked against the field as well.
        if (!t.accepts(a->id())) throw Fault(at, "asset " + path + " is not of type " + t.refType());
        return a->id();
    }

    GameObject* base = nullptr;
    std::string what;  // for messages: which object
    std::string baseAt;
    if (j.contains("object")) {
        std::string id = text("object");
        baseAt = child(pointer, "object");
        auto it = ids_.find(id);
        // The second test covers an object that was registered but has since been destroyed.
        if (it == ids_.end() || !it->second.object) throw Fault(baseAt, "no object in this file has the id \"" + id + "\"");
        base = it->second.object.get();
        what = "object \"" + id + "\"";
    } else {
        std::string path = text("template");
        baseAt = child(pointer, "template");
        checkContentPath(path, baseAt);
        // Gives the cached template itself, not a clone. A template is cached only once it is
        // complete, so one that refers to its own file is refused as a cycle.
        base = templateFor(path, baseAt);
        what = "template " + path;
    }
    if (t.refTarget == RefTarget::Asset)
        throw Fault(baseAt, "expected a reference to " + targetName(t) + " ({\"asset\": path}), got a reference to " + what);
    if (j.contains("path")) {
        std::string path = text("path");
        Transform* found = base->transform().find(path);
        if (!found) throw Fault(child(pointer, "path"), what + " has no child at \"" + path + "\"");
        // From here on, the object and component checks apply to the child. The description grows
        // with it, so later messages name the place searched.
        base = &found->gameObject();
        what += " at \"" + path + "\"";
    }

    if (t.refTarget == RefTarget::GameObject) {
        if (j.contains("component"))
            throw Fault(child(pointer, "component"), "the field refers to an object, not to a component");
        return base->id();
    }
    // A component: the one named, or the first that fits the field.
    if (j.contains("component")) {
        std::string name = text("component");
        std::string at = child(pointer, "component");
        ObjectId id;
        // The Transform is looked up apart from the component list, as it is in the search without
        // a name below.
        if (name == "Transform") {
            id = base->transform().id();
        } else {
            for (const auto& c : base->components())
                if (c->type().name == name) {
                    id = c->id();
                    break;
                }
        }
        if (!id.valid()) throw Fault(at, what + " has no " + name + " component");
        // The component exists but may be of a type the field does not take, which gets a message
        // of its own.
        if (!t.accepts(id)) throw Fault(at, "expected a reference to " + targetName(t) + ", got a " + name + " component");
        return id;
    }
    // The Transform is tried first, then the components in their order on the object. A field that
    // would accept several gets the first, and "component" is the way to choose another by type.
    if (t.accepts(base->transform().id())) return base->transform().id();
    for (const auto& c : base->components())
        if (t.accepts(c->id())) return c->id();
    throw Fault(pointer, what + " has no " + t.refType() + " component");
}

// Builds a file's objects; throws Refusal.
std::vector<GameObject*> buildFile(std::string_view text, const std::string& file, bool asTemplate) {
    // Kept in a local for the whole build, since the queued fields point into it. If build throws,
    // activate is not reached and nothing is woken.
    Json doc = parse(text, file);
    FileBuild b(file, asTemplate);
    b.build(doc);
    return b.activate();
}

// Keeps the list of templates in progress exact when a build throws: the entry goes when the guard
// does. Copying is forbidden because a copy would remove a second entry.
struct LoadingGuard {
    explicit LoadingGuard(LoadingTemplate t) { state().loading.push_back(std::move(t)); }
    ~LoadingGuard() { state().loading.pop_back(); }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;
};

GameObject* templateFor(const std::string& path, const std::string& pointer) {
    State& s = state();
    std::string file = resolvePath(path);
    std::string key = normalised(file);
    if (auto it = s.templates.find(key); it != s.templates.end()) {
        // The cache does not keep the object alive for certain: a root destroyed elsewhere reads
        // as null. Its entry is then dropped and the template built again.
        if (GameObject* g = it->second.root.get()) return g;
        s.templates.erase(it);
    }
    // A template in progress is not yet cached, so meeting its key here means a cycle. If a.json
    // uses b.json and b.json uses a.json, the chain reads "a.json -> b.json -> a.json".
    for (const LoadingTemplate& l : s.loading)
        if (l.key == key) {
            std::string chain;
            for (const LoadingTemplate& x : s.loading) chain += x.path + " -> ";
            throw Fault(pointer, "template " + path + " includes itself (" + chain + path + ")");
        }
    std::string text;
    // The fault is placed at the reference in the including file. Faults inside the template come
    // out of buildFile as a Refusal naming the template's own file.
    if (!isFile(file) || !readFile(file, text)) throw Fault(pointer, "template file " + file + " not found");
    LoadingGuard guard({key, path});
    // A template has one root object, so front() is that object.
    GameObject* root = buildFile(text, file, true).front();
    // Stored only after success, so a template that failed is read afresh at the next request.
    s.templates[key] = State::Cached{root, path};
    return root;
}

BuildResult buildSceneText(std::string_view text, const std::string& file) {
    BuildResult r;
    try {
        r.roots = buildFile(text, file, false);
    } catch (const Refusal& e) {
        r.error = e.what();
    } catch (const std::exception& e) {
        r.error = file + ": " + e.what();
    }
    return r;
}

}  // namespace

BuildResult buildScene(const std::string& path) {
    std::string file = resolvePath(path);
    std::string text;
    if (!isFile(file) || !readFile(file, text)) return BuildResult{{}, file + ": scene file not found"};
    return buildSceneText(text, file);
}

// Nothing is read from the path; it only names the text in messages.
BuildResult buildSceneFromText(std::string_view json, const std::string& path) { return buildSceneText(json, path); }

GameObject* loadTemplate(const std::string& path, std::string* error) {
    try {
        // No file includes this template, so the pointer is empty and the handler below passes on
        // the message alone.
        return templateFor(path, "");
    } catch (const Fault& f) {
        if (error) *error = f.what();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return nullptr;
}

GameObject* buildTemplateFromText(std::string_view json, const std::string& path, std::string* error) {
    try {
        // The result is not entered in the cache, so each call builds a new template and
        // templatePath gives an empty string for it. References to this path read the file
        // instead.
        return buildFile(json, path, true).front();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return nullptr;
}

std::string templatePath(const GameObject& root) {
    // Compares addresses, so clones and children of a template give an empty string. The path
    // returned is the one written by whoever loaded the template first.
    for (const auto& [key, cached] : state().templates)
        if (cached.root.get() == &root) return cached.path;
    return {};
}

// Changes how later relative paths resolve. Cached templates and assets stay, keyed by the files
// they came from.
void setContentRoot(std::string dir) { state().root = std::move(dir); }

const std::string& contentRoot() {
    State& s = state();
    // The default is looked up once, on first use, unless a folder has been set before. The
    // reference returned is to the shared state, so a later setContentRoot shows through it.
    if (!s.root) s.root = contentDir();
    return *s.root;
}

std::string resolvePath(const std::string& path) {
    // An absolute path is taken as it is. Paths inside authored files cannot take this route,
    // since checkContentPath refuses a leading slash; it serves direct callers.
    if (!path.empty() && path.front() == '/') return path;
    return contentRoot() + "/" + path;
}

void clearCaches() {
    // The content folder and the list of templates in progress are not touched.
    state().templates.clear();
    clearAssetCache();
}

}  // namespace rt::data
