// The transition base and the slide-in transitions.
#include "engine/director/Transition.h"

#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionInstant.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"

namespace engine {
namespace {

// Marks the slide transitions' moves on the scenes they slide.
constexpr int kSlideActionTag = 0x51DE;

}  // namespace

TransitionScene* TransitionScene::create(float duration, Scene* incoming) {
    return createWith<TransitionScene>(
        [&](TransitionScene* t) { return t->initWithDuration(duration, incoming); });
}

bool TransitionScene::initWithDuration(float duration, Scene* incoming) {
    if (!incoming) {
        ENGINE_LOGW("transition", "no incoming scene");
        return false;
    }
    if (!Scene::init()) return false;
    duration_ = duration;
    inScene_ = incoming;
    Scene* running = Director::getInstance()->getRunningScene();
    // Started while another transition plays: that one is cut short, and what it was bringing
    // in is what this one shows leaving.
    if (running && running->isTransition())
        running = static_cast<TransitionScene*>(running)->getInScene();
    outScene_ = running;
    if (!outScene_) {
        // Nothing to leave: a blank scene stands in so subclasses need no special case.
        outScene_ = Scene::create();
        outScene_->onEnter();
    }
    if (outScene_.get() == inScene_.get()) {
        ENGINE_LOGW("transition", "incoming and outgoing scene are the same");
        return false;
    }
    return true;
}

void TransitionScene::visit(Renderer& renderer, const RenderState& parentState) {
    if (!isVisible()) return;
    Scene* first = isInSceneOnTop() ? outScene_.get() : inScene_.get();
    Scene* second = isInSceneOnTop() ? inScene_.get() : outScene_.get();
    if (first) first->visit(renderer, parentState);
    if (second) second->visit(renderer, parentState);
    Scene::visit(renderer, parentState);
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    // Nothing reacts to touches while scenes change.
    Director::getInstance()->getTouchDispatcher()->setDispatchEvents(false);
    if (outScene_) outScene_->onExitTransitionDidStart();
    inScene_->onEnter();
}

void TransitionScene::onExit() {
    Scene::onExit();
    Director::getInstance()->getTouchDispatcher()->setDispatchEvents(true);
    if (outScene_) outScene_->onExit();
    Scene* next = Director::getInstance()->getNextScene();
    if (next == inScene_.get()) {
        // The incoming scene is now the running one.
        inScene_->onEnterTransitionDidFinish();
        return;
    }
    if (next && next->isTransition() &&
        static_cast<TransitionScene*>(next)->getOutScene() == inScene_.get()) {
        // A transition started over us goes on from the incoming scene and ends it itself.
        return;
    }
    // Cut short (another scene replaces us, or the director ends everything): the incoming
    // scene never takes the stage and ends here like any replaced scene.
    inSceneAbandoned_ = true;
    inScene_->onExitTransitionDidStart();
    inScene_->onExit();
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    if (outScene_ && cleanupOutScene_) outScene_->cleanup();
    if (inSceneAbandoned_) inScene_->cleanup();
}

void TransitionScene::hideOutShowIn() {
    inScene_->setVisible(true);
    if (outScene_) outScene_->setVisible(false);
}

void TransitionScene::finish() {
    inScene_->setVisible(true);
    inScene_->setPosition(Vec2());
    inScene_->setScale(1.f);
    inScene_->setRotation(0.f);
    if (outScene_) {
        outScene_->setVisible(false);
        outScene_->setPosition(Vec2());
        outScene_->setScale(1.f);
        outScene_->setRotation(0.f);
    }
    scheduleOnce([this](float) { setNewScene(); }, "transition.finish", 0.f);
}

void TransitionScene::setNewScene() {
    Director* director = Director::getInstance();
    // Remember the director's setting now: replaceScene below changes what is cleaned up.
    cleanupOutScene_ = director->isSendCleanupToScene();
    director->replaceScene(inScene_.get());
    Director::getInstance()->getTouchDispatcher()->setDispatchEvents(true);
    if (outScene_) outScene_->setVisible(true);
}

void TransitionScene::releaseOutScene() {
    if (!outScene_) return;
    RefPtr<Scene> out = outScene_;
    outScene_.reset();
    out->onExit();
    if (Director::getInstance()->isSendCleanupToScene()) out->cleanup();
}

TransitionSlideInL* TransitionSlideInL::create(float duration, Scene* incoming) {
    return createWith<TransitionSlideInL>(
        [&](TransitionSlideInL* t) { return t->initWithDuration(duration, incoming); });
}

void TransitionSlideInL::onEnter() {
    TransitionScene::onEnter();
    const float width = Director::getInstance()->getWinSize().width;
    const float shift = width * side();
    inScene_->setPosition(Vec2(-shift, 0.f));
    // A scene handed on by a transition cut short may stand mid-slide.
    outScene_->setPosition(Vec2());
    inScene_->runAction(MoveBy::create(duration_, Vec2(shift, 0.f)))->setTag(kSlideActionTag);
    outScene_->runAction(MoveBy::create(duration_, Vec2(shift, 0.f)))->setTag(kSlideActionTag);
    // The end runs on this scene, and the slides stop before finish() puts both scenes in place:
    // a scene's own actions may come after ours in a frame, and a last slide step after
    // finish() would leave the incoming scene off by one step.
    runAction(Sequence::create({
        DelayTime::create(duration_),
        CallFunc::create([this] {
            stopSlides();
            finish();
        }),
    }));
}

void TransitionSlideInL::onExit() {
    // Cut short: the scenes must not go on sliding for us.
    stopSlides();
    TransitionScene::onExit();
}

void TransitionSlideInL::stopSlides() {
    if (inScene_) inScene_->stopActionByTag(kSlideActionTag);
    if (outScene_) outScene_->stopActionByTag(kSlideActionTag);
}

TransitionSlideInR* TransitionSlideInR::create(float duration, Scene* incoming) {
    return createWith<TransitionSlideInR>(
        [&](TransitionSlideInR* t) { return t->initWithDuration(duration, incoming); });
}

}  // namespace engine
