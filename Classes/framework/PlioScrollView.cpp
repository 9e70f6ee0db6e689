// PlioScrollView: touch tracking, the release velocity, the per-axis glide on the easing curve
// 1 - (1 - p)^3, the return onto a bound after an over-scroll, zoom and scissor clipping.
#include "Classes/framework/PlioScrollView.h"

#include <algorithm>
#include <cmath>

#include "Classes/framework/PlioScene.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/base/RefVector.h"
#include "engine/director/Director.h"
#include "engine/input/Touch.h"
#include "engine/platform/Device.h"
#include "engine/platform/TimeSource.h"
#include "engine/renderer/Renderer.h"

using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Touch;
using engine::Vec2;

namespace {

const char* const kTag = "scrollview";
const char* const kAnimatedScrollKey = "plio_animated_scroll";
// Scheduler keys for the two per-frame callbacks. Scheduling and unscheduling meet through the
// key, so each animation can be ended on its own from another method.
const char* const kZoomKey = "plio_animated_zoom";
// Marks the view's own move action on the container, so that a new animated scroll can stop the
// previous one without touching other actions running there.
const int kAnimatedScrollActionTag = 0x5C011;

// Move intervals come from a steady clock rather than the wall clock: the wall clock can jump
// (network time, the user changing it), and a jump would become a huge or negative interval
// and so a wrong release speed.
int64_t steadyMillis() {
    return engine::timesource::steadyMillis();
}

// One clock for all scroll views; while it is null, nowMillis falls back to the steady clock.
PlioScrollView::Clock s_clock = nullptr;

// The glide's easing curve and its slope, flat from p = 1 on.
double curve(double p) {
    // Without this cut-off the cubic would go on rising past 1 for p above 1, and a long frame
    // near the end of a glide would overshoot.
    if (p >= 1.0) return 1.0;
    const double q = 1.0 - p;
    return 1.0 - q * q * q;
}
// The derivative of curve. glide multiplies it by the glide distance to get the speed left at p:
// at p = 0.5 the slope is 0.75, at p = 1 it is 0.
double slope(double p) {
    if (p >= 1.0) return 0.0;
    const double q = 1.0 - p;
    return 3.0 * q * q;
}

// Axis 0 is x, any other value y. The reference form lets glide change one axis in place and leave
// the other as it was.
float& component(Vec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float component(const Vec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

}  // namespace

// ---- Creation ------------------------------------------------------------------------------

PlioScrollView* PlioScrollView::create() {
    return engine::createObject<PlioScrollView>();
}

PlioScrollView* PlioScrollView::create(const Size& viewSize, Node* container) {
    return engine::createWith<PlioScrollView>(
        [&](PlioScrollView* view) { return view->initWithViewSize(viewSize, container); });
}

PlioScrollView* PlioScrollView::create(const Size& viewSize, Node* container, float minScale,
                                       float maxScale) {
    return engine::createWith<PlioScrollView>([&](PlioScrollView* view) {
        // Zoom has to be on before the scale is set, because setZoomScaleNow does nothing while it
        // is off. The limits may come in either order, and the last call brings the container's
        // present scale within them.
        if (!view->initWithViewSize(viewSize, container)) return false;
        view->setZoomEnabled(true);
        view->minScale_ = std::min(minScale, maxScale);
        view->maxScale_ = std::max(minScale, maxScale);
        view->setZoomScale(view->container_->getScale());
        return true;
    });
}

PlioScrollView::PlioScrollView() = default;

PlioScrollView::~PlioScrollView() = default;

bool PlioScrollView::init() {
    return initWithViewSize(Size(200.f, 200.f), nullptr);
}

// Sets the view up around the given container, or around a new layer when there is none. Most
// other methods use container_ without a check, so a view must have passed through here before it
// is scrolled, zoomed or touched.
bool PlioScrollView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!Layer::init()) return false;
    engine::RefPtr<Node> content(container);
    if (!content) {
        content = engine::Layer::create();
        if (!content) return false;
    }
    // Set before setContainer, which applies the stored view size again.
    setViewSize(viewSize);
    setTouchEnabled(true);
    // The view watches touches without taking them from the nodes inside it.
    setSwallowsTouches(false);
    delegate_ = nullptr;
    clipsToBounds_ = true;
    touchLength_ = 0.f;
    minScale_ = maxScale_ = 1.f;
    setContainer(content.get());
    container_->setPosition(Vec2());
    return true;
}

// ---- Container and sizes ---------------------------------------------------------------------

void PlioScrollView::setContainer(Node* container) {
    if (!container) {
        ENGINE_LOGW(kTag, "setContainer: no container given");
        return;
    }
    // Holds the container through the removals below. When the current container is passed in
    // again, removing the view's children could otherwise drop its last reference before it is
    // added back.
    engine::RefPtr<Node> keep(container);
    // The root of an embedded scene file arrives with its file node as parent.
    if (container->getParent() && container->getParent() != this) {
        container->removeFromParentAndCleanup(false);
    }
    // The base class's version is called by name: this class's override would empty the container
    // and leave the container itself in place. The same goes for addChild below.
    Node::removeAllChildrenWithCleanup(true);
    container_ = container;
    // With the anchor at (0, 0) the container's position is its corner in view space, and so can
    // serve directly as the content offset; the bounds calculations depend on this.
    container->setIgnoreAnchorPointForPosition(false);
    container->setAnchorPoint(Vec2(0.f, 0.f));
    Node::addChild(container, container->getZOrder(), container->getTag());
    setViewSize(viewSize_);
}

void PlioScrollView::setViewSize(const Size& size) {
    viewSize_ = size;
    // Goes past this class's setContentSize, which would resize the container instead of the view.
    Node::setContentSize(size);
}

// The content size of this node is its container's size, which together with the scale sets how
// far the view can scroll. Use setViewSize to change the visible window.
void PlioScrollView::setContentSize(const Size& size) {
    // Layer::init sizes the node before there is a container; the view size covers that.
    if (container_) container_->setContentSize(size);
}

const Size& PlioScrollView::getContentSize() const {
    return container_ ? container_->getContentSize() : Node::getContentSize();
}

void PlioScrollView::addChild(Node* child) {
    addChild(child, child ? child->getZOrder() : 0);
}

void PlioScrollView::addChild(Node* child, int zOrder) {
    addChild(child, zOrder, child ? child->getTag() : engine::kInvalidTag);
}

// Children given to the view end up in the container and scroll with it. Their anchor is set to
// (0, 0), replacing whatever the caller had chosen.
void PlioScrollView::addChild(Node* child, int zOrder, int tag) {
    if (!child) {
        ENGINE_LOGW(kTag, "addChild: no child given");
        return;
    }
    child->setIgnoreAnchorPointForPosition(false);
    child->setAnchorPoint(Vec2(0.f, 0.f));
    if (container_ && child != container_) {
        container_->addChild(child, zOrder, tag);
    } else {
        Node::addChild(child, zOrder, tag);
    }
}

// Looks first in the container, where addChild puts children. The container itself is refused,
// since the offset, zoom and touch code needs one at any time.
void PlioScrollView::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    if (child == container_) {
        ENGINE_LOGW(kTag, "removeChild: the container stays; use setContainer to replace it");
        return;
    }
    if (container_ && child->getParent() == container_) {
        container_->removeChild(child, cleanup);
        return;
    }
    Node::removeChild(child, cleanup);
}

// Empties the container but keeps it attached, so the view stays usable.
void PlioScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    if (container_) container_->removeAllChildrenWithCleanup(cleanup);
}

void PlioScrollView::setDirection(int direction) {
    // A range test, so it relies on the direction constants being consecutive from horizontal to
    // both.
    if (direction < kDirectionHorizontal || direction > kDirectionBoth) {
        ENGINE_LOGW(kTag, "setDirection: unknown direction %d, keeping %d", direction, direction_);
        return;
    }
    direction_ = direction;
}

// ---- Offsets -------------------------------------------------------------------------------

Vec2 PlioScrollView::getContentOffset() const {
    return container_->getPosition();
}

// Upper end of the resting range, without the bounce margins. Content shorter than the view rests
// at the high y edge: view height 400 and scaled content height 300 give 100 here and in
// minContainerOffset, so there is no room to scroll.
Vec2 PlioScrollView::maxContainerOffset() const {
    const Size& c = container_->getContentSize();
    const float h = c.height * container_->getScaleY();
    return Vec2(0.f, std::max(0.f, viewSize_.height - h));
}

// Lower end of the resting range. View height 400 with content height 1000 gives -600, so y runs
// from -600 to 0. Content narrower than the view gives x = 0, equal to the upper end, and rests at
// the low x edge.
Vec2 PlioScrollView::minContainerOffset() const {
    const Size& c = container_->getContentSize();
    const float w = c.width * container_->getScaleX();
    const float h = c.height * container_->getScaleY();
    return Vec2(std::min(0.f, viewSize_.width - w), viewSize_.height - h);
}

// Limits an offset to the resting range widened by the bounce margins, which grow with the
// container's scale: a margin of 50 at scale 2 allows 100. The head margin extends the upper end
// on x but the lower end on y, and the tail margin the opposite ends.
Vec2 PlioScrollView::clampOffset(const Vec2& offset) const {
    const Vec2 lower = minContainerOffset();
    const Vec2 upper = maxContainerOffset();
    const float sx = std::fabs(container_->getScaleX());
    const float sy = std::fabs(container_->getScaleY());
    const float minX = lower.x - tailBounceWidth_ * sx;
    const float maxX = upper.x + headBounceWidth_ * sx;
    const float minY = lower.y - headBounceHeight_ * sy;
    const float maxY = upper.y + tailBounceHeight_ * sy;
    return Vec2(std::min(std::max(offset.x, minX), maxX), std::min(std::max(offset.y, minY), maxY));
}

void PlioScrollView::setContentOffset(const Vec2& offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kAnimatedScrollDuration);
        return;
    }
    // Drags, glides and zooms all move the content through here, so the bounce margins hold for
    // each of them and the delegate hears of each move.
    container_->setPosition(clampOffset(offset));
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

void PlioScrollView::setContentOffsetInDuration(const Vec2& offset, float seconds) {
    // Unlike a direct move the target is not limited: the content goes exactly there, and the
    // return glide (the next release, or checkAndDoUnOverScroll) brings it back within bounds.
    const Vec2 target = offset;
    // Two moves at once would both write the container's position, so the earlier one goes first.
    container_->stopActionByTag(kAnimatedScrollActionTag);
    auto* move = engine::MoveTo::create(std::max(0.f, seconds), target);
    auto* done = engine::CallFunc::create([this]() { stoppedAnimatedScroll(); });
    auto* sequence = engine::Sequence::createWithTwoActions(move, done);
    // With no action to run, the content jumps to the target and the delegate is still told once.
    if (!sequence) {
        container_->setPosition(target);
        stoppedAnimatedScroll();
        return;
    }
    sequence->setTag(kAnimatedScrollActionTag);
    container_->runAction(sequence);
    // The action moves the container without going through setContentOffset, so this callback
    // reports the progress to the delegate until stoppedAnimatedScroll removes it.
    schedule([this](float dt) { performedAnimatedScroll(dt); }, kAnimatedScrollKey);
}

void PlioScrollView::performedAnimatedScroll(float dt) {
    (void)dt;
    if (dragging_) {
        unschedule(kAnimatedScrollKey);
        return;
    }
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

void PlioScrollView::stoppedAnimatedScroll() {
    unschedule(kAnimatedScrollKey);
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

// Brings the offset back into the resting range, with no bounce margin, on the axes the direction
// allows. An offset already in range causes no move and no delegate call.
void PlioScrollView::relocateContainer(bool animated) {
    const Vec2 old = container_->getPosition();
    const Vec2 lower = minContainerOffset();
    const Vec2 upper = maxContainerOffset();
    Vec2 target = old;
    if (direction_ == kDirectionHorizontal || direction_ == kDirectionBoth) {
        target.x = std::min(std::max(target.x, lower.x), upper.x);
    }
    if (direction_ == kDirectionVertical || direction_ == kDirectionBoth) {
        target.y = std::max(std::min(target.y, upper.y), lower.y);
    }
    if (target != old) setContentOffset(target, animated);
}

// ---- Zoom ----------------------------------------------------------------------------------

float PlioScrollView::getZoomScale() const {
    return container_->getScale();
}

void PlioScrollView::setZoomScale(float scale) {
    // A directly set scale, a pinch included, ends a running animated zoom, which would otherwise
    // overwrite it on the next frame. The animation itself calls setZoomScaleNow so as not to
    // cancel itself.
    unschedule(kZoomKey);
    setZoomScaleNow(scale);
}

void PlioScrollView::setZoomScaleNow(float scale) {
    if (!zoomEnabled_) return;
    const float clamped = std::min(std::max(scale, minScale_), maxScale_);
    // An unchanged scale returns early, so neither the delegate nor the offset is touched.
    if (clamped == container_->getScaleX() && clamped == container_->getScaleY()) return;
    // The zoom centre (in the view's space) stays where it is on screen.
    const Vec2 centre =
        touches_.size() == 2 ? touchPoint_ : Vec2(viewSize_.width * 0.5f, viewSize_.height * 0.5f);
    // Find the container point under the centre, scale, then shift by how far that point moved.
    // With the container at (0, 0), centre (100, 100) and scale 1 to 2, the point lands at (200,
    // 200) and the offset becomes (-100, -100). The bounds in setContentOffset can still change
    // that result.
    const Vec2 inContainer = container_->parentToNodeTransform().apply(centre);
    container_->setScale(clamped);
    const Vec2 moved = container_->nodeToParentTransform().apply(inContainer);
    if (delegate_) delegate_->scrollViewDidZoom(this);
    setContentOffset(container_->getPosition() + (centre - moved));
}

void PlioScrollView::setZoomScale(float scale, bool animated) {
    if (!animated) {
        setZoomScale(scale);
        return;
    }
    if (!zoomEnabled_) return;
    // Start and end are fixed here and each frame interpolates between them, so rounding does not
    // build up from frame to frame. As t is capped at 1, the last step lands on the target scale
    // however long the frame was.
    zoomFrom_ = getZoomScale();
    zoomTo_ = std::min(std::max(scale, minScale_), maxScale_);
    zoomElapsed_ = 0.f;
    schedule(
        [this](float dt) {
            zoomElapsed_ += dt;
            const float t = std::min(1.f, zoomElapsed_ / kAnimatedScrollDuration);
            setZoomScaleNow(zoomFrom_ + (zoomTo_ - zoomFrom_) * t);
            if (t >= 1.f) unschedule(kZoomKey);
        },
        kZoomKey);
}

// ---- Animation control ---------------------------------------------------------------------

const char* PlioScrollView::glideKey(int axis) {
    return axis == 0 ? "plio_glide_x" : "plio_glide_y";
}

// Covers release glides and returns from an over-scroll, but not an animated scroll or zoom.
bool PlioScrollView::isGliding() const {
    return isScheduled(glideKey(0)) || isScheduled(glideKey(1));
}

// Stops glides and animated scrolls where they stand, even outside the resting range. The animated
// scroll's callback is removed by hand because its stopped action no longer reaches
// stoppedAnimatedScroll. Other actions on the container end too, while an animated zoom keeps
// running.
void PlioScrollView::stopScrollAnimation() {
    unschedule(glideKey(0));
    unschedule(glideKey(1));
    unschedule(kAnimatedScrollKey);
    container_->stopAllActions();
}

void PlioScrollView::pause(engine::Ref* sender) {
    (void)sender;
    container_->pause();
    for (Node* child : container_->getChildren())
        child->pause();
}

void PlioScrollView::resume(engine::Ref* sender) {
    (void)sender;
    for (Node* child : container_->getChildren())
        child->resume();
    container_->resume();
}

bool PlioScrollView::isBeyondBounds(int axis, const Vec2& offset) const {
    const float v = component(offset, axis);
    return v < component(minContainerOffset(), axis) || v > component(maxContainerOffset(), axis);
}

// Prepares a return for one axis when it lies outside the resting range; otherwise answers false
// and changes nothing. State 1 means moving up to the lower bound, -1 moving down to the upper
// one. The caller has to see that glide is scheduled.
bool PlioScrollView::startReturn(int axis) {
    const float offset = component(getContentOffset(), axis);
    const float lower = component(minContainerOffset(), axis);
    const float upper = component(maxContainerOffset(), axis);
    int state = 0;
    float distance = 0.f;
    if (offset < lower) {
        state = 1;
        distance = lower - offset;
    } else if (offset > upper) {
        state = -1;
        distance = upper - offset;
    } else {
        return false;
    }
    // The speed whose glide travels exactly the distance back.
    const double speed =
        3.0 * kGlideDistance * std::pow(std::fabs(distance) / kGlideDistance, 2.0 / 3.0);
    // With D for kGlideDistance and a distance of D / 8, the speed is 0.75 D. If kGlideAccel is 3
    // D, glide then starts at p = 0.5, where the curve has exactly D / 8 left. Changing one
    // constant without the other breaks this match.
    bounceState_[axis] = state;
    velocity_[axis] = startVelocity_[axis] = static_cast<float>(speed * state);
    return true;
}

void PlioScrollView::checkAndDoUnOverScroll() {
    for (int axis = 0; axis < 2; ++axis) {
        if (!startReturn(axis)) continue;
        // Needed here because no glide may be running; glide calls startReturn directly, as its
        // own callback is still scheduled.
        schedule([this, axis](float dt) { glide(axis, dt); }, glideKey(axis));
    }
}

// One frame of motion on one axis. No progress is stored: the place on the curve is worked out
// from the current speed, moved on by dt seconds, and turned back into a distance and a new speed.
// This lets damping or a return change the motion just by changing velocity_.
void PlioScrollView::glide(int axis, float dt) {
    // A new touch sets dragging_, and that is how it catches content still in motion.
    if (dragging_) {
        unschedule(glideKey(axis));
        return;
    }
    // The constants take the sign of the starting speed, so velocity_ / a is not negative for
    // motion in either direction and the root stays defined.
    const double sign = startVelocity_[axis] < 0.f ? -1.0 : 1.0;
    const double a = kGlideAccel * sign;
    const double b = kGlideDistance * sign;
    const double p0 = 1.0 - std::sqrt(std::max(0.0, velocity_[axis] / a));
    const double p1 = p0 + dt;

    const Vec2 before = getContentOffset();
    const bool wasBeyond = isBeyondBounds(axis, before);
    Vec2 target = before;
    // From p0 = 0.5 with dt = 0.1 the curve goes from 0.875 to 0.936, a step of 0.061 times
    // kGlideDistance.
    component(target, axis) += static_cast<float>(b * (curve(p1) - curve(p0)));
    setContentOffset(target);
    // Read back because setContentOffset may have cut the step short at the bounce margin; the
    // test below needs the distance really covered.
    const Vec2 after = getContentOffset();

    if (std::fabs(component(after, axis) - component(before, axis)) >= 1.f) {
        // A release glide outside the resting range loses extra speed each frame. A return is not
        // damped, or it would stop before reaching its bound.
        const double k = (wasBeyond && bounceState_[axis] == 0) ? kOverScrollDamping : 1.0;
        velocity_[axis] = static_cast<float>(b * slope(p1) * k);
        return;
    }
    // The glide has run out.
    if (bounceState_[axis] != 0) {
        // The return ends within a step of under 1 unit, so the axis is put exactly on its bound
        // and the other axis keeps its value.
        Vec2 settled = getContentOffset();
        component(settled, axis) =
            component(bounceState_[axis] > 0 ? minContainerOffset() : maxContainerOffset(), axis);
        setContentOffset(settled);
        bounceState_[axis] = 0;
        velocity_[axis] = 0.f;
        unschedule(glideKey(axis));
        return;
    }
    // A release glide that ended outside the range turns into a return: startReturn sets the new
    // speed and the callback stays scheduled for the next frame. Inside the range the axis is
    // finished.
    if (!startReturn(axis)) {
        velocity_[axis] = 0.f;
        unschedule(glideKey(axis));
    }
}

// ---- Geometry and clipping -----------------------------------------------------------------

Rect PlioScrollView::getViewRect() const {
    // In world space, so that touch locations can be tested against it directly.
    return nodeToWorldTransform().apply(Rect(Vec2(), viewSize_));
}

bool PlioScrollView::isInsideClippingArea(const Vec2& nodePoint) const {
    return Rect(Vec2(), viewSize_).containsPoint(nodePoint);
}

void PlioScrollView::visit(engine::Renderer& renderer, const engine::RenderState& parentState) {
    if (!isVisible()) return;
    if (!clipsToBounds_) {
        Layer::visit(renderer, parentState);
        return;
    }
    // The scissor works in world space; an enclosing scissor narrows it and comes back after.
    const Rect viewRect =
        parentState.transform.after(nodeToParentTransform()).apply(Rect(Vec2(), viewSize_));
    engine::Renderer::ScissorScope scissor(renderer, viewRect);
    if (!scissor.visible()) return;
    Layer::visit(renderer, parentState);
}

// ---- Touches -------------------------------------------------------------------------------

void PlioScrollView::setClock(Clock clock) {
    s_clock = clock;
}

int64_t PlioScrollView::nowMillis() {
    // Used for both ends of each interval between moves, so a replacement clock must also count in
    // milliseconds.
    return s_clock ? s_clock() : steadyMillis();
}

void PlioScrollView::setTouchEnabled(bool enabled) {
    Layer::setTouchEnabled(enabled);
    // Tracking is dropped at once, so that a later press starts afresh and a glide is not held off
    // by a dragging_ left on. Glides already running go on.
    if (!enabled) {
        dragging_ = false;
        touchMoved_ = false;
        touches_.clear();
    }
}

// A view that is visible itself may sit under a hidden parent, and must then ignore touches as
// well.
bool PlioScrollView::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
    }
    return true;
}

size_t PlioScrollView::touchIndex(Touch* touch) const {
    for (size_t i = 0; i < touches_.size(); ++i) {
        if (touches_[i].get() == touch) return i;
    }
    // The list's size stands for "not followed"; callers compare against it before using the
    // index.
    return touches_.size();
}

bool PlioScrollView::containsTouch(Touch* touch) const {
    return touchIndex(touch) < touches_.size();
}

// Measured in the container's space, so the result shrinks as the container's scale grows;
// onTouchMoved relies on that. Both touches must be present.
float PlioScrollView::fingerDistanceInContainer() const {
    const Vec2 p0 = container_->convertTouchToNodeSpace(touches_[0].get());
    const Vec2 p1 = container_->convertTouchToNodeSpace(touches_[1].get());
    return p0.distance(p1);
}

Vec2 PlioScrollView::fingerMidPointInView() const {
    const Vec2 p0 = convertTouchToNodeSpace(touches_[0].get());
    const Vec2 p1 = convertTouchToNodeSpace(touches_[1].get());
    return (p0 + p1) * 0.5f;
}

// The first finger prepares a drag, a second one turns it into a pinch. If one finger of a pinch
// lifts, the other no longer drags, as dragging_ stays off, but a new second finger can start
// another pinch.
bool PlioScrollView::onTouchBegan(Touch* touch) {
    if (!touch || !isVisibleInTree()) return false;
    // Two fingers at most; a finger that joins a drag is not followed.
    if (touches_.size() >= 2 || touchMoved_ || containsTouch(touch)) return false;
    if (!getViewRect().containsPoint(touch->getLocation())) return false;

    touches_.emplace_back(touch);
    if (touches_.size() == 1) {
        touchPoint_ = convertTouchToNodeSpace(touch);
        touchMoved_ = false;
        dragging_ = true;
        scrollDistance_ = Vec2();
        touchLength_ = 0.f;
        lastEventTime_ = nowMillis();
        moveHistory_.clear();
        lastInterval_ = 0;
        velocity_[0] = velocity_[1] = 0.f;
    } else {
        // The midpoint is taken once, at the start of the pinch, and stays the zoom centre until
        // it ends.
        touchPoint_ = fingerMidPointInView();
        touchLength_ = fingerDistanceInContainer();
        dragging_ = false;
        // Moves before the pinch must not turn into a glide when the fingers lift.
        moveHistory_.clear();
    }
    return true;
}

void PlioScrollView::onTouchMoved(Touch* touch) {
    if (!containsTouch(touch) || !isVisibleInTree()) return;
    if (touches_.size() == 1 && dragging_) {
        const Vec2 newPoint = convertTouchToNodeSpace(touch);
        Vec2 move = newPoint - touchPoint_;
        if (direction_ == kDirectionVertical) move.x = 0.f;
        if (direction_ == kDirectionHorizontal) move.y = 0.f;
        const bool starting = !touchMoved_;
        if (starting) {
            engine::Director* director = engine::Director::getInstance();
            const float pixelsPerPoint = (director->getScaleX() + director->getScaleY()) * 0.5f;
            // Measured in inches so the finger travels the same distance on every screen: 20
            // points at 2 pixels per point on a 320 dpi display are 0.125 inch. Below the
            // threshold touchPoint_ is left alone, so slow movement adds up from the press point.
            const float inches = move.length() * pixelsPerPoint / engine::Device::getDPI();
            if (std::fabs(inches) < kDragThresholdInches) return;
            // The drag starts here; the distance up to the threshold is not applied.
            move = Vec2();
        }
        touchPoint_ = newPoint;
        touchMoved_ = true;
        if (starting) {
            // Keeps the view alive while cancel handlers run, as one of them may remove it from
            // its parent.
            engine::RefPtr<Node> self(this);
            takeOverTouch(touch);
            // A cancel handler may have switched this view off or taken it away.
            if (!containsTouch(touch) || !dragging_ || !getParent()) return;
        }
        // While the finger is outside the view the content stands still. touchPoint_ has already
        // moved on, so the content does not jump when the finger comes back.
        if (!getViewRect().containsPoint(convertToWorldSpace(newPoint))) return;

        moveHistory_.push_back(MoveRecord{move, lastInterval_});
        // Dropping the oldest records makes the release speed follow the latest movement instead
        // of the whole drag.
        while (moveHistory_.size() > static_cast<size_t>(kMoveHistoryLength))
            moveHistory_.pop_front();
        scrollDistance_ = move;
        setContentOffset(container_->getPosition() + move);
        const int64_t now = nowMillis();
        lastInterval_ = std::max<int64_t>(0, now - lastEventTime_);
        lastEventTime_ = now;
    } else if (touches_.size() == 2 && !dragging_) {
        if (touchLength_ <= 0.f) return;
        // touchLength_ needs no update during the pinch. Fingers going from 100 to 200 apart at
        // scale 1 give a ratio of 2; at scale 2 their distance in the container is 100 again and
        // the ratio is back to 1.
        setZoomScale(getZoomScale() * (fingerDistanceInContainer() / touchLength_));
    }
}

void PlioScrollView::takeOverTouch(Touch* touch) {
    // The view does not swallow touches, so a scene above claims the same touch for the node
    // under the finger; from here on the drag is the view's, and that node must let go (a
    // press highlight goes out). Collected first: a cancel handler may change the tree.
    engine::RefPtr<Touch> keep(touch);
    // Every enclosing PlioScene is told, nearest first, since scenes can be nested and each may
    // follow the touch. The list holds references, so a scene removed by an earlier handler still
    // exists when its turn comes.
    engine::RefVector<PlioScene> scenes;
    for (Node* n = getParent(); n; n = n->getParent()) {
        if (auto* scene = dynamic_cast<PlioScene*>(n)) scenes.pushBack(scene);
    }
    for (PlioScene* scene : scenes)
        scene->onTouchTakenOver(touch);
}

void PlioScrollView::onTouchEnded(Touch* touch) {
    const size_t index = touchIndex(touch);
    if (index < touches_.size()) {
        // The release speed is worked out when the last finger lifts; lifting one of two just
        // removes it from the list.
        if (touches_.size() == 1) {
            Vec2 moved;
            int64_t elapsed = 0;
            for (const MoveRecord& record : moveHistory_) {
                moved += record.move;
                elapsed += record.interval;
            }
            moveHistory_.clear();
            // At least 1 ms, so an empty history or a zero interval does not divide by zero. Moves
            // adding up to 60 units in 40 ms give 1500 units per second, which is then limited in
            // both directions.
            const float t = static_cast<float>(std::max<int64_t>(1, elapsed));
            const Vec2 velocity = moved * (1000.f / t);
            const float vx = std::min(std::max(velocity.x, -kMaxReleaseSpeed), kMaxReleaseSpeed);
            const float vy = std::min(std::max(velocity.y, -kMaxReleaseSpeed), kMaxReleaseSpeed);
            velocity_[0] = startVelocity_[0] = vx;
            velocity_[1] = startVelocity_[1] = vy;
            bounceState_[0] = bounceState_[1] = 0;
            // Both axes are scheduled even at zero speed: the first frame then finds no movement
            // and either ends the glide or starts the return from an over-scroll. dragging_ is
            // cleared below, before those frames run, or glide would stop at once.
            schedule([this](float dt) { glide(1, dt); }, glideKey(1));
            schedule([this](float dt) { glide(0, dt); }, glideKey(0));
        }
        touches_.erase(touches_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (touches_.empty()) {
        dragging_ = false;
        touchMoved_ = false;
    }
}

// Unlike a release, a cancelled touch sets no speed and starts no glide.
void PlioScrollView::onTouchCancelled(Touch* touch) {
    const size_t index = touchIndex(touch);
    if (index < touches_.size()) {
        touches_.erase(touches_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (touches_.empty()) {
        dragging_ = false;
        touchMoved_ = false;
    }
}
