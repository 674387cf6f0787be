#pragma once
// The frames-per-second counter drawn over the picture (F3 in the window host): the text is
// drawn with SDL2_ttf into a texture and shown in a screen-space quad at the top left.

#include "runtime/render/texture.h"

#include <memory>
#include <string>

namespace rt::render {

class FpsOverlay {
public:
    static constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    FpsOverlay();
    ~FpsOverlay();
    FpsOverlay(const FpsOverlay&) = delete;
    FpsOverlay& operator=(const FpsOverlay&) = delete;

    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    void toggle() { visible_ = !visible_; }

    // Counts a frame of `unscaledSeconds`; the shown figure changes twice a second.
    void frame(float unscaledSeconds);
    const std::string& text() const { return text_; }
    // Over whatever is in the bound framebuffer.
    void draw(int screenWidth, int screenHeight);

    // The text as a picture (RGBA rows from the top); empty without the font.
    static Image renderText(const std::string& text, int pointSize);

private:
    bool visible_ = false;
    float elapsed_ = 0;
    int frames_ = 0;
    std::string text_ = "-- fps";
    std::string drawnText_;
    std::shared_ptr<const Texture> texture_;
};

}  // namespace rt::render
