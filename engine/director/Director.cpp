// The director: scene switching in cocos-style order (the switch happens at the start of the
// next frame), the design-resolution mapping and the frame loop.
#include "engine/director/Director.h"

#include <cmath>

#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Transition.h"
#include "engine/input/KeypadDispatcher.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Permissions.h"
#include "engine/renderer/Renderer.h"
#include "engine/scheduler/Scheduler.h"

namespace engine {

Director* Director::getInstance() {
    // Never destroyed: nodes released during static destruction still reach the scheduler.
    static Director* instance = new Director();
    return instance;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      touchDispatcher_(std::make_unique<TouchDispatcher>()),
      keypadDispatcher_(std::make_unique<KeypadDispatcher>()) {
    // Permission answers arrive on platform threads and are handed over through our queue.
    Permissions::getInstance()->setTaskQueue(&taskQueue_);
}

Director::~Director() = default;

void Director::endRunningScene() {
    // Nothing comes next: a transition ending here must end its incoming scene too.
    nextScene_.reset();
    RefPtr<Scene> running = runningScene_;
    if (running) {
        running->onExitTransitionDidStart();
        running->onExit();
        running->cleanup();
    }
    runningScene_.reset();
    nextScene_.reset();
}

void Director::reset() {
    endRunningScene();
    sceneStack_.clear();
    notificationNode_.reset();
    actionManager_->removeAllActions();
    scheduler_->unscheduleAll();
    scheduler_->setTimeScale(1.f);
    touchDispatcher_ = std::make_unique<TouchDispatcher>();
    keypadDispatcher_ = std::make_unique<KeypadDispatcher>();
    taskQueue_.drain();
    AutoreleasePool::current().drain();
    renderer_ = nullptr;
    ended_ = false;
    endHandler_ = nullptr;
    sendCleanupToNextScene_ = false;
    sendCleanupToScene_ = true;
    frameSize_ = designSize_ = winSize_ = Size(1366.f, 768.f);
    policy_ = ResolutionPolicy::None;
    contentScaleFactor_ = 1.f;
    animationInterval_ = 1.0 / 60.0;
    animating_ = true;
    paused_ = false;
    deltaTime_ = 0.f;
    totalFrames_ = 0;
    updateViewport();
}

// ---- Scenes ---------------------------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
    if (!scene) {
        ENGINE_LOGW("director", "runWithScene: no scene");
        return;
    }
    if (runningScene_ || !sceneStack_.empty()) {
        ENGINE_LOGW("director", "runWithScene: a scene is already running; replacing it");
        replaceScene(scene);
        return;
    }
    ended_ = false;
    pushScene(scene);
    startAnimation();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) {
        ENGINE_LOGW("director", "replaceScene: no scene");
        return;
    }
    if (sceneStack_.empty()) {
        runWithScene(scene);
        return;
    }
    sendCleanupToNextScene_ = sendCleanupToScene_;
    RefPtr<Scene> keep(scene);
    sceneStack_.erase(sceneStack_.size() - 1);
    sceneStack_.pushBack(scene);
    nextScene_ = scene;
}

void Director::pushScene(Scene* scene) {
    if (!scene) {
        ENGINE_LOGW("director", "pushScene: no scene");
        return;
    }
    sendCleanupToNextScene_ = false;
    sceneStack_.pushBack(scene);
    nextScene_ = scene;
}

void Director::popScene() {
    if (sceneStack_.empty()) return;
    sceneStack_.erase(sceneStack_.size() - 1);
    if (sceneStack_.empty()) {
        // The last scene gone ends the app.
        ENGINE_LOGI("director", "last scene popped: the app ends");
        endRunningScene();
        stopAnimation();
        ended_ = true;
        if (endHandler_) endHandler_();
        return;
    }
    sendCleanupToNextScene_ = sendCleanupToScene_;
    nextScene_ = sceneStack_.back();
}

void Director::setNextScene() {
    RefPtr<Scene> next = nextScene_;
    auto* runningTransition = runningScene_ && runningScene_->isTransition()
                                  ? static_cast<TransitionScene*>(runningScene_.get())
                                  : nullptr;
    // A transition entered the scene it brings in; only that scene's arrival skips the enter.
    // Anything else replacing a transition (a switch asked for mid-way) enters as usual.
    const bool handOver = runningTransition && runningTransition->getInScene() == next.get();
    // A transition takes over the exit of the scene it shows leaving; any other running scene
    // (a transition cut short included) leaves here. Meanwhile getNextScene() still names the
    // scene coming in, so a transition can tell whether it hands over or is cut short.
    const bool exitTakenOver =
        next->isTransition() &&
        static_cast<TransitionScene*>(next.get())->getOutScene() == runningScene_.get();
    if (runningScene_ && !exitTakenOver) {
        RefPtr<Scene> previous = runningScene_;
        previous->onExitTransitionDidStart();
        previous->onExit();
        // A transition cut short has nothing left to do: its steps must not fire later.
        if (sendCleanupToNextScene_ || (runningTransition && !handOver)) previous->cleanup();
    }
    // A switch asked for from those callbacks waits for the next frame.
    if (nextScene_ == next) nextScene_.reset();
    // Dropped before the next scene enters: a transition that lets its outgoing scene go early
    // must be able to free it (and its textures) there.
    runningScene_ = next;
    if (!handOver) {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
}

// ---- Geometry -------------------------------------------------------------------------------

namespace {

bool isUsableSize(float width, float height) {
    return std::isfinite(width) && std::isfinite(height) && width > 0.f && height > 0.f;
}

}  // namespace

void Director::setFrameSize(const Size& pixels) {
    // A surface of no size (mid re-creation) would divide the mapping by zero.
    if (!isUsableSize(pixels.width, pixels.height)) {
        ENGINE_LOGW("director", "frame size %gx%g ignored", pixels.width, pixels.height);
        return;
    }
    frameSize_ = pixels;
    if (policy_ == ResolutionPolicy::None) designSize_ = pixels;
    updateViewport();
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (!isUsableSize(width, height)) {
        ENGINE_LOGW("director", "design resolution %gx%g ignored", width, height);
        return;
    }
    designSize_ = Size(width, height);
    policy_ = policy;
    updateViewport();
}

void Director::updateViewport() {
    const float fw = frameSize_.width;
    const float fh = frameSize_.height;
    switch (policy_) {
        case ResolutionPolicy::ShowAll: {
            const float scale = std::min(fw / designSize_.width, fh / designSize_.height);
            scaleX_ = scaleY_ = scale;
            winSize_ = designSize_;
            const float vw = designSize_.width * scale;
            const float vh = designSize_.height * scale;
            viewport_ = Rect((fw - vw) * 0.5f, (fh - vh) * 0.5f, vw, vh);
            break;
        }
        case ResolutionPolicy::FixedHeight: {
            const float scale = fh / designSize_.height;
            scaleX_ = scaleY_ = scale;
            winSize_ = Size(std::ceil(fw / scale), designSize_.height);
            viewport_ = Rect(0.f, 0.f, fw, fh);
            break;
        }
        case ResolutionPolicy::None:
            scaleX_ = scaleY_ = 1.f;
            winSize_ = frameSize_;
            viewport_ = Rect(0.f, 0.f, fw, fh);
            break;
    }
}

Size Director::getVisibleSize() const {
    if (policy_ == ResolutionPolicy::ShowAll) return winSize_;
    return Size(frameSize_.width / scaleX_, frameSize_.height / scaleY_);
}

Vec2 Director::getVisibleOrigin() const {
    return Vec2();
}

Vec2 Director::convertToGL(const Vec2& viewPoint) const {
    const float x = (viewPoint.x - viewport_.origin.x) / scaleX_;
    const float yFromBottom = frameSize_.height - viewPoint.y;
    const float y = (yFromBottom - viewport_.origin.y) / scaleY_;
    return Vec2(x, y);
}

Vec2 Director::convertToUI(const Vec2& glPoint) const {
    const float x = glPoint.x * scaleX_ + viewport_.origin.x;
    const float yFromBottom = glPoint.y * scaleY_ + viewport_.origin.y;
    return Vec2(x, frameSize_.height - yFromBottom);
}

// ---- Frame loop -----------------------------------------------------------------------------

void Director::mainLoop(float dt) {
    if (!animating_) {
        // In the background: only work posted from other threads moves on.
        taskQueue_.drain();
        AutoreleasePool::current().drain();
        return;
    }
    deltaTime_ = dt >= 0.f && std::isfinite(dt) ? dt : static_cast<float>(animationInterval_);
    taskQueue_.drain();
    if (!paused_) {
        scheduler_->update(deltaTime_);
        actionManager_->update(deltaTime_);
    }
    // Scene switches asked for before or during this frame's logic take effect before drawing.
    if (nextScene_) setNextScene();
    drawScene();
    ++totalFrames_;
    AutoreleasePool::current().drain();
}

void Director::setContentScaleFactor(float scale) {
    if (!isUsableSize(scale, scale)) {
        ENGINE_LOGW("director", "content scale factor %g ignored", scale);
        return;
    }
    contentScaleFactor_ = scale;
}

void Director::setAnimationInterval(double seconds) {
    if (!(seconds > 0.0) || !std::isfinite(seconds)) {
        ENGINE_LOGW("director", "animation interval %g ignored", seconds);
        return;
    }
    animationInterval_ = seconds;
}

void Director::drawScene() {
    if (!renderer_) return;
    renderer_->beginFrame(winSize_, viewport_);
    if (underlay_) underlay_(*renderer_);
    RenderState root;
    root.identity = true;
    if (runningScene_) runningScene_->visit(*renderer_, root);
    if (notificationNode_) notificationNode_->visit(*renderer_, root);
    renderer_->endFrame();
}

void Director::setNotificationNode(Node* node) {
    notificationNode_ = node;
}

}  // namespace engine
