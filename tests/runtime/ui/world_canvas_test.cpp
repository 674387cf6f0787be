// A canvas placed in the world: seen through the camera that draws the screen, facing it, sized in
// metres, under the overlay canvases, and gone when it is behind the camera.

#include "runtime/render/components.h"
#include "runtime/ui/pass.h"
#include "runtime/ui/text.h"
#include "tests/runtime/ui/ui_fixture.h"

#include <cmath>

namespace {

using WorldCanvas = uitest::Ui;

// Bounds of an element on the screen: the four corners of its local rectangle go through its
// placement and the smallest box around them is returned. A turned element gives a larger box: 200
// x 50 turned by 10 degrees is about 206 x 84, so the height check below notices a tilt.
rt::ui::Rect onScreen(const rt::ui::Element& e) {
    // The limits start reversed, so the first corner sets both.
    rt::Vector2 lo(1e30f), hi(-1e30f);
    const rt::ui::Rect& r = e.local;
    for (rt::Vector2 p : {r.min(), rt::Vector2{r.x + r.width, r.y}, r.max(), rt::Vector2{r.x, r.y + r.height}}) {
        const rt::Vector2 q = e.placement.apply(p);
        lo = glm::min(lo, q), hi = glm::max(hi, q);
    }
    return rt::ui::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// Finds the object's element in the current layout pass, or null when it is not drawn. The pointer
// leads into the pass's own list, so the tests look it up again after each frame.
const rt::ui::Element* elementOf(const rt::GameObject* g) {
    for (const rt::ui::Element& e : rt::ui::layoutPass())
        if (&e.graphic->gameObject() == g) return &e;
    return nullptr;
}

class WorldLabel : public WorldCanvas {
protected:
    rt::render::Camera* camera = nullptr;
    rt::ui::Canvas* label = nullptr;
    // An image filling the whole label; its element stands for the label in the checks.
    rt::GameObject* back = nullptr;

    void SetUp() override {
        WorldCanvas::SetUp();
        camera = rt::GameObject::create("Camera")->addComponent<rt::render::Camera>();
        // Under a parent that is turned and scaled, as a label on a thrown grenade is.
        auto* holder = rt::GameObject::create("Grenade");
        holder->transform().setPosition({0, 0, 5});
        holder->transform().setEulerAngles({30, 70, 10});
        // The label must stay 2 m wide despite this scale, where inheriting it would give 4 m.
        holder->transform().setLocalScale(rt::Vector3(2.0f));
        auto* g = rt::GameObject::create("Label");
        g->transform().setParent(&holder->transform(), false);
        // Set up before it wakes, as a loaded one is.
        g->setActive(false);
        label = g->addComponent<rt::ui::Canvas>();
        label->renderMode = rt::ui::RenderMode::WorldSpace;
        label->metresPerUnit = 0.01f;  // 200 x 50 units: 2 x 0.5 m
        auto* r = g->addComponent<rt::ui::RectTransform>();
        r->sizeDelta = {200, 50};
        // The centred pivot puts the label's middle on the holder's position, so a holder straight
        // ahead shows at the screen's centre, (640, 360).
        r->pivot = {0.5f, 0.5f};
        back = box(label, "Back", 0, 0, 200, 50);
        g->setActive(true);
        host.frame();
    }
    // The width in pixels of `metres` across the view at `distance` straight ahead.
    float expectedWidth(float metres, float distance) const {
        // The two end points are turned with the camera but not moved, so the result holds only
        // while the camera stays at the world origin, as in these tests.
        const rt::Quaternion q = camera->transform().rotation();
        return camera->worldToScreenPoint(q * rt::Vector3(metres / 2, 0, distance)).x -
               camera->worldToScreenPoint(q * rt::Vector3(-metres / 2, 0, distance)).x;
    }
};

TEST_F(WorldLabel, SizedInMetresAndSmallerFartherAway) {
    for (float z : {5.0f, 10.0f}) {
        // The parent is moved, not the label, so the label has to follow its place while ignoring
        // its turn and scale.
        label->transform().parent()->setPosition({0, 0, z});
        host.frame();
        const rt::ui::Element* e = elementOf(back);
        ASSERT_NE(e, nullptr) << z;
        const rt::ui::Rect r = onScreen(*e);
        EXPECT_NEAR(r.center().x, 640, 0.5f) << z;
        EXPECT_NEAR(r.center().y, 360, 0.5f) << z;
        EXPECT_NEAR(r.width, expectedWidth(2.0f, z), 0.5f) << z;
        EXPECT_NEAR(r.height, r.width / 4, 0.5f) << z << ": upright and unturned, whatever its parent's turn";
    }
}

TEST_F(WorldLabel, FacesTheCameraAndGoesBehindIt) {
    camera->transform().setEulerAngles({0, 40, 0});
    const rt::Vector3 ahead = camera->transform().rotation() * rt::Vector3(0, 0, 6);
    label->transform().parent()->setPosition(ahead);
    host.frame();
    // Stops the test before the next line dereferences the element.
    ASSERT_NE(elementOf(back), nullptr);
    const rt::ui::Rect r = onScreen(*elementOf(back));
    EXPECT_NEAR(r.center().x, 640, 0.5f);
    EXPECT_NEAR(r.width, expectedWidth(2.0f, 6), 0.5f);
    const rt::Quaternion q = label->transform().rotation(), c = camera->transform().rotation();
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
    EXPECT_NEAR(std::abs(glm::dot(q, c)), 1.0f, 1e-4f);

    label->transform().parent()->setPosition(-ahead);
    host.frame();
    EXPECT_EQ(elementOf(back), nullptr) << "behind the camera: neither drawn nor hit";
}

TEST_F(WorldLabel, LiesUnderTheOverlaysWhateverTheirOrder) {
    // 50 against -5 would put the label on top if the two kinds of canvas were sorted together.
    label->sortOrder = 50;
    rt::ui::Canvas* hud = canvas("Hud", -5);
    rt::GameObject* panel = box(hud, "Panel", 600, 340, 80, 40);
    host.frame();
    const auto& els = rt::ui::layoutPass();
    // The list size means "not found". Without the assertion on it, an absent panel would let the
    // final comparison pass.
    size_t world = els.size(), overlay = els.size();
    for (size_t i = 0; i < els.size(); ++i) {
        if (&els[i].graphic->gameObject() == back) world = i;
        if (&els[i].graphic->gameObject() == panel) overlay = i;
    }
    ASSERT_LT(world, els.size());
    ASSERT_LT(overlay, els.size());
    EXPECT_LT(world, overlay);
}

TEST_F(WorldLabel, ItsTextIsLaidOutOnceAsItMoves) {
    auto* g = box(label, "Count", 0, 0, 200, 50, false);
    auto* text = g->addComponent<rt::ui::Text>();
    text->text = "Explode in 4";
    text->fontSize = 20;
    // The distance changes the element's scale, and the mesh is built anew for each one, but the
    // text's layout must be reused: the count is still 1 after four distances.
    for (float z : {3.0f, 4.0f, 7.0f, 12.0f}) {
        label->transform().parent()->setPosition({0, 0, z});
        host.frame();
        std::vector<rt::ui::UiVertex> mesh;
        for (const rt::ui::Element& e : rt::ui::layoutPass())
            if (e.graphic == text) e.graphic->buildMesh(mesh, e.scale);
        EXPECT_FALSE(mesh.empty()) << z;
    }
    EXPECT_EQ(text->layoutCount(), 1);
}

}  // namespace
