#pragma once
// The process-wide input values: written by whichever input source runs (desktop keys, touch
// panels), read by the player, the camera and the cars. No instances and no reset: the last
// value written stays in force, across scenes too. Rotations are per-frame deltas in degrees, so
// a writer with no new motion must write 0.

class InputController {
public:
    InputController() = delete;

    static float VerticalMovement() { return _verticalMovement; }
    static void SetVerticalMovement(float v) { _verticalMovement = v; }
    static float HorizontalMovement() { return _horizontalMovement; }
    static void SetHorizontalMovement(float v) { _horizontalMovement = v; }
    static float VerticalRotation() { return _verticalRotation; }
    static void SetVerticalRotation(float v) { _verticalRotation = v; }
    static float HorizontalRotation() { return _horizontalRotation; }
    static void SetHorizontalRotation(float v) { _horizontalRotation = v; }
    static bool IsRun() { return _isRun; }
    static void SetIsRun(bool v) { _isRun = v; }
    static bool IsBrakePressed() { return _isBrakePressed; }
    static void SetIsBrakePressed(bool v) { _isBrakePressed = v; }

private:
    static inline float _verticalMovement = 0;
    static inline float _horizontalMovement = 0;
    static inline float _verticalRotation = 0;
    static inline float _horizontalRotation = 0;
    static inline bool _isRun = false;
    static inline bool _isBrakePressed = false;
};
