#pragma once
// The size of the picture the game draws, in pixels: the window's drawable area, or 1280 × 720
// when there is no window (headless runs aim and lay out UI as if there were).

namespace rt::render {

class Screen {
public:
    static int width();
    static int height();
    static float aspect() { return float(width()) / float(height()); }
    // Hosts report the size after the window is made or resized.
    static void setSize(int width, int height);
};

}  // namespace rt::render
