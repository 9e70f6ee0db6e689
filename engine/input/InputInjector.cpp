// Forwards injected input to the director's dispatchers; a missing dispatcher (a director being
// torn down) is logged and the input dropped.
#include "engine/input/InputInjector.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/input/KeypadDispatcher.h"

#include <algorithm>

namespace engine::input {

namespace {

// Hands touches and keys to whichever dispatcher the director holds at that moment; nothing is
// cached between calls. The single-touch functions and the design-point helpers all build a
// one-element batch and go through the touches* functions, so one path reaches the dispatcher. No
// gesture state is kept here: a caller pairs each press with a release or cancel of the same id.
TouchDispatcher* touchDispatcher() {
    TouchDispatcher* dispatcher = Director::getInstance()->getTouchDispatcher();
    if (!dispatcher) ENGINE_LOGW("input", "no touch dispatcher; the touch is dropped");
    return dispatcher;
}

KeypadDispatcher* keypadDispatcher() {
    KeypadDispatcher* dispatcher = Director::getInstance()->getKeypadDispatcher();
    if (!dispatcher) ENGINE_LOGW("input", "no keypad dispatcher; the key is dropped");
    return dispatcher;
}

// RawTouch carries view pixels while the helpers take design points, so the point is converted
// here; the dispatcher converts it back with convertToGL.
RawTouch rawAt(int id, const Vec2& designPoint) {
    const Vec2 view = Director::getInstance()->convertToUI(designPoint);
    return RawTouch{id, view.x, view.y};
}

}  // namespace

void touchesDown(const std::vector<RawTouch>& touches) {
    if (TouchDispatcher* d = touchDispatcher()) d->touchesBegan(touches);
}

void touchesMove(const std::vector<RawTouch>& touches) {
    if (TouchDispatcher* d = touchDispatcher()) d->touchesMoved(touches);
}

void touchesUp(const std::vector<RawTouch>& touches) {
    if (TouchDispatcher* d = touchDispatcher()) d->touchesEnded(touches);
}

void touchesCancel(const std::vector<RawTouch>& touches) {
    if (TouchDispatcher* d = touchDispatcher()) d->touchesCancelled(touches);
}

void touchDown(int id, float x, float y) {
    touchesDown({RawTouch{id, x, y}});
}
void touchMove(int id, float x, float y) {
    touchesMove({RawTouch{id, x, y}});
}
void touchUp(int id, float x, float y) {
    touchesUp({RawTouch{id, x, y}});
}
void touchCancel(int id, float x, float y) {
    touchesCancel({RawTouch{id, x, y}});
}

void cancelAllTouches() {
    if (TouchDispatcher* d = touchDispatcher()) d->cancelAllTouches();
}

void backKey() {
    if (KeypadDispatcher* d = keypadDispatcher()) d->dispatchBackKey();
}

void menuKey() {
    if (KeypadDispatcher* d = keypadDispatcher()) d->dispatchMenuKey();
}

void pressAt(const Vec2& point, int id) {
    touchesDown({rawAt(id, point)});
}
void moveTo(const Vec2& point, int id) {
    touchesMove({rawAt(id, point)});
}
void releaseAt(const Vec2& point, int id) {
    touchesUp({rawAt(id, point)});
}

// Two separate dispatches: registration changes made by the press are applied before the release
// is sent.
void tap(const Vec2& point, int id) {
    pressAt(point, id);
    releaseAt(point, id);
}

void drag(const Vec2& from, const Vec2& to, int steps, int id) {
    // Zero or negative steps become one, which also keeps the division below from dividing by
    // zero.
    steps = std::max(1, steps);
    pressAt(from, id);
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        // The last move uses `to` itself, free of rounding, so it matches the release. With four
        // steps from (0,0) to (100,0) the moves land at x = 25, 50, 75 and 100.
        moveTo(i == steps ? to : from + (to - from) * t, id);
    }
    releaseAt(to, id);
}

}  // namespace engine::input
