// The samples' scenes.
#include "tools/samples/RenderSamples.h"

#include "engine/base/Log.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"

#include <cstdint>

namespace samples {

using namespace engine;

namespace {

// A node that shows its children only inside a rectangle, through one stencil level.
class StencilRect : public Node {
public:
    // The mask is in the node's own coordinates, since visit draws it with the node's composed
    // transform.
    static StencilRect* create(const Rect& mask) {
        return createWith<StencilRect>([&](StencilRect* n) {
            n->mask_ = mask;
            return n->init();
        });
    }
    void visit(Renderer& renderer, const RenderState& parentState) override {
        if (!isVisible()) return;
        const RenderState state = composeState(parentState);
        // The order is fixed: the mask shape goes into the stencil, the children are drawn through
        // it, and endStencil gives the level back. When no level can be opened, nothing is drawn,
        // children included, and there is nothing to end. A child of this same class repeats the
        // steps inside its parent's, which is how masks nest.
        if (!renderer.beginStencilMask()) return;
        renderer.drawSolidRect(state.transform, mask_, Color4B(255, 255, 255, 255));
        renderer.beginStencilContent();
        for (Node* child : getChildren())
            child->visit(renderer, state);
        renderer.endStencil();
    }

private:
    Rect mask_;
};

// x and y place the lower-left corner. A layer that could not be created is passed on as null.
LayerColor* rectLayer(const Color4B& color, float x, float y, float w, float h) {
    LayerColor* layer = LayerColor::create(color, w, h);
    if (layer) layer->setPosition(x, y);
    return layer;
}

Scene* blendSample(const Size& size) {
    Scene* scene = Scene::create();
    // The opaque blue has to be added first so that the red lies over it. With ordinary alpha
    // blending, red at alpha 128 gives about (128, 0, 127) in the square from 10 to 110 and leaves
    // pure blue around it.
    scene->addChild(rectLayer(Color4B(0, 0, 255, 255), 0.f, 0.f, size.width, size.height));
    scene->addChild(rectLayer(Color4B(255, 0, 0, 128), 10.f, 10.f, 100.f, 100.f));
    return scene;
}

Scene* stencilSample() {
    Scene* scene = Scene::create();
    // The outer mask spans 100 to 300 and the inner one 50 to 150 on both axes, so only their
    // overlap, 100 to 150, should show white. The white layer covers 0 to 200, so the visible
    // edges come from the masks and not from the layer.
    StencilRect* outer = StencilRect::create(Rect(100.f, 100.f, 200.f, 200.f));
    StencilRect* inner = StencilRect::create(Rect(50.f, 50.f, 100.f, 100.f));
    inner->addChild(rectLayer(Color4B(255, 255, 255, 255), 0.f, 0.f, 200.f, 200.f));
    outer->addChild(inner);
    scene->addChild(outer);
    return scene;
}

Scene* renderTextureSample(const Options& options) {
    RenderTexture* rt = RenderTexture::create(64, 32);
    if (!rt) return nullptr;
    // Drawing has to happen between beginWithClear and end, and the picture is read back only
    // after end. Clearing to zero alpha leaves the other three quarters transparent.
    rt->beginWithClear(0.f, 0.f, 0.f, 0.f);
    // The top-left quarter (y is up: rows 16..32).
    rt->renderNode(rectLayer(Color4B(255, 0, 0, 255), 0.f, 16.f, 32.f, 16.f));
    rt->end();

    Sprite* sprite = nullptr;
    if (!options.renderTextureFile.empty()) {
        if (!rt->saveToFile(options.renderTextureFile)) return nullptr;
        // A run before may have cached an older picture of the same name.
        TextureCache::getInstance()->removeTextureForKey(options.renderTextureFile);
        sprite = Sprite::create(options.renderTextureFile);
    } else {
        // Without a file name the pixels go straight from the render texture into a new texture,
        // bypassing the disk and the cache.
        Texture2D* texture = Texture2D::createWithImage(rt->newImage());
        if (texture) sprite = Sprite::createWithTexture(texture);
    }
    if (!sprite) return nullptr;
    // With the anchor and position at the origin, the red quarter belongs at x 0 to 32, y 16 to
    // 32. A picture flipped on the way would show it at y 0 to 16 instead.
    sprite->setAnchorPoint(Vec2(0.f, 0.f));
    sprite->setPosition(0.f, 0.f);
    Scene* scene = Scene::create();
    scene->addChild(sprite);
    return scene;
}

Scene* labelSample(const Size& size) {
    // The two escaped bytes are the UTF-8 form of the multiplication sign. The space after them
    // also ends the hex escape; without it, the digit 8 would be read as part of the escape.
    Label* label = Label::create("7 \xc3\x97 8 = 56", "system", 32.f);
    if (!label) return nullptr;
    label->setColor(Color3B(255, 255, 255));
    label->setPosition(size.width * 0.5f, size.height * 0.5f);
    Scene* scene = Scene::create();
    scene->addChild(label);
    return scene;
}

Texture2D* checkerTexture() {
    const char* key = "sample:checker16";
    TextureCache* cache = TextureCache::getInstance();
    // The texture is built once and found under its key on later calls.
    if (Texture2D* t = cache->getTextureForKey(key)) return t;
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &px[size_t(y * 16 + x) * 4];
            // Integer division groups the pixels into 4 x 4 cells, and cells with an even index
            // sum are light. Pixel (5, 2) lies in cell (1, 0), sum 1, and is dark; pixel (5, 6)
            // lies in cell (1, 1), sum 2, and is light.
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            p[0] = light ? 255 : 40;
            p[1] = light ? 200 : 40;
            p[2] = light ? 0 : 160;
            p[3] = 255;
        }
    }
    return cache->addImage(Image::fromPixels(16, 16, std::move(px)), key);
}

Scene* spritesSample(const Size& size) {
    Texture2D* texture = checkerTexture();
    if (!texture) return nullptr;
    Scene* scene = Scene::create();
    // A fixed sequence, so every run places the sprites alike.
    uint32_t seed = 12345;
    // The unsigned arithmetic wraps at 32 bits by design. Dropping the low 8 bits leaves 24, which
    // a float holds exactly, so the result is at least 0 and stays below 1. The first call gives
    // 342300 / 16777216, about 0.0204.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 1000; ++i) {
        Sprite* s = Sprite::createWithTexture(texture);
        s->setPosition(next() * size.width, next() * size.height);
        s->setRotation(next() * 360.f);
        scene->addChild(s);
    }
    return scene;
}

}  // namespace

const std::vector<std::string>& names() {
    // This list and the chain of names in create are kept separately, so a new sample has to be
    // added to both.
    static const std::vector<std::string> all = {"blend", "stencil", "rendertexture", "label",
                                                 "sprites"};
    return all;
}

Scene* create(const std::string& name, const Size& designSize, const Options& options) {
    Scene* scene = nullptr;
    if (name == "blend") {
        scene = blendSample(designSize);
    } else if (name == "stencil") {
        // This sample and the render texture one use fixed coordinates and ignore the design size,
        // so a picture smaller than 150 x 150 cuts off the stencil square.
        scene = stencilSample();
    } else if (name == "rendertexture") {
        scene = renderTextureSample(options);
    } else if (name == "label") {
        scene = labelSample(designSize);
    } else if (name == "sprites") {
        scene = spritesSample(designSize);
    } else {
        ENGINE_LOGE("samples", "no sample named %s", name.c_str());
        return nullptr;
    }
    // An unknown name has already returned above, so this message means that a known sample's
    // builder failed.
    if (!scene) ENGINE_LOGE("samples", "sample %s could not be built", name.c_str());
    return scene;
}

}  // namespace samples
