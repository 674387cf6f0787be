// Markup, text layout, fills, and input that must not break them.

#include "runtime/ui/markup.h"
#include "runtime/ui/text.h"
#include "ui_fixture.h"

#include <limits>

namespace {

using rt::Color;
using rt::ui::TextRun;
using Texts = uitest::Ui;

// Expected text goes through decodeUtf8, which has its own test below.
std::u32string u(const char* s) { return rt::ui::decodeUtf8(s); }

TEST(Markup, TagsTakeEffectAndMalformedOnesStayText) {
    using rt::ui::kStyleBold;
    using rt::ui::kStyleItalic;
    const Color red{1, 0, 0, 1};
    const Color half{0, 1, 0, 128.0f / 255.0f};
    struct Case {
        const char* in;
        std::vector<TextRun> out;
    };
    // A run is its text, style bits, size and colour, with 0 where no tag sets a style or size.
    // Nested styles combine, and a tag left open lasts to the end. A tag that is unknown or has a
    // bad value stays as text, and so does its closing tag, since nothing was opened for it to
    // close.
    const Case cases[] = {
        {"plain", {{u("plain")}}},
        {"a<b>b</b>c", {{u("a")}, {u("b"), kStyleBold}, {u("c")}}},
        {"<i><b>x</b></i>", {{u("x"), kStyleBold | kStyleItalic}}},
        {"<color=red>Kills</color>: 3", {{u("Kills"), 0, 0, red}, {u(": 3")}}},
        {"<color=#00ff0080>g</color>", {{u("g"), 0, 0, half}}},
        {"<size=30>L</size>", {{u("L"), 0, 30}}},
        {"<b>open", {{u("open"), kStyleBold}}},
        {"</b>stray", {{u("</b>stray")}}},
        {"<u>unknown</u>", {{u("<u>unknown</u>")}}},
        {"<color=nocolour>x</color>", {{u("<color=nocolour>x</color>")}}},
        {"<size=-4>x", {{u("<size=-4>x")}}},
        {"a < b > c", {{u("a < b > c")}}},
        {"<", {{u("<")}}},
    };
    for (const Case& c : cases) EXPECT_EQ(rt::ui::parseMarkup(c.in), c.out) << c.in;
    EXPECT_EQ(rt::ui::parseMarkup("<b>x</b>", false), (std::vector<TextRun>{{u("<b>x</b>")}})) << "markup off";
}

TEST(Markup, VisiblePrefixKeepsTagsWhole) {
    struct Case {
        const char* in;
        size_t n;
        const char* out;
    };
    // n counts visible characters, not bytes or tags. A prefix that ends inside a tag pair gets
    // its closing tag, and a pair whose text is not reached is left out: for a plain a followed by
    // a bold bc, n = 1 gives the a alone and n = 2 adds a closed bold b. The accented letter is
    // two bytes but counts once.
    const Case cases[] = {
        {"Level 3", 3, "Lev"},
        {"<color=red>Kills</color>", 2, "<color=red>Ki</color>"},
        {"a<b>bc</b>d", 1, "a"},
        {"a<b>bc</b>d", 2, "a<b>b</b>"},
        {"a<b>bc</b>d", 4, "a<b>bc</b>d"},
        {"a<b>bc</b>d", 99, "a<b>bc</b>d"},
        {"h\xC3\xA9llo", 2, "h\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(rt::ui::visiblePrefix(c.in, c.n), c.out) << c.in << " " << c.n;
    EXPECT_EQ(rt::ui::visibleLength("<b>Unlock</b> For 200"), 14u);
}

TEST(Markup, InvalidUtf8ReadsAsReplacementCharacters) {
    // The literal is split because b is a hexadecimal digit and would join the escape. Each bad
    // byte gives one replacement, so the cut-short sequence below yields two and the surrogate
    // three.
    EXPECT_EQ(rt::ui::decodeUtf8("a\xFF" "b"), U"a\uFFFDb");
    EXPECT_EQ(rt::ui::decodeUtf8("\xE2\x82"), U"\uFFFD\uFFFD") << "cut short";
    EXPECT_EQ(rt::ui::decodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD") << "overlong";
    EXPECT_EQ(rt::ui::decodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD") << "a surrogate";
    EXPECT_EQ(rt::ui::decodeUtf8("\xE2\x82\xAC"), U"\u20AC");
}

TEST_F(Texts, WrapsAtSpacesAndLaysOutOnlyOnChange) {
    auto* c = canvas();
    auto* g = box(c, "Label", 100, 100, 120, 200, false);
    auto* t = g->addComponent<rt::ui::Text>();
    t->fontSize = 20;
    t->text = "Estimated";
    std::vector<rt::ui::UiVertex> mesh;
    t->buildMesh(mesh, 1);
    const rt::Vector2 one = t->laidOutSize();
    ASSERT_GT(one.y, 0) << "the bundled font is there";
    t->text = "Estimated Time: 00:01 / 00:09";
    mesh.clear();
    t->buildMesh(mesh, 1);
    const rt::Vector2 many = t->laidOutSize();
    EXPECT_LE(many.x, 120.0f);
    EXPECT_GE(many.y, one.y * 3 - 1) << "wrapped onto several lines";
    // The count tells a reused layout from a new one that looks the same. Building again with
    // nothing changed must leave it alone; turning wrap off is a change and adds exactly one.
    const int layouts = t->layoutCount();
    mesh.clear();
    t->buildMesh(mesh, 1);
    EXPECT_EQ(t->layoutCount(), layouts) << "nothing changed, nothing laid out";
    t->wrap = false;
    mesh.clear();
    t->buildMesh(mesh, 1);
    EXPECT_GT(t->laidOutSize().x, 120.0f);
    EXPECT_EQ(t->layoutCount(), layouts + 1);
}

TEST_F(Texts, HugeAndBrokenTextsLayOutWithoutHarm) {
    auto* c = canvas();
    auto* t = box(c, "Label", 0, 0, 1280, 720, false)->addComponent<rt::ui::Text>();
    std::string huge;
    while (huge.size() < 100000) huge += "word <b>bold</b> <color=red>x</color> ";
    // The repeated piece is 38 bytes, so the cut at 100000 falls 22 bytes into one and leaves the
    // text ending in an unfinished colour tag.
    huge.resize(100000);
    // Bytes that cannot start a character, a lead byte with no continuation, a huge size,
    // thousands of unclosed brackets, and a sequence beyond U+10FFFF.
    const std::string broken = std::string("ok \xFF\xFE\xC3 <size=99999999>") + std::string(3000, '<') + "\xF4\x90\x80\x80";
    for (const std::string& s : {huge, broken, std::string(), std::string(100000, '\n')}) {
        t->text = s;
        std::vector<rt::ui::UiVertex> mesh;
        t->buildMesh(mesh, 1);
        for (const auto& v : mesh) ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
    }
    host.frame();
}

TEST_F(Texts, FillAmountsShapeTheFilledImage) {
    using rt::ui::FillMethod;
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        float area;  // share of the rect covered by the mesh
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The radial case with origin 3: in a 200 x 100 rectangle, 45 degrees up from the left meets
    // the top edge 50 left of the centre. That quarter is 100 x 50 = 5000, less a triangle of
    // 1250, and 3750 of 20000 is 0.1875.
    const Case cases[] = {
        {FillMethod::Horizontal, 0, 0.375f, 0.375f}, {FillMethod::Horizontal, 1, 0.5f, 0.5f},
        {FillMethod::Vertical, 0, 0.25f, 0.25f},     {FillMethod::Radial360, 0, 0.25f, 0.25f},
        {FillMethod::Radial360, 2, 0.5f, 0.5f},      {FillMethod::Radial360, 3, 0.125f, 0.1875f},  // by angle: 45 degrees up from the left
        {FillMethod::Radial360, 0, 1.0f, 1.0f},      {FillMethod::Horizontal, 0, nan, 0},
        {FillMethod::Vertical, 0, 7, 1},
    };
    auto* c = canvas();
    auto* im = box(c, "Bar", 0, 0, 200, 100)->getComponent<rt::ui::Image>();
    im->type = rt::ui::ImageType::Filled;
    for (const Case& k : cases) {
        im->fillMethod = k.method;
        im->fillOrigin = k.origin;
        // Written straight to the field, past the clamp in setFillAmount, so buildMesh itself has
        // to deal with NaN and 7.
        im->fillAmount = k.amount;
        std::vector<rt::ui::UiVertex> mesh;
        im->buildMesh(mesh, 1);
        float area = 0;
        for (size_t i = 0; i + 2 < mesh.size(); i += 3) {
            const rt::Vector2 a = mesh[i].position, b = mesh[i + 1].position, d = mesh[i + 2].position;
            // Half the cross product of two sides; the absolute value makes winding irrelevant.
            // The sum is the covered area as long as the triangles do not overlap.
            area += std::abs((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y)) * 0.5f;
        }
        EXPECT_NEAR(area / (200 * 100), k.area, 1e-4f) << int(k.method) << " origin " << k.origin << " " << k.amount;
    }
    im->type = rt::ui::ImageType::Simple;
    im->fillAmount = 0.1f;
    std::vector<rt::ui::UiVertex> mesh;
    im->buildMesh(mesh, 1);
    EXPECT_EQ(mesh.size(), 6u) << "the amount is ignored unless the image is filled";
}

}  // namespace

#include "runtime/ui/tweens.h"

namespace {

TEST_F(Texts, TypedTextShowsWholeTagsAndEndsExact) {
    auto* c = canvas();
    auto* t = box(c, "Notice", 0, 0, 400, 50, false)->addComponent<rt::ui::Text>();
    t->text = "old words";
    rt::tween::Tween tw = rt::ui::typeText(*t, "<b>Joined</b>!", 0.7f);
    // Seven visible characters over 0.7 s at 0.1 s a frame come to one more per frame, which holds
    // for an even pace only. The last step must give the source text itself.
    tw.setEase(rt::tween::Ease::Linear);
    host.setFrameTime(0.1f);
    std::vector<std::string> seen;
    for (int i = 0; i < 7; ++i) {
        host.frame();
        seen.push_back(t->text);
    }
    const std::vector<std::string> expected = {"<b>J</b>",      "<b>Jo</b>",      "<b>Joi</b>",    "<b>Join</b>",
                                               "<b>Joine</b>", "<b>Joined</b>", "<b>Joined</b>!"};
    EXPECT_EQ(seen, expected);
}

}  // namespace
