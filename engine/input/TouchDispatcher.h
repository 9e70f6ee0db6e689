// Touch dispatch to targeted delegates: lower priorities first, equal ones in registration
// order; a delegate claims a touch by answering true from onTouchBegan and then alone gets that
// touch's moves and end; a swallowing claimer hides the touch from the delegates after it.
// Registration changes during a dispatch take effect when it ends; a delegate removed during a
// dispatch gets nothing more.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/input/Touch.h"
#include "engine/input/TouchDelegate.h"

namespace engine {

// One finger as the platform reports it: its id and its location in view pixels (top-left
// origin).
struct RawTouch {
    int id = 0;
    float x = 0.f;
    float y = 0.f;
};

class TouchDispatcher {
public:
    TouchDispatcher();
    ~TouchDispatcher();
    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

    // Delegates are not retained: each removes itself before it goes (layers do on exit).
    void addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallowsTouches);
    void removeDelegate(TargetedTouchDelegate* delegate);
    void removeAllDelegates();
    // Both keep the delegate's claimed touches, so a change while it follows one is safe.
    void setPriority(int priority, TargetedTouchDelegate* delegate);
    void setSwallowsTouches(bool swallows, TargetedTouchDelegate* delegate);
    bool isDelegateRegistered(const TargetedTouchDelegate* delegate) const;
    size_t getDelegateCount() const;

    // While off, input is dropped. Switching off cancels the live touches first, so every
    // claimer hears how its touch ended.
    void setDispatchEvents(bool dispatch);
    bool isDispatchEvents() const { return dispatchEvents_; }

    // The platform's entry points, in view pixels; locations go to design points through the
    // director. Every live id has one Touch object from began to ended/cancelled.
    void touchesBegan(const std::vector<RawTouch>& touches);
    void touchesMoved(const std::vector<RawTouch>& touches);
    void touchesEnded(const std::vector<RawTouch>& touches);
    void touchesCancelled(const std::vector<RawTouch>& touches);
    // Cancels every live touch (the app leaves the foreground, a transition starts).
    void cancelAllTouches();

    // Touches that began, were claimed and have not ended yet.
    size_t getLiveTouchCount() const { return touches_.size(); }
    Touch* findTouch(int id) const;

private:
    struct Handler {
        TargetedTouchDelegate* delegate = nullptr;
        int priority = 0;
        bool swallows = false;
        bool removed = false;
        uint64_t serial = 0;  // registration order among equal priorities
        std::vector<const Touch*> claimed;
        bool claims(const Touch* touch) const;
        void unclaim(const Touch* touch);
    };
    class DispatchScope;
    static bool handlerBefore(const std::unique_ptr<Handler>& a, const std::unique_ptr<Handler>& b);
    enum class Phase { Moved, Ended, Cancelled };

    void beginTouch(const RawTouch& raw);
    void followTouch(const RawTouch& raw, Phase phase);
    // Sends the end or cancel of a touch already taken out of the live set to its claimers.
    void finishTouch(const RefPtr<Touch>& touch, Phase phase);
    bool isLive(const Touch* touch) const;
    Handler* findHandler(const TargetedTouchDelegate* delegate) const;
    void insertSorted(std::unique_ptr<Handler> handler);
    void flushPending();

    std::vector<std::unique_ptr<Handler>> handlers_;  // by (priority, serial)
    std::vector<std::unique_ptr<Handler>> pending_;   // added during a dispatch
    std::map<int, RefPtr<Touch>> touches_;
    uint64_t nextSerial_ = 0;
    int depth_ = 0;
    bool needsResort_ = false;
    bool needsErase_ = false;
    bool dispatchEvents_ = true;
};

}  // namespace engine
