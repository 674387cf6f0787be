// World poses are cached: whatever changes a transform or one of its parents, the next query gives
// exactly what walking the parent chain gives, and the pose version tells a reader that it moved.

#include "runtime/app/headless_host.h"
#include "runtime/core/engine.h"
#include "runtime/core/game_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using rt::Quaternion;
using rt::Transform;
using rt::Vector3;

// Recurses up the parents with the parent's matrix on the left, so a point is scaled, turned and
// moved locally before the parent's transform applies. It uses local values alone, which keeps the
// expected result independent of any cached world pose.
glm::mat4 chainMatrix(const Transform& t) {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
                      glm::scale(glm::mat4(1.0f), t.localScale());
    return t.parent() ? chainMatrix(*t.parent()) * local : local;
}
// Only the parents' matrix matters here, since a transform's own rotation and scale do not move
// its origin. A root gives back its local position without any matrix rounding.
Vector3 chainPosition(const Transform& t) {
    return t.parent() ? Vector3(chainMatrix(*t.parent()) * glm::vec4(t.localPosition(), 1.0f)) : t.localPosition();
}
// Normalises at each level below the root, but returns a root's rotation exactly as stored.
Quaternion chainRotation(const Transform& t) {
    return t.parent() ? glm::normalize(chainRotation(*t.parent()) * t.localRotation()) : t.localRotation();
}
// Multiplies per axis and ignores the rotation between levels: a root scale of (1, 3, 1) over a
// middle scale of (2, 2, 2) gives (2, 6, 2).
Vector3 chainScale(const Transform& t) { return t.parent() ? chainScale(*t.parent()) * t.localScale() : t.localScale(); }

// Compares without a tolerance, so the chain functions above must do their arithmetic in an order
// that rounds as the engine's does. Reordering a product on either side can fail these checks by a
// last bit.
void expectChain(const Transform& t) {
    EXPECT_EQ(t.position(), chainPosition(t));
    EXPECT_EQ(t.rotation(), chainRotation(t));
    EXPECT_EQ(t.lossyScale(), chainScale(t));
    EXPECT_EQ(t.localToWorldMatrix(), chainMatrix(t));
    EXPECT_EQ(t.worldToLocalMatrix(), glm::inverse(chainMatrix(t)));
}

// The host, being a member, is built before the constructor body creates the first object. The
// four pointers own nothing.
struct Chain {
    rt::app::HeadlessHost host;
    Transform* root;
    Transform* middle;
    Transform* leaf;
    Transform* other;

    Chain() {
        root = &rt::GameObject::create("Root")->transform();
        middle = &rt::GameObject::create("Middle")->transform();
        leaf = &rt::GameObject::create("Leaf")->transform();
        other = &rt::GameObject::create("Other")->transform();
        middle->setParent(root);
        leaf->setParent(middle);
        root->setPosition({1, 2, 3});
        root->setEulerAngles({0, 30, 0});
        middle->setLocalPosition({0, 1, 0.5f});
        middle->setLocalScale({2, 2, 2});
        // The middle's scale doubles this offset to (0.5, 0, 2). Adding the middle's (0, 1, 0.5)
        // puts the leaf at (0.5, 1, 2.5) in the root's space.
        leaf->setLocalPosition({0.25f, 0, 1});
        leaf->setLocalEulerAngles({10, 0, 5});
        other->setPosition({-4, 0, 7});
        other->setEulerAngles({0, -45, 20});
    }
};

TEST(TransformCache, EveryChangeReachesTheSubtree) {
    struct Case {
        const char* name;
        std::function<void(Chain&)> change;
    } cases[] = {
        {"root moved", [](Chain& c) { c.root->setPosition({5, 0, -2}); }},
        {"root turned", [](Chain& c) { c.root->setRotation(rt::math::euler(0, 90, 0)); }},
        {"root scaled", [](Chain& c) { c.root->setLocalScale({1, 3, 1}); }},
        {"middle moved locally", [](Chain& c) { c.middle->setLocalPosition({2, 0, 0}); }},
        {"middle turned locally", [](Chain& c) { c.middle->setLocalRotation(rt::math::euler(45, 0, 0)); }},
        {"middle Euler angles", [](Chain& c) { c.middle->setLocalEulerAngles({0, 0, 60}); }},
        {"middle rotated in itself", [](Chain& c) { c.middle->rotate({0, 20, 0}); }},
        {"middle rotated in the world", [](Chain& c) { c.middle->rotate({0, 20, 0}, rt::Space::World); }},
        {"middle translated", [](Chain& c) { c.middle->translate({0, 0, 3}); }},
        {"middle rotated around a point", [](Chain& c) { c.middle->rotateAround({0, 0, 0}, {0, 1, 0}, 70); }},
        {"middle looks at a point", [](Chain& c) { c.middle->lookAt({10, 3, 10}); }},
        {"middle under another, world kept", [](Chain& c) { c.middle->setParent(c.other, true); }},
        {"middle under another, local kept", [](Chain& c) { c.middle->setParent(c.other, false); }},
        {"middle made a root", [](Chain& c) { c.middle->setParent(nullptr, false); }},
        {"root destroyed", [](Chain& c) {
             c.middle->setParent(nullptr, false);  // keeps the rest alive
             // A whole frame runs between the destroy and the checks. The root pointer must not be
             // used after it.
             rt::destroy(&c.root->gameObject());
             c.host.frame();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh chain for each case, so one change does not carry over into the next.
        Chain c;
        expectChain(*c.leaf);  // read once, so the next reads come from the cache
        const std::uint32_t before = c.leaf->poseVersion();
        k.change(c);
        // Reading the middle first may refresh the parent, and the leaf must still notice that its
        // own pose is out of date.
        expectChain(*c.middle);
        expectChain(*c.leaf);
        // Expected even where the leaf's world pose is meant to stay, as when the middle is
        // re-parented with its world pose kept. The version need only differ, not grow.
        EXPECT_NE(c.leaf->poseVersion(), before);
    }
}

TEST(TransformCache, PoseVersionStaysWhileNothingAboveMoves) {
    Chain c;
    // Read once so that the writes made in Chain's constructor are settled before the versions are
    // noted.
    c.leaf->position();
    const std::uint32_t leaf = c.leaf->poseVersion(), root = c.root->poseVersion();
    c.other->setPosition({0, 9, 0});
    c.leaf->position();
    c.leaf->rotation();
    EXPECT_EQ(c.leaf->poseVersion(), leaf) << "an unrelated object moved; the leaf was read";
    c.leaf->setLocalPosition({0, 0, 2});
    // No pose is read between the write and this query, so the write alone has to show in the
    // version.
    EXPECT_NE(c.leaf->poseVersion(), leaf);
    EXPECT_EQ(c.root->poseVersion(), root) << "a child moving does not move its parent";
    // Marked once, twice changed before a read: the version still differs from the one read.
    const std::uint32_t read = (c.leaf->position(), c.leaf->poseVersion());
    c.root->setPosition({0, 0, 0});
    c.middle->setLocalPosition({0, 0, 0});
    EXPECT_NE(c.leaf->poseVersion(), read);
    expectChain(*c.leaf);
}

// What a reader such as the physics keeps between two looks at a transform: the pose it read and
// the version read after it. Every look must give the chain pose, and a different pose than at
// the last look must come with a different version.
class Reader {
public:
    void look(const Transform& t, bool matrices = false) {
        // A braced list is evaluated left to right, so the version is read after the three pose
        // values. Were it read first, a version that changes during the pose read would be stored
        // too old.
        const Look now{t.position(), t.rotation(), t.lossyScale(), t.poseVersion()};
        EXPECT_EQ(now.position, chainPosition(t)) << t.gameObject().name;
        EXPECT_EQ(now.rotation, chainRotation(t)) << t.gameObject().name;
        EXPECT_EQ(now.scale, chainScale(t)) << t.gameObject().name;
        if (matrices) expectChain(t);
        auto last = looks_.find(&t);
        if (last != looks_.end()) {
            const Look& was = last->second;
            const bool moved = now.position != was.position || now.rotation != was.rotation || now.scale != was.scale;
            // The rule runs one way: a new version with an unchanged pose is accepted. The first
            // look at a transform has nothing to compare with and is only stored.
            if (moved) {
                EXPECT_NE(now.version, was.version) << t.gameObject().name << " moved under the same version";
            }
        }
        looks_[&t] = now;
    }

private:
    struct Look {
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
        std::uint32_t version;
    };
    // Keyed by address and never dereferenced through the key. This works because the cases that
    // use a Reader destroy no objects, so an address keeps meaning the same transform.
    std::map<const Transform*, Look> looks_;
};

// Roots answer pose reads from their local values, children from the cache: mixes of writes and
// reads (of the pose alone, or of the matrices too) on roots, children and re-parented objects.
TEST(TransformCache, EveryLookAfterWritesAndReadsInAnyOrderGivesTheChainPose) {
    struct Case {
        const char* name;
        std::function<void(Chain&, Reader&)> run;
    } cases[] = {
        {"a root moved again after a look at its position",
         [](Chain& c, Reader& r) {
             r.look(*c.other);
             c.other->setPosition({1, 1, 1});
             r.look(*c.other);
             c.other->setPosition({2, 1, 1});
             r.look(*c.other);
             c.other->translate({0, 0, 1});
             c.other->rotate({0, 15, 0});
             r.look(*c.other, true);
             c.other->setLocalScale({2, 1, 1});
             r.look(*c.other);
             c.other->setPositionAndRotation({0, 0, 0}, rt::math::euler(5, 0, 0));
             r.look(*c.other, true);
         }},
        {"a root moved, looked at, moved again, then its leaf looked at",
         [](Chain& c, Reader& r) {
             r.look(*c.leaf);
             c.root->setPosition({4, 0, 0});
             r.look(*c.root);
             c.root->setPosition({5, 0, 0});
             r.look(*c.root);
             // The leaf was last read before the root went to x = 4, and must now be built on x =
             // 5.
             r.look(*c.leaf);
             c.root->setEulerAngles({0, 60, 0});
             // Refreshes the middle but not the leaf, which then has both the root's turn and its
             // scale to catch up with.
             r.look(*c.middle);
             c.root->setLocalScale({1, 2, 1});
             r.look(*c.root);
             r.look(*c.leaf, true);
         }},
        {"a root's matrix read, then the root written through every kind of change",
         [](Chain& c, Reader& r) {
             r.look(*c.root, true);
             r.look(*c.leaf);
             c.root->rotateAround({0, 0, 0}, {0, 1, 0}, 30);
             r.look(*c.root, true);
             c.root->lookAt({0, 5, 0});
             r.look(*c.root);
             r.look(*c.leaf, true);
             c.root->rotate({0, 10, 0}, rt::Space::World);
             c.root->setLocalEulerAngles({0, 0, 20});
             r.look(*c.leaf);
             r.look(*c.root, true);
         }},
        {"a root looked at by position only, then put under the leaf",
         [](Chain& c, Reader& r) {
             c.other->setPosition({0, 3, 0});
             r.look(*c.other);
             // While other was a root, (0, 3, 0) was its world position. From here the same
             // numbers count in the leaf's space.
             c.other->setParent(c.leaf, false);
             r.look(*c.other, true);
             c.root->setPosition({-1, 0, 0});
             r.look(*c.other);
             // The position is given in the world, but other now has three parents, so its local
             // value has to be derived through them.
             c.other->setPosition({1, 1, 1});
             r.look(*c.other, true);
             r.look(*c.leaf);
         }},
        {"a local pose changed and put back between matrix reads, its children read by position only",
         [](Chain& c, Reader& r) {
             const Quaternion was = c.middle->localRotation();
             r.look(*c.leaf, true);
             c.middle->setLocalRotation(rt::math::euler(0, 0, 30));
             r.look(*c.leaf);
             c.middle->setLocalRotation(was);
             // The pose equals that of the first look but not that of the last one, so the version
             // must differ from the last.
             r.look(*c.leaf);
             r.look(*c.middle, true);
             c.middle->setLocalRotation(rt::math::euler(0, 0, 30));
             c.root->setPosition({0, 1, 0});
             r.look(*c.leaf, true);
             c.middle->setLocalRotation(was);
             r.look(*c.middle, true);
             r.look(*c.leaf, true);
         }},
        {"the middle made a root, moved, and put back with its world pose kept",
         [](Chain& c, Reader& r) {
             r.look(*c.leaf);
             c.middle->setParent(nullptr, true);
             r.look(*c.middle);
             c.middle->setLocalPosition({0, 0, 4});
             r.look(*c.leaf);
             c.middle->setRotation(rt::math::euler(0, 0, 45));
             r.look(*c.middle);
             r.look(*c.leaf, true);
             c.middle->setParent(c.other, true);
             r.look(*c.middle, true);
             c.other->setPosition({0, -2, 0});
             // The leaf is asked before the middle, so it has to see a change two levels up
             // through a parent nobody has read since.
             r.look(*c.leaf);
             r.look(*c.middle);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chain c;
        Reader r;
        k.run(c, r);
        // Also covers the transforms that the case itself did not look at.
        for (const Transform* t : {c.root, c.middle, c.leaf, c.other}) expectChain(*t);
    }
}

TEST(TransformCache, CloneAndReparentGiveTheChainPose) {
    Chain c;
    c.leaf->position();
    rt::GameObject* copy = rt::instantiate(c.middle->gameObject(), Vector3(3, 0, 3), rt::math::euler(0, 10, 0));
    Transform* copyLeaf = copy->transform().child(0);
    // The original leaf was read before cloning, so a world pose carried over from it would show
    // here.
    expectChain(*copyLeaf);
    EXPECT_EQ(copyLeaf->localPosition(), c.leaf->localPosition());
    copy->transform().setParent(c.leaf, true);
    expectChain(*copyLeaf);
}

}  // namespace
