// Batching rules (what breaks a batch and what does not), quads joining earlier batches, the
// scissor applied on the CPU, the off switch, a full buffer, premultiplied blending of textures,
// opacity and colour layers, alpha-tested sprites, a program of one's own, and the state cache's
// restore.
#include <gtest/gtest.h>

#include "engine/base/RefPtr.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/GL.h"
#include "engine/renderer/ShaderProgram.h"
#include "engine/renderer/TextureCache.h"
#include "render_support.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using namespace render_testing;

// Renders small scenes and checks two things together: the pixels, and the FrameStats that say how
// many draw calls were made and why each batch was flushed. Tests fill root_ through add() and
// call frame() for the numbers alone, or call render() to get the image as well. Settings such as
// batching, reordering and the CPU scissor are switched on the renderer before a frame is drawn.
// Where an optimisation must not change the picture, the same scene is drawn with and without it
// and the images are compared.
class BatchingTest : public RenderTest {
public:
    void SetUp() override {
        RenderTest::SetUp();
        a_ = Texture2D::createWithImage(solidImage(8, 8, kRed));
        b_ = Texture2D::createWithImage(solidImage(8, 8, kBlue));
        root_ = Node::create();
    }
    // Sprites left at the default point lie on top of one another. That matters for the counts: a
    // quad may not join an earlier batch past something it overlaps, so such sprites are batched
    // strictly in the order they were added.
    Sprite* add(Texture2D* t, float x = 20.f, float y = 20.f) {
        Sprite* s = Sprite::createWithTexture(t);
        s->setPosition(x, y);
        root_->addChild(s);
        return s;
    }
    FrameStats frame() {
        FrameStats stats;
        render(root_.get(), &stats);
        return stats;
    }
    RefPtr<Texture2D> a_, b_;
    RefPtr<Node> root_;
};

TEST_F(BatchingTest, ConsecutiveQuadsWithTheSameStateShareADrawCall) {
    add(a_);
    add(a_);
    add(b_);
    add(b_);
    FrameStats s = frame();
    // The change from a_ to b_ sends out the first pair and the end of the frame sends out the
    // second: two calls for four quads.
    EXPECT_EQ(s.drawCalls, 2u);
    EXPECT_EQ(s.quads, 4u);
    EXPECT_EQ(s.flushesFor(FlushReason::Texture), 1u);
    EXPECT_EQ(s.flushesFor(FlushReason::EndOfFrame), 1u);
}

TEST_F(BatchingTest, EachStateChangeBreaksTheBatchForItsReason) {
    struct Case {
        const char* name;
        std::function<void(BatchingTest&)> build;
        FlushReason reason;
    } cases[] = {
        {"texture",
         [](BatchingTest& t) {
             // The textures alternate a, b, a, b on one spot, so each of the three changes has to
             // break the batch.
             for (int i = 0; i < 4; ++i)
                 t.add(i % 2 ? t.b_.get() : t.a_.get());
         },
         FlushReason::Texture},
        {"blend",
         [](BatchingTest& t) {
             t.add(t.a_.get());
             // Both sprites use one texture, which leaves the blend function as the only
             // difference.
             t.add(t.a_.get())->setBlendFunc(BlendFunc::additive());
         },
         FlushReason::Blend},
        {"program",
         [](BatchingTest& t) {
             t.root_->addChild(LayerColor::create(Color4B(0, 255, 0, 255), 10.f, 10.f));
             t.add(t.a_.get());
         },
         FlushReason::Program},
        {"alpha test pushed and popped between quads of one key",
         [](BatchingTest& t) {
             t.add(t.a_.get());
             // These nodes draw nothing themselves; they only change the alpha test between
             // sprites that are otherwise alike. The push must be matched by the later pop, or the
             // test would stay on for what follows.
             t.root_->addChild(
                 DrawNode::create([](Renderer& r, const RenderState&) { r.pushAlphaTest(0.5f); }));
             t.add(t.a_.get());
             t.root_->addChild(
                 DrawNode::create([](Renderer& r, const RenderState&) { r.popAlphaTest(); }));
             t.add(t.a_.get());
         },
         FlushReason::Program},
    };
    for (const Case& c : cases) {
        root_ = Node::create();
        c.build(*this);
        FrameStats s = frame();
        EXPECT_GE(s.flushesFor(c.reason), 1u) << c.name;
        // The last batch goes out at the end of the frame, hence the one extra. Equality also
        // proves that no other reason caused a flush; a stray one would raise drawCalls alone.
        EXPECT_EQ(s.drawCalls, s.flushesFor(c.reason) + 1u) << c.name;
    }
}

TEST_F(BatchingTest, AlphaTestedSpritesDiscardAtTheirThresholdAndSplitOnlyOnIt) {
    // 20 × 10: a faint left half (alpha 64) and an opaque right half.
    Image px = solidImage(20, 10, kRed);
    // Pixels are stored row by row, four bytes each, so (x, y) starts at (y * 20 + x) * 4. Red is
    // lowered along with alpha because the texture is premultiplied: 64 of 255 is full red at a
    // quarter coverage.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            uint8_t* p = px.mutableData() + size_t(y * 20 + x) * 4;
            p[0] = 64;
            p[3] = 64;
        }
    }
    RefPtr<Texture2D> t = Texture2D::createWithImage(px);
    // Without smoothing, the faint and opaque halves do not mix at the seam, so each sample has
    // one of the two alphas.
    t->setAliasTexParameters();
    ShaderProgram* alphaTest = renderer().program(BuiltinProgram::TextureAlphaTest);
    const float thresholds[] = {0.5f, 0.5f, 0.1f};
    for (int i = 0; i < 3; ++i) {
        Sprite* s = add(t, 20.f, 10.f + 20.f * float(i));
        s->setProgram(alphaTest);
        s->setAlphaThreshold(thresholds[i]);
    }
    // The standard program never reads the threshold: these two share a call.
    add(t, 60.f, 10.f)->setAlphaThreshold(0.3f);
    add(t, 60.f, 30.f)->setAlphaThreshold(0.7f);
    FrameStats stats;
    Image image = render(root_.get(), &stats);
    // Thresholds 0.5 and 0.5 share a call and 0.1 starts a new one. Going on to the standard
    // program breaks once more, which makes three calls but only one Threshold flush.
    EXPECT_EQ(stats.flushesFor(FlushReason::Threshold), 1u);
    EXPECT_EQ(stats.drawCalls, 3u);
    // The sprite is 20 wide and centred on x = 20, so it covers 10 to 30: x = 15 falls in the
    // faint half and x = 25 in the opaque one.
    EXPECT_TRUE(near(at(image, 15, 10), kBlack));  // 0.25 ≤ 0.5: discarded
    EXPECT_TRUE(near(at(image, 25, 10), kRed));
    EXPECT_TRUE(near(at(image, 15, 50), Color4B(64, 0, 0, 255)));  // 0.25 > 0.1: drawn
    EXPECT_TRUE(near(at(image, 55, 10), Color4B(64, 0, 0, 255)));
}

TEST_F(BatchingTest, AnAddedProgramDrawsSpritesAndIsRebuiltWithTheContext) {
    // Keeps the picture's coverage and paints it green.
    const char* frag =
        "precision mediump float;\n"
        "varying vec4 v_color;\n"
        "varying vec2 v_texCoord;\n"
        "uniform sampler2D u_texture;\n"
        "void main() { float a = texture2D(u_texture, v_texCoord).a * v_color.a;\n"
        "  gl_FragColor = vec4(0.0, a, 0.0, a); }\n";
    testing_support::LogCapture log;
    // Source that does not compile gives a null program and a log line with the program's name, so
    // the caller can carry on.
    EXPECT_EQ(ShaderProgram::create("broken", shaders::kPositionTextureColorVert, "void main() {"),
              nullptr);
    EXPECT_TRUE(log.contains("broken"));
    RefPtr<ShaderProgram> green =
        ShaderProgram::create("green", shaders::kPositionTextureColorVert, frag);
    ASSERT_TRUE(green);
    renderer().addProgram("green", green);
    // A cached picture keeps its pixels, so it comes back with the context too.
    Texture2D* red = TextureCache::getInstance()->addImage(solidImage(8, 8, kRed), "red");
    ASSERT_TRUE(red);
    add(red)->setProgram(renderer().getProgram("green"));
    add(red, 40.f, 20.f);
    FrameStats stats;
    Image image = render(root_.get(), &stats);
    EXPECT_TRUE(near(at(image, 20, 20), Color4B(0, 255, 0, 255)));
    EXPECT_TRUE(near(at(image, 40, 20), kRed));
    // Both sprites use the same texture, so the single break between them comes from the program.
    EXPECT_EQ(stats.flushesFor(FlushReason::Program), 1u);

    // The sprites are left alone between the two renders, so the program and the texture must work
    // again through the objects already in the scene.
    renderer().contextLost();
    ASSERT_TRUE(renderer().contextRecreated());
    EXPECT_TRUE(near(at(render(root_.get()), 20, 20), Color4B(0, 255, 0, 255)));
    renderer().addProgram("green", nullptr);
}

TEST_F(BatchingTest, OffSwitchGivesEveryQuadItsOwnDrawCall) {
    for (int i = 0; i < 5; ++i)
        add(a_);
    renderer().setBatchingEnabled(false);
    FrameStats s = frame();
    // With batching off, four quads push out the one before them and the end of the frame sends
    // the fifth.
    EXPECT_EQ(s.drawCalls, 5u);
    EXPECT_EQ(s.flushesFor(FlushReason::BatchingOff), 4u);
}

TEST_F(BatchingTest, AFullBufferFlushesAndKeepsGoing) {
    // Ten more than one batch holds: the first call takes a full buffer and the second the
    // remaining ten. Any surplus from one quad up to another full batch would give the same
    // counts.
    const size_t n = Renderer::kMaxQuadsPerBatch + 10;
    std::vector<Quad> quads(n);
    for (Quad& q : quads) {
        q.bl = {0.f, 0.f, kWhite, 0.f, 0.f};
        q.br = {4.f, 0.f, kWhite, 1.f, 0.f};
        q.tl = {0.f, 4.f, kWhite, 0.f, 1.f};
        q.tr = {4.f, 4.f, kWhite, 1.f, 1.f};
    }
    DrawKey key;
    key.texture = a_->glName();
    FrameStats s;
    render(DrawNode::create([&](Renderer& r, const RenderState&) {
               r.drawQuads(key, quads.data(), quads.size());
           }),
           &s);
    EXPECT_EQ(s.drawCalls, 2u);
    EXPECT_EQ(s.flushesFor(FlushReason::BufferFull), 1u);
    EXPECT_EQ(s.quads, n);
}

TEST_F(BatchingTest, AScissorCutsOnlyWhatIsDrawnUnderIt) {
    // Drawn before the scissor: must not be clipped by it. Applied on the CPU, the scissor
    // breaks nothing and both rectangles share a call; through GL each change flushes.
    for (bool soft : {true, false}) {
        renderer().setSoftScissorEnabled(soft);
        FrameStats s;
        Image image =
            render(DrawNode::create([](Renderer& r, const RenderState&) {
                       r.drawSolidRect(AffineTransform(), Rect(0.f, 0.f, 320.f, 240.f), kRed);
                       r.setScissorRect(Rect(0.f, 0.f, 10.f, 10.f));
                       r.drawSolidRect(AffineTransform(), Rect(0.f, 0.f, 320.f, 240.f), kBlue);
                       r.disableScissor();
                   }),
                   &s);
        EXPECT_TRUE(near(at(image, 100, 100), kRed)) << soft;
        EXPECT_TRUE(near(at(image, 5, 5), kBlue)) << soft;
        // Through GL, setting the scissor flushes the red rectangle and removing it flushes the
        // blue one. Nothing is left for the end of the frame, so two flushes are also two calls.
        EXPECT_EQ(s.flushesFor(FlushReason::StateChange), soft ? 0u : 2u) << soft;
        EXPECT_EQ(s.drawCalls, soft ? 1u : 2u) << soft;
    }
}

TEST_F(BatchingTest, TheScissorAppliedOnTheCpuGivesTheGlScissorsPixels) {
    // A picture whose every texel differs, so a texture coordinate off by a texel shows.
    std::vector<uint8_t> px(16 * 16 * 4);
    // Red holds the column and green the row, so no two texels are equal. For i = 17, column 1 and
    // row 1, the pixel is (16, 16, 238).
    for (int i = 0; i < 16 * 16; ++i) {
        px[size_t(i) * 4] = uint8_t(i % 16 * 16);
        px[size_t(i) * 4 + 1] = uint8_t(i / 16 * 16);
        px[size_t(i) * 4 + 2] = uint8_t(255 - i);
        px[size_t(i) * 4 + 3] = 255;
    }
    RefPtr<Texture2D> ramp = Texture2D::createWithImage(Image::fromPixels(16, 16, std::move(px)));
    // Puts a scissor change into the scene between sprites. A rect with a width narrows the
    // scissor already in force; an empty one turns it off.
    auto scissor = [](Rect rect) {
        return DrawNode::create([rect](Renderer& r, const RenderState&) {
            if (rect.size.width > 0.f) {
                r.intersectScissor(rect);
            } else {
                r.disableScissor();
            }
        });
    };
    // The height is scaled by only three quarters of the width, so mixing up the axes of the
    // quarter-turned sprite would show. At scale 4 the 16 × 16 picture is 64 × 48 points before
    // turning.
    auto sprite = [&](float x, float y, float scale, float rotation) {
        Sprite* s = Sprite::createWithTexture(ramp);
        s->setPosition(x, y);
        s->setScale(scale, scale * 0.75f);
        s->setRotation(rotation);
        return s;
    };
    root_->addChild(scissor(Rect(40.3f, 30.7f, 150.2f, 120.9f)));
    // At scale 5 the sprite is 80 points wide and covers x from 5 to 85, so the edge at 40.3 cuts
    // through it and its texture coordinates must be cut in proportion.
    root_->addChild(sprite(45.f, 90.f, 5.f, 0.f));     // across the left edge: cut
    root_->addChild(sprite(120.f, 150.f, 4.f, 90.f));  // turned a quarter, across the top
    Sprite* flipped = sprite(185.f, 40.f, 3.f, 0.f);   // mirrored, across a corner
    flipped->setFlippedX(true);
    root_->addChild(flipped);
    root_->addChild(sprite(100.f, 80.f, 1.f, 0.f));   // inside: kept whole
    root_->addChild(sprite(300.f, 200.f, 1.f, 0.f));  // outside: dropped
    root_->addChild(LayerColor::create(Color4B(0, 128, 0, 128), 60.f, 300.f));  // across two
    // Together with the first rect this leaves x from 60 to 120 and y from 30.7 to 90; the lower
    // edge still comes from the outer rect.
    root_->addChild(scissor(Rect(60.f, 20.f, 60.f, 70.f)));  // nested: the intersection
    root_->addChild(sprite(70.f, 60.f, 4.f, 0.f));
    Sprite* turned = sprite(110.f, 60.f, 3.f, 30.f);  // turned and across: the GL scissor
    root_->addChild(turned);
    // Covers x from 91 to 139 and y from 22 to 58, so it is cut on the right at 120 and below at
    // 30.7. Coming after the turned sprite, it shows that clipping still holds once GL's scissor
    // has been used.
    root_->addChild(sprite(115.f, 40.f, 3.f, 0.f));  // cut again after it
    root_->addChild(scissor(Rect()));
    root_->addChild(sprite(45.f, 90.f, 2.f, 0.f));  // no scissor any more
    // Design points and pixels at an odd ratio, so the scissor box's rounding matters.
    auto draw = [&](bool soft, FrameStats* stats) {
        renderer().setSoftScissorEnabled(soft);
        // 451 / 320 is about 1.409 and 337 / 240 about 1.404, so the two axes scale differently
        // and the scissor's edges land between pixels.
        return renderToImage(renderer(), root_.get(), Size(320.f, 240.f), 451, 337, stats);
    };
    for (bool withTurned : {true, false}) {
        turned->setVisible(withTurned);
        FrameStats gl, cpu;
        const Image byGl = draw(false, &gl);
        const Image byCpu = draw(true, &cpu);
        EXPECT_TRUE(samePixels(byCpu, byGl)) << withTurned;
        // The sprite at (300, 200) is within the view but outside the scissor. The CPU path drops
        // it before drawing and counts it as culled, while the GL path sends it on to be clipped.
        EXPECT_EQ(cpu.culled, gl.culled + 1u) << withTurned;
        // There are three scissor changes but only two flushes: nothing has been drawn when the
        // first is set, so no quads are waiting.
        EXPECT_EQ(gl.flushesFor(FlushReason::StateChange), 2u) << withTurned;
        // The turned quad alone needs GL: a flush before it and one when the scissor goes off.
        EXPECT_EQ(cpu.flushesFor(FlushReason::StateChange), withTurned ? 2u : 0u) << withTurned;
        EXPECT_FALSE(renderer().isScissorEnabled());
    }
}

// An 8-wide sprite at x = 20 covers 16 to 24. In the second case the last sprite covers 58 to 66
// and overlaps b's 56 to 64, so it cannot slip under b; but b is clear of the first sprite and may
// be drawn before the whole a batch, which still gives two calls. In the last case the sprites
// only meet at 24 and 32, and that is enough to keep all three apart.
TEST_F(BatchingTest, AQuadJoinsAnEarlierBatchOfItsKeyOnlyPastWhatItDoesNotOverlap) {
    // 8 × 8 sprites; a later one over an earlier one must stay over it.
    struct Case {
        const char* name;
        std::vector<std::pair<bool, float>> sprites;  // texture b?, x
        unsigned drawCalls;
    } cases[] = {
        {"side by side", {{false, 20.f}, {true, 60.f}, {false, 100.f}, {true, 140.f}}, 2},
        {"over the other texture, which goes first",
         {{false, 20.f}, {true, 60.f}, {false, 62.f}},
         2},
        {"each over the one before", {{false, 20.f}, {true, 22.f}, {false, 24.f}}, 3},
        {"over its own texture only", {{false, 20.f}, {true, 60.f}, {false, 24.f}}, 2},
        {"touching edges count as overlapping", {{false, 20.f}, {true, 28.f}, {false, 36.f}}, 3},
    };
    for (const Case& c : cases) {
        root_ = Node::create();
        for (const auto& [useB, x] : c.sprites)
            add(useB ? b_.get() : a_.get(), x, 20.f);
        renderer().setReorderingEnabled(false);
        FrameStats inOrder;
        // Drawing strictly in order gives the reference picture. Neighbours in the list always
        // differ in texture, so this run needs one call per sprite.
        const Image expected = render(root_.get(), &inOrder);
        renderer().setReorderingEnabled(true);
        FrameStats s;
        const Image image = render(root_.get(), &s);
        EXPECT_TRUE(samePixels(image, expected)) << c.name;
        EXPECT_EQ(inOrder.drawCalls, unsigned(c.sprites.size())) << c.name;
        EXPECT_EQ(s.drawCalls, c.drawCalls) << c.name;
        EXPECT_EQ(s.quads, unsigned(c.sprites.size())) << c.name;
        unsigned reasons = 0;
        for (unsigned n : s.flushes)
            reasons += n;
        // Summed over the reasons, the flushes must equal the draw calls, so a batch that was held
        // back is still counted once when it goes out.
        EXPECT_EQ(reasons, s.drawCalls) << c.name;
    }
}

TEST_F(BatchingTest, PremultipliedTexturesOpacityAndTintBlendAsExpected) {
    // The sprites are 8 wide and centred on 8, 24, 40 and 56, so none overlap and each sample sees
    // one sprite over the blue layer.
    setDesign(64, 16);
    root_->addChild(LayerColor::create(kBlue, 64.f, 16.f));
    // Half-transparent red, premultiplied in the texture.
    RefPtr<Texture2D> half = Texture2D::createWithImage(solidImage(8, 8, Color4B(128, 0, 0, 128)));
    add(half, 8.f, 8.f);
    // Opaque white at opacity 128.
    RefPtr<Texture2D> white = Texture2D::createWithImage(solidImage(8, 8, kWhite));
    add(white, 24.f, 8.f)->setOpacity(128);
    // White tinted green.
    add(white, 40.f, 8.f)->setColor(Color3B(0, 255, 0));
    // A parent's opacity cascades when asked to.
    Node* parent = Node::create();
    parent->setOpacity(128);
    // The child keeps its own full opacity, and the parent's 128 has to reach it through the
    // cascade. Its pixel must therefore match the sprite that was given 128 directly.
    parent->setCascadeOpacityEnabled(true);
    root_->addChild(parent);
    Sprite* child = Sprite::createWithTexture(white);
    child->setPosition(56.f, 8.f);
    parent->addChild(child);

    Image image = render(root_.get());
    // Premultiplied blending adds the source to the background times (1 - alpha): red is 128 + 0
    // and blue is 0 + 255 * 127 / 255 = 127. Multiplying by alpha a second time would leave red
    // near 64.
    EXPECT_TRUE(near(at(image, 8, 8), Color4B(128, 0, 127, 255)));
    EXPECT_TRUE(near(at(image, 24, 8), Color4B(128, 128, 255, 255)));
    EXPECT_TRUE(near(at(image, 40, 8), Color4B(0, 255, 0, 255)));
    EXPECT_TRUE(near(at(image, 56, 8), Color4B(128, 128, 255, 255)));
}

TEST_F(RenderTest, RestoreUndoesGLCallsMadePastTheCache) {
    Image image = render(DrawNode::create([](Renderer& r, const RenderState&) {
        r.drawSolidRect(AffineTransform(), Rect(0.f, 0.f, 200.f, 200.f), kBlue);
        // Sends the blue rectangle to GL under the state it was recorded with. Left in the batch,
        // it could be drawn after the raw calls below have changed that state.
        r.flush();
        const GLStateSnapshot saved = r.snapshot();
        // Foreign code: the cache still believes what the snapshot holds.
        glUseProgram(0);
        // Each of these raw calls would spoil the second rectangle by itself: this blend keeps the
        // background and ignores the source, and the 1 × 1 scissor hides nearly everything.
        glBlendFunc(GL_ZERO, GL_ONE);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        // Must issue the GL calls even where the cached values equal the saved ones. Skipping them
        // as unchanged would leave the raw state in force.
        r.restore(saved);
        r.drawSolidRect(AffineTransform(), Rect(50.f, 50.f, 100.f, 100.f), Color4B(128, 0, 0, 128));
    }));
    // The second rectangle covers 50 to 150, so (100, 100) shows it blended over blue, while (20,
    // 20) lies outside and stays blue.
    EXPECT_TRUE(near(at(image, 100, 100), Color4B(128, 0, 127, 255)));
    EXPECT_TRUE(near(at(image, 20, 20), kBlue));
}

}  // namespace
