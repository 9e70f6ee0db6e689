// Scene and Layer: full-window roots; layers register with the input dispatchers while running.
#include "engine/nodes/Scene.h"

#include "engine/director/Director.h"
#include "engine/input/KeypadDispatcher.h"
#include "engine/input/TouchDispatcher.h"

namespace engine {

// Sets up scenes and layers at the director's window size and keeps a layer's dispatcher
// registrations in step with its running state. The enabled flags hold what the caller wants,
// while the registered flags hold what the dispatchers were told. Setters act at once on a running
// layer; otherwise onEnter() applies the stored values, and onExit() withdraws the registrations.
Scene* Scene::create() {
    return createObject<Scene>();
}

bool Scene::init() {
    if (!Node::init()) return false;
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Layer* Layer::create() {
    return createObject<Layer>();
}

bool Layer::init() {
    if (!Node::init()) return false;
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

void Layer::setTouchEnabled(bool enabled) {
    if (touchEnabled_ == enabled) return;
    touchEnabled_ = enabled;
    // A layer that isn't running only records the wish, and onEnter() registers it later.
    if (!isRunning()) return;
    if (enabled) {
        registerWithTouchDispatcher();
    } else {
        unregisterFromTouchDispatcher();
    }
}

void Layer::setKeypadEnabled(bool enabled) {
    if (keypadEnabled_ == enabled) return;
    keypadEnabled_ = enabled;
    if (!isRunning()) return;
    if (enabled) {
        registerKeypad();
    } else {
        unregisterKeypad();
    }
}

// Changed in place: registering anew would drop the touch the layer may be following, whose
// end it would then never hear.
void Layer::setTouchPriority(int priority) {
    if (touchPriority_ == priority) return;
    touchPriority_ = priority;
    if (touchRegistered_)
        Director::getInstance()->getTouchDispatcher()->setPriority(priority, this);
}

void Layer::setSwallowsTouches(bool swallows) {
    if (swallowsTouches_ == swallows) return;
    swallowsTouches_ = swallows;
    // Before registration the stored value is enough, since addTargetedDelegate() receives it
    // then.
    if (touchRegistered_) {
        Director::getInstance()->getTouchDispatcher()->setSwallowsTouches(swallows, this);
    }
}

// A plain layer declines every touch; a subclass returns true to follow one.
bool Layer::onTouchBegan(Touch* touch) {
    (void)touch;
    return false;
}

void Layer::registerWithTouchDispatcher() {
    // Makes a repeated call harmless. An override that doesn't call this version leaves
    // touchRegistered_ false, so the priority and swallow setters then change only the stored
    // values.
    if (touchRegistered_) return;
    Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, touchPriority_,
                                                                       swallowsTouches_);
    touchRegistered_ = true;
}

void Layer::unregisterFromTouchDispatcher() {
    if (!touchRegistered_) return;
    Director::getInstance()->getTouchDispatcher()->removeDelegate(this);
    touchRegistered_ = false;
}

void Layer::registerKeypad() {
    if (keypadRegistered_) return;
    Director::getInstance()->getKeypadDispatcher()->addDelegate(this);
    keypadRegistered_ = true;
}

void Layer::unregisterKeypad() {
    if (!keypadRegistered_) return;
    Director::getInstance()->getKeypadDispatcher()->removeDelegate(this);
    keypadRegistered_ = false;
}

void Layer::onEnter() {
    if (touchEnabled_) registerWithTouchDispatcher();
    if (keypadEnabled_) registerKeypad();
    Node::onEnter();
}

void Layer::onExit() {
    // Called whatever the enabled flags say, as the registered flags make it a no-op when there is
    // nothing to remove. The enabled flags survive, so entering again registers again.
    unregisterFromTouchDispatcher();
    unregisterKeypad();
    Node::onExit();
}

}  // namespace engine
