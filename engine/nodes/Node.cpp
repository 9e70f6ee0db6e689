// Node: the child list, tags, geometry with cached transforms, running state and the glue to
// the director's scheduler and action manager.
#include "engine/nodes/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/input/Touch.h"
#include "engine/scheduler/Scheduler.h"

namespace engine {
namespace {

const char* const kUpdateKey = "__update";

// Runs `fn` on every child of `node` over a retained snapshot, so callbacks may add or remove
// children while the walk goes on.
template <class Fn>
void forEachChildSafely(const RefVector<Node>& children, Fn fn) {
    if (children.empty()) return;
    RefVector<Node> snapshot(children);
    for (Node* child : snapshot)
        fn(child);
}

const std::vector<std::string> kNoStringTags;

// A long run of siblings (a field of sprites) otherwise waits on memory for every node: the
// sibling this many places ahead is fetched while the current one draws, every cache line from
// its start to where the fields that a sprite's visit reads end, and no further, so the fetch
// adds no bytes to what the visit reads anyway. A sprite draws in 15 to 20 ns and memory
// answers in well over 100 here, so the fetch goes far ahead (6 was measurably slower).
constexpr size_t kPrefetchAhead = 32;
constexpr size_t kPrefetchBytes = 160;

void prefetchNode(const Node* node) {
    // Whatever the node's start within a line, these four addresses name every line of the
    // span; a line named twice is fetched once.
    const char* p = reinterpret_cast<const char*>(node);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
    __builtin_prefetch(p + kPrefetchBytes - 1);
}

// While a visit is under way, children taken out of the tree are released only when the
// outermost visit ends, so a draw that removes nodes (its own included) never frees one the
// walk still stands on. One count per parent visited, where a retain and a release of every
// node drawn wrote to each node's first cache line every frame.
thread_local int tVisitDepth = 0;
thread_local std::vector<Node*> tReleaseAfterVisit;

class VisitScope {
public:
    VisitScope() { ++tVisitDepth; }
    ~VisitScope() {
        if (--tVisitDepth != 0 || tReleaseAfterVisit.empty()) return;
        std::vector<Node*> nodes;
        nodes.swap(tReleaseAfterVisit);
        for (Node* node : nodes)
            node->release();
    }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;
};

}  // namespace

struct Node::Extras {
    std::vector<std::string> stringTags;
    RefPtr<Ref> userObject;
    RefMap<std::string, Ref> namedObjects;
    std::vector<std::pair<std::string, VisibilityListener>> visibilityListeners;
    AffineTransform inverse;
};

const RefVector<Node> Node::kNoChildren;

Node::Node() = default;

Node::~Node() {
    // Children outlive us only if someone else retains them; they must not point back.
    for (Node* child : getChildren())
        child->setParent(nullptr);
    // The scheduler keys its entries by address: a later node at this address must start clean.
    Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}

Node* Node::create() {
    return createObject<Node>();
}

bool Node::init() {
    return true;
}

// ---- Children -------------------------------------------------------------------------------

void Node::addChild(Node* child) {
    addChild(child, child ? child->zOrder_ : 0);
}

void Node::addChild(Node* child, int zOrder) {
    addChild(child, zOrder, child ? child->tag_ : kInvalidTag);
}

void Node::addChild(Node* child, int zOrder, int tag) {
    if (!child) {
        ENGINE_LOGW("node", "addChild: no child given to %s", getClassName());
        return;
    }
    if (child->parent_) {
        ENGINE_LOGW("node", "addChild: %s already has a parent", child->getClassName());
        return;
    }
    // Under one of its own descendants a node would own itself: a cycle no release frees, and
    // an endless walk in every visit and transform.
    for (const Node* n = this; n; n = n->parent_) {
        if (n == child) {
            ENGINE_LOGW("node", "addChild: a %s cannot be a child of itself or its descendant",
                        child->getClassName());
            return;
        }
    }
    child->zOrder_ = zOrder;
    child->tag_ = tag;
    insertChildSorted(child);
    child->setParent(this);
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::insertChildSorted(Node* child) {
    // After the last sibling with z <= the new one: equal z keeps the order of arrival.
    RefVector<Node>& children = childList();
    const auto& raw = children.raw();
    auto it = std::upper_bound(raw.begin(), raw.end(), child->zOrder_,
                               [](int z, const Node* n) { return z < n->zOrder_; });
    children.insert(static_cast<size_t>(it - raw.begin()), child);
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : getChildren()) {
        if (child->tag_ == tag) return child;
    }
    return nullptr;
}

void Node::reorderChild(Node* child, int zOrder) {
    const long index = getChildren().indexOf(child);
    if (index < 0) return;
    RefPtr<Node> keep(child);
    children_->erase(static_cast<size_t>(index));
    child->zOrder_ = zOrder;
    insertChildSorted(child);
}

void Node::setZOrder(int zOrder) {
    if (parent_) {
        parent_->reorderChild(this, zOrder);
    } else {
        zOrder_ = zOrder;
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    const long index = getChildren().indexOf(child);
    if (index >= 0) detachChild(child, static_cast<size_t>(index), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    } else {
        ENGINE_LOGD("node", "removeChildByTag: no child with tag %d", tag);
    }
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    while (getChildrenCount() != 0) {
        detachChild(children_->back(), children_->size() - 1, cleanup);
    }
}

void Node::detachChild(Node* child, size_t index, bool cleanup) {
    // The child stays alive until its exit callbacks and clean-up are over.
    RefPtr<Node> keep(child);
    if (running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // Exit callbacks may have moved the child already.
    const long now = getChildren().indexOf(child);
    if (now >= 0) {
        if (tVisitDepth > 0) {
            child->retain();
            tReleaseAfterVisit.push_back(child);
        }
        children_->erase(static_cast<size_t>(now));
        child->setParent(nullptr);
    }
    (void)index;
}

// ---- Tags and user objects ------------------------------------------------------------------

RefVector<Node>& Node::childList() {
    if (!children_) children_.reset(new RefVector<Node>());
    return *children_;
}

Node::Extras& Node::extras() const {
    if (!extras_) extras_.reset(new Extras());
    return *extras_;
}

void Node::addStringTag(const std::string& tag) {
    if (!hasStringTag(tag)) extras().stringTags.push_back(tag);
}

void Node::addStringTags(const std::vector<std::string>& tags) {
    for (const auto& tag : tags)
        addStringTag(tag);
}

bool Node::hasStringTag(const std::string& tag) const {
    const std::vector<std::string>& tags = getStringTags();
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

void Node::removeStringTag(const std::string& tag) {
    if (!extras_) return;
    std::vector<std::string>& tags = extras_->stringTags;
    tags.erase(std::remove(tags.begin(), tags.end(), tag), tags.end());
}

void Node::clearStringTags() {
    if (extras_) extras_->stringTags.clear();
}

const std::vector<std::string>& Node::getStringTags() const {
    return extras_ ? extras_->stringTags : kNoStringTags;
}

Ref* Node::getUserObject() const {
    return extras_ ? extras_->userObject.get() : nullptr;
}

void Node::setUserObject(Ref* obj) {
    if (!obj && !extras_) return;
    extras().userObject = obj;
}

Ref* Node::getUserObject(const std::string& name) const {
    return extras_ ? extras_->namedObjects.find(name) : nullptr;
}

void Node::setUserObject(const std::string& name, Ref* obj) {
    if (obj) {
        extras().namedObjects.insert(name, obj);
    } else if (extras_) {
        extras_->namedObjects.erase(name);
    }
}

// ---- Geometry -------------------------------------------------------------------------------

void Node::setAnchorPoint(const Vec2& anchor) {
    if (anchorPoint_ == anchor) return;
    anchorPoint_ = anchor;
    markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignoreAnchorPointForPosition_ == ignore) return;
    ignoreAnchorPointForPosition_ = ignore;
    markTransformDirty();
}

void Node::setContentSize(const Size& size) {
    if (contentSize_ == size) return;
    contentSize_ = size;
    markTransformDirty();
}

void Node::setScaleX(float sx) {
    setScale(sx, scaleY_);
}
void Node::setScaleY(float sy) {
    setScale(scaleX_, sy);
}

void Node::setScale(float sx, float sy) {
    if (scaleX_ == sx && scaleY_ == sy) return;
    scaleX_ = sx;
    scaleY_ = sy;
    markTransformDirty();
}

void Node::setVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    if (!extras_ || extras_->visibilityListeners.empty()) return;
    RefPtr<Node> keep(this);
    auto listeners = extras_->visibilityListeners;
    for (auto& entry : listeners)
        entry.second(this, visible);
}

void Node::setVisibilityListener(const std::string& key, VisibilityListener listener) {
    if (!listener && !extras_) return;
    auto& listeners = extras().visibilityListeners;
    auto it = std::find_if(listeners.begin(), listeners.end(),
                           [&](const auto& entry) { return entry.first == key; });
    if (!listener) {
        if (it != listeners.end()) listeners.erase(it);
    } else if (it != listeners.end()) {
        it->second = std::move(listener);
    } else {
        listeners.emplace_back(key, std::move(listener));
    }
}

void Node::setOpacity(uint8_t opacity) {
    opacity_ = opacity;
}
void Node::setColor(const Color3B& color) {
    color_.rgb = color;
}

// ---- Transforms -----------------------------------------------------------------------------

const AffineTransform& Node::updateTransform() const {
    // parent ← translate(position) · rotate · scale · translate(−anchor)
    AffineTransform& t = transform_;
    if (rotation_ == 0.f) {
        makeUprightTransform(t);  // most nodes are not turned
    } else {
        float cosR, sinR;
        // First, so that nothing else has to be kept across the call.
        const float rad = -degreesToRadians(rotation_);  // clockwise degrees
#if defined(__GLIBC__)
        ::sincosf(rad, &sinR, &cosR);  // one range reduction for both
#else
        cosR = std::cos(rad);
        sinR = std::sin(rad);
#endif
        const Vec2 anchor = getAnchorPointInPoints();
        const Vec2 at = anchorInParent(anchor);
        t.a = cosR * scaleX_;
        t.b = sinR * scaleX_;
        t.c = -sinR * scaleY_;
        t.d = cosR * scaleY_;
        t.tx = at.x - (t.a * anchor.x + t.c * anchor.y);
        t.ty = at.y - (t.b * anchor.x + t.d * anchor.y);
    }
    transformDirty_ = false;
    identity_ = 0;
    return t;
}

const AffineTransform& Node::parentToNodeTransform() const {
    Extras& e = extras();
    if (inverseDirty_ || transformDirty_) {
        e.inverse = nodeToParentTransform().inverse();
        inverseDirty_ = false;
    }
    return e.inverse;
}

AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_) {
        // Ancestors rarely move: their cached transform is read without a call, and holders at
        // the origin (a scene, a layer) change nothing.
        if (p->transformDirty_) p->nodeToParentTransform();
        if (p->identity_ == 0) p->identity_ = p->transform_.isIdentity() ? 1 : 2;
        if (p->identity_ == 2) t = p->transform_.after(t);
    }
    return t;
}

AffineTransform Node::worldToNodeTransform() const {
    return nodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return worldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return nodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const {
    return touch ? convertToNodeSpaceAR(touch->getLocation()) : Vec2();
}

Rect Node::getBoundingBox() const {
    return nodeToParentTransform().apply(Rect(Vec2(), contentSize_));
}

// ---- Clipping -------------------------------------------------------------------------------

bool Node::isInsideClippingArea(const Vec2& p) const {
    return p.x >= 0.f && p.y >= 0.f && p.x <= contentSize_.width && p.y <= contentSize_.height;
}

bool Node::checkClipped(const Vec2& nodePoint) const {
    Vec2 p = nodePoint;
    for (const Node* n = this; n; n = n->parent_) {
        if (n->hasClippingArea() && !n->isInsideClippingArea(p)) return true;
        p = n->nodeToParentTransform().apply(p);
    }
    return false;
}

// ---- Running state --------------------------------------------------------------------------

void Node::onEnter() {
    running_ = true;
    forEachChildSafely(getChildren(), [](Node* child) { child->onEnter(); });
    resume();
}

void Node::onEnterTransitionDidFinish() {
    forEachChildSafely(getChildren(), [](Node* child) { child->onEnterTransitionDidFinish(); });
}

void Node::onExitTransitionDidStart() {
    forEachChildSafely(getChildren(), [](Node* child) { child->onExitTransitionDidStart(); });
}

void Node::onExit() {
    pause();
    running_ = false;
    forEachChildSafely(getChildren(), [](Node* child) { child->onExit(); });
}

void Node::cleanup() {
    // Stopping the actions may drop the last reference (a node only its actions kept).
    RefPtr<Node> keep(this);
    stopAllActions();
    unscheduleAllCallbacks();
    forEachChildSafely(getChildren(), [](Node* child) { child->cleanup(); });
}

// ---- Actions --------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) {
        ENGINE_LOGW("node", "runAction: no action given to %s", getClassName());
        return nullptr;
    }
    Director::getInstance()->getActionManager()->addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    Director::getInstance()->getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    Director::getInstance()->getActionManager()->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager()->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---- Scheduling -----------------------------------------------------------------------------

void Node::schedule(SchedulerFunc func, const std::string& key, float interval, unsigned repeat,
                    float delay) {
    Director::getInstance()->getScheduler()->schedule(std::move(func), this, key, interval, repeat,
                                                      delay, !running_);
}

void Node::scheduleOnce(SchedulerFunc func, const std::string& key, float delay) {
    schedule(std::move(func), key, 0.f, 0, delay);
}

void Node::unschedule(const std::string& key) {
    Director::getInstance()->getScheduler()->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return Director::getInstance()->getScheduler()->isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() {
    Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}

void Node::scheduleUpdate(int priority) {
    Director::getInstance()->getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this,
                                                            priority, !running_);
}

void Node::unscheduleUpdate() {
    Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

void Node::pause() {
    Director* director = Director::getInstance();
    director->getScheduler()->pauseTarget(this);
    director->getActionManager()->pauseTarget(this);
}

void Node::resume() {
    Director* director = Director::getInstance();
    director->getScheduler()->resumeTarget(this);
    director->getActionManager()->resumeTarget(this);
}

// ---- Drawing --------------------------------------------------------------------------------

void Node::visit(Renderer& renderer, const RenderState& parentState) {
    if (!visible_) return;
    const RenderState state = composeState(parentState);
    // Most nodes drawn are leaves.
    if (getChildrenCount() == 0) {
        draw(renderer, state);
    } else {
        visitWithChildren(renderer, parentState, state);
    }
}

void Node::visitWithChildren(Renderer& renderer, const RenderState& parentState,
                             const RenderState& state) {
    RenderState childState = state;
    if (!cascadeOpacity_) childState.alpha = parentState.alpha;
    // Once per parent, so that a field of sprites under a root skips a product per sprite.
    childState.identity = childState.transform.isIdentity();
    // A draw may remove nodes from the tree: they stay alive until the visit is over, and the
    // walk goes by index over the children as they are now.
    VisitScope scope;
    const RefVector<Node>& children = getChildren();
    size_t i = 0;
    for (; i < children.size(); ++i) {
        Node* child = children[i];
        if (child->zOrder_ >= 0) break;
        child->visit(renderer, childState);
    }
    draw(renderer, state);
    for (; i < children.size(); ++i) {
        if (i + kPrefetchAhead < children.size()) prefetchNode(children[i + kPrefetchAhead]);
        children[i]->visit(renderer, childState);
    }
}

void Node::draw(Renderer& renderer, const RenderState& state) {
    (void)renderer;
    (void)state;
}

}  // namespace engine
