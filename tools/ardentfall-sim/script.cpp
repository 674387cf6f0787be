// The ardentfall-sim interpreter.
//
//   1. Bad lines          thrown as BadLine, caught once per line
//   2. Tokens and values  splitting arguments, parsing numbers, vectors, strings, null
//   3. Selectors          @Type, @Type#N, Root/Child:Component and their member paths
//   4. Places             what a member path names: a field, an object property, a component
//   5. Printing           values in the runner's text forms
//   6. Commands           one function per command
//   7. run()

#include "tools/ardentfall-sim/script.h"

#include "tools/ardentfall-sim/steering.h"

#include "game/core/events.h"
#include "game/meta/save_load.h"
#include "runtime/app/headless_host.h"
#include "runtime/core/content.h"
#include "runtime/core/engine.h"
#include "runtime/core/log.h"
#include "runtime/core/scene_manager.h"
#include "runtime/core/time.h"
#include "runtime/core/transform.h"
#include "runtime/input/input.h"
#include "runtime/render/display.h"
#include "runtime/store/settings.h"
#include "runtime/ui/image.h"
#include "runtime/ui/rect_transform.h"
#include "runtime/ui/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace sim {

namespace {

using rt::reflect::Kind;
using rt::reflect::TypeDesc;
using rt::reflect::Value;

// ---- 1. bad lines ---------------------------------------------------------------------------

struct BadLine {
    std::string reason;
};

// A selector or reference that finds nothing, as opposed to one written wrongly: `exists`
// answers false for these and every other command stops.
struct Absent : BadLine {};

template <class... A> [[noreturn]] void bad(fmt::format_string<A...> f, A&&... a) {
    throw BadLine{fmt::format(f, std::forward<A>(a)...)};
}

template <class... A> [[noreturn]] void absent(fmt::format_string<A...> f, A&&... a) {
    throw Absent{{fmt::format(f, std::forward<A>(a)...)}};
}

// ---- 2. tokens and values -------------------------------------------------------------------

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

struct Token {
    std::string text;  // without the quotes of a quoted string
    bool quoted = false;
};

// Splits arguments at spaces. A quoted string ("a b", with \" and \\) is one token, and so is a
// parenthesised vector "(1, 2, 3)".
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    while (true) {
        while (i < s.size() && isSpace(s[i])) ++i;
        if (i >= s.size()) break;
        Token t;
        size_t start = i;
        if (s[i] == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                char c = s[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < s.size()) c = s[i++];
                t.text += c;
            }
            if (!closed) bad("a quoted string is not closed");
            if (i < s.size() && !isSpace(s[i])) {
                // A quoted name inside a selector ("Odd.Name"/Child): the token is the raw text.
                while (i < s.size() && !isSpace(s[i])) ++i;
                t.text = std::string(s.substr(start, i - start));
                t.quoted = false;
            }
        } else if (s[i] == '(') {
            size_t close = s.find(')', i);
            if (close == std::string_view::npos) bad("a vector is not closed: '{}'", s.substr(i));
            t.text = std::string(s.substr(i, close + 1 - i));
            i = close + 1;
            if (i < s.size() && !isSpace(s[i])) bad("a space must follow the closing parenthesis");
        } else {
            while (i < s.size() && !isSpace(s[i])) t.text += s[i++];
        }
        out.push_back(std::move(t));
    }
    return out;
}

std::optional<int64_t> parseInt(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

std::optional<double> parseNumber(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string lower(std::string_view s) {
    std::string l(s);
    for (char& c : l)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return l;
}

// A number for a float, which is refused beyond the float range as authored scenes refuse it,
// instead of becoming infinity.
bool fitsFloat(double d) { return std::fabs(d) <= double(std::numeric_limits<float>::max()); }

float floatOf(double d, std::string_view written) {
    if (!fitsFloat(d)) bad("'{}' is out of range for a float", written);
    return float(d);
}

// Key names in any case ("space", "ESCAPE"), as the input names them otherwise.
std::optional<rt::input::Key> keyNamed(std::string_view name) {
    if (auto k = rt::input::keyFromName(name)) return k;
    std::string wanted = lower(name);
    for (int i = 1; i < int(rt::input::Key::Count); ++i)
        if (lower(rt::input::keyName(rt::input::Key(i))) == wanted) return rt::input::Key(i);
    if (wanted.size() == 6 && wanted.starts_with("alpha")) return rt::input::keyFromName("Alpha" + wanted.substr(5));
    return std::nullopt;
}

// "A-Z, 0-9, Space, LeftShift ...": runs of one-letter names are shortened.
std::string keyNames() {
    std::vector<std::string> names;
    for (int i = 1; i < int(rt::input::Key::Count); ++i) names.emplace_back(rt::input::keyName(rt::input::Key(i)));
    std::string out;
    for (size_t i = 0; i < names.size();) {
        size_t j = i;
        while (j + 1 < names.size() && names[j].size() == 1 && names[j + 1].size() == 1 && names[j + 1][0] == names[j][0] + 1) ++j;
        out += (out.empty() ? "" : ", ") + (j > i + 1 ? names[i] + "-" + names[j] : names[i]);
        i = j > i + 1 ? j + 1 : i + 1;
    }
    return out;
}

// "(1, 2, 3)" or "1,2,3": a list of numbers, which every vector, colour and rotation accepts.
std::optional<Value> parseVector(std::string_view s) {
    bool parens = s.size() >= 2 && s.front() == '(' && s.back() == ')';
    if (parens) s = s.substr(1, s.size() - 2);
    else if (s.find(',') == std::string_view::npos) return std::nullopt;
    Value::List l;
    while (true) {
        size_t comma = s.find(',');
        auto d = parseNumber(s.substr(0, comma));
        if (!d) return std::nullopt;
        l.push_back(Value(*d));
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return Value(std::move(l));
}

// A script value without knowledge of its destination.
Value parseValue(const Token& t) {
    if (t.quoted) return Value(t.text);
    if (t.text == "null") return Value();
    if (t.text == "true") return Value(true);
    if (t.text == "false") return Value(false);
    if (auto i = parseInt(t.text)) return Value(*i);
    if (auto d = parseNumber(t.text)) return Value(*d);
    if (auto v = parseVector(t.text)) return *v;
    if (t.text.front() == '(') bad("'{}' is not a vector of numbers", t.text);
    return Value(t.text);
}

// ---- 3. selectors ---------------------------------------------------------------------------

struct Selector {
    bool byType = false;
    std::string type;                // @Type, or the component after a path
    int index = 0;                   // @Type#N
    std::vector<std::string> path;   // object names from a root
    bool hasComponent = false;
};

struct Target {
    std::string text;  // as written, for printing
    Selector selector;
    std::vector<std::string> members;
};

// Reads "SELECTOR.member.member" from the start of `s`; `rest` receives what follows. Object
// names may hold spaces; a name with '.', ':' or '/' in it is written in quotes.
Target parseTarget(std::string_view s, std::string_view& rest) {
    Target t;
    size_t i = 0;
    auto readName = [&](std::string_view stops, bool spaces) {
        std::string name;
        bool quoted = false;
        while (i < s.size()) {
            char c = s[i];
            if (c == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (stops.find(c) != std::string_view::npos || (!spaces && isSpace(c)))) break;
            name += c;
            ++i;
        }
        if (quoted) bad("a quoted name is not closed");
        return name;
    };
    auto readIndex = [&]() {
        size_t start = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        auto n = parseInt(s.substr(start, i - start));
        if (!n || *n > 1'000'000) bad("'#' must be followed by a number");
        return int(*n);
    };

    Selector& sel = t.selector;
    if (s.empty()) bad("a selector is missing");
    if (s[0] == '@') {
        ++i;
        sel.byType = true;
        sel.type = readName("#. \t", false);
        if (sel.type.empty()) bad("'@' must be followed by a component type");
        if (i < s.size() && s[i] == '#') sel.index = readIndex();
    } else {
        while (true) {
            std::string name = readName("/:.", true);
            // Names may hold spaces: a path runs on to its ':' or its first '.'.
            std::string_view trimmed = trim(name);
            if (trimmed.empty()) bad("an object path has an empty name: '{}'", trim(s));
            sel.path.emplace_back(trimmed);
            if (i < s.size() && s[i] == '/') {
                ++i;
                continue;
            }
            break;
        }
        if (i < s.size() && s[i] == ':') {
            ++i;
            sel.hasComponent = true;
            sel.type = readName("#. \t", false);
            if (sel.type.empty()) bad("':' must be followed by a component type");
            if (i < s.size() && s[i] == '#') sel.index = readIndex();
        }
    }
    while (i < s.size() && s[i] == '.') {
        ++i;
        std::string m = readName(". \t", false);
        if (m.empty()) bad("an empty member name in '{}'", trim(s.substr(0, i)));
        t.members.push_back(std::move(m));
    }
    if (i < s.size() && !isSpace(s[i])) bad("unexpected '{}' in '{}'", s[i], trim(s));
    t.text = std::string(trim(s.substr(0, i)));
    rest = s.substr(i);
    return t;
}

std::string joinPath(const std::vector<std::string>& path) {
    std::string p;
    for (size_t i = 0; i < path.size(); ++i) p += (i ? "/" : "") + path[i];
    return p;
}

constexpr std::string_view kTransform = "Transform";

struct Resolved {
    rt::GameObject* object = nullptr;
    rt::Component* component = nullptr;
};

// Selectors see every object of the loaded scenes and the kept objects, active or not, in
// hierarchy order; templates are not in the hierarchy.
Resolved resolve(const Selector& sel) {
    Resolved r;
    rt::Engine& engine = rt::Engine::instance();
    if (sel.byType) {
        if (!rt::ComponentRegistry::find(sel.type)) bad("unknown component type '{}'", sel.type);
        int seen = 0;
        engine.forEachObject([&](rt::GameObject& g) {
            if (r.component) return;
            for (const auto& c : g.components())
                if (c->type().name == sel.type && seen++ == sel.index) {
                    r.component = c.get();
                    r.object = &g;
                    return;
                }
        });
        if (!r.component) {
            if (seen == 0) absent("no object carries a {} component", sel.type);
            absent("@{}#{} does not exist: {} {} {} component{} in the hierarchy", sel.type, sel.index,
                seen == 1 ? "there is" : "there are", seen, sel.type, seen == 1 ? "" : "s");
        }
        return r;
    }
    engine.forEachObject([&](rt::GameObject& g) {
        if (!r.object && !g.transform().parent() && g.name == sel.path[0]) r.object = &g;
    });
    if (r.object && sel.path.size() > 1) {
        std::vector<std::string> tail(sel.path.begin() + 1, sel.path.end());
        rt::Transform* t = r.object->transform().find(joinPath(tail));
        r.object = t ? &t->gameObject() : nullptr;
    }
    if (!r.object) absent("no object at '{}'", joinPath(sel.path));
    // Every object has its Transform, which is no component of the registry: it stands for the
    // object itself, as in a reference printed as "Path:Transform".
    if (sel.hasComponent && sel.type == kTransform) {
        if (sel.index) absent("'{}' has one Transform: #{} does not exist", joinPath(sel.path), sel.index);
        return r;
    }
    if (sel.hasComponent) {
        if (!rt::ComponentRegistry::find(sel.type)) bad("unknown component type '{}'", sel.type);
        int seen = 0;
        for (const auto& c : r.object->components())
            if (c->type().name == sel.type && seen++ == sel.index) {
                r.component = c.get();
                break;
            }
        if (!r.component) absent("'{}' has no {} component{}", joinPath(sel.path), sel.type, sel.index ? fmt::format(" #{}", sel.index) : "");
    }
    return r;
}

// ---- 4. places ------------------------------------------------------------------------------

enum class Prop { Position, EulerAngles, Active, Name, Text, FillAmount, ScreenRect };

std::optional<Prop> objectProp(std::string_view name) {
    if (name == "position") return Prop::Position;
    if (name == "eulerAngles") return Prop::EulerAngles;
    if (name == "active") return Prop::Active;
    if (name == "name") return Prop::Name;
    if (name == "text") return Prop::Text;
    if (name == "fillAmount") return Prop::FillAmount;
    if (name == "screenRect") return Prop::ScreenRect;
    return std::nullopt;
}

// The UI parts that the UI properties read: the object's own text or the first below it, its
// image, its rectangle.
rt::ui::Text* uiText(rt::GameObject& g, const std::string& label) {
    auto* t = g.getComponentInChildren<rt::ui::Text>(true);
    if (!t) absent("{}: '{}' has no UI text", label, g.name);
    return t;
}
rt::ui::Image* uiImage(rt::GameObject& g, const std::string& label) {
    auto* i = g.getComponent<rt::ui::Image>();
    if (!i) absent("{}: '{}' has no UI image", label, g.name);
    return i;
}
rt::ui::RectTransform* uiRect(rt::GameObject& g, const std::string& label) {
    auto* r = g.getComponent<rt::ui::RectTransform>();
    if (!r) absent("{}: '{}' has no UI rectangle", label, g.name);
    return r;
}

struct Place {
    enum class Kind { Object, Component, Field, Property } kind = Kind::Object;
    rt::GameObject* object = nullptr;
    rt::Component* component = nullptr;
    const TypeDesc* type = nullptr;  // Field
    void* ptr = nullptr;             // Field
    Prop prop = Prop::Name;          // Property
    std::string label;               // the path so far, for messages
};

const char* kindName(const TypeDesc& t) {
    switch (t.kind) {
        case Kind::Bool: return "a bool";
        case Kind::Int: return "an int";
        case Kind::Float: return "a float";
        case Kind::Double: return "a double";
        case Kind::String: return "a string";
        case Kind::Vector2: return "a Vector2";
        case Kind::Vector3: return "a Vector3";
        case Kind::Vector4: return "a Vector4";
        case Kind::Quaternion: return "a Quaternion";
        case Kind::Color: return "a Color";
        case Kind::Enum: return "an enum";
        case Kind::Record: return "a record";
        case Kind::List: return "a list";
        case Kind::Ref: return "a reference";
    }
    return "a value";
}

std::string objectPath(const rt::GameObject& g) {
    std::string p = g.name;
    for (const rt::Transform* t = g.transform().parent(); t; t = t->parent()) p = t->gameObject().name + "/" + p;
    return p;
}

// Follows a reference field to the object or component it names.
Place follow(const Place& p) {
    if (p.kind != Place::Kind::Field || p.type->kind != Kind::Ref) return p;
    rt::Object* o = rt::Object::find(p.type->getId(p.ptr));
    if (!o) absent("{} is null", p.label);
    Place q;
    q.label = p.label;
    if (auto* g = dynamic_cast<rt::GameObject*>(o)) {
        q.kind = Place::Kind::Object;
        q.object = g;
    } else if (auto* tr = dynamic_cast<rt::Transform*>(o)) {
        q.kind = Place::Kind::Object;
        q.object = &tr->gameObject();
    } else if (auto* c = dynamic_cast<rt::Component*>(o)) {
        q.kind = Place::Kind::Component;
        q.component = c;
        q.object = &c->gameObject();
    } else {
        bad("{} is an asset, which has no fields", p.label);
    }
    return q;
}

Place step(const Place& from, const std::string& member) {
    Place p = follow(from);
    Place q;
    q.label = p.label + "." + member;
    q.object = p.object;
    switch (p.kind) {
        case Place::Kind::Component:
            if (const auto* f = p.component->type().findField(member)) {
                q.kind = Place::Kind::Field;
                q.component = p.component;
                q.type = f->type;
                q.ptr = f->access(p.component->type().self(p.component));
                return q;
            }
            if (auto prop = objectProp(member)) {
                q.kind = Place::Kind::Property;
                q.prop = *prop;
                return q;
            }
            bad("{} has no field '{}'", p.component->type().name, member);
        case Place::Kind::Object:
            if (auto prop = objectProp(member)) {
                q.kind = Place::Kind::Property;
                q.prop = *prop;
                return q;
            }
            if (member == kTransform) return q;
            for (const auto& c : p.object->components())
                if (c->type().name == member) {
                    q.kind = Place::Kind::Component;
                    q.component = c.get();
                    return q;
                }
            if (rt::ComponentRegistry::find(member)) absent("'{}' has no {} component", objectPath(*p.object), member);
            bad("'{}' has no property or component '{}'", objectPath(*p.object), member);
        case Place::Kind::Field: {
            q.kind = Place::Kind::Field;
            q.component = p.component;
            const TypeDesc& t = *p.type;
            if (t.kind == Kind::Record) {
                const auto* f = t.findField(member);
                if (!f) bad("{} has no field '{}'", t.name, member);
                q.type = f->type;
                q.ptr = f->access(p.ptr);
                return q;
            }
            if (t.kind == Kind::List) {
                auto i = parseInt(member);
                size_t n = t.size(p.ptr);
                if (!i) bad("{} is a list: '{}' is not an index", p.label, member);
                if (*i < 0 || size_t(*i) >= n) absent("{} has {} element{}: index {} is out of range", p.label, n, n == 1 ? "" : "s", *i);
                q.type = t.element;
                q.ptr = t.at(p.ptr, size_t(*i));
                return q;
            }
            bad("{} is {} and has no field '{}'", p.label, kindName(t), member);
        }
        case Place::Kind::Property: break;
    }
    bad("{} has no field '{}'", p.label, member);
}

Place locate(const Target& t, size_t memberCount) {
    Resolved r = resolve(t.selector);
    Place p;
    p.object = r.object;
    p.component = r.component;
    p.kind = r.component ? Place::Kind::Component : Place::Kind::Object;
    // Keep the label of the selector as written; members are added as they are walked.
    std::string_view head = t.text;
    for (size_t i = 0; i < t.members.size(); ++i) head = head.substr(0, head.rfind('.'));
    p.label = std::string(head);
    for (size_t i = 0; i < memberCount; ++i) p = step(p, t.members[i]);
    return p;
}

// ---- 5. printing ----------------------------------------------------------------------------

std::string describeObject(rt::reflect::ObjectId id) {
    rt::Object* o = rt::Object::find(id);
    if (!o) return "null";
    if (auto* g = dynamic_cast<rt::GameObject*>(o)) return objectPath(*g);
    if (auto* t = dynamic_cast<rt::Transform*>(o)) return objectPath(t->gameObject()) + ":" + std::string(kTransform);
    if (auto* c = dynamic_cast<rt::Component*>(o)) return objectPath(c->gameObject()) + ":" + c->type().name;
    if (auto* a = dynamic_cast<rt::Asset*>(o)) return a->path.empty() ? "(asset)" : a->path;
    return "null";
}

// Rotations and products of zero often give -0, which reads back as 0 for every purpose here.
Value withoutNegativeZero(Value v) {
    auto fix = [](auto& x) {
        if (x == 0) x = 0;
    };
    std::visit(
        [&](auto& d) {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, float> || std::is_same_v<D, double>) fix(d);
            else if constexpr (std::is_same_v<D, rt::Vector2> || std::is_same_v<D, rt::Vector3> ||
                               std::is_same_v<D, rt::Vector4> || std::is_same_v<D, rt::Quaternion>)
                for (int i = 0; i < D::length(); ++i) fix(d[i]);
            else if constexpr (std::is_same_v<D, rt::Color>) {
                fix(d.r), fix(d.g), fix(d.b), fix(d.a);
            }
        },
        v.data);
    return v;
}

std::string formatValue(const TypeDesc* t, const Value& v) {
    if (auto id = v.get<rt::reflect::ObjectId>()) return describeObject(*id);
    if (t && t->kind == Kind::Enum) {
        int64_t i;
        if (v.toInt(i))
            if (const auto* e = t->findEnum(i)) return e->name;
    }
    if (auto l = v.get<Value::List>()) {
        std::string s = "[";
        for (size_t i = 0; i < l->size(); ++i)
            s += (i ? ", " : "") + formatValue(t && t->kind == Kind::List ? t->element : nullptr, (*l)[i]);
        return s + "]";
    }
    return rt::reflect::format(withoutNegativeZero(v));
}

std::string formatAt(const TypeDesc& t, void* p) {
    if (t.kind == Kind::Record) {
        std::string s = "{";
        for (size_t i = 0; i < t.fields.size(); ++i)
            s += (i ? ", " : "") + t.fields[i].name + ": " + formatAt(*t.fields[i].type, t.fields[i].access(p));
        return s + "}";
    }
    if (t.kind == Kind::List) {
        std::string s = "[";
        for (size_t i = 0, n = t.size(p); i < n; ++i) s += (i ? ", " : "") + formatAt(*t.element, t.at(p, i));
        return s + "]";
    }
    return formatValue(&t, rt::reflect::read(t, p));
}

std::string formatPlace(const Place& p) {
    switch (p.kind) {
        case Place::Kind::Field: return formatAt(*p.type, p.ptr);
        case Place::Kind::Property:
            switch (p.prop) {
                case Prop::Position: return formatValue(nullptr, Value(p.object->transform().position()));
                case Prop::EulerAngles: return formatValue(nullptr, Value(p.object->transform().eulerAngles()));
                case Prop::Active: return p.object->activeSelf() ? "true" : "false";
                case Prop::Name: return p.object->name;
                case Prop::Text: return uiText(*p.object, p.label)->text;
                case Prop::FillAmount: return formatValue(nullptr, Value(uiImage(*p.object, p.label)->fillAmount));
                case Prop::ScreenRect: {
                    const rt::ui::Rect r = uiRect(*p.object, p.label)->screenRect();
                    return formatValue(nullptr, Value(rt::Vector4(r.x, r.y, r.width, r.height)));
                }
            }
            break;
        case Place::Kind::Object: return objectPath(*p.object);
        case Place::Kind::Component: return objectPath(*p.object) + ":" + p.component->type().name;
    }
    return "null";
}

// ---- 6. commands ----------------------------------------------------------------------------

// A value for a destination of type `t`: strings and enum names take the token's text as it is,
// references take a selector or null.
Value valueFor(const TypeDesc& t, const Token& tok) {
    if (t.kind == Kind::String) return Value(tok.text);
    if (t.kind == Kind::Enum && !parseInt(tok.text)) return Value(tok.text);
    // Floats, and the floats of vectors, colours and lists of them, beyond the float range.
    const TypeDesc& inner = t.kind == Kind::List && t.element ? *t.element : t;
    bool floats = inner.kind == Kind::Float || inner.kind == Kind::Vector2 || inner.kind == Kind::Vector3 ||
                  inner.kind == Kind::Vector4 || inner.kind == Kind::Quaternion || inner.kind == Kind::Color;
    if (t.kind == Kind::Ref) {
        if (!tok.quoted && tok.text == "null") return Value();
        std::string_view rest;
        Target target = parseTarget(tok.text, rest);
        if (!trim(rest).empty()) bad("'{}' is not a selector", tok.text);
        Place p = locate(target, target.members.size());
        p = follow(p);
        if (p.kind == Place::Kind::Object) {
            // An object given for a component reference stands for its Transform or its first
            // component that fits, as in authored scenes.
            if (t.refTarget == rt::reflect::RefTarget::Component) {
                if (t.accepts(p.object->transform().id())) return Value(p.object->transform().id());
                for (const auto& c : p.object->components())
                    if (t.accepts(c->id())) return Value(c->id());
            }
            return Value(p.object->id());
        }
        if (p.kind == Place::Kind::Component) return Value(p.component->id());
        bad("'{}' names {}, not an object or component", tok.text, p.kind == Place::Kind::Field ? kindName(*p.type) : "a property");
    }
    Value v = parseValue(tok);
    if (floats) {
        auto check = [&](const Value& x) {
            double d;
            if (x.toDouble(d)) floatOf(d, tok.text);
        };
        check(v);
        if (auto l = v.get<Value::List>())
            for (const Value& x : *l) check(x);
    }
    return v;
}

// What a destination of type `t` is called in messages: "an int", "a ProbeMode (Idle|Run)" ...
std::string typeLabel(const TypeDesc& t) {
    if (t.kind == Kind::Enum) {
        std::string names;
        for (const auto& e : t.enumNames) names += (names.empty() ? "" : "|") + e.name;
        return fmt::format("a {} ({})", t.name, names);
    }
    if (t.kind == Kind::Ref) return "a reference to " + t.refType();
    if (t.kind == Kind::Record || t.kind == Kind::List) return "a " + t.name;
    return kindName(t);
}

class Interpreter {
public:
    Interpreter(std::ostream& out, const Options& options) : out_(out), host_(options.frameTime) {
        if (options.prepare) options.prepare();
    }
    ~Interpreter() { Kestrune::Events::setTraceHook(nullptr); }

    void execute(std::string_view line) {
        line = trim(line);
        if (line.empty() || line.front() == '#') return;
        size_t sp = 0;
        while (sp < line.size() && !isSpace(line[sp])) ++sp;
        std::string_view cmd = line.substr(0, sp);
        std::string_view rest = trim(line.substr(sp));

        if (cmd == "scene") return scene(rest);
        if (cmd == "frames") return frames(rest);
        if (cmd == "seconds") return seconds(rest);
        if (cmd == "trace") return trace(rest);
        if (cmd == "raise") return raise(rest);
        if (cmd == "slot") return slot(rest);
        if (cmd == "call") return call(rest);
        if (cmd == "get") return get(rest);
        if (cmd == "exists") return exists(rest);
        if (cmd == "set") return set(rest);
        if (cmd == "timescale") {
            noArguments(cmd, rest);
            out_ << "timescale = " << formatValue(nullptr, Value(rt::Time::timeScale())) << '\n';
            return;
        }
        if (cmd == "log") {
            noArguments(cmd, rest);
            return printLog();
        }
        if (cmd == "pref") return pref(rest);
        if (cmd == "prefsfile") return prefsfile(rest);
        if (cmd == "key") return key(rest);
        if (cmd == "mouse") return mouse(rest);
        if (cmd == "aim") return aim(rest);
        if (cmd == "face") return face(rest);
        if (cmd == "walkto") return walkto(rest);
        if (cmd == "engage") return engage(rest);
        if (cmd == "axis") return axis(rest);
        if (cmd == "touch") return touch(rest);
        if (cmd == "click") return click(rest);
        if (cmd == "screenshot") return screenshot(rest);
        bad("unknown command '{}'", cmd);
    }

    // ---- pictures

    // The current frame as a PNG: in a window when there is a display, through SDL's offscreen
    // driver when there is none. A picture that cannot be taken or written stops the run: what
    // follows in a script usually reads it.
    void screenshot(std::string_view arg) {
        std::vector<Token> t = tokenize(arg);
        if (t.size() != 1 || t[0].text.empty()) bad("screenshot needs one file name");
        const std::string& file = t[0].text;
        // Only PNG is written: a .jpg name would get a PNG under the wrong name.
        if (lower(std::filesystem::path(file).extension().string()) != ".png")
            bad("screenshot {}: pictures are written as PNG only, so the file name must end in .png", file);
        size_t before = log_.records().size();
        if (!rt::render::screenshot(file)) bad("screenshot {} could not be taken or written: {}", file, errorsSince(before));
    }

    // The error records written since record `before`, for the reason of a bad line: the run
    // stops there, so a later `log` would never show them.
    std::string errorsSince(size_t before) const {
        std::string text;
        const auto& records = log_.records();
        for (size_t i = before; i < records.size(); ++i)
            if (records[i].level == rt::LogLevel::Error || records[i].level == rt::LogLevel::Exception)
                text += (text.empty() ? "" : "; ") + records[i].text;
        return text.empty() ? "nothing was logged" : text;
    }

    bool errorLoggedSince(size_t before) const {
        const auto& records = log_.records();
        for (size_t i = before; i < records.size(); ++i)
            if (records[i].level == rt::LogLevel::Error || records[i].level == rt::LogLevel::Exception) return true;
        return false;
    }

    // ---- stored settings and the preferences file

    void pref(std::string_view arg) {
        std::vector<Token> t = tokenize(arg);
        if (t.size() < 3 || (t[0].text != "get" && t[0].text != "set"))
            bad("pref needs get int|float|string KEY, or set int|float|string KEY VALUE");
        const std::string& type = t[1].text;
        if (type != "int" && type != "float" && type != "string") bad("'{}' is not int, float or string", type);
        const std::string& key = t[2].text;
        using rt::store::Settings;
        // The store logs a file it cannot open, read or write and carries on; here that stops
        // the run, since a script goes on to rely on the value.
        size_t before = log_.records().size();
        auto refused = [&] {
            if (errorLoggedSince(before)) bad("pref {} {} {} was refused: {}", t[0].text, type, key, errorsSince(before));
        };
        if (t[0].text == "get") {
            if (t.size() != 3) bad("pref get takes a type and a key");
            std::string v;
            if (type == "int") v = formatValue(nullptr, Value(Settings::getInt(key)));
            else if (type == "float") v = formatValue(nullptr, Value(Settings::getFloat(key)));
            else v = Settings::getString(key);
            refused();
            out_ << "pref " << key << " = " << v << '\n';
            return;
        }
        if (t.size() != 4) bad("pref set takes a type, a key and a value");
        const Token& value = t[3];
        if (type == "string") {
            Settings::setString(key, value.text);
        } else if (type == "int") {
            auto i = value.quoted ? std::nullopt : parseInt(value.text);
            if (!i || *i < INT32_MIN || *i > INT32_MAX) bad("'{}' is not an int", value.text);
            Settings::setInt(key, int(*i));
        } else {
            auto f = value.quoted ? std::nullopt : parseNumber(value.text);
            if (!f) bad("'{}' is not a number", value.text);
            Settings::setFloat(key, floatOf(*f, value.text));
        }
        refused();
    }

    void prefsfile(std::string_view arg) {
        std::string_view what = trim(arg);
        size_t before = log_.records().size();
        if (what == "load") {
            // No file is no failure: the record stays as it is, as when the game starts.
            if (SaveLoad::LoadPlayerPreferences() == SaveLoad::LoadResult::Failed || errorLoggedSince(before))
                bad("prefsfile load failed: {}", errorsSince(before));
        } else if (what == "save") {
            if (!SaveLoad::SavePlayerPreferences() || errorLoggedSince(before)) bad("prefsfile save failed: {}", errorsSince(before));
        } else if (what == "show") {
            out_ << "weaponIndex = " << SaveLoad::WeaponIndex() << '\n';
            out_ << "isAutoShoot = " << (SaveLoad::IsAutoShoot() ? "true" : "false") << '\n';
            out_ << "touchpadSensitivity = " << formatValue(nullptr, Value(SaveLoad::TouchpadSensitivity())) << '\n';
            out_ << "touchpadAimingSensitivity = "
                 << formatValue(nullptr, Value(SaveLoad::TouchpadAimingSensitivity())) << '\n';
        } else {
            bad("prefsfile needs load, save or show");
        }
    }

    // ---- scripted input, through the same input state the keyboard and mouse write

    void key(std::string_view arg) {
        std::vector<Token> t = tokenize(arg);
        if (t.size() != 2) bad("key needs down|up|tap and a key name");
        auto k = keyNamed(t[1].text);
        if (!k) bad("'{}' is not a key name: the names are {} (in any case)", t[1].text, keyNames());
        using rt::input::InputFeed;
        if (t[0].text == "down") InputFeed::keyDown(*k);
        else if (t[0].text == "up") InputFeed::keyUp(*k);
        else if (t[0].text == "tap") InputFeed::keyTap(*k);
        else bad("key needs down, up or tap, not '{}'", t[0].text);
    }

    void mouse(std::string_view arg) {
        std::vector<Token> t = tokenize(arg);
        using rt::input::InputFeed;
        if (!t.empty() && t[0].text == "move") {
            if (t.size() != 3) bad("mouse move needs DX and DY");
            auto dx = parseNumber(t[1].text), dy = parseNumber(t[2].text);
            if (!dx || !dy) bad("mouse move needs two numbers");
            return InputFeed::mouseMove(floatOf(*dx, t[1].text), floatOf(*dy, t[2].text));
        }
        if (t.size() != 2) bad("mouse needs down|up|tap BUTTON or move DX DY");
        auto b = parseInt(t[1].text);
        if (!b || *b < 0 || *b > 2) bad("'{}' is not a mouse button (0 left, 1 right, 2 middle)", t[1].text);
        if (t[0].text == "down") InputFeed::mouseButton(int(*b), true);
        else if (t[0].text == "up") InputFeed::mouseButton(int(*b), false);
        else if (t[0].text == "tap") InputFeed::mouseTap(int(*b));
        else bad("mouse needs down, up, tap or move, not '{}'", t[0].text);
    }

    // ---- aiming aid for scripted fights
    //
    // A scripted fight cannot know in advance where a strafing soldier will stand, and a fight
    // written as fixed mouse moves breaks at the first change to a level or a template. `aim`
    // works out the mouse motion that turns the view until the screen centre, where the player's
    // guns fire, rests on an object, and feeds it as one `mouse move`: the camera rig turns as it
    // does for a hand on the mouse, easing there over a few frames.

    // The runtime's "Mouse X" and "Mouse Y" per pixel of motion, before the input's own
    // sensitivity; the aim test fails if the two drift apart.
    static constexpr float kMouseAxisPerPixel = 0.1f;

    static Place componentNamed(const std::string& type) {
        Selector sel;
        sel.byType = true;
        sel.type = type;
        Resolved r = resolve(sel);
        Place p;
        p.kind = Place::Kind::Component;
        p.component = r.component;
        p.object = r.object;
        p.label = "@" + type;
        return p;
    }

    static float floatAt(const Place& from, const std::string& field) {
        Place p = step(from, field);
        double v = 0;
        if (p.kind != Place::Kind::Field || !rt::reflect::read(*p.type, p.ptr).toDouble(v)) bad("{} is not a number", p.label);
        return float(v);
    }

    static rt::Transform& transformAt(const Place& from, const std::string& field) {
        Place p = follow(step(from, field));
        return p.object->transform();
    }

    // The camera rig as the mouse has left it: the yaw and pitch it is easing to, which the next
    // mouse motion adds to, and the mouse motion per degree.
    struct Rig {
        const rt::Transform* pivot;
        const rt::Transform* camera;
        float yaw, pitch, perPixel;
    };

    static Rig rig() {
        const Place rig = componentNamed("TPSCamera");
        Rig r{&transformAt(rig, "pivot"), &transformAt(rig, "cameraTransform"), floatAt(rig, "_newX"), floatAt(rig, "_newY"),
              kMouseAxisPerPixel * floatAt(componentNamed("DesktopInput"), "mouseSensitivity")};
        if (r.perPixel <= 0) bad("aiming needs a DesktopInput whose mouseSensitivity is above 0");
        return r;
    }

    // The rig adds "Mouse X" to its yaw and takes "Mouse Y" from its pitch.
    static void turnRig(const Rig& r, float yaw, float pitch) {
        rt::input::InputFeed::mouseMove((yaw - r.yaw) / r.perPixel, (r.pitch - pitch) / r.perPixel);
    }

    static rt::Vector2 headings(rt::Vector3 d) {
        d = rt::math::normalized(d);
        return rt::Vector2(std::atan2(d.x, d.z), std::asin(std::clamp(d.y, -1.0f, 1.0f))) * rt::math::kRad2Deg;
    }

    // Feeds the mouse motion that brings the screen centre onto `goal`.
    static void aimAt(const rt::Vector3& goal) {
        const Rig r = rig();
        // The camera sits off the pivot (over the shoulder), so the view that centres the goal is
        // found by turning it a few times: each turn moves the camera and changes the angle left.
        const rt::Vector3 offset = r.pivot->inverseTransformPoint(r.camera->position());
        const rt::Vector3 look = r.pivot->inverseTransformDirection(r.camera->forward());
        float yaw = r.yaw, pitch = r.pitch;
        for (int i = 0; i < 20; ++i) {
            const rt::Quaternion view = rt::math::euler(pitch, yaw, 0);
            const rt::Vector2 want = headings(goal - (r.pivot->position() + view * offset));
            const rt::Vector2 have = headings(view * look);
            const float turn = rt::math::wrapAngle(want.x - have.x);
            // A positive pitch looks down.
            const float tilt = have.y - want.y;
            yaw += turn;
            pitch += tilt;
            if (std::abs(turn) + std::abs(tilt) < 1e-4f) break;
        }
        turnRig(r, yaw, pitch);
    }

    void aim(std::string_view rest) {
        std::string_view after;
        Target t = parseTarget(rest, after);
        if (!trim(after).empty() || !t.members.empty()) bad("aim takes one object selector and nothing after it: aim SELECTOR");
        aimAt(locate(t, 0).object->transform().position());
    }

    // ---- steering for scripted fights
    //
    // A fight recorded as mouse moves and frame counts wins or loses on where the character mover
    // happens to stop, which any change to physics moves by a hair. These commands play as a
    // player with reflexes does instead, looking at the game each frame and answering through
    // the keys and the mouse alone: walk to a place, face a way, shoot whoever shows up.

    // Close enough to a walk's end: about a stride at walking pace.
    static constexpr float kArrived = 0.3f;
    // Walking over the last metre, so that a run does not carry past its end.
    static constexpr float kRunUntil = 1.0f;
    // A walk that takes longer than this has met a wall or lost its way.
    static constexpr double kLongestWalk = 30;

    // Feeds the mouse motion that turns the player (who walks where the rig looks) towards the
    // ground point and levels the view.
    static void faceTowards(const rt::Vector3& from, float x, float z) {
        const Rig r = rig();
        const float want = headings(rt::Vector3(x - from.x, 0, z - from.z)).x;
        const float have = headings(rt::math::euler(0, r.yaw, 0) * rt::Vector3(0, 0, 1)).x;
        turnRig(r, r.yaw + rt::math::wrapAngle(want - have), 0);
    }

    static std::pair<float, float> groundPoint(std::string_view cmd, const std::vector<Token>& t) {
        auto x = parseNumber(t[0].text), z = parseNumber(t[1].text);
        if (!x || !z) bad("{} needs two numbers X Z, not '{}' '{}'", cmd, t[0].text, t[1].text);
        return {floatOf(*x, t[0].text), floatOf(*z, t[1].text)};
    }

    void face(std::string_view rest) {
        std::vector<Token> t = tokenize(rest);
        if (t.size() != 2) bad("face needs X Z");
        auto [x, z] = groundPoint("face", t);
        // A dead player turns nothing. The frame lets the rig take the motion, so that an
        // `engage` next keeps to the new heading.
        if (auto at = sim::steer::playerPosition()) faceTowards(*at, x, z);
        host_.frame();
    }

    // Holds W (and LeftShift for `run`) and steers until the player stands within kArrived of
    // the point; a dead player ends the walk where it fell. Letting go of W would carry the
    // player on for a third of a second while the key's axis eases out, over a metre; a player
    // brakes instead with a tap on S, which snaps the axis through zero, and the legs stop
    // within a few frames, a quarter of a metre at walking pace.
    void walkto(std::string_view rest) {
        std::vector<Token> t = tokenize(rest);
        if (t.size() < 2 || t.size() > 3 || (t.size() == 3 && t[2].text != "run")) bad("walkto needs X Z and an optional run");
        auto [x, z] = groundPoint("walkto", t);
        const bool run = t.size() == 3;
        using rt::input::InputFeed;
        using rt::input::Key;
        auto left = [&](const rt::Vector3& at) { return rt::math::distance(rt::Vector3(at.x, 0, at.z), rt::Vector3(x, 0, z)); };
        const int most = int(std::ceil(kLongestWalk / host_.frameTime()));
        int frame = 0;
        // Standing there already: a tap on S would only step back.
        if (auto at = sim::steer::playerPosition(); !at || left(*at) <= kArrived) return;
        while (true) {
            // Walk up to the point.
            bool running = false;
            InputFeed::keyDown(Key::W);
            for (; frame < most; ++frame) {
                auto at = sim::steer::playerPosition();
                if (!at || left(*at) <= kArrived) break;
                const bool runNow = run && left(*at) > kRunUntil;
                if (runNow != running) {
                    if (runNow) InputFeed::keyDown(Key::LeftShift);
                    else InputFeed::keyUp(Key::LeftShift);
                    running = runNow;
                }
                faceTowards(*at, x, z);
                host_.frame();
            }
            InputFeed::keyUp(Key::W);
            if (running) InputFeed::keyUp(Key::LeftShift);
            InputFeed::keyTap(Key::S);
            // Stand still, then look: a stop that slid past the point walks again.
            for (std::optional<rt::Vector3> was; frame < most; ++frame) {
                auto at = sim::steer::playerPosition();
                if (!at) return;
                if (was && rt::math::distance(*was, *at) < 1e-3f) break;
                was = at;
                host_.frame();
            }
            auto at = sim::steer::playerPosition();
            if (!at || left(*at) <= kArrived) return;
            if (frame >= most)
                bad("walkto {} {}: still {:.2f} m away after {} s, at ({:.2f}, {:.2f})", t[0].text, t[1].text, left(*at),
                    kLongestWalk, at->x, at->z);
        }
    }

    // For SECONDS, every frame: aims at the head of the nearest living soldier in sight and holds
    // the trigger while one is, lets go and looks back the way it faced while none is, and
    // reloads an empty gun.
    void engage(std::string_view rest) {
        auto s = parseNumber(trim(rest));
        if (!s || *s < 0) bad("engage needs a number of seconds, not '{}'", trim(rest));
        if (*s / host_.frameTime() > double(kMostFrames)) bad("engage {} is more than {} frames", trim(rest), kMostFrames);
        using rt::input::InputFeed;
        const int frames = int(std::ceil(*s / host_.frameTime()));
        // With nobody in sight the view goes back to where it looked at the start: the way a
        // soldier is expected from, which a `face` before usually sets.
        const Rig guard = rig();
        bool tapped = false;
        for (int frame = 0; frame < frames && sim::steer::playerPosition(); ++frame) {
            const Rig now = rig();
            const auto sight = sim::steer::nearestInSight(now.camera->position());
            if (sight) aimAt(sight->aimPoint);
            else turnRig(now, now.yaw + rt::math::wrapAngle(guard.yaw - now.yaw), guard.pitch);
            // The trigger waits until the view has come round onto the soldier: shots that go
            // wide only empty the magazine.
            InputFeed::mouseButton(0, sight && sim::steer::onTarget(*sight->soldier, now.camera->position(), now.camera->forward()));
            // A tap lasts a frame: the next one, a frame later, is a press of its own.
            auto reload = tapped ? std::nullopt : sim::steer::reloadKeyWanted(sight.has_value());
            if (reload) InputFeed::keyTap(*reload);
            tapped = reload.has_value();
            host_.frame();
        }
        InputFeed::mouseButton(0, false);
    }

    void axis(std::string_view arg) {
        std::vector<Token> t = tokenize(arg);
        if (t.size() != 2) bad("axis needs a name and a value");
        auto v = parseNumber(t[1].text);
        if (!v) bad("'{}' is not a number", t[1].text);
        rt::input::InputFeed::setAxis(t[0].text, floatOf(*v, t[1].text));
    }

    // The left button pressed at a screen point (origin bottom left) for one frame and released
    // in the next: two frames pass, and the UI sees down, up and click.
    void click(std::string_view arg) {
        std::vector<Token> t = tokenize(arg);
        if (t.size() != 2) bad("click needs X Y");
        auto x = parseNumber(t[0].text), y = parseNumber(t[1].text);
        if (!x || !y) bad("click needs two numbers");
        rt::input::InputFeed::mousePosition(rt::Vector2(floatOf(*x, t[0].text), floatOf(*y, t[1].text)));
        rt::input::InputFeed::mouseButton(0, true);
        host_.frame();
        rt::input::InputFeed::mouseButton(0, false);
        host_.frame();
    }

    void touch(std::string_view arg) {
        std::vector<Token> t = tokenize(arg);
        if (t.size() != 4) bad("touch needs down|move|up ID X Y");
        auto id = parseInt(t[1].text);
        auto x = parseNumber(t[2].text), y = parseNumber(t[3].text);
        if (!id || !x || !y) bad("touch needs an integer id and two numbers");
        using rt::input::TouchPhase;
        TouchPhase phase;
        if (t[0].text == "down") phase = TouchPhase::Began;
        else if (t[0].text == "move") phase = TouchPhase::Moved;
        else if (t[0].text == "up") phase = TouchPhase::Ended;
        else bad("touch needs down, move or up, not '{}'", t[0].text);
        if (*id < INT32_MIN || *id > INT32_MAX) bad("'{}' is not an int", t[1].text);
        rt::input::InputFeed::touch(int(*id), phase, rt::Vector2(floatOf(*x, t[2].text), floatOf(*y, t[3].text)));
    }

    void scene(std::string_view arg) {
        if (arg.empty()) bad("scene needs a build index, a scene name or a .json file");
        std::string a(arg);
        if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') a = std::string(arg.substr(1, arg.size() - 2));
        const auto& list = rt::SceneManager::buildList();
        std::string label;
        if (auto i = parseInt(a)) {
            if (*i < 0 || size_t(*i) >= list.size())
                bad("no scene with build index {}: the build list has {} scene{}{}", *i, list.size(), list.size() == 1 ? "" : "s",
                    buildListRefusal());
            label = list[size_t(*i)].name;
            rt::SceneManager::loadScene(int(*i));
        } else if (a.size() > 5 && a.ends_with(".json")) {
            namespace fs = std::filesystem;
            std::error_code ec;
            fs::path file = a;
            if (!fs::is_regular_file(file, ec)) file = rt::contentPath(a);
            if (!fs::is_regular_file(file, ec)) bad("no scene file '{}' (nor under {})", a, rt::contentDir());
            file = fs::weakly_canonical(fs::absolute(file, ec), ec);
            // The file joins the end of the build list unless it is on it already, so that it
            // has a build index and a replay can load it again.
            int index = -1;
            for (size_t i = 0; i < list.size() && index < 0; ++i)
                if (!list[i].path.empty() && fs::weakly_canonical(rt::contentPath(list[i].path), ec) == file) index = int(i);
            if (index < 0) {
                std::vector<rt::SceneEntry> longer = list;
                longer.push_back({file.stem().string(), file.string(), {}});
                index = int(longer.size()) - 1;
                rt::SceneManager::setBuildList(std::move(longer));
            }
            label = rt::SceneManager::buildList()[size_t(index)].name;
            rt::SceneManager::loadScene(index);
        } else {
            if (rt::SceneManager::buildIndexOf(a) < 0) bad("no scene named '{}' in the build list{}", a, buildListRefusal());
            label = a;
            rt::SceneManager::loadScene(a);
        }
        size_t before = log_.records().size();
        rt::SceneManager::flushPendingLoad();
        // The scene manager reports a scene it could not read in the log and goes on with what
        // it has; for a script that is a bad line.
        std::string prefix = fmt::format("Scene '{}' (", label);
        const auto& records = log_.records();
        for (size_t i = before; i < records.size(); ++i)
            if (records[i].level == rt::LogLevel::Error && records[i].text.starts_with(prefix) &&
                records[i].text.find("could not be loaded") != std::string::npos)
                bad("{}", records[i].text);
    }

    // Why the build list is empty, when the fresh runtime refused the project's list: the runtime
    // logs it once at the start, long before a script asks for a scene by index or name.
    std::string buildListRefusal() const {
        if (!rt::SceneManager::buildList().empty()) return {};
        constexpr std::string_view prefix = "Build list not applied: ";
        const auto& records = log_.records();
        for (size_t i = records.size(); i-- > 0;)
            if (records[i].level == rt::LogLevel::Error && records[i].text.starts_with(prefix))
                return "; the project's build list was refused: " + records[i].text.substr(prefix.size());
        return {};
    }

    // Frame counts are ints in the host; larger requests are refused rather than wrapped.
    static constexpr int64_t kMostFrames = INT32_MAX;

    void frames(std::string_view arg) {
        auto n = parseInt(arg);
        if (!n || *n < 0) bad("frames needs a whole number of frames, not '{}'", arg);
        if (*n > kMostFrames) bad("frames {} is more than {} frames", *n, kMostFrames);
        host_.frames(int(*n));
    }

    void seconds(std::string_view arg) {
        auto s = parseNumber(arg);
        if (!s || *s < 0) bad("seconds needs a number of seconds, not '{}'", arg);
        if (*s / host_.frameTime() > double(kMostFrames)) bad("seconds {} is more than {} frames", arg, kMostFrames);
        host_.seconds(*s);
    }

    void trace(std::string_view arg) {
        if (arg == "on") {
            Kestrune::Events::setTraceHook([this](std::string_view name) { out_ << "event " << name << '\n'; });
        } else if (arg == "off") {
            Kestrune::Events::setTraceHook(nullptr);
        } else {
            bad("trace takes on or off, not '{}'", arg);
        }
    }

    void raise(std::string_view rest) {
        auto toks = tokenize(rest);
        if (toks.empty() || toks.size() > 2) bad("raise takes an event name and an optional int");
        std::optional<int> arg;
        if (toks.size() == 2) {
            auto i = parseInt(toks[1].text);
            if (!i || *i < INT32_MIN || *i > INT32_MAX) bad("'{}' is not an int", toks[1].text);
            arg = int(*i);
        }
        std::string error;
        if (!Kestrune::Events::raiseByName(toks[0].text, arg, error)) bad("{}", error);
    }

    void slot(std::string_view rest) {
        auto toks = tokenize(rest);
        if (toks.empty()) bad("slot needs a slot name");
        std::vector<std::string> args;
        for (size_t i = 1; i < toks.size(); ++i) args.push_back(toks[i].text);
        std::string error;
        if (!Shooter::Events::raiseByName(toks[0].text, args, error)) bad("{}", error);
    }

    void get(std::string_view rest) {
        std::string_view after;
        Target t = parseTarget(rest, after);
        if (!trim(after).empty()) bad("get takes one selector with a field, then nothing: '{}'", trim(after));
        if (t.members.empty()) bad("get needs a field after the selector: {}.field", t.text);
        Place p = locate(t, t.members.size());
        out_ << t.text << " = " << formatPlace(p) << '\n';
    }

    // Whether a selector, with any member path after it, finds something now: objects come and
    // go (a dead soldier is removed), and a script can ask before it reads.
    void exists(std::string_view rest) {
        std::string_view after;
        Target t = parseTarget(rest, after);
        if (!trim(after).empty()) bad("exists takes one selector, then nothing: '{}'", trim(after));
        bool found = true;
        try {
            // A reference at the end counts too: a null one finds nothing.
            Place p = locate(t, t.members.size());
            if (p.kind == Place::Kind::Field && p.type->kind == Kind::Ref) found = rt::Object::find(p.type->getId(p.ptr)) != nullptr;
        } catch (const Absent&) {
            found = false;
        }
        out_ << "exists " << t.text << " = " << (found ? "true" : "false") << '\n';
    }

    void set(std::string_view rest) {
        std::string_view after;
        Target t = parseTarget(rest, after);
        if (t.members.empty()) bad("set needs a field after the selector: {}.field VALUE", t.text);
        auto toks = tokenize(after);
        if (toks.size() != 1) bad("set takes one value, {} given", toks.size());
        Place p = locate(t, t.members.size());
        const Token& tok = toks[0];
        if (p.kind == Place::Kind::Property) return setProperty(p, tok);
        if (p.kind != Place::Kind::Field) bad("{} is a {}, not a field", t.text, p.kind == Place::Kind::Object ? "scene object" : "component");
        if (p.type->kind == Kind::Record) bad("{} is a record: set its fields one by one", t.text);
        Value v = valueFor(*p.type, tok);
        Value old = rt::reflect::read(*p.type, p.ptr);
        if (!rt::reflect::write(*p.type, p.ptr, v)) bad("{} is {}: '{}' does not fit", t.text, typeLabel(*p.type), tok.text);
        // An int field narrower than the number given would keep it wrapped round.
        int64_t wanted, kept;
        if (p.type->kind == Kind::Int && v.toInt(wanted) && rt::reflect::read(*p.type, p.ptr).toInt(kept) && kept != wanted) {
            rt::reflect::write(*p.type, p.ptr, old);
            bad("'{}' is out of range for {}", tok.text, t.text);
        }
    }

    void setProperty(const Place& p, const Token& tok) {
        rt::Transform& tr = p.object->transform();
        switch (p.prop) {
            case Prop::Position:
            case Prop::EulerAngles: {
                rt::Vector3 v;
                const TypeDesc& vector3 = *rt::reflect::describe<rt::Vector3>();
                if (!rt::reflect::write(vector3, &v, valueFor(vector3, tok)))
                    bad("{} is a Vector3: '{}' does not fit", p.label, tok.text);
                if (p.prop == Prop::Position) tr.setPosition(v);
                else tr.setEulerAngles(v);
                return;
            }
            case Prop::Active: {
                Value v = parseValue(tok);
                if (!v.is<bool>()) bad("{} is a bool: '{}' does not fit", p.label, tok.text);
                p.object->setActive(*v.get<bool>());
                return;
            }
            case Prop::Name: p.object->name = tok.text; return;
            case Prop::Text: uiText(*p.object, p.label)->text = tok.text; return;
            case Prop::FillAmount: {
                auto f = tok.quoted ? std::nullopt : parseNumber(tok.text);
                if (!f) bad("{} is a number: '{}' does not fit", p.label, tok.text);
                uiImage(*p.object, p.label)->setFillAmount(floatOf(*f, tok.text));
                return;
            }
            case Prop::ScreenRect: bad("{} is read only", p.label);
        }
    }

    void call(std::string_view rest) {
        std::string_view after;
        Target t = parseTarget(rest, after);
        if (t.members.empty()) bad("call needs a method after the selector: {}.Method", t.text);
        Place p = follow(locate(t, t.members.size() - 1));
        const std::string& method = t.members.back();
        if (p.kind != Place::Kind::Component) {
            if (p.kind == Place::Kind::Object) bad("{} is a scene object: name a component with PATH:Component.{}", p.label, method);
            bad("{} is not a component", p.label);
        }
        const rt::ComponentType& type = p.component->type();
        auto toks = tokenize(after);
        const rt::reflect::MethodDesc* m = type.findMethod(method, int(toks.size()));
        if (!m) {
            const rt::reflect::MethodDesc* any = type.findMethod(method);
            if (!any) bad("{} has no method '{}'", type.name, method);
            bad("{}.{} takes {} argument{}, {} given", type.name, method, any->params.size(), any->params.size() == 1 ? "" : "s", toks.size());
        }
        std::vector<Value> args;
        for (size_t i = 0; i < toks.size(); ++i) args.push_back(valueFor(*m->params[i], toks[i]));
        Value result;
        if (!m->invoke(type.self(p.component), args, result)) {
            std::string sig;
            for (size_t i = 0; i < m->params.size(); ++i) sig += (i ? ", " : "") + m->params[i]->name;
            bad("the arguments do not fit {}.{}({})", type.name, method, sig);
        }
        if (m->result) out_ << t.text << " -> " << formatValue(m->result, result) << '\n';
    }

    void printLog() {
        const auto& records = log_.records();
        for (; logPrinted_ < records.size(); ++logPrinted_)
            out_ << "log " << rt::logLevelName(records[logPrinted_].level) << ": " << records[logPrinted_].text << '\n';
    }

    static void noArguments(std::string_view cmd, std::string_view rest) {
        if (!rest.empty()) bad("{} takes no arguments", cmd);
    }

private:
    std::ostream& out_;
    rt::LogCapture log_;  // before the host: the fresh runtime's own records are caught too
    rt::app::HeadlessHost host_;
    size_t logPrinted_ = 0;
};

}  // namespace

// ---- 7. run() -------------------------------------------------------------------------------

int runFile(const std::string& path, std::ostream& out, std::ostream& err, const Options& options) {
    // A folder opens as a stream that reads nothing, which would pass for an empty script.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        err << "ardentfall-sim: cannot read the script '" << path << "': it is a folder\n";
        return kBadLine;
    }
    std::ifstream file(path);
    if (!file) {
        err << "ardentfall-sim: cannot read the script '" << path << "': " << std::strerror(errno) << '\n';
        return kBadLine;
    }
    int status = run(file, out, err, options);
    if (file.bad()) {
        err << "ardentfall-sim: reading the script '" << path << "' failed\n";
        return kBadLine;
    }
    return status;
}

int run(std::istream& script, std::ostream& out, std::ostream& err, const Options& options) {
    Interpreter interp(out, options);
    if (!options.scene.empty()) {
        try {
            interp.scene(options.scene);
        } catch (const BadLine& b) {
            err << "scene: " << b.reason << '\n';
            return kBadLine;
        }
    }
    std::string line;
    for (int n = 1; std::getline(script, line); ++n) {
        try {
            interp.execute(line);
        } catch (const BadLine& b) {
            out.flush();
            err << "line " << n << ": " << b.reason << '\n';
            return kBadLine;
        }
    }
    out.flush();
    return kOk;
}

}  // namespace sim
