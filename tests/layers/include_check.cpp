// include_check ROOT [RULES]: checks every #include "..." below the folders that the rule table
// names (runtime/, game/, app/, tools/) against that table (ROOT/cmake/include_rules.txt unless
// given) and against the module declarations of ROOT/runtime/*/CMakeLists.txt. Prints one line a
// breach (file:line: the include and the rule it breaks) and exits with 1 on any; 2 when the
// table or a declaration cannot be read. Plain C++ so that it needs nothing beyond the compiler.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Compares each quoted include that resolves inside the project with a rule table and the module
// declarations, and gathers every mismatch as a breach. main fills a Table through readTable and
// hands it to Checker, where readModules must run before checkAll because moduleBreach looks up
// the dependencies it stored. checkFile turns an include into a path from the root, and breach
// tries the layer rule first, then the narrower module or subsystem rule. Exception and allow
// lines are marked when they excuse an include, so leftovers can be told only after the last file.
// Everything ends in breaches_, which report prints and turns into the exit status.
struct TopRule {
    std::string folder;  // "runtime/"
    std::vector<std::string> prefixes;
};

// exception, channel and allow lines: `from` is a module name (exception), empty (channel) or a
// file or folder (allow).
struct PairRule {
    // The first word of the table line; the rule checks compare it as text.
    std::string kind;
    std::string from;
    std::string header;
    // Kept so that a rule nobody needs can be reported at its own place in the table.
    int line = 0;
    // Set when the rule excuses an include. Channel lines never set it, and checkAll leaves them
    // out of the leftovers.
    bool used = false;
};

struct Table {
    // The path as printed in messages, which may differ from the path that was opened.
    std::string shownPath;
    std::vector<TopRule> tops;
    std::vector<PairRule> pairs;
};

struct Module {
    // Stays false when no ardentfall_module call was found. moduleBreach then passes over the
    // module's includes, so one missing declaration gives one breach and not one for each include.
    bool declared = false;
    std::vector<std::string> deps;  // module names, in declaration order
};

struct Breach {
    std::string file;
    // 0 means the breach concerns the file as a whole; report then prints no line number.
    int line;
    std::string text;
};

// A file that cannot be opened yields an empty string, so callers treat it as a file without
// lines.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// compare clamps to the length of s, so a string shorter than the prefix is simply unequal, and an
// empty prefix matches everything.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A header pattern ending in '/' stands for every file below that folder.
bool matches(const std::string& pattern, const std::string& path) {
    // The closing slash matters: "game/core/" matches "game/core/events.h" but not
    // "game/core_extra/a.h".
    return pattern.ends_with('/') ? startsWith(path, pattern) : path == pattern;
}

// An empty list becomes the word "nothing", so that a message about a module without dependencies
// still reads as a sentence.
std::string joined(const std::vector<std::string>& v, const char* sep = ", ") {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : sep) + s;
    return out.empty() ? "nothing" : out;
}

// A malformed line is reported and skipped while reading goes on, so one run shows all of them.
// The result is false if there was even one, and main then stops before checking against half a
// table.
bool readTable(const fs::path& path, const std::string& shown, Table& t) {
    std::ifstream in(path);
    if (!in) {
        std::cout << shown << ": cannot be read\n";
        return false;
    }
    t.shownPath = shown;
    bool ok = true;
    std::string raw;
    for (int n = 1; std::getline(in, raw); ++n) {
        // A '#' starts a comment anywhere in the line. Without one, find returns npos and substr
        // keeps the whole line.
        std::string text = raw.substr(0, raw.find('#'));
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        auto bad = [&](const char* why) {
            std::cout << shown << ":" << n << ": " << why << "\n";
            ok = false;
        };
        if (w[0] == "top") {
            // The slash is required because breach compares the folder with "runtime/" and "game/"
            // literally. For example "top game/ game/ runtime/" gives the folder "game/" and two
            // prefixes.
            if (w.size() < 3 || !w[1].ends_with('/')) {
                bad("a top line names a folder/ and the prefixes it may include");
                continue;
            }
            t.tops.push_back({w[1], {w.begin() + 2, w.end()}});
        } else if (w[0] == "exception" || w[0] == "allow") {
            // Kind, who, header and at least one word of reason make four. The reason is demanded
            // but not stored.
            if (w.size() < 4) {
                bad("an exception or allow line names who, which header, and why");
                continue;
            }
            t.pairs.push_back({w[0], w[1], w[2], n});
        } else if (w[0] == "channel") {
            if (w.size() < 3) {
                bad("a channel line names a header and why");
                continue;
            }
            // The empty `from` reflects that a channel is open to every subsystem.
            t.pairs.push_back({w[0], "", w[1], n});
        } else {
            bad("unknown rule (top, exception, channel or allow)");
        }
    }
    return ok;
}

// The rt::X names inside the ardentfall_module(...) call of a module's CMakeLists.txt.
std::optional<std::vector<std::string>> declaredDeps(const fs::path& cmakeLists) {
    std::string text;
    {
        // Comments go before the search, so that a ')' or the call's name inside one can neither
        // end nor start the call.
        std::istringstream in(readFile(cmakeLists));
        for (std::string line; std::getline(in, line);) text += line.substr(0, line.find('#')) + "\n";
    }
    const std::string call = "ardentfall_module(";
    size_t at = text.find(call);
    if (at == std::string::npos) return std::nullopt;
    size_t end = text.find(')', at);
    // The first ')' ends the call; without one, the rest of the file counts as arguments.
    // "ardentfall_module(core rt::math)" leaves "core rt::math", from which only "math" is taken.
    std::string args = text.substr(at + call.size(), end == std::string::npos ? std::string::npos : end - at - call.size());
    std::vector<std::string> deps;
    std::istringstream words(args);
    for (std::string w; words >> w;)
        if (startsWith(w, "rt::")) deps.push_back(w.substr(4));
    // An empty list is a valid answer, a module that depends on nothing, and differs from nullopt,
    // which means no declaration.
    return deps;
}

bool isSource(const fs::path& p) {
    static const std::set<std::string> kExt = {".h", ".hpp", ".cpp", ".cc", ".cxx", ".inl", ".ipp"};
    return kExt.count(p.extension().string()) > 0;
}

// First path component ("runtime" of "runtime/core/engine.h").
std::string head(const std::string& path) { return path.substr(0, path.find('/')); }
// Second path component, or empty for a file directly in the first.
std::string second(const std::string& path) {
    size_t a = path.find('/');
    if (a == std::string::npos) return "";
    // For "runtime/core/engine.h" a is 7 and b is 12, so four characters from 8 give "core".
    size_t b = path.find('/', a + 1);
    return b == std::string::npos ? "" : path.substr(a + 1, b - a - 1);
}

// One object serves one run: counters, breaches and used marks only accumulate and are never
// reset.
class Checker {
public:
    Checker(fs::path root, Table table) : root_(std::move(root)), table_(std::move(table)) {}

    // Declaration faults are breaches like the includes: the check goes on and reports them all.
    void readModules() {
        const fs::path dir = root_ / "runtime";
        if (!fs::is_directory(dir)) return;
        // Every folder gets its entry before any declaration is read, so a dependency on a module
        // later in the alphabet is already known below.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_directory()) modules_[e.path().filename().string()];
        for (auto& [name, m] : modules_) {
            const fs::path lists = dir / name / "CMakeLists.txt";
            auto deps = fs::exists(lists) ? declaredDeps(lists) : std::nullopt;
            if (!deps) {
                breaches_.push_back({"runtime/" + name + "/CMakeLists.txt", 0, "declares no module: runtime/" + name + " needs an ardentfall_module() call"});
                continue;
            }
            m.declared = true;
            for (const std::string& d : *deps) {
                if (!modules_.count(d)) {
                    breaches_.push_back({"runtime/" + name + "/CMakeLists.txt", 0,
                                         "declares rt::" + d + ", which is no runtime module"});
                } else if (d != name && std::find(m.deps.begin(), m.deps.end(), d) == m.deps.end()) {
                    // Repeats are dropped, and so is the module's own name, which reportCircles
                    // would otherwise show as a circle of one.
                    m.deps.push_back(d);
                }
            }
        }
        // Has to wait until the dependencies of all modules are stored.
        reportCircles();
    }

    void checkAll() {
        for (const TopRule& top : table_.tops) {
            const fs::path dir = root_ / top.folder;
            if (!fs::is_directory(dir)) continue;
            std::vector<fs::path> files;
            for (const auto& e : fs::recursive_directory_iterator(dir))
                if (e.is_regular_file() && isSource(e.path())) files.push_back(e.path());
            // Directory iteration has no fixed order; sorting keeps the output the same from run
            // to run.
            std::sort(files.begin(), files.end());
            for (const fs::path& f : files) checkFile(f, top);
        }
        // Runs after all files, since any of them could still have used the rule. A leftover
        // counts as a breach and makes the exit status 1.
        for (const PairRule& r : table_.pairs)
            if (r.kind != "channel" && !r.used)
                breaches_.push_back({table_.shownPath, r.line,
                                     r.kind + " " + r.from + " " + r.header +
                                         " is used by no include any more: remove it"});
    }

    int report() const {
        for (const Breach& b : breaches_) {
            std::cout << b.file;
            if (b.line > 0) std::cout << ":" << b.line;
            std::cout << ": " << b.text << "\n";
        }
        if (!breaches_.empty()) std::cout << breaches_.size() << " include rule breach(es)\n";
        return breaches_.empty() ? 0 : 1;
    }

    size_t filesChecked() const { return files_; }
    size_t includesChecked() const { return includes_; }

private:
    // Declarations must form no circle; reports each one found, as a path of module names.
    void reportCircles() {
        std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
        std::vector<std::string> path;
        // A std::function, because the lambda has to call itself by name.
        std::function<void(const std::string&)> visit = [&](const std::string& m) {
            state[m] = 1;
            path.push_back(m);
            // deps holds only names already in modules_, so this lookup adds no entry while the
            // loop below walks the map.
            for (const std::string& d : modules_[m].deps) {
                if (state[d] == 1) {
                    // The circle starts where d first stands on the path: with a, b, c on it and c
                    // declaring b, the message shows b -> c -> b.
                    auto from = std::find(path.begin(), path.end(), d);
                    std::vector<std::string> circle(from, path.end());
                    circle.push_back(d);
                    breaches_.push_back({"runtime/*/CMakeLists.txt", 0, "the modules declare a circle: " + joined(circle, " -> ")});
                } else if (state[d] == 0) {
                    visit(d);
                }
            }
            path.pop_back();
            // Done modules are not entered again, so a circle that can be reached from several
            // modules is not repeated for each.
            state[m] = 2;
        };
        for (auto& [name, m] : modules_)
            if (state[name] == 0) visit(name);
    }

    // The include as a path from the root, found as the compiler finds it: beside the including
    // file first, then from the root (a missing file under a folder of the root still counts).
    // Empty when it names nothing of the project.
    std::string resolve(const fs::path& file, const std::string& inc) const {
        // Normalising turns "game/a/../b/x.h" into "game/b/x.h"; the prefix comparisons would
        // otherwise see the wrong folder.
        fs::path beside = (file.parent_path() / inc).lexically_normal();
        if (fs::exists(beside)) {
            std::string rel = beside.lexically_relative(root_).generic_string();
            // A file that exists but lies outside the root is not the project's, so no rule
            // applies.
            return startsWith(rel, "..") ? "" : rel;
        }
        const std::string top = head(inc);
        if (top == "." || top == ".." || top.empty()) return "";
        if (fs::exists(root_ / inc) || fs::is_directory(root_ / top)) return inc;
        return "";
    }

    void checkFile(const fs::path& file, const TopRule& top) {
        ++files_;
        const std::string rel = file.lexically_relative(root_).generic_string();
        std::istringstream in(readFile(file));
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            size_t p = line.find_first_not_of(" \t");
            if (p == std::string::npos || line[p] != '#') continue;
            p = line.find_first_not_of(" \t", p + 1);
            if (p == std::string::npos || line.compare(p, 7, "include") != 0) continue;
            size_t open = line.find('"', p + 7);
            // The quote must be the first thing after the word, which passes over angle-bracket
            // includes and #include_next.
            if (open == std::string::npos || line.find_first_not_of(" \t", p + 7) != open) continue;
            size_t close = line.find('"', open + 1);
            if (close == std::string::npos) continue;
            const std::string written = line.substr(open + 1, close - open - 1);
            const std::string target = resolve(file, written);
            // Names outside the project are neither checked nor counted.
            if (target.empty()) continue;
            ++includes_;
            if (auto why = breach(rel, top, target))
                breaches_.push_back({rel, n, "#include \"" + written + "\" breaks " + *why});
        }
    }

    // Returns the text of the broken rule, or nullopt. The finer rules apply only within one tree:
    // a game/ file including "runtime/core/log.h" is finished once the layer rule lets runtime/
    // through.
    std::optional<std::string> breach(const std::string& file, const TopRule& top, const std::string& target) {
        bool layerOk = std::any_of(top.prefixes.begin(), top.prefixes.end(),
                                   [&](const std::string& p) { return startsWith(target, p); });
        if (!layerOk)
            return "the layer rule: " + top.folder + " may include only " + joined(top.prefixes);

        if (top.folder == "runtime/" && head(target) == "runtime") return moduleBreach(file, target);
        if (top.folder == "game/" && head(target) == "game") return subsystemBreach(file, target);
        return std::nullopt;
    }

    std::optional<std::string> moduleBreach(const std::string& file, const std::string& target) {
        const std::string from = second(file), to = second(target);
        // Files directly in runtime/ belong to no module and are exempt on either side.
        if (from.empty() || to.empty() || from == to) return std::nullopt;
        auto it = modules_.find(from);
        if (it == modules_.end() || !it->second.declared) return std::nullopt;  // reported already
        const Module& m = it->second;
        if (std::find(m.deps.begin(), m.deps.end(), to) != m.deps.end()) return std::nullopt;
        // Consulted only after the declared dependencies fail, so an exception becomes a leftover
        // once the module declares the dependency. The first match takes the mark; a second one
        // covering the same include stays unused.
        for (PairRule& r : table_.pairs)
            if (r.kind == "exception" && r.from == from && matches(r.header, target)) {
                r.used = true;
                return std::nullopt;
            }
        return "the module rule: runtime/" + from + "/CMakeLists.txt declares only " + joined(m.deps) +
               ", not " + to;
    }

    // A file directly in game/ may reach every subsystem, but a header directly in game/ still
    // needs a channel or allow line when a subsystem includes it.
    std::optional<std::string> subsystemBreach(const std::string& file, const std::string& target) {
        const std::string from = second(file), to = second(target);
        if (from.empty() || from == to) return std::nullopt;
        std::vector<std::string> channels;
        // Table order decides: an allow line is marked only if no earlier line already let the
        // include through. Reaching the end means every channel was collected, so the message
        // lists them all.
        for (PairRule& r : table_.pairs) {
            if (r.kind == "channel") {
                channels.push_back(r.header);
                if (matches(r.header, target)) return std::nullopt;
            } else if (r.kind == "allow" && matches(r.from, file) && matches(r.header, target)) {
                r.used = true;
                return std::nullopt;
            }
        }
        return "the subsystem rule: game/" + from + " reaches game/" + to + " only through " + joined(channels) +
               " or an allow line of " + table_.shownPath;
    }

    fs::path root_;
    Table table_;
    std::map<std::string, Module> modules_;
    std::vector<Breach> breaches_;
    // includes_ counts only includes that resolve to the project.
    size_t files_ = 0, includes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: include_check ROOT [RULES]\n";
        return 2;
    }
    // Absolute and normalised, so that the relative paths taken from it later come out clean of
    // dots.
    const fs::path root = fs::absolute(argv[1]).lexically_normal();
    const fs::path rules = argc == 3 ? fs::absolute(argv[2]).lexically_normal() : root / "cmake/include_rules.txt";
    std::string shown = rules.lexically_relative(root).generic_string();
    // A table outside the root would show as a chain of "..", so its full path is printed instead.
    if (shown.empty() || startsWith(shown, "..")) shown = rules.generic_string();

    Table table;
    if (!readTable(rules, shown, table)) return 2;
    Checker checker(root, std::move(table));
    checker.readModules();
    checker.checkAll();
    int status = checker.report();
    if (status == 0)
        std::cout << "include rules hold: " << checker.includesChecked() << " includes in " << checker.filesChecked()
                  << " files\n";
    return status;
}
