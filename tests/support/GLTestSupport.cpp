// The shared headless context and renderer of the drawing tests, and the per-test reset around
// them.
#include "GLTestSupport.h"

#include <memory>

#include "engine/director/Director.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"

namespace testing_support {

namespace {

// The headless screen every test starts with.
constexpr int kScreenSize = 64;

// Made on first use and kept to the end of the process; none when there is no GLES 2.
struct SharedGL {
    std::unique_ptr<engine::HeadlessGLContext> context;
    engine::Renderer renderer;
    bool ok = false;
};

SharedGL& shared() {
    static SharedGL* gl = [] {
        auto* s = new SharedGL();
        s->context = engine::HeadlessGLContext::create(kScreenSize, kScreenSize);
        s->ok = s->context && s->renderer.init();
        return s;
    }();
    return *gl;
}

}  // namespace

engine::HeadlessGLContext& GLTest::context() {
    return *shared().context;
}

engine::Renderer& GLTest::renderer() {
    return shared().renderer;
}

void GLTest::SetUp() {
    engine::Director::getInstance()->reset();
    ASSERT_TRUE(shared().ok) << "no headless GLES 2 context";
    ASSERT_TRUE(context().makeCurrent());
    renderer().makeActive();
    renderer().setBatchingEnabled(true);
    renderer().setReorderingEnabled(true);
    renderer().setSoftScissorEnabled(true);
    renderer().invalidateStateCache();
    useScreen(kScreenSize, kScreenSize);
}

void GLTest::TearDown() {
    // A test that stopped half-way may leave a frame open; the next test starts clean.
    if (renderer().isInFrame()) renderer().endFrame();
    engine::Director::getInstance()->reset();
    pool_.drain();
    engine::TextureCache::getInstance()->setCompletionQueue(nullptr);
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
}

void GLTest::setDesign(int w, int h) {
    width_ = w;
    height_ = h;
    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize(engine::Size(float(w), float(h)));
    director->setDesignResolutionSize(float(w), float(h), engine::ResolutionPolicy::None);
}

void GLTest::useScreen(int w, int h) {
    if (context().width() != w || context().height() != h) {
        ASSERT_TRUE(context().resize(w, h));
    }
    renderer().setDefaultFramebuffer(context().framebuffer(), w, h);
    setDesign(w, h);
}

engine::Image GLTest::readScreen() {
    return renderer().readPixels(0, 0, context().width(), context().height());
}

void GLTest::frames(int count, float dt) {
    for (int i = 0; i < count; ++i)
        engine::Director::getInstance()->mainLoop(dt);
}

}  // namespace testing_support
