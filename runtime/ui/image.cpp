#include "runtime/ui/image.h"

#include <algorithm>

namespace rt::ui {

RT_COMPONENT_NAMED(Image, "Image") {
    t.field("color", &Image::color).field("fillAmount", &Image::fillAmount).field("sprite", &Image::sprite);
}

void Image::setFillAmount(float amount) { fillAmount = amount > 0 ? std::min(amount, 1.0f) : 0.0f; }

}  // namespace rt::ui
