/*
 * Turns tagged UTF-8 text into styled runs, counts its shown characters and cuts it after a given
 * number of them. The three markup functions all go through walk, which keeps a list of open tags
 * and reports every shown character and every tag that takes effect, so they agree on what counts
 * as a character. At a '<' walk asks parseTag first; when that refuses, the '<' is decoded like
 * other text. decodeUtf8 skips the tag step and uses the same decoder.
 */
#include "runtime/ui/markup.h"

#include "runtime/ui/atlas.h"

#include <charconv>
#include <cstdlib>

namespace rt::ui {

namespace {

// Decodes one code point at s[i]; a bad sequence advances one byte and gives U+FFFD.
char32_t nextCodepoint(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // The high bits of the lead byte give the length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte or 0xF8 and above gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Tested before the loop below reads ahead, so a sequence cut off by the end of the text is
    // never read past it.
    if (len == 0 || i + size_t(len) > s.size()) return ++i, U'\uFFFD';
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        if ((b(i + size_t(k)) & 0xC0) != 0x80) return ++i, U'\uFFFD';
        cp = (cp << 6) | (b(i + size_t(k)) & 0x3F);
    }
    // An overlong form spends more bytes than the value needs: C0 80 would decode to 0 in two
    // bytes. Surrogates and values above 10FFFF are refused as well.
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return ++i, U'\uFFFD';
    i += size_t(len);
    return cp;
}

// Names are matched first, exactly and in lower case; the rest must be '#' with six or eight hex
// digits.
std::optional<Color> parseColor(std::string_view v) {
    static const struct {
        const char* name;
        Color c;
    } kNames[] = {{"white", {1, 1, 1, 1}},      {"black", {0, 0, 0, 1}},     {"red", {1, 0, 0, 1}},
                  {"green", {0, 1, 0, 1}},      {"blue", {0, 0, 1, 1}},      {"yellow", {1, 0.92f, 0.016f, 1}},
                  {"cyan", {0, 1, 1, 1}},       {"magenta", {1, 0, 1, 1}},   {"grey", {0.5f, 0.5f, 0.5f, 1}},
                  {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}}};
    for (const auto& n : kNames)
        if (v == n.name) return n.c;
    if (v.size() != 7 && v.size() != 9) return std::nullopt;
    if (v[0] != '#') return std::nullopt;
    float ch[4] = {1, 1, 1, 1};
    // Seven characters give three pairs, so alpha keeps its 1; nine give four. In "#ff8000" the
    // second pair is 0x80, 128 / 255 or about 0.502.
    for (size_t k = 0; k * 2 + 1 < v.size(); ++k) {
        unsigned x = 0;
        auto r = std::from_chars(v.data() + 1 + k * 2, v.data() + 3 + k * 2, x, 16);
        // from_chars stops quietly at the first character that is no digit, so "1g" would pass as
        // 1 without the check on the end pointer.
        if (r.ec != std::errc() || r.ptr != v.data() + 3 + k * 2) return std::nullopt;
        ch[k] = float(x) / 255.0f;
    }
    return Color{ch[0], ch[1], ch[2], ch[3]};
}

enum class TagKind { Bold, Italic, Color, Size };

struct Tag {
    TagKind kind;
    bool closing;
    Color color{};
    float size = 0;
};

// A tag starting at s[i] == '<': its length through '>' and what it means, or nothing.
std::optional<Tag> parseTag(std::string_view s, size_t i, size_t& length) {
    const size_t end = s.find('>', i);
    // end - i is one less than the whole tag, so a tag may take up to 65 bytes, brackets included.
    if (end == std::string_view::npos || end - i > 64) return std::nullopt;
    std::string_view body = s.substr(i + 1, end - i - 1);
    length = end - i + 1;
    Tag t{TagKind::Bold, false};
    if (!body.empty() && body[0] == '/') {
        t.closing = true;
        body.remove_prefix(1);
        if (body == "b") t.kind = TagKind::Bold;
        else if (body == "i") t.kind = TagKind::Italic;
        else if (body == "color") t.kind = TagKind::Color;
        else if (body == "size") t.kind = TagKind::Size;
        else return std::nullopt;
        return t;
    }
    if (body == "b") return t;
    if (body == "i") return t.kind = TagKind::Italic, t;
    const size_t eq = body.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = body.substr(0, eq), value = body.substr(eq + 1);
    // Quotes come off only as a matching pair; the size test keeps a lone quote from counting as
    // both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (name == "color") {
        auto c = parseColor(value);
        if (!c) return std::nullopt;
        t.kind = TagKind::Color;
        t.color = *c;
        return t;
    }
    if (name == "size") {
        float v = 0;
        auto r = std::from_chars(value.data(), value.data() + value.size(), v);
        // The whole value must be a number, so "12px" is refused. Writing !(v > 0) also turns away
        // NaN, which from_chars can read.
        if (r.ec != std::errc() || r.ptr != value.data() + value.size() || !(v > 0) || v > 1000) return std::nullopt;
        t.kind = TagKind::Size;
        t.size = v;
        return t;
    }
    return std::nullopt;
}

// Walks the text: calls `onText(cp, state)` for shown characters and `onTag(begin, length)`
// for tags that take effect.
struct State {
    // In opening order, innermost last; the searches below run backwards so that the innermost tag
    // wins and the outer one returns once it closes.
    std::vector<Tag> open;
    int style() const {
        int s = 0;
        // Bits are combined, so with bold opened twice the text stays bold until both are closed.
        for (const Tag& t : open) s |= t.kind == TagKind::Bold ? kStyleBold : t.kind == TagKind::Italic ? kStyleItalic : 0;
        return s;
    }
    std::optional<Color> color() const {
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (it->kind == TagKind::Color) return it->color;
        return std::nullopt;
    }
    float size() const {
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (it->kind == TagKind::Size) return it->size;
        return 0;
    }
};

template <class OnText, class OnTag> void walk(std::string_view s, bool rich, OnText&& onText, OnTag&& onTag) {
    State st;
    size_t i = 0;
    while (i < s.size()) {
        if (rich && s[i] == '<') {
            size_t len = 0;
            if (auto tag = parseTag(s, i, len)) {
                bool applies = true;
                if (tag->closing) {
                    applies = false;
                    for (auto it = st.open.rbegin(); it != st.open.rend(); ++it)
                        if (it->kind == tag->kind) {
                            // std::next(it).base() is the forward iterator to the very element
                            // `it` refers to. Only that tag goes, so tags may close out of order:
                            // after "<b><i></b>" italic is still open. The erase invalidates `it`,
                            // hence the break.
                            st.open.erase(std::next(it).base());
                            applies = true;
                            break;
                        }
                } else {
                    st.open.push_back(*tag);
                }
                if (applies) {
                    // The callback sees the state after the tag: an opening tag is already in the
                    // list, a closed one already gone.
                    onTag(i, len, st);
                    i += len;
                    continue;
                }
            }
        }
        // A '<' that starts no effective tag lands here as one character, and the text after it is
        // read on from the next byte. The decoder moves at least one byte, so the loop ends.
        const size_t at = i;
        const char32_t cp = nextCodepoint(s, i);
        onText(cp, st, at, i - at);
    }
}

}  // namespace

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    // A code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out.push_back(nextCodepoint(s, i));
    return out;
}

std::vector<TextRun> parseMarkup(std::string_view text, bool rich) {
    std::vector<TextRun> runs;
    bool fresh = true;  // a tag starts a new run
    walk(
        text, rich,
        [&](char32_t cp, const State& st, size_t, size_t) {
            if (fresh || runs.empty()) {
                TextRun r{{}, st.style(), st.size(), st.color()};
                // Tags that change nothing do not split the text: "a<b></b>c" gives the single run
                // "ac", since the state at 'c' equals that of the last run.
                if (runs.empty() || !(runs.back().style == r.style && runs.back().size == r.size &&
                                      runs.back().color == r.color))
                    runs.push_back(std::move(r));
                fresh = false;
            }
            runs.back().text.push_back(cp);
        },
        [&](size_t, size_t, const State&) { fresh = true; });
    return runs;
}

size_t visibleLength(std::string_view text, bool rich) {
    size_t n = 0;
    walk(text, rich, [&](char32_t, const State&, size_t, size_t) { ++n; }, [](size_t, size_t, const State&) {});
    return n;
}

// Copies source bytes until `count` characters are shown, then closes what is open: "<b>abc</b>"
// cut at 2 gives "<b>ab</b>". With a count beyond the text everything is copied, and tags the text
// never closed are still closed.
std::string visiblePrefix(std::string_view text, size_t count, bool rich) {
    std::string out;
    size_t shown = 0;
    State last;
    // A count of 0 copies nothing, not even leading tags, and so leaves nothing to close.
    bool done = count == 0;
    walk(
        text, rich,
        [&](char32_t, const State& st, size_t at, size_t len) {
            if (done) return;
            out.append(text.substr(at, len));
            last = st;
            // Set on the last wanted character, so a tag right after the cut is not copied. walk
            // has no early exit; later callbacks just return.
            if (++shown >= count) done = true;
        },
        [&](size_t at, size_t len, const State& st) {
            if (done) return;
            out.append(text.substr(at, len));
            last = st;
        });
    // Innermost first, so the added closing tags nest properly.
    for (auto it = last.open.rbegin(); it != last.open.rend(); ++it) {
        switch (it->kind) {
            case TagKind::Bold: out += "</b>"; break;
            case TagKind::Italic: out += "</i>"; break;
            case TagKind::Color: out += "</color>"; break;
            case TagKind::Size: out += "</size>"; break;
        }
    }
    return out;
}

}  // namespace rt::ui
