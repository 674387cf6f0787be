// Single tweens: timing at different frame rates, scaled and unscaled time, killing, lost
// targets, and the shortcuts for transforms, UI rectangles and images.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"
#include "runtime/tween/tween.h"
#include "runtime/ui/image.h"
#include "runtime/ui/rect_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

namespace tw = rt::tween;
using rt::Vector3;

// Plays single tweens on a headless host and reads the result back from the target, the handle and
// the callbacks. Tests share a box built after the host, and frames last 0.1 s unless a test sets
// another frame time, so most durations are a whole number of frames. Where a value part of the
// way is checked, the ease is set to linear so that it can be worked out by hand. Tests that loop
// over cases put the box back first, since one box serves every pass.
class Tweens : public ::testing::Test {
protected:
    rt::app::HeadlessHost host{0.1f};
    rt::GameObject* box = rt::GameObject::create("Box");
    rt::Transform& tr = box->transform();
};

TEST_F(Tweens, EndsExactlyOnItsDurationAtAnyFrameRate) {
    for (int fps : {30, 60, 144}) {
        // One second is exactly fps frames. Most of these frame times have no exact binary form,
        // so their sum may fall slightly short of 1, yet the tween must still end on that frame
        // and not one later.
        host.setFrameTime(1.0f / float(fps));
        tr.setPosition({0, 0, 0});
        int completed = 0;
        tw::Tween t = tw::move(tr, {10, 0, 0}, 1.0f).setEase(tw::Ease::Linear).onComplete([&] { ++completed; });
        host.frames(fps / 2);
        EXPECT_NEAR(tr.position().x, 5.0f, 1e-3f) << fps << " fps, half way";
        // Stops one frame short of the end: at 30 fps 15 + 14 = 29 frames, at 144 fps 72 + 71 =
        // 143.
        host.frames(fps - fps / 2 - 1);
        EXPECT_LT(tr.position().x, 10.0f) << fps << " fps, one frame before the end";
        EXPECT_TRUE(t.isActive());
        host.frame();
        EXPECT_EQ(tr.position().x, 10.0f) << fps << " fps";
        EXPECT_FALSE(t.isActive());
        // Further frames would show a completion callback that fires more than once.
        host.frames(3);
        EXPECT_EQ(completed, 1) << fps << " fps";
    }
}

TEST_F(Tweens, ZeroOrBadDurationLandsOnTheFirstFrameNotAtOnce) {
    // NaN stands beside zero and the negative value because every ordered comparison with it is
    // false, so a test such as d <= 0 does not catch it.
    for (float d : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        tr.setLocalScale({1, 1, 1});
        tw::scale(tr, 3.0f, d);
        // Making the tween must leave the target alone; the end value is written by the first
        // frame.
        EXPECT_EQ(tr.localScale().x, 1.0f) << d;
        host.frame();
        EXPECT_EQ(tr.localScale(), Vector3(3.0f)) << d;
    }
}

TEST_F(Tweens, ScaledTimeHoldsWhilePausedUnscaledGoesOn) {
    struct Case {
        bool unscaled;
        float timeScale;
        float xAfterHalfASecond;  // of a linear 1-second move from 0 to 10
    };
    for (Case c : {Case{false, 1, 5}, Case{false, 0, 0}, Case{false, 0.5f, 2.5f}, Case{true, 0, 5}, Case{true, 0.5f, 5}}) {
        rt::Time::setTimeScale(c.timeScale);
        tr.setPosition({0, 0, 0});
        tw::Tween t = tw::move(tr, {10, 0, 0}, 1.0f).setEase(tw::Ease::Linear).setUnscaled(c.unscaled);
        // Five frames are 0.5 s of real time. At a time scale of 0.5 a scaled tween sees 0.25 s of
        // it and reaches 2.5, while an unscaled one reaches 5 at either scale.
        host.frames(5);
        EXPECT_NEAR(tr.position().x, c.xAfterHalfASecond, 1e-4f) << "unscaled " << c.unscaled << " scale " << c.timeScale;
        // The move is only half done at most, and left alive it would go on writing to the box
        // during the next case.
        t.kill();
    }
}

TEST_F(Tweens, KillLeavesValuesOrCompletesToTheEnd) {
    for (bool complete : {false, true}) {
        tr.setPosition({0, 0, 0});
        std::string journal;
        tw::Tween t = tw::move(tr, {4, 0, 0}, 0.4f)
                          .setEase(tw::Ease::Linear)
                          .onComplete([&] { journal += "complete "; })
                          .onKill([&] { journal += "kill "; });
        host.frames(2);
        // Two of four frames have run, so x is 2. A plain kill leaves it there; completing writes
        // 4 and calls onComplete before onKill.
        t.kill(complete);
        EXPECT_FALSE(t.isActive());
        EXPECT_NEAR(tr.position().x, complete ? 4.0f : 2.0f, 1e-5f) << complete;
        EXPECT_EQ(journal, complete ? "complete kill " : "kill ");
        // Only 0.2 s was left, so five frames would carry a surviving tween to its end.
        host.frames(5);
        EXPECT_NEAR(tr.position().x, complete ? 4.0f : 2.0f, 1e-5f) << "nothing moves after a kill";
        t.kill(true);  // a gone tween ignores every call
        // Setters on a gone handle do nothing but can still be chained, and the late callback is
        // neither stored nor called.
        t.setEase(tw::Ease::InQuad).onComplete([&] { journal += "late "; });
        EXPECT_EQ(journal, complete ? "complete kill " : "kill ");
        EXPECT_EQ(t.duration(), 0.0f);
    }
}

TEST_F(Tweens, DestroyedTargetStopsQuietly) {
    std::string journal;
    tw::Tween t = tw::move(tr, {4, 0, 0}, 1.0f)
                      .onComplete([&] { journal += "complete "; })
                      .onKill([&] { journal += "kill "; });
    host.frame();
    // Destruction waits for the end of the next frame, so the tween still has its target during
    // that frame and finds it gone on the one after.
    rt::destroy(box);
    host.frame();  // destroyed at the end of this frame
    // Twenty frames are twice the duration, so a tween that outlived its target would have
    // completed by now.
    host.frames(20);
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(journal, "kill ");
    EXPECT_EQ(tw::activeCount(), 0);
}

TEST_F(Tweens, GoneLinkEndsWithoutAnyCallback) {
    auto* owner = rt::GameObject::create("Owner");
    std::string journal;
    tw::Tween t = tw::move(tr, {4, 0, 0}, 1.0f)
                      .setLink(owner)
                      .onComplete([&] { journal += "complete "; })
                      .onKill([&] { journal += "kill "; });
    host.frame();
    rt::destroy(owner);
    host.frames(20);
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(journal, "");
    // The box stays where the tween left it, short of the end, though there was time enough to
    // arrive.
    EXPECT_LT(tr.position().x, 4.0f);
}

TEST_F(Tweens, CallbackFailureIsLoggedAndTheFrameGoesOn) {
    rt::LogCapture log;
    int after = 0;
    // The move lasts one frame, so the callback throws inside host.frame(). The exception must be
    // caught there: onKill still has to run, and the frame has to return to the test.
    tw::move(tr, {1, 0, 0}, 0.1f).onComplete([] { throw std::runtime_error("boom"); }).onKill([&] { ++after; });
    host.frame();
    EXPECT_EQ(log.count("Tween onComplete failed: boom"), 1);
    EXPECT_EQ(after, 1);
}

TEST_F(Tweens, ShortcutsReachTheirEndValues) {
    auto* parent = rt::GameObject::create("Parent");
    parent->transform().setPosition({100, 0, 0});
    // The parent stands at x = 100, so world and local positions differ and a shortcut that mixed
    // them up would miss its end value.
    tr.setParent(&parent->transform(), false);
    auto* rect = box->addComponent<rt::ui::RectTransform>();
    auto* image = box->addComponent<rt::ui::Image>();

    // Both parts are functions, so a case's preparation, its start values and its check happen on
    // its own turn and not when the table is built.
    struct Case {
        const char* name;
        std::function<tw::Tween()> make;
        std::function<bool()> reached;
    };
    // World values pass through the parent's transform and pick up rounding, so they are compared
    // by distance. Values written directly are compared exactly.
    auto near = [](const Vector3& a, const Vector3& b) { return glm::length(a - b) < 1e-3f; };
    float volume = 1.0f;
    // The order matters, because all cases but the first work on the same box. "fade" expects red,
    // green and blue still at 1 and so must come before "colour", and cases for a single axis set
    // the other axes first to show that these are left alone.
    const Case cases[] = {
        {"plain float",
         [&] { return tw::to<float>([&] { return volume; }, [&](const float& v) { volume = v; }, 0.3f, 0.2f); },
         [&] { return volume == 0.3f; }},
        {"world position", [&] { return tw::move(tr, {1, 2, 3}, 0.2f); }, [&] { return near(tr.position(), {1, 2, 3}); }},
        {"local position", [&] { return tw::moveLocal(tr, {1, 2, 3}, 0.2f); },
         [&] { return near(tr.localPosition(), {1, 2, 3}) && near(tr.position(), {101, 2, 3}); }},
        {"one world axis", [&] { tr.setLocalPosition({0, 7, 0}); return tw::moveAxis(tr, tw::Axis::X, 50, 0.2f); },
         [&] { return near(tr.position(), {50, 7, 0}); }},
        {"anchored", [&] { return tw::moveAnchored(*rect, {30, -20}, 0.2f); },
         [&] { return rect->anchoredPosition == rt::Vector2(30, -20); }},
        {"anchored y", [&] { rect->anchoredPosition = {5, 5}; return tw::moveAnchoredAxis(*rect, tw::Axis::Y, 9, 0.2f); },
         [&] { return rect->anchoredPosition == rt::Vector2(5, 9); }},
        {"quaternion", [&] { return tw::rotate(tr, rt::math::euler(0, 90, 0), 0.2f); },
         [&] { return rt::math::angle(tr.rotation(), rt::math::euler(0, 90, 0)) < 0.01f; }},
        {"euler", [&] { return tw::rotate(tr, Vector3(30, 45, 0), 0.2f); },
         [&] { return rt::math::angle(tr.rotation(), rt::math::euler(30, 45, 0)) < 0.01f; }},
        {"one euler angle", [&] { tr.setEulerAngles({20, 0, 0}); return tw::rotateAxis(tr, tw::Axis::Y, 60, 0.2f); },
         [&] { return rt::math::angle(tr.rotation(), rt::math::euler(20, 60, 0)) < 0.01f; }},
        {"scale", [&] { return tw::scale(tr, Vector3(1, 2, 3), 0.2f); }, [&] { return tr.localScale() == Vector3(1, 2, 3); }},
        {"uniform scale", [&] { return tw::scale(tr, 0.8f, 0.2f); }, [&] { return tr.localScale() == Vector3(0.8f); }},
        {"one scale axis", [&] { tr.setLocalScale({1, 1, 1}); return tw::scaleAxis(tr, tw::Axis::Z, 4, 0.2f); },
         [&] { return tr.localScale() == Vector3(1, 1, 4); }},
        {"fade", [&] { return tw::fade(*image, 0.25f, 0.2f); }, [&] { return image->color == rt::Color{1, 1, 1, 0.25f}; }},
        {"colour", [&] { return tw::color(*image, {0.2f, 0.4f, 0.6f, 0.8f}, 0.2f); },
         [&] { return image->color == rt::Color{0.2f, 0.4f, 0.6f, 0.8f}; }},
    };
    for (const Case& c : cases) {
        tw::Tween t = c.make();
        host.frame();
        // Guards against a shortcut that jumps straight to its end, and against a case that starts
        // where it should finish.
        EXPECT_FALSE(c.reached()) << c.name << " is under way after one of two frames";
        host.frame();
        EXPECT_TRUE(c.reached()) << c.name;
        EXPECT_FALSE(t.isActive()) << c.name;
    }
}

TEST_F(Tweens, EulerAnglesTakeTheShortWay) {
    tr.setEulerAngles({0, 350, 0});
    // The short way is 20 degrees forward, and linear easing puts the first of two frames at 350 +
    // 10 = 360, which is the identity rotation.
    tw::rotate(tr, Vector3(0, 10, 0), 0.2f).setEase(tw::Ease::Linear);
    host.frame();
    EXPECT_LT(rt::math::angle(tr.rotation(), rt::math::identity()), 0.01f) << "half way from 350 to 10 is 0, not 180";
}

TEST_F(Tweens, StartValuesAreTakenWhenTheTweenFirstRuns) {
    tw::Tween t = tw::move(tr, {10, 0, 0}, 0.2f).setEase(tw::Ease::Linear);
    tr.setPosition({6, 0, 0});  // moved after the tween was made, before it ran
    host.frame();
    // Half way from 6 to 10 is 8. A start value taken when the tween was made would give 5, half
    // way from 0.
    EXPECT_NEAR(tr.position().x, 8.0f, 1e-5f);
    EXPECT_TRUE(t.isActive());
}

}  // namespace
