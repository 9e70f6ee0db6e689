// Scene and Layer: the roots of what the director shows, and the layer that takes touches and
// the back key.
#pragma once

#include "engine/input/TouchDelegate.h"
#include "engine/nodes/Node.h"

namespace engine {

// A scene fills the design area; its anchor is the centre and its position its corner.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    const char* getClassName() const override { return "Scene"; }
    // Transition scenes answer true; the director then lets them manage the scene they bring in.
    virtual bool isTransition() const { return false; }

    Scene() = default;
};

// A layer fills the design area and can take touches (as one targeted delegate) and the back
// key. It registers with the dispatchers while it is running and enabled.
class Layer : public Node,
              public TargetedTouchDelegate,
              public KeypadDelegate,
              public TouchableObject,
              public KeypadObject {
public:
    static Layer* create();
    Layer() = default;
    bool init() override;
    const char* getClassName() const override { return "Layer"; }

    bool isTouchEnabled() const override { return touchEnabled_; }
    void setTouchEnabled(bool enabled) override;
    bool isKeypadEnabled() const override { return keypadEnabled_; }
    void setKeypadEnabled(bool enabled) override;
    // Lower priorities see touches first (menus use a negative one).
    int getTouchPriority() const { return touchPriority_; }
    void setTouchPriority(int priority);
    bool isSwallowsTouches() const { return swallowsTouches_; }
    void setSwallowsTouches(bool swallows);

    bool onTouchBegan(Touch* touch) override;

    void onEnter() override;
    void onExit() override;

protected:
    // Subclasses with their own registration (menus) override these.
    virtual void registerWithTouchDispatcher();
    virtual void unregisterFromTouchDispatcher();

private:
    void registerKeypad();
    void unregisterKeypad();

    bool touchEnabled_ = false;
    bool keypadEnabled_ = false;
    bool swallowsTouches_ = true;
    int touchPriority_ = 0;
    bool touchRegistered_ = false;
    bool keypadRegistered_ = false;
};

}  // namespace engine
