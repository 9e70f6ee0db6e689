// The scene-graph node: children in z-order, tags, user objects, geometry and transforms,
// running state, and the actions and scheduled functions it owns.
// Ownership: a parent retains its children; user objects are retained by the node.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/base/RefVector.h"
#include "engine/math/Geometry.h"

namespace engine {

class Action;
class Renderer;
class Touch;

// What a node hands down to its children while drawing: its node-to-world transform and the
// opacity it passes on. Each node composes its own into a copy, so nothing leaks to siblings.
struct RenderState {
    AffineTransform transform;  // node space → world (design points)
    float alpha = 1.f;          // cascaded opacity in 0..1
    // Set by a parent whose transform is the identity (a root, a holder at the origin), so that
    // each child takes its own transform as it is; false is always safe.
    bool identity = false;
};

constexpr int kInvalidTag = -1;
constexpr unsigned kRepeatForever = 0xFFFFFFFEu;

class Node : public Ref {
public:
    static Node* create();
    // Public so the create convention can construct; code uses create().
    Node();
    virtual bool init();
    ~Node() override;

    // What kind of node this is, for logs and for loaders.
    virtual const char* getClassName() const { return "Node"; }

    // ---- Children --------------------------------------------------------------------------
    // Children are kept sorted by z-order; equal z keeps the order of arrival.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int zOrder);
    virtual void addChild(Node* child, int zOrder, int tag);
    const RefVector<Node>& getChildren() const { return children_ ? *children_ : kNoChildren; }
    size_t getChildrenCount() const { return children_ ? children_->size() : 0; }
    Node* getChildByTag(int tag) const;
    Node* getParent() const { return parent_; }
    virtual void reorderChild(Node* child, int zOrder);

    void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);

    // ---- Tags and user objects -------------------------------------------------------------
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    void addStringTag(const std::string& tag);
    void addStringTags(const std::vector<std::string>& tags);
    bool hasStringTag(const std::string& tag) const;
    void removeStringTag(const std::string& tag);
    void clearStringTags();
    const std::vector<std::string>& getStringTags() const;

    // The unnamed user object (retained); the scene-file reader keeps a timeline manager here.
    Ref* getUserObject() const;
    void setUserObject(Ref* obj);
    // Named user objects: set retains and replaces; setting none removes the entry.
    Ref* getUserObject(const std::string& name) const;
    void setUserObject(const std::string& name, Ref* obj);

    // ---- Geometry --------------------------------------------------------------------------
    const Vec2& getPosition() const { return position_; }
    // Not virtual, as setRotation: moving and turning actions call them every frame.
    void setPosition(const Vec2& position) {
        if (position_ == position) return;
        position_ = position;
        markTransformDirty();
    }
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }

    const Vec2& getAnchorPoint() const { return anchorPoint_; }
    virtual void setAnchorPoint(const Vec2& anchor);
    Vec2 getAnchorPointInPoints() const {
        return Vec2(anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height);
    }
    // When set, the position places the node's lower-left corner, not its anchor.
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorPointForPosition_; }
    virtual void setIgnoreAnchorPointForPosition(bool ignore);

    // Virtual with its setter, so a node that stands for other content (a scroll view and its
    // container) gives one answer to generic code; the node's own geometry (anchor, bounding
    // box) always uses its own size.
    virtual const Size& getContentSize() const { return contentSize_; }
    virtual void setContentSize(const Size& size);

    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // The uniform scale; meaningful when both axes agree.
    float getScale() const { return scaleX_; }
    virtual void setScaleX(float sx);
    virtual void setScaleY(float sy);
    void setScale(float s) { setScale(s, s); }
    virtual void setScale(float sx, float sy);

    // Degrees, clockwise.
    float getRotation() const { return rotation_; }
    void setRotation(float degrees) {
        if (rotation_ == degrees) return;
        rotation_ = degrees;
        markTransformDirty();
    }

    int getZOrder() const { return zOrder_; }
    // Changes the z-order through the parent so the sibling order stays sorted.
    void setZOrder(int zOrder);

    bool isVisible() const { return visible_; }
    virtual void setVisible(bool visible);
    // Called after the visibility really changed (the scene-file reader uses it to start and stop
    // embedded timelines). One listener per key; an empty function removes it.
    using VisibilityListener = std::function<void(Node* node, bool visible)>;
    void setVisibilityListener(const std::string& key, VisibilityListener listener);

    uint8_t getOpacity() const { return opacity_; }
    virtual void setOpacity(uint8_t opacity);
    const Color3B& getColor() const { return color_.rgb; }
    virtual void setColor(const Color3B& color);
    // Whether this node's opacity multiplies into its children's. Off by default, as in the
    // scene files' editor: a transparent colour layer may hold visible children. Menus turn it on.
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeOpacityEnabled(bool enabled) { cascadeOpacity_ = enabled; }

    // ---- Transforms and spaces ---------------------------------------------------------------
    const AffineTransform& nodeToParentTransform() const {
        return transformDirty_ ? updateTransform() : transform_;
    }
    const AffineTransform& parentToNodeTransform() const;
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // The same relative to the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;
    // The content rectangle in the parent's space.
    Rect getBoundingBox() const;

    // ---- Clipping queries --------------------------------------------------------------------
    // Nodes that clip what they draw to an area answer true; hit tests then ignore points
    // outside it.
    virtual bool hasClippingArea() const { return false; }
    // Whether a point in this node's space lies inside its clipping area (its content rectangle
    // unless a subclass clips to something else).
    virtual bool isInsideClippingArea(const Vec2& nodePoint) const;
    // True when the point (in this node's space) is outside the clipping area of this node or
    // of any ancestor that has one.
    virtual bool checkClipped(const Vec2& nodePoint) const;

    // ---- Running state -----------------------------------------------------------------------
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops actions and scheduled functions of this node and its subtree.
    virtual void cleanup();

    // ---- Actions -----------------------------------------------------------------------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // ---- Scheduled functions -----------------------------------------------------------------
    using SchedulerFunc = std::function<void(float dt)>;
    // Runs `func` every `interval` seconds (0: every frame), `repeat` + 1 times in all
    // (kRepeatForever: until unscheduled), the first time after `delay`.
    void schedule(SchedulerFunc func, const std::string& key, float interval = 0.f,
                  unsigned repeat = kRepeatForever, float delay = 0.f);
    void scheduleOnce(SchedulerFunc func, const std::string& key, float delay);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Calls update(dt) every frame.
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    virtual void update(float dt) { (void)dt; }

    // Pauses and resumes this node's scheduled functions and actions.
    void pause();
    void resume();

    // ---- Drawing -----------------------------------------------------------------------------
    // Visits the subtree in z order: children below zero, this node, the rest.
    virtual void visit(Renderer& renderer, const RenderState& parentState);
    // Draws this node alone; the base draws nothing.
    virtual void draw(Renderer& renderer, const RenderState& state);
    // This node's own state (transform and alpha with its opacity) from the parent's; children
    // get the same, or the parent's alpha when opacity does not cascade.
    RenderState composeState(const RenderState& parentState) const {
        RenderState state;
        const AffineTransform& local = nodeToParentTransform();
        state.transform = parentState.identity ? local : parentState.transform.after(local);
        state.alpha = composeAlpha(parentState.alpha);
        return state;
    }
    // The alpha this node draws with under a parent's.
    float composeAlpha(float parentAlpha) const {
        return opacity_ == 255 ? parentAlpha : parentAlpha * (opacity_ / 255.f);
    }

protected:
    // The colour as an opaque vertex colour, in one read.
    Color4B opaqueColor() const {
        Color4B c;
        std::memcpy(static_cast<void*>(&c), &color_, sizeof c);
        return c;
    }
    // Lets subclasses react to geometry changes (labels re-layout, nine-slices re-slice).
    void markTransformDirty() {
        transformDirty_ = true;
        inverseDirty_ = true;
    }
    // Child containers call this when a child's z-order changes.
    void insertChildSorted(Node* child);
    // nodeToParentTransform() for a draw that needs it only now: an upright transform (scaled,
    // not turned) that is out of date is made in `scratch` and not kept, so that drawing a leaf
    // writes nothing to the node; a turned one is kept, its sine and cosine being dear.
    const AffineTransform& drawTransform(AffineTransform& scratch) const {
        if (!transformDirty_) return transform_;
        if (isTurned()) return updateTransform();
        makeUprightTransform(scratch);
        return scratch;
    }
    // Whether the node has a rotation of its own; its transform is upright otherwise.
    bool isTurned() const { return rotation_ != 0.f; }
    // drawTransform() of a node that is not turned, by value, for a caller that keeps it in
    // registers.
    AffineTransform uprightDrawTransform() const {
        if (!transformDirty_) return transform_;
        AffineTransform t;
        makeUprightTransform(t);
        return t;
    }

private:
    // What few nodes use (tags, user objects, listeners, the inverse for hit tests), made on
    // first use: a node that has none keeps the fields every frame reads in fewer cache lines.
    struct Extras;

    static const RefVector<Node> kNoChildren;

    void setParent(Node* parent) { parent_ = parent; }
    // The children for changing them; made on first use and then kept while the node lives.
    RefVector<Node>& childList();
    void detachChild(Node* child, size_t index, bool cleanup);
    // The part of visit() for nodes with children, apart so that a leaf's visit stays small.
    void visitWithChildren(Renderer& renderer, const RenderState& parentState,
                           const RenderState& state);
    const AffineTransform& updateTransform() const;
    // Where the anchor point lands in the parent: the position, moved by the anchor when the
    // position places the lower-left corner.
    Vec2 anchorInParent(const Vec2& anchor) const {
        if (!ignoreAnchorPointForPosition_) return position_;
        return Vec2(position_.x + anchor.x, position_.y + anchor.y);
    }
    // The transform of a node that is not turned.
    void makeUprightTransform(AffineTransform& t) const {
        const Vec2 anchor = getAnchorPointInPoints();
        const Vec2 at = anchorInParent(anchor);
        // The products with a cosine of one and a sine of zero give these same numbers.
        t.a = scaleX_;
        t.b = 0.f;
        t.c = 0.f;
        t.d = scaleY_;
        t.tx = at.x - t.a * anchor.x;
        t.ty = at.y - t.d * anchor.y;
    }
    Extras& extras() const;

    // In the order a frame reads them. The colour fills the gap after the count; then what
    // setPosition writes, the position and the flags, in one 16-byte block, so that moving a
    // node dirties one cache line wherever the allocator put it (a leaf's draw writes nothing).
    // Then the transform, what it is made of and the children; the rest is cold. A subclass's
    // first fields fill the padding at the end.
    // The colour and an alpha byte that stays opaque, so a draw reads a vertex colour at once.
    struct OpaqueColor {
        Color3B rgb;
        uint8_t a = 255;
    };
    static_assert(sizeof(OpaqueColor) == sizeof(Color4B), "read as one vertex colour");
    OpaqueColor color_;
    Vec2 position_;
    bool visible_ = true;
    bool cascadeOpacity_ = false;
    mutable bool transformDirty_ = true;
    mutable bool inverseDirty_ = true;
    bool ignoreAnchorPointForPosition_ = false;
    bool running_ = false;
    // Whether transform_ is the identity: 0 not known since it was last computed, 1 yes, 2 no.
    mutable uint8_t identity_ = 0;
    uint8_t opacity_ = 255;
    mutable AffineTransform transform_;
    int zOrder_ = 0;

    float scaleX_ = 1.f;
    float scaleY_ = 1.f;
    float rotation_ = 0.f;
    Vec2 anchorPoint_;
    Size contentSize_;
    // Out of line: most nodes drawn are leaves, and a pointer keeps them a little smaller.
    std::unique_ptr<RefVector<Node>> children_;

    Node* parent_ = nullptr;  // not retained: the parent owns us
    // Released before the children, as the fields it holds always were.
    mutable std::unique_ptr<Extras> extras_;
    int tag_ = kInvalidTag;
};

}  // namespace engine
