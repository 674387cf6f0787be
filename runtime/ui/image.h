#pragma once
// A picture or a plain coloured rectangle on a UI element. The picture is a PNG asset
// ({"asset": "ui/button.png"}; a missing file is refused at load with its path), or a part of
// one (`pictureRect`, pixels from its top left: x, y, width, height; zero for the whole). With no
// picture the element is a plain rectangle of its colour.
//
// The fill amount (0..1; NaN reads as 0) shows only on an image of type Filled, cut
// horizontally (origin 0 left, 1 right), vertically (0 bottom, 1 top) or radially around the
// centre (origin 0 bottom, 1 right, 2 top, 3 left; clockwise or not).

#include "runtime/render/texture.h"
#include "runtime/ui/graphic.h"

#include <string>

namespace rt::ui {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
public:
    Ref<render::Texture2D> picture;
    Vector4 pictureRect{0.0f};
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1.0f;

    // Clamped to 0..1; NaN reads as empty.
    void setFillAmount(float amount);
    void setPicture(render::Texture2D* texture, const Vector4& rect = Vector4(0.0f));

    void buildMesh(std::vector<UiVertex>& out, float scale) override;
};

}  // namespace rt::ui

#include "runtime/ui/tweens.h"  // the tween module's UI shortcuts (fade, colour) live beside it
