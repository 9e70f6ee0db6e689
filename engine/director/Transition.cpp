// The transition base and the slide-in transitions.
#include "engine/director/Transition.h"

#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionInstant.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"

namespace engine {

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
    outScene_ = Director::getInstance()->getRunningScene();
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
    // The incoming scene is now the running one.
    inScene_->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    if (outScene_ && cleanupOutScene_) outScene_->cleanup();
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
    inScene_->runAction(MoveBy::create(duration_, Vec2(shift, 0.f)));
    outScene_->runAction(Sequence::create({
        MoveBy::create(duration_, Vec2(shift, 0.f)),
        CallFunc::create([this] { finish(); }),
    }));
}

TransitionSlideInR* TransitionSlideInR::create(float duration, Scene* incoming) {
    return createWith<TransitionSlideInR>(
        [&](TransitionSlideInR* t) { return t->initWithDuration(duration, incoming); });
}

}  // namespace engine
