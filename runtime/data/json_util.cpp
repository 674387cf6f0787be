/*
 * Parses authored JSON and gives its readers common checks and error texts. parse follows the
 * parser with a callback that finds repeated keys, then measures the nesting, and turns faults
 * from either into a Refusal that carries the file's name. The readers then use the typed member
 * and key checks, which throw a Fault with a JSON pointer and leave the file name to their caller.
 * Pointers are built from the root down with child, one step per key or index.
 */
#include "runtime/data/json_util.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <unordered_set>
#include <sstream>
#include <utility>
#include <vector>

namespace rt::data::detail {

// Escapes as JSON Pointer requires, so that a slash inside a key is not read as a step: the key
// "a/b~c" under "/x" gives "/x/a~1b~0c".
std::string child(const std::string& pointer, std::string_view key) {
    std::string out = pointer;
    out += '/';
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

std::string child(const std::string& pointer, size_t index) { return pointer + "/" + std::to_string(index); }

std::string shown(const std::string& pointer) { return pointer.empty() ? "/" : pointer; }

std::string refusal(const std::string& path, const std::string& pointer, const std::string& message) {
    return path + ": " + shown(pointer) + ": " + message;
}

std::string got(const Json& j) {
    constexpr size_t kLimit = 60;
    // By default dump throws on text that is not valid UTF-8. Replacing the bad bytes keeps the
    // real fault from being hidden by one raised while describing it.
    std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (s.size() > kLimit) s = s.substr(0, kLimit) + "...";
    return s;
}

namespace {

// Iterative, so that a hostile nesting cannot exhaust the stack before it is refused.
int maxDepth(const Json& root) {
    // The root counts as depth 0 and scalars are not counted, so [[1]] has depth 1 and a lone
    // number 0.
    std::vector<std::pair<const Json*, int>> stack{{&root, 0}};
    int deepest = 0;
    while (!stack.empty()) {
        auto [value, depth] = stack.back();
        stack.pop_back();
        if (!value->is_structured()) continue;
        deepest = std::max(deepest, depth);
        // One container at the limit settles the matter, so the result never exceeds kMaxDepth.
        if (depth >= kMaxDepth) break;
        for (const Json& c : *value)
            if (c.is_structured()) stack.push_back({&c, depth + 1});
    }
    return deepest;
}

// The same walk with pointers, only for a document already known to be too deep.
void checkDepth(const Json& root) {
    // Depths 0 to 255 pass, which is 256 containers inside one another. The walk below builds a
    // pointer string for each container, a cost spared for documents that pass here.
    if (maxDepth(root) < kMaxDepth) return;
    struct Item {
        const Json* value;
        int depth;
        std::string pointer;
    };
    std::vector<Item> stack{{&root, 0, ""}};
    while (!stack.empty()) {
        // Moved out before the pushes below, which may reallocate the vector and would leave a
        // reference into it dangling.
        Item item = std::move(stack.back());
        stack.pop_back();
        if (!item.value->is_structured()) continue;
        if (item.depth >= kMaxDepth)
            throw Fault(item.pointer, "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
        if (item.value->is_object()) {
            for (auto it = item.value->begin(); it != item.value->end(); ++it)
                if (it->is_structured()) stack.push_back({&*it, item.depth + 1, child(item.pointer, it.key())});
        } else {
            for (size_t i = 0; i < item.value->size(); ++i)
                if ((*item.value)[i].is_structured())
                    stack.push_back({&(*item.value)[i], item.depth + 1, child(item.pointer, i)});
        }
    }
}

}  // namespace

// Follows the parser through the document to refuse a key given twice in one object, which
// JSON readers would otherwise settle silently by keeping one of the values.
class DuplicateKeys {
public:
    // Called by the parser at each step; returning true keeps the value just read. Key events come
    // with the key as a string, before its value is parsed.
    bool operator()(int, Json::parse_event_t event, Json& parsed) {
        using E = Json::parse_event_t;
        switch (event) {
            case E::object_start: push(false); break;
            case E::array_start: push(true); break;
            case E::key: {
                Frame& f = frames_[depth_ - 1];
                const std::string& k = parsed.get_ref<const std::string&>();
                // An empty set means the object is still small and its keys are searched one by
                // one. The 33rd key moves them all into the set, which answers from then on.
                bool seen = f.many.empty() ? std::find(f.keys.begin(), f.keys.end(), k) != f.keys.end() : f.many.count(k) > 0;
                // Stored before the throw, because pointer() takes the last key of each open
                // object and must end in the repeated one.
                f.keys.push_back(k);
                if (seen) throw Fault(pointer(), "duplicate key \"" + k + "\"");
                // Large objects switch to hashing so that a huge one cannot stall the reader.
                if (f.many.empty() && f.keys.size() > 32) f.many.insert(f.keys.begin(), f.keys.end());
                else if (!f.many.empty()) f.many.insert(k);
                break;
            }
            case E::object_end:
            case E::array_end:
                // The closed container is itself an element of the one around it, so the depth
                // drops first and elementDone then counts it in the parent. In [[1], 2] the outer
                // index goes from 0 to 1 here.
                --depth_;
                elementDone();
                break;
            case E::value: elementDone(); break;
        }
        return true;
    }

private:
    struct Frame {
        bool array = false;
        size_t index = 0;               // arrays: elements finished so far
        std::vector<std::string> keys;  // objects: keys so far, the last one being read
        std::unordered_set<std::string> many;
    };
    // Frames are reused from one object to the next to spare allocations.
    void push(bool array) {
        if (depth_ == frames_.size()) frames_.emplace_back();
        Frame& f = frames_[depth_++];
        f.array = array;
        f.index = 0;
        f.keys.clear();
        f.many.clear();
    }
    // Only arrays count. The depth test covers a document that is a single scalar or has just
    // closed its root.
    void elementDone() {
        if (depth_ > 0 && frames_[depth_ - 1].array) ++frames_[depth_ - 1].index;
    }
    std::string pointer() const {
        std::string p;
        // In {"a": [1, {"b": 1, "b": 2}]} the open frames at the second "b" are key a, index 1 and
        // key b, which gives "/a/1/b".
        for (size_t i = 0; i < depth_; ++i) p = frames_[i].array ? child(p, frames_[i].index) : child(p, frames_[i].keys.back());
        return p;
    }
    // Only the first depth_ frames are in use; those beyond keep old contents until push clears
    // them.
    std::vector<Frame> frames_;
    size_t depth_ = 0;
};

Json parse(std::string_view text, const std::string& path) {
    Json j;
    try {
        DuplicateKeys duplicates;
        // The callback goes in by reference so that the parser works on this object and not on a
        // copy. The two flags make the parser throw on errors and skip comments.
        j = Json::parse(text.begin(), text.end(), std::ref(duplicates), true, true);
    } catch (const Fault& f) {
        throw Refusal(refusal(path, f.pointer, f.what()));
    } catch (const Json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 8: syntax error ..."
        std::string what = e.what();
        std::string_view marker = "parse error at ";
        size_t at = what.find(marker);
        throw Refusal(path + ": " + (at == std::string::npos ? what : what.substr(at + marker.size())));
    }
    try {
        checkDepth(j);
    } catch (const Fault& f) {
        throw Refusal(refusal(path, f.pointer, f.what()));
    }
    return j;
}

void checkKeys(const Json& object, const std::string& pointer, std::initializer_list<std::string_view> allowed) {
    // The value must already be known to be an object, since it.key() throws on other kinds.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (std::string_view a : allowed) known = known || it.key() == a;
        if (known) continue;
        std::string list;
        for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        throw Fault(child(pointer, it.key()), "unknown key \"" + it.key() + "\" (expected " + list + ")");
    }
}

const Json* member(const Json& object, std::string_view key) {
    // The result points into the document and lasts no longer than it does. A member written as
    // null is present, so the typed readers refuse it and do not use the fallback.
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool readBool(const Json& object, const std::string& pointer, std::string_view key, bool fallback) {
    const Json* m = member(object, key);
    if (!m) return fallback;
    if (!m->is_boolean()) throw Fault(child(pointer, key), "expected true or false, got " + got(*m));
    return m->get<bool>();
}

std::string readString(const Json& object, const std::string& pointer, std::string_view key, std::string fallback) {
    const Json* m = member(object, key);
    if (!m) return fallback;
    if (!m->is_string()) throw Fault(child(pointer, key), "expected a string, got " + got(*m));
    return m->get<std::string>();
}

void checkContentPath(const std::string& path, const std::string& pointer) {
    if (path.empty()) throw Fault(pointer, "expected a path, got an empty string");
    // A test on the text alone: "..", "../a", "a/../b" and "a/.." are refused, even where the
    // result would stay inside, while "..a/b" passes because its dots are not a whole step. The
    // size test keeps the subtraction from wrapping on short paths.
    bool escapes = path.front() == '/' || path == ".." || path.rfind("../", 0) == 0 ||
                   path.find("/../") != std::string::npos ||
                   (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
    if (escapes)
        throw Fault(pointer, "path \"" + path + "\" must be relative to the content folder and stay inside it");
}

bool readFile(const std::string& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    // Copying an empty file sets the fail flag on the output stream, not the bad flag on this one,
    // so an empty file counts as read. On failure the caller's string is left as it was.
    if (in.bad()) return false;
    out = std::move(s).str();
    return true;
}

}  // namespace rt::data::detail
