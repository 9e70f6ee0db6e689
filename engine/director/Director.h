// The director: the scene stack, the frame loop, the design resolution and the engine-wide
// services (scheduler, actions, input dispatch, the engine-thread task queue).
// One instance per process; tests call reset() to start from a clean state.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/base/RefVector.h"
#include "engine/base/TaskQueue.h"
#include "engine/math/Geometry.h"

namespace engine {

class ActionManager;
class KeypadDispatcher;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TouchDispatcher;

enum class ResolutionPolicy {
    // The whole design area is visible at one scale; bars fill the rest.
    ShowAll,
    // The design height fills the screen height; the design width follows the screen's aspect.
    FixedHeight,
    // Design size equals frame size.
    None,
};

class Director {
public:
    static Director* getInstance();
    // Ends every scene and clears the services; the frame size, design and settings go back to
    // their defaults. For tests and for the platform layer's teardown.
    void reset();

    // ---- Scenes ----------------------------------------------------------------------------
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    void pushScene(Scene* scene);
    // Popping the last scene ends the app: the director stops and tells the platform.
    void popScene();
    // The scene being shown; during a transition this is the transition scene itself.
    Scene* getRunningScene() const { return runningScene_.get(); }
    size_t getSceneCount() const { return sceneStack_.size(); }
    // Whether a replaced or popped scene gets cleanup() (actions and timers stopped) when it
    // leaves. On by default.
    bool isSendCleanupToScene() const { return sendCleanupToScene_; }
    void setSendCleanupToScene(bool cleanup) { sendCleanupToScene_ = cleanup; }
    // The scene that will run next (set between replace/push and the next frame).
    Scene* getNextScene() const { return nextScene_.get(); }
    // Whether the app was ended by popping its last scene.
    bool hasEnded() const { return ended_; }
    using EndHandler = std::function<void()>;
    // The platform's hook for the end of the app (the desktop program closes its window).
    void setEndHandler(EndHandler handler) { endHandler_ = std::move(handler); }

    // ---- Geometry --------------------------------------------------------------------------
    // The frame (surface) size in pixels; sizes that are not positive and finite are ignored.
    void setFrameSize(const Size& pixels);
    Size getFrameSize() const { return frameSize_; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // The design area in points (after the policy, e.g. the widened width of fixed height).
    Size getWinSize() const { return winSize_; }
    Size getWinSizeInPixels() const { return frameSize_; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    // Pixels per design point on each axis, and the viewport (in frame pixels) the design area
    // covers.
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    Rect getViewportRect() const { return viewport_; }
    // View pixels (origin top-left) to design points (origin bottom-left), and back.
    Vec2 convertToGL(const Vec2& viewPoint) const;
    Vec2 convertToUI(const Vec2& glPoint) const;
    // Pixels per point of the art in use (2 for double-resolution art).
    float getContentScaleFactor() const { return contentScaleFactor_; }
    // Zero, negative and non-finite factors are ignored.
    void setContentScaleFactor(float scale);

    // ---- Time ------------------------------------------------------------------------------
    double getAnimationInterval() const { return animationInterval_; }
    // Seconds per frame; zero, negative and non-finite values are ignored.
    void setAnimationInterval(double seconds);
    // Stopping the animation skips frames in mainLoop (the app is in the background).
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    // The dt of the frame being run.
    float getDeltaTime() const { return deltaTime_; }
    unsigned getTotalFrames() const { return totalFrames_; }
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool isPaused() const { return paused_; }

    // One frame: posted tasks, the scene switch, scheduler and actions, drawing through the
    // renderer when one is attached, then the autorelease pool. dt < 0 uses the animation
    // interval (a fixed step, so runs are deterministic).
    void mainLoop(float dt = -1.f);

    // ---- Services --------------------------------------------------------------------------
    Scheduler* getScheduler() const { return scheduler_.get(); }
    ActionManager* getActionManager() const { return actionManager_.get(); }
    TouchDispatcher* getTouchDispatcher() const { return touchDispatcher_.get(); }
    KeypadDispatcher* getKeypadDispatcher() const { return keypadDispatcher_.get(); }
    TaskQueue& getTaskQueue() { return taskQueue_; }
    // Drawing is optional: without a renderer the loop runs logic only (tests, headless runs).
    void setRenderer(Renderer* renderer) { renderer_ = renderer; }
    Renderer* getRenderer() const { return renderer_; }
    // Draws the running scene (and the notification node) through the attached renderer.
    void drawScene();
    // Something drawn above every scene (debug overlays).
    void setNotificationNode(Node* node);
    // Drawn by drawScene after the clear and before the scene: a host's video layer under the
    // app's controls. Empty: nothing.
    void setUnderlay(std::function<void(Renderer&)> underlay) { underlay_ = std::move(underlay); }

private:
    Director();
    ~Director();
    void setNextScene();
    // Exits and cleans up the running scene and forgets what was to come next.
    void endRunningScene();
    void updateViewport();

    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<TouchDispatcher> touchDispatcher_;
    std::unique_ptr<KeypadDispatcher> keypadDispatcher_;
    TaskQueue taskQueue_;
    Renderer* renderer_ = nullptr;

    RefVector<Scene> sceneStack_;
    RefPtr<Scene> runningScene_;
    RefPtr<Scene> nextScene_;
    RefPtr<Node> notificationNode_;
    std::function<void(Renderer&)> underlay_;
    bool sendCleanupToNextScene_ = false;
    bool sendCleanupToScene_ = true;
    bool ended_ = false;
    EndHandler endHandler_;

    Size frameSize_{1366.f, 768.f};
    Size designSize_{1366.f, 768.f};
    Size winSize_{1366.f, 768.f};
    ResolutionPolicy policy_ = ResolutionPolicy::None;
    float scaleX_ = 1.f;
    float scaleY_ = 1.f;
    Rect viewport_{0.f, 0.f, 1366.f, 768.f};
    float contentScaleFactor_ = 1.f;

    double animationInterval_ = 1.0 / 60.0;
    bool animating_ = true;
    bool paused_ = false;
    float deltaTime_ = 0.f;
    unsigned totalFrames_ = 0;
};

}  // namespace engine
