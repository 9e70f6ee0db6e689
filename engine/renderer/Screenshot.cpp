// Off-screen frames and their read-back.
#include "engine/renderer/Screenshot.h"

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/renderer/Framebuffer.h"

#include <cmath>

namespace engine {

namespace {
// Points the renderer's frames at an off-screen framebuffer for a scope.
class OffscreenFrame {
public:
    OffscreenFrame(Renderer& renderer, int w, int h)
        : renderer_(renderer),
          savedFb_(renderer.defaultFramebuffer()),
          savedW_(renderer.defaultFramebufferWidth()),
          savedH_(renderer.defaultFramebufferHeight()) {
        // When creation fails the renderer is left untouched, and the destructor then merely sets
        // again the same framebuffer and size that were saved.
        ok_ = fb_.create(w, h, 0);
        if (ok_) renderer.setDefaultFramebuffer(fb_.name(), w, h);
    }
    ~OffscreenFrame() {
        // This body runs before fb_ is destroyed, so the saved framebuffer is the renderer's
        // default and bound again by the time the off-screen one goes away.
        renderer_.setDefaultFramebuffer(savedFb_, savedW_, savedH_);
        renderer_.bindFramebuffer(savedFb_);
    }
    bool ok() const { return ok_; }

private:
    Renderer& renderer_;
    GLuint savedFb_;
    int savedW_;
    int savedH_;
    Framebuffer fb_;
    bool ok_ = false;
};
}  // namespace

Image renderToImage(Renderer& renderer, Node* root, const Size& designSize, int pixelWidth,
                    int pixelHeight, FrameStats* stats) {
    if (pixelWidth <= 0 || pixelHeight <= 0) {
        ENGINE_LOGE("screenshot", "bad size %d x %d", pixelWidth, pixelHeight);
        return Image();
    }
    OffscreenFrame frame(renderer, pixelWidth, pixelHeight);
    if (!frame.ok()) return Image();
    // Holds a reference for the whole frame, so a node that lets go of root while being visited
    // cannot destroy it mid-draw.
    RefPtr<Node> keep(root);
    renderer.beginFrame(designSize, Rect(0.f, 0.f, float(pixelWidth), float(pixelHeight)));
    RenderState top;
    top.identity = true;
    if (root) root->visit(renderer, top);
    renderer.endFrame();
    if (stats) *stats = renderer.stats();
    // The returned image is built before the locals are destroyed, so the pixels are read while
    // the off-screen framebuffer is still in place.
    return renderer.readPixels(0, 0, pixelWidth, pixelHeight);
}

Image captureRunningScene(Renderer& renderer, FrameStats* stats) {
    Director* director = Director::getInstance();
    const Size frameSize = director->getFrameSize();
    // Rounds to the nearest pixel: a width of 1079.6 gives 1080, where a plain cast would give
    // 1079.
    const int w = int(std::lround(frameSize.width));
    const int h = int(std::lround(frameSize.height));
    if (w <= 0 || h <= 0) return Image();
    OffscreenFrame frame(renderer, w, h);
    if (!frame.ok()) return Image();
    Renderer* previous = director->getRenderer();
    // drawScene() draws with the director's own renderer, so the given one is swapped in for this
    // frame and the previous one put back after it.
    director->setRenderer(&renderer);
    director->drawScene();
    director->setRenderer(previous);
    if (stats) *stats = renderer.stats();
    return renderer.readPixels(0, 0, w, h);
}

}  // namespace engine
