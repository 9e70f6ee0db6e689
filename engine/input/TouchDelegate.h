// The interfaces between input dispatch and the objects that take input: targeted touch
// delegates, back-key delegates, and the touchable / keypad object switches.
#pragma once

namespace engine {

class Touch;

// Receives touches one by one. A delegate that answers true from onTouchBegan claims the touch:
// it alone among non-swallowing peers is sent that touch's moves and end, and when it swallows,
// delegates after it never see the touch.
class TargetedTouchDelegate {
public:
    virtual ~TargetedTouchDelegate() = default;
    virtual bool onTouchBegan(Touch* touch) = 0;
    virtual void onTouchMoved(Touch* touch) { (void)touch; }
    virtual void onTouchEnded(Touch* touch) { (void)touch; }
    virtual void onTouchCancelled(Touch* touch) { (void)touch; }
};

// Receives the back key (and the menu key, which Android still reports on some devices).
class KeypadDelegate {
public:
    virtual ~KeypadDelegate() = default;
    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}
};

// An object whose touch handling can be switched as a whole (layers, menus, scenes).
class TouchableObject {
public:
    virtual ~TouchableObject() = default;
    virtual bool isTouchEnabled() const = 0;
    virtual void setTouchEnabled(bool enabled) = 0;
};

// An object whose back-key handling can be switched as a whole.
class KeypadObject {
public:
    virtual ~KeypadObject() = default;
    virtual bool isKeypadEnabled() const = 0;
    virtual void setKeypadEnabled(bool enabled) = 0;
};

}  // namespace engine
