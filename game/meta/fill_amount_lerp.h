#pragma once
// Animates the fill amount of the UI image on its own object from the last value it wrote to a
// new one over m_TimeForLerpInSeconds. A Fill() during a running animation starts from the last
// written value but keeps the running clock, so it ends when the first one would have.

#include "runtime/core/component.h"

class FillAmountLerp : public rt::Component {
public:
    float m_TimeForLerpInSeconds = 0.5f;
    float m_ActualLerpTime = 0;
    float m_FromLerp = 0;
    float m_ToLerp = 1;
    bool lerp = false;
    float lastFrom = 0;

    void Fill(float to);
    void update() override;
};
