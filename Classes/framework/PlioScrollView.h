// The framework's scrolling container: a window onto a larger container node that follows one
// finger, zooms with two, glides to a stop after release and bounces back from its ends.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/math/Geometry.h"
#include "engine/nodes/Scene.h"

namespace engine {
class Renderer;
class Touch;
}  // namespace engine

class PlioScrollView;

// Told about scrolling and zooming. Not retained by the view: it must outlive the view or
// unset itself.
class PlioScrollViewDelegate {
public:
    virtual ~PlioScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(PlioScrollView* view) = 0;
    virtual void scrollViewDidZoom(PlioScrollView* view) { (void)view; }
};

class PlioScrollView : public engine::Layer {
public:
    enum Direction { kDirectionHorizontal = 0, kDirectionVertical = 1, kDirectionBoth = 2 };

    // Glide constants: the release speed limit and the easing curve's scale. A glide from speed
    // v lasts sqrt(v / kGlideAccel) seconds and covers kGlideDistance * (v / kGlideAccel)^1.5.
    static constexpr float kMaxReleaseSpeed = 4000.f;
    static constexpr float kGlideAccel = 2000.f;
    static constexpr float kGlideDistance = 666.6667f;
    // Past this share of the velocity per frame, the content slows faster while over-scrolled.
    static constexpr float kOverScrollDamping = 0.8f;
    // The finger must travel 7/160 inch before the content follows.
    static constexpr float kDragThresholdInches = 0.04375f;
    static constexpr float kAnimatedScrollDuration = 0.15f;
    static constexpr int kMoveHistoryLength = 3;

    // A 200 x 200 view on a new layer.
    static PlioScrollView* create();
    static PlioScrollView* create(const engine::Size& viewSize, engine::Node* container = nullptr);
    // Also enables zoom within the limits and applies the container's current scale.
    static PlioScrollView* create(const engine::Size& viewSize, engine::Node* container,
                                  float minScale, float maxScale);

    PlioScrollView();
    ~PlioScrollView() override;
    bool init() override;
    virtual bool initWithViewSize(const engine::Size& viewSize, engine::Node* container);
    const char* getClassName() const override { return "PlioScrollView"; }

    // ---- Virtual operations --------------------------------------------------------------
    virtual void setDirection(int direction);
    virtual void setHeadBounceHeight(float height) { headBounceHeight_ = height; }
    virtual void setTailBounceHeight(float height) { tailBounceHeight_ = height; }
    virtual void setHeadBounceWidth(float width) { headBounceWidth_ = width; }
    virtual void setTailBounceWidth(float width) { tailBounceWidth_ = width; }
    // Stops both glides, the animated scroll's per-frame report and the container's actions.
    virtual void stopScrollAnimation();
    // Starts the return glide on every axis whose offset lies beyond a bound.
    virtual void checkAndDoUnOverScroll();
    virtual void setZoomEnabled(bool enabled) { zoomEnabled_ = enabled; }

    int getDirection() const { return direction_; }
    float getHeadBounceHeight() const { return headBounceHeight_; }
    float getTailBounceHeight() const { return tailBounceHeight_; }
    float getHeadBounceWidth() const { return headBounceWidth_; }
    float getTailBounceWidth() const { return tailBounceWidth_; }
    bool isZoomEnabled() const { return zoomEnabled_; }

    // ---- Container, view and offsets -------------------------------------------------------
    engine::Node* getContainer() const { return container_; }
    // Replaces every child by the node (anchored at 0,0) and re-applies the view size.
    void setContainer(engine::Node* container);
    const engine::Size& getViewSize() const { return viewSize_; }
    void setViewSize(const engine::Size& size);
    // The content size is the container's, asked through the view or through engine::Node
    // alike; the view's own rectangle (its anchor, clipping and hit area) is the view size.
    void setContentSize(const engine::Size& size) override;
    const engine::Size& getContentSize() const override;

    engine::Vec2 getContentOffset() const;
    // Without animation the offset is limited to the bounds plus the bounce distances; with
    // it (0.15 s) the container moves exactly to the offset, past the bounds too.
    void setContentOffset(const engine::Vec2& offset, bool animated = false);
    // Moves the container to the offset over the time, the delegate hearing every frame.
    void setContentOffsetInDuration(const engine::Vec2& offset, float seconds);
    void stoppedAnimatedScroll();
    // The offset range without bounce: content smaller than the view stays at the top left.
    engine::Vec2 maxContainerOffset() const;  // the upper bound
    engine::Vec2 minContainerOffset() const;  // the lower bound
    void relocateContainer(bool animated);

    float getZoomScale() const;
    void setZoomScale(float scale);
    void setZoomScale(float scale, bool animated);
    float getMinScale() const { return minScale_; }
    float getMaxScale() const { return maxScale_; }
    void setMinScale(float scale) { minScale_ = scale; }
    void setMaxScale(float scale) { maxScale_ = scale; }

    // Pause (resume) the container and its direct children.
    using engine::Node::pause;
    using engine::Node::resume;
    void pause(engine::Ref* sender);
    void resume(engine::Ref* sender);

    // The view's rectangle in world space (every ancestor's scale applied; flips undone).
    engine::Rect getViewRect() const;

    PlioScrollViewDelegate* getDelegate() const { return delegate_; }
    void setDelegate(PlioScrollViewDelegate* delegate) { delegate_ = delegate; }
    bool isClippingToBounds() const { return clipsToBounds_; }
    void setClippingToBounds(bool clips) { clipsToBounds_ = clips; }

    bool isDragging() const { return dragging_; }
    bool isTouchMoved() const { return touchMoved_; }
    engine::Vec2 getScrollDistance() const { return scrollDistance_; }
    float getVelocityX() const { return velocity_[0]; }
    float getVelocityY() const { return velocity_[1]; }
    int getBounceStateX() const { return bounceState_[0]; }
    int getBounceStateY() const { return bounceState_[1]; }
    bool isGliding() const;

    // ---- Node overrides ------------------------------------------------------------------
    void addChild(engine::Node* child) override;
    void addChild(engine::Node* child, int zOrder) override;
    void addChild(engine::Node* child, int zOrder, int tag) override;
    // Removing children empties the container; the container itself stays until setContainer.
    void removeChild(engine::Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void visit(engine::Renderer& renderer, const engine::RenderState& parentState) override;
    bool hasClippingArea() const override { return clipsToBounds_; }
    bool isInsideClippingArea(const engine::Vec2& nodePoint) const override;

    void setTouchEnabled(bool enabled) override;
    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;

    // The millisecond clock of the touch history; tests install a fixed one (none restores
    // the steady clock).
    using Clock = int64_t (*)();
    static void setClock(Clock clock);
    static int64_t nowMillis();

protected:
    // The view and every ancestor are visible.
    bool isVisibleInTree() const;
    size_t getTouchCount() const { return touches_.size(); }

private:
    struct MoveRecord {
        engine::Vec2 move;
        int64_t interval = 0;
    };

    void glide(int axis, float dt);
    static const char* glideKey(int axis);
    // Starts the return onto the bound the offset lies beyond on this axis; false when inside.
    bool startReturn(int axis);
    bool isBeyondBounds(int axis, const engine::Vec2& offset) const;
    void performedAnimatedScroll(float dt);
    // The drag has started: the scenes above that follow the touch hear it cancelled.
    void takeOverTouch(engine::Touch* touch);
    bool containsTouch(engine::Touch* touch) const;
    size_t touchIndex(engine::Touch* touch) const;
    float fingerDistanceInContainer() const;
    engine::Vec2 fingerMidPointInView() const;
    engine::Vec2 clampOffset(const engine::Vec2& offset) const;
    void setZoomScaleNow(float scale);

    PlioScrollViewDelegate* delegate_ = nullptr;  // not retained
    bool dragging_ = false;
    engine::Vec2 touchPoint_;
    engine::Node* container_ = nullptr;  // a child of the view, retained as such
    bool touchMoved_ = false;
    bool clipsToBounds_ = false;
    engine::Vec2 scrollDistance_;
    float touchLength_ = 0.f;
    std::vector<engine::RefPtr<engine::Touch>> touches_;
    float minScale_ = 1.f;
    float maxScale_ = 1.f;
    engine::Size viewSize_{200.f, 200.f};
    bool zoomEnabled_ = false;
    float headBounceWidth_ = 0.f;
    float tailBounceWidth_ = 0.f;
    float headBounceHeight_ = 0.f;
    float tailBounceHeight_ = 0.f;
    int64_t lastEventTime_ = 0;
    int64_t lastInterval_ = 0;
    // Per axis, x then y: current and starting glide velocity and bounce state
    // (0 gliding, 1 returning to the lower bound, -1 returning to the upper bound).
    float velocity_[2] = {0.f, 0.f};
    float startVelocity_[2] = {0.f, 0.f};
    int bounceState_[2] = {0, 0};
    std::deque<MoveRecord> moveHistory_;
    int direction_ = kDirectionVertical;

    // The animated zoom: from, to, elapsed.
    float zoomFrom_ = 1.f;
    float zoomTo_ = 1.f;
    float zoomElapsed_ = 0.f;
};
