#pragma once
// Text markup: <b>…</b>, <i>…</i>, <color=#rrggbb[aa]|name>…</color> and <size=N>…</size>.
// A well-formed tag never shows; anything else that looks like a tag (unknown, unclosed, a
// closing tag with no opening one) is plain text. Invalid UTF-8 reads as U+FFFD per bad byte.

#include "runtime/math/math.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt::ui {

struct TextRun {
    std::u32string text;
    int style = 0;                // FontStyle bits
    float size = 0;               // 0: the text's own size
    std::optional<Color> color;   // none: the text's own colour
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

std::u32string decodeUtf8(std::string_view s);
// With `rich` off every character is plain text.
std::vector<TextRun> parseMarkup(std::string_view text, bool rich = true);
// Characters shown (tags excluded).
size_t visibleLength(std::string_view text, bool rich = true);
// The text cut after `count` shown characters, every tag kept whole; the tags left open are
// closed after the cut.
std::string visiblePrefix(std::string_view text, size_t count, bool rich = true);

}  // namespace rt::ui
