/*
 * Fill() sets the start and target of a fill animation, and update() then moves the image there
 * frame by frame until the running clock reaches the duration.
 */
#include "game/meta/fill_amount_lerp.h"

#include "runtime/core/game_object.h"
#include "runtime/core/time.h"
#include "runtime/ui/image.h"

#include <algorithm>

RT_COMPONENT(FillAmountLerp) {
    t.field("m_TimeForLerpInSeconds", &FillAmountLerp::m_TimeForLerpInSeconds)
        .field("m_ToLerp", &FillAmountLerp::m_ToLerp)
        .stateField("m_ActualLerpTime", &FillAmountLerp::m_ActualLerpTime)
        .stateField("m_FromLerp", &FillAmountLerp::m_FromLerp)
        .stateField("lerp", &FillAmountLerp::lerp)
        .stateField("lastFrom", &FillAmountLerp::lastFrom)
        .method("Fill", &FillAmountLerp::Fill);
}

void FillAmountLerp::Fill(float to) {
    lerp = true;
    m_FromLerp = lastFrom;
    m_ToLerp = to;
}

void FillAmountLerp::update() {
    if (!lerp) return;
    m_ActualLerpTime += rt::Time::deltaTime();
    // A zero or negative duration jumps to the end.
    const float f = m_TimeForLerpInSeconds > 0
                        ? std::clamp(m_ActualLerpTime * 100.0f / m_TimeForLerpInSeconds / 100.0f, 0.0f, 1.0f)
                        : 1.0f;
    // With a duration of 0.5 s and 0.2 s gone, f is 0.4, so a fill going from 0.5 to 1 stands at
    // 0.7.
    const float fill = m_FromLerp + (m_ToLerp - m_FromLerp) * f;
    if (rt::ui::Image* image = getComponent<rt::ui::Image>()) image->setFillAmount(fill);
    // Kept even when there is no image, because the next Fill() starts from it.
    lastFrom = fill;
    if (m_ActualLerpTime >= m_TimeForLerpInSeconds) {
        lerp = false;
        // Fill() does not reset the clock, so it has to be zeroed here for the next animation to
        // run its full length.
        m_ActualLerpTime = 0;
    }
}
