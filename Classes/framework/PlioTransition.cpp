// The cross-fade transitions: pictures of both scenes in off-screen targets, the outgoing one
// faded out above the incoming one, then the usual hide-out-show-in and finish steps.
#include "Classes/framework/PlioTransition.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"

namespace {

constexpr uint32_t kGlSrcAlpha = 0x0302;
constexpr uint32_t kGlOneMinusSrcAlpha = 0x0303;

// A window-sized target whose picture sits centred on the window.
engine::RenderTexture* newWindowTarget(const engine::Size& win) {
    engine::RenderTexture* target = engine::RenderTexture::create(
        static_cast<int>(win.width + 0.5f), static_cast<int>(win.height + 0.5f));
    if (!target || !target->getSprite()) return nullptr;
    engine::Sprite* picture = target->getSprite();
    picture->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    picture->setPosition(win.width * 0.5f, win.height * 0.5f);
    return target;
}

}  // namespace

PlioTransitionCrossFade* PlioTransitionCrossFade::create(float duration, engine::Scene* incoming) {
    return engine::createWith<PlioTransitionCrossFade>(
        [&](PlioTransitionCrossFade* t) { return t->initWithDuration(duration, incoming); });
}

PlioTransition_CrossFade* PlioTransition_CrossFade::create(float duration,
                                                           engine::Scene* incoming) {
    return engine::createWith<PlioTransition_CrossFade>(
        [&](PlioTransition_CrossFade* t) { return t->initWithDuration(duration, incoming); });
}

PlioTransitionCrossFade::~PlioTransitionCrossFade() = default;

void PlioTransitionCrossFade::onEnter() {
    engine::TransitionScene::onEnter();

    const engine::Size win = engine::Director::getInstance()->getWinSize();
    engine::LayerColor* layer = engine::LayerColor::create(engine::Color4B(0, 0, 0, 0));
    // The layer is transparent; its zero opacity must not pass on to the pictures.
    if (layer) layer->setCascadeOpacityEnabled(false);
    outTarget_ = newWindowTarget(win);
    if (outTarget_ && getOutScene()) outTarget_->renderNode(getOutScene());
    if (outTarget_ && smoothsPictures()) outTarget_->getTexture()->setAntiAliasTexParameters();

    // From here on only the picture of the outgoing scene is drawn.
    releaseOutScene();
    if (purgesCaches()) {
        engine::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
        engine::TextureCache::getInstance()->removeUnusedTextures();
    }

    inTarget_ = newWindowTarget(win);
    if (inTarget_) inTarget_->renderNode(getInScene());
    if (inTarget_ && smoothsPictures()) inTarget_->getTexture()->setAntiAliasTexParameters();

    if (!layer || !outTarget_ || !inTarget_) {
        // Without pictures there is nothing to fade: the incoming scene simply takes over
        // after the same time.
        ENGINE_LOGW("transition", "cross-fade without pictures; the scenes switch after %.2f s",
                    getDuration());
        outTarget_.reset();
        inTarget_.reset();
        runAction(engine::Sequence::create({
            engine::DelayTime::create(getDuration()),
            engine::CallFunc::create([this] { hideOutShowIn(); }),
            engine::CallFunc::create([this] { finish(); }),
        }));
        return;
    }

    outPicture_ = outTarget_->getSprite();
    inPicture_ = inTarget_->getSprite();
    // The render targets keep no picture of their own from here on; the layer shows them.
    outTarget_->setSprite(nullptr);
    inTarget_->setSprite(nullptr);
    inPicture_->setBlendFunc(engine::BlendFunc::additive());
    outPicture_->setBlendFunc(engine::BlendFunc{kGlSrcAlpha, kGlOneMinusSrcAlpha});
    layer->addChild(inPicture_.get());
    layer->addChild(outPicture_.get());
    inPicture_->setOpacity(255);
    outPicture_->setOpacity(255);

    outPicture_->runAction(engine::Sequence::create({
        engine::FadeTo::create(getDuration(), 0),
        engine::CallFunc::create([this] { hideOutShowIn(); }),
        engine::CallFunc::create([this] { finish(); }),
    }));
    addChild(layer, 2, kPictureLayerTag);
}

void PlioTransitionCrossFade::onExit() {
    // Cut short, the fade is still running on the picture, and its steps point back here: it
    // must stop now, since the layer leaves without clean-up and the picture would otherwise
    // stay in the action manager with its texture.
    if (outPicture_) outPicture_->stopAllActions();
    removeChildByTag(kPictureLayerTag, false);
    outPicture_.reset();
    inPicture_.reset();
    outTarget_.reset();
    inTarget_.reset();
    engine::TransitionScene::onExit();
}

void PlioTransitionCrossFade::visit(engine::Renderer& renderer,
                                    const engine::RenderState& parentState) {
    if (!outPicture_) {
        // No pictures (no render targets): draw the scenes as a plain transition does.
        engine::TransitionScene::visit(renderer, parentState);
        return;
    }
    engine::Scene::visit(renderer, parentState);
}

void PlioTransitionCrossFade::draw(engine::Renderer& renderer, const engine::RenderState& state) {
    (void)renderer;
    (void)state;
}
