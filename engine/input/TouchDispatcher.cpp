// Targeted touch dispatch. The handler list never changes shape during a dispatch: additions
// wait in pending_, removals only set a flag, priority changes re-sort afterwards. Each touch
// keeps the list of delegates that claimed it, so its moves and end reach only them.
#include "engine/input/TouchDispatcher.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Turns raw finger reports into Touch objects and routes each to the delegates that claimed it. A
// began is offered to the handlers in order; those that accept record the touch, and later moves
// and the end are looked up by finger id in touches_ and sent to those handlers. Callbacks may
// change registrations, cancel touches or switch dispatch off, so handlers are flagged rather than
// erased while depth_ is above zero, and the code checks again after a callback whether the touch
// is still live. DispatchScope guards the whole of this and applies the waiting changes at the
// end.
bool isFinite(const RawTouch& raw) {
    return std::isfinite(raw.x) && std::isfinite(raw.y);
}

}  // namespace

// Counts nested dispatches; the outermost one applies the deferred registration changes.
class TouchDispatcher::DispatchScope {
public:
    explicit DispatchScope(TouchDispatcher& dispatcher) : dispatcher_(dispatcher) {
        ++dispatcher_.depth_;
    }
    // Runs on every way out of a dispatch, early returns included. Flushing at a nested end would
    // move handlers under the outer loop's index.
    ~DispatchScope() {
        if (--dispatcher_.depth_ == 0) dispatcher_.flushPending();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    TouchDispatcher& dispatcher_;
};

// Lower priority comes first, and the unique serial settles ties, so the order is total.
// Priorities 0, 0, -1 registered in that order are asked as third, first, second.
bool TouchDispatcher::handlerBefore(const std::unique_ptr<Handler>& a,
                                    const std::unique_ptr<Handler>& b) {
    if (a->priority != b->priority) return a->priority < b->priority;
    return a->serial < b->serial;
}

bool TouchDispatcher::Handler::claims(const Touch* touch) const {
    return std::find(claimed.begin(), claimed.end(), touch) != claimed.end();
}

void TouchDispatcher::Handler::unclaim(const Touch* touch) {
    claimed.erase(std::remove(claimed.begin(), claimed.end(), touch), claimed.end());
}

TouchDispatcher::TouchDispatcher() = default;
TouchDispatcher::~TouchDispatcher() = default;

// ---- Registration ---------------------------------------------------------------------------

TouchDispatcher::Handler* TouchDispatcher::findHandler(
    const TargetedTouchDelegate* delegate) const {
    // Handlers flagged as removed do not count as registered, so a delegate can remove itself and
    // register again within one dispatch; the new handler then waits in pending_.
    for (const auto& handler : handlers_) {
        if (handler->delegate == delegate && !handler->removed) return handler.get();
    }
    for (const auto& handler : pending_) {
        if (handler->delegate == delegate) return handler.get();
    }
    return nullptr;
}

void TouchDispatcher::insertSorted(std::unique_ptr<Handler> handler) {
    // The binary search needs handlers_ to be sorted already, so any pending re-sort has to happen
    // before an insert.
    auto at = std::upper_bound(handlers_.begin(), handlers_.end(), handler, handlerBefore);
    handlers_.insert(at, std::move(handler));
}

void TouchDispatcher::addTargetedDelegate(TargetedTouchDelegate* delegate, int priority,
                                          bool swallowsTouches) {
    if (!delegate) {
        ENGINE_LOGW("touch", "addTargetedDelegate: no delegate given");
        return;
    }
    if (findHandler(delegate)) {
        ENGINE_LOGW("touch", "addTargetedDelegate: the delegate is already registered");
        return;
    }
    auto handler = std::make_unique<Handler>();
    handler->delegate = delegate;
    handler->priority = priority;
    handler->swallows = swallowsTouches;
    // Taken at registration rather than at insertion, so delegates that waited in pending_ still
    // rank by when they were added.
    handler->serial = nextSerial_++;
    if (depth_ > 0) {
        pending_.push_back(std::move(handler));
    } else {
        insertSorted(std::move(handler));
    }
}

void TouchDispatcher::removeDelegate(TargetedTouchDelegate* delegate) {
    if (!delegate) return;
    auto pendingIt = std::find_if(pending_.begin(), pending_.end(),
                                  [&](const auto& h) { return h->delegate == delegate; });
    if (pendingIt != pending_.end()) {
        pending_.erase(pendingIt);
        return;
    }
    for (size_t i = 0; i < handlers_.size(); ++i) {
        Handler* handler = handlers_[i].get();
        if (handler->delegate != delegate || handler->removed) continue;
        // The flag stops further callbacks even in a loop already under way, and clearing the
        // claims drops the touches this delegate was following without sending it a cancel.
        handler->removed = true;
        handler->claimed.clear();
        if (depth_ > 0) {
            needsErase_ = true;
        } else {
            handlers_.erase(handlers_.begin() + static_cast<long>(i));
        }
        return;
    }
}

void TouchDispatcher::removeAllDelegates() {
    pending_.clear();
    for (auto& handler : handlers_) {
        handler->removed = true;
        handler->claimed.clear();
    }
    // During a dispatch the flagged handlers must stay in memory: the loops index handlers_ and
    // finishTouch holds plain pointers to them.
    if (depth_ > 0) {
        needsErase_ = true;
    } else {
        handlers_.clear();
    }
}

void TouchDispatcher::setPriority(int priority, TargetedTouchDelegate* delegate) {
    Handler* handler = findHandler(delegate);
    if (!handler) {
        ENGINE_LOGW("touch", "setPriority: the delegate is not registered");
        return;
    }
    if (handler->priority == priority) return;
    // A handler still in pending_ simply carries the new priority into its later insert. The
    // serial is kept, so among equals it ranks by its original registration, not by when the
    // priority changed.
    handler->priority = priority;
    // Sorting now could make the running loop skip one handler and call another twice.
    if (depth_ > 0) {
        needsResort_ = true;
    } else {
        std::stable_sort(handlers_.begin(), handlers_.end(), handlerBefore);
    }
}

void TouchDispatcher::setSwallowsTouches(bool swallows, TargetedTouchDelegate* delegate) {
    Handler* handler = findHandler(delegate);
    if (!handler) {
        ENGINE_LOGW("touch", "setSwallowsTouches: the delegate is not registered");
        return;
    }
    // Read at the next touch that begins; a dispatch under way is not affected.
    handler->swallows = swallows;
}

bool TouchDispatcher::isDelegateRegistered(const TargetedTouchDelegate* delegate) const {
    return delegate && findHandler(delegate);
}

size_t TouchDispatcher::getDelegateCount() const {
    size_t count = pending_.size();
    for (const auto& handler : handlers_) {
        if (!handler->removed) ++count;
    }
    return count;
}

void TouchDispatcher::flushPending() {
    // The order matters: erase the flagged handlers, restore the sort, then insert the waiting
    // ones, which relies on a sorted list.
    if (needsErase_) {
        needsErase_ = false;
        handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                       [](const auto& h) { return h->removed; }),
                        handlers_.end());
    }
    if (needsResort_) {
        needsResort_ = false;
        std::stable_sort(handlers_.begin(), handlers_.end(), handlerBefore);
    }
    std::vector<std::unique_ptr<Handler>> pending;
    pending.swap(pending_);
    for (auto& handler : pending)
        insertSorted(std::move(handler));
}

// ---- Dispatch -------------------------------------------------------------------------------

void TouchDispatcher::setDispatchEvents(bool dispatch) {
    if (dispatchEvents_ == dispatch) return;
    // Cancels before the flag changes, so claimers are told while isDispatchEvents still answers
    // true.
    if (!dispatch) cancelAllTouches();
    dispatchEvents_ = dispatch;
}

Touch* TouchDispatcher::findTouch(int id) const {
    auto it = touches_.find(id);
    return it == touches_.end() ? nullptr : it->second.get();
}

// Comparing the id alone is not enough: a callback may have ended this touch and begun another
// under the same id. The pointer tells the two apart, and callers hold a reference so its address
// cannot be reused meanwhile.
bool TouchDispatcher::isLive(const Touch* touch) const {
    auto it = touches_.find(touch->getId());
    return it != touches_.end() && it->second.get() == touch;
}

void TouchDispatcher::touchesBegan(const std::vector<RawTouch>& touches) {
    if (!dispatchEvents_) return;
    // Opened once for the whole batch, so a delegate added while the first finger is handled is
    // not offered the second one of the same batch.
    DispatchScope scope(*this);
    for (const RawTouch& raw : touches) {
        // A delegate may switch dispatch off (a transition starts): the rest is dropped.
        if (!dispatchEvents_) break;
        beginTouch(raw);
    }
}

void TouchDispatcher::touchesMoved(const std::vector<RawTouch>& touches) {
    if (!dispatchEvents_) return;
    DispatchScope scope(*this);
    for (const RawTouch& raw : touches) {
        if (!dispatchEvents_) break;
        followTouch(raw, Phase::Moved);
    }
}

void TouchDispatcher::touchesEnded(const std::vector<RawTouch>& touches) {
    if (!dispatchEvents_) return;
    DispatchScope scope(*this);
    for (const RawTouch& raw : touches) {
        if (!dispatchEvents_) break;
        // Fingers in one batch end one by one: while the first is being reported, the later ones
        // are still in touches_ and findTouch still finds them.
        followTouch(raw, Phase::Ended);
    }
}

void TouchDispatcher::touchesCancelled(const std::vector<RawTouch>& touches) {
    if (!dispatchEvents_) return;
    DispatchScope scope(*this);
    for (const RawTouch& raw : touches) {
        if (!dispatchEvents_) break;
        followTouch(raw, Phase::Cancelled);
    }
}

void TouchDispatcher::cancelAllTouches() {
    if (touches_.empty()) return;
    // Needed here too, as this can be called outside any dispatch and finishTouch relies on
    // handlers staying in place while it calls delegates.
    DispatchScope scope(*this);
    std::map<int, RefPtr<Touch>> live;
    // Emptying touches_ first makes a nested cancelAllTouches find nothing to repeat, and keeps
    // the loop off a map that callbacks may change. A touch begun from a callback goes into the
    // fresh map and is not cancelled by this pass.
    live.swap(touches_);
    for (auto& entry : live)
        finishTouch(entry.second, Phase::Cancelled);
}

void TouchDispatcher::beginTouch(const RawTouch& raw) {
    if (!isFinite(raw)) {
        ENGINE_LOGW("touch", "touch %d began at a location that is not a number; dropped", raw.id);
        return;
    }
    if (auto it = touches_.find(raw.id); it != touches_.end()) {
        // The platform lost this finger's end; close it before the new one starts.
        ENGINE_LOGW("touch", "touch %d began again without ending; the old one is cancelled",
                    raw.id);
        // The reference keeps the old touch alive once its map entry is erased, so its claimers
        // can still read it in onTouchCancelled.
        RefPtr<Touch> old = it->second;
        touches_.erase(it);
        finishTouch(old, Phase::Cancelled);
    }
    Touch* fresh = new Touch();
    RefPtr<Touch> touch(fresh);
    fresh->release();
    const Vec2 view(raw.x, raw.y);
    touch->setTouchInfo(raw.id, view, Director::getInstance()->convertToGL(view));
    // Entered before any delegate is asked, so that isLive recognises it and a cancelAllTouches
    // from onTouchBegan can reach it.
    touches_[raw.id] = touch;

    bool claimed = false;
    // The list keeps its shape during the dispatch, so indices stay valid.
    for (size_t i = 0; i < handlers_.size(); ++i) {
        Handler* handler = handlers_[i].get();
        if (handler->removed) continue;
        const bool wants = handler->delegate->onTouchBegan(touch.get());
        // Cancelled meanwhile (cancelAllTouches from a delegate): nobody else sees it.
        if (!isLive(touch.get())) return;
        // A delegate that unregistered inside its own call does not get the touch.
        if (handler->removed || !wants) continue;
        // Recorded only after the delegate has accepted and is still registered. If A accepts
        // without swallowing, B accepts and swallows, and C comes last, then A and B both follow
        // the touch and C is not asked.
        handler->claimed.push_back(touch.get());
        claimed = true;
        if (handler->swallows) break;
    }
    // Nobody follows an unclaimed touch; its later moves and end are ignored.
    if (!claimed) touches_.erase(raw.id);
}

// Updates the location before telling anyone, so the end callbacks too see the final position. A
// finger whose began was not claimed has no entry and is ignored.
void TouchDispatcher::followTouch(const RawTouch& raw, Phase phase) {
    auto it = touches_.find(raw.id);
    if (it == touches_.end()) return;  // unclaimed or never began
    RefPtr<Touch> touch = it->second;
    // A bad location does not stop the report: an end or cancel must still reach the claimers, or
    // the touch would stay live. They then see the last good position.
    if (isFinite(raw)) {
        const Vec2 view(raw.x, raw.y);
        touch->setTouchInfo(raw.id, view, Director::getInstance()->convertToGL(view));
    } else {
        ENGINE_LOGW("touch", "touch %d reported a location that is not a number; kept the last",
                    raw.id);
    }
    // Taken out of the live set before the callbacks, so a delegate that cancels all touches does
    // not find this one, and one that begins a touch with the same id gets a fresh entry.
    if (phase != Phase::Moved) {
        touches_.erase(it);
        finishTouch(touch, phase);
        return;
    }
    for (size_t i = 0; i < handlers_.size(); ++i) {
        Handler* handler = handlers_[i].get();
        if (handler->removed || !handler->claims(touch.get())) continue;
        handler->delegate->onTouchMoved(touch.get());
        // A claimer may have cancelled the touch in its callback; the remaining claimers have then
        // had their cancel and must not get a move after it.
        if (!isLive(touch.get())) return;
    }
}

void TouchDispatcher::finishTouch(const RefPtr<Touch>& touch, Phase phase) {
    // The claimers are collected and released from the touch before anyone is called, so a
    // delegate that cancels all touches from its callback cannot deliver this one twice.
    std::vector<Handler*> claimers;
    for (auto& handler : handlers_) {
        if (handler->removed || !handler->claims(touch.get())) continue;
        handler->unclaim(touch.get());
        claimers.push_back(handler.get());
    }
    // The plain pointers stay valid because callers hold a DispatchScope, which puts off erasing
    // handlers. A claimer removed by an earlier one's callback is skipped.
    for (Handler* handler : claimers) {
        if (handler->removed) continue;
        if (phase == Phase::Ended) {
            handler->delegate->onTouchEnded(touch.get());
        } else {
            handler->delegate->onTouchCancelled(touch.get());
        }
    }
}

}  // namespace engine
