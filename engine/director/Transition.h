// Transition scenes: show an outgoing and an incoming scene together for a while, then hand the
// stage to the incoming one. Subclasses animate; the base supplies the two steps every
// transition ends with (hide-out-show-in, finish).
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/nodes/Scene.h"

namespace engine {

class TransitionScene : public Scene {
public:
    static TransitionScene* create(float duration, Scene* incoming);
    virtual bool initWithDuration(float duration, Scene* incoming);
    const char* getClassName() const override { return "TransitionScene"; }
    bool isTransition() const override { return true; }

    Scene* getInScene() const { return inScene_.get(); }
    // None once the outgoing scene has been let go early (see releaseOutScene).
    Scene* getOutScene() const { return outScene_.get(); }
    float getDuration() const { return duration_; }

    // Shows the incoming scene and hides the outgoing one.
    void hideOutShowIn();
    // Ends the transition: the incoming scene becomes the running scene on the next frame.
    void finish();
    // Ends the outgoing scene now (exit, clean-up when the director cleans replaced scenes) and
    // drops it, for transitions that only keep a picture of it.
    void releaseOutScene();

    void visit(Renderer& renderer, const RenderState& parentState) override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    TransitionScene() = default;

protected:
    // Whether the incoming scene is drawn above the outgoing one.
    virtual bool isInSceneOnTop() const { return true; }

    RefPtr<Scene> inScene_;
    RefPtr<Scene> outScene_;
    float duration_ = 0.f;

private:
    void setNewScene();
    bool cleanupOutScene_ = true;
    bool inSceneAbandoned_ = false;  // cut short: the incoming scene ended with us
};

// The incoming scene slides in from one side while the outgoing one slides out the other way.
class TransitionSlideInL : public TransitionScene {
public:
    static TransitionSlideInL* create(float duration, Scene* incoming);
    const char* getClassName() const override { return "TransitionSlideInL"; }
    void onEnter() override;
    void onExit() override;

protected:
    // +1: the incoming scene starts left of the screen; −1: right.
    virtual float side() const { return 1.f; }
    bool isInSceneOnTop() const override { return false; }

private:
    void stopSlides();
};

class TransitionSlideInR : public TransitionSlideInL {
public:
    static TransitionSlideInR* create(float duration, Scene* incoming);
    const char* getClassName() const override { return "TransitionSlideInR"; }

protected:
    float side() const override { return -1.f; }
    bool isInSceneOnTop() const override { return true; }
};

}  // namespace engine
