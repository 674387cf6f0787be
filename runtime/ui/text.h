#pragma once
// A UI text drawn with SDL2_ttf (the bundled DejaVu Sans unless a Font asset is given), with the
// markup of markup.h. Lines wrap at spaces within the rectangle's width when `wrap` is on (a
// word longer than a line is cut); lines beyond the rectangle's height still draw (overflow).
// The layout and the glyphs are made again only when the text, its look or its rectangle change.

#include "runtime/ui/graphic.h"
#include "runtime/ui/rect_transform.h"

#include <string>

namespace rt::ui {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class TextStyle { Normal, Bold, Italic, BoldItalic };

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    TextStyle fontStyle = TextStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool richText = true;
    float lineSpacing = 1.0f;
    Ref<Font> font;

    void setText(std::string value) { text = std::move(value); }

    // Size of the laid-out text in canvas units at the last layout (for fitting).
    Vector2 laidOutSize();
    // How often the layout was made (tests check that an unchanged text is not laid out again).
    int layoutCount() const { return layouts_; }

    void buildMesh(std::vector<UiVertex>& out, float scale) override;

private:
    struct Quad {
        Rect r;
        AtlasSlot s;
        Color color;
        bool own;  // from a colour tag; else the text's colour
    };
    void layout(float scale);

    std::string laidText_;
    int laidSize_ = -1, laidStyle_ = -1, laidAlign_ = -1;
    bool laidWrap_ = false, laidRich_ = false;
    float laidSpacing_ = 0, laidScale_ = 0;
    Vector2 laidRect_{-1};
    uint64_t laidFont_ = 0;
    int layouts_ = 0;
    Vector2 extent_{0};
    std::vector<Quad> quads_;
};

}  // namespace rt::ui
