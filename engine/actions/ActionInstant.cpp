// The instant actions. Each call keeps the action alive while its function runs: the function
// may stop every action of the node, which releases this one.
#include "engine/actions/ActionInstant.h"

#include "engine/base/Log.h"
#include "engine/nodes/Node.h"

namespace engine {

// ---- CallFunc -------------------------------------------------------------------------------

CallFunc* CallFunc::create(Func func) {
    return createObject<CallFunc>(std::move(func));
}

// Refusing an empty function here lets update call func_ unchecked; calling an empty std::function
// would throw.
bool CallFunc::init(Func func) {
    if (!func) {
        ENGINE_LOGW("action", "CallFunc: no function given");
        return false;
    }
    func_ = std::move(func);
    return true;
}

CallFunc* CallFunc::clone() const {
    return CallFunc::create(func_);
}
// A call has no opposite, so the reverse is a copy that makes the same call. It must not be null:
// Sequence::reverse and Spawn::reverse give up as soon as one child has no reverse.
CallFunc* CallFunc::reverse() const {
    return clone();
}

// Ignores t, so each update fires the function. That it fires once per run rests on the caller:
// Sequence and Spawn mark the step Done after update(1) and skip it from then on, even when an
// ease takes the time back.
void CallFunc::update(float t) {
    (void)t;
    RefPtr<CallFunc> keep(this);
    func_();
}

// ---- CallFuncN ------------------------------------------------------------------------------

CallFuncN* CallFuncN::create(Func func) {
    return createObject<CallFuncN>(std::move(func));
}

bool CallFuncN::init(Func func) {
    if (!func) {
        ENGINE_LOGW("action", "CallFuncN: no function given");
        return false;
    }
    func_ = std::move(func);
    return true;
}

CallFuncN* CallFuncN::clone() const {
    return CallFuncN::create(func_);
}
CallFuncN* CallFuncN::reverse() const {
    return clone();
}

void CallFuncN::update(float t) {
    (void)t;
    RefPtr<CallFuncN> keep(this);
    // Holds the node for the whole call, since the function may remove it from its parent. Without
    // a target the function receives null.
    RefPtr<Node> node(target_);
    func_(node.get());
}

// ---- CallFuncO ------------------------------------------------------------------------------

CallFuncO* CallFuncO::create(Func func, Ref* object) {
    return createObject<CallFuncO>(nullptr, std::move(func), object);
}

CallFuncO* CallFuncO::create(Ref* owner, Func func, Ref* object) {
    return createObject<CallFuncO>(owner, std::move(func), object);
}

bool CallFuncO::init(Ref* owner, Func func, Ref* object) {
    if (!func) {
        ENGINE_LOGW("action", "CallFuncO: no function given");
        return false;
    }
    // The owner may be null and is never passed to the function; it is held only for its lifetime.
    owner_ = owner;
    func_ = std::move(func);
    object_ = object;
    return true;
}

CallFuncO* CallFuncO::clone() const {
    return CallFuncO::create(owner_.get(), func_, object_.get());
}
CallFuncO* CallFuncO::reverse() const {
    return clone();
}

void CallFuncO::update(float t) {
    (void)t;
    RefPtr<CallFuncO> keep(this);
    RefPtr<Ref> object(object_);
    func_(object.get());
}

// ---- Show / Hide ----------------------------------------------------------------------------

Show* Show::create() {
    return createObject<Show>();
}
Show* Show::clone() const {
    return Show::create();
}
// Reversing [Show, move] gives [move back, Hide]. The earlier visibility is not recorded, so a
// node that was already visible ends hidden.
ActionInstant* Show::reverse() const {
    return Hide::create();
}

void Show::update(float t) {
    (void)t;
    if (target_) target_->setVisible(true);
}

Hide* Hide::create() {
    return createObject<Hide>();
}
Hide* Hide::clone() const {
    return Hide::create();
}
ActionInstant* Hide::reverse() const {
    return Show::create();
}

void Hide::update(float t) {
    (void)t;
    if (target_) target_->setVisible(false);
}

// ---- RemoveSelf -----------------------------------------------------------------------------

RemoveSelf* RemoveSelf::create(bool cleanup) {
    return createObject<RemoveSelf>(cleanup);
}
RemoveSelf* RemoveSelf::clone() const {
    return RemoveSelf::create(cleanup_);
}

void RemoveSelf::update(float t) {
    (void)t;
    if (!target_) return;
    RefPtr<Node> node(target_);
    // The local reference keeps the node alive while its parent lets go of it. Keep this call
    // last: with cleanup it stops this action too, which may release it.
    node->removeFromParentAndCleanup(cleanup_);
}

}  // namespace engine
