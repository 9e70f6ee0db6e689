// Back-key dispatch over a list that keeps its shape while a key is dispatched: removals set a
// flag and additions wait until the dispatch ends.
#include "engine/input/KeypadDispatcher.h"

#include "engine/base/Log.h"

#include <algorithm>

namespace engine {

// Sends a key to the live delegates one after another while letting them register and unregister
// from inside their callbacks. depth_ counts the dispatches under way: at zero, changes go
// straight to entries_; above zero, additions queue in pending_ and removals only flag their
// entry. When the outermost dispatch ends, flush() brings entries_ up to date.
void KeypadDispatcher::addDelegate(KeypadDelegate* delegate) {
    if (!delegate) {
        ENGINE_LOGW("keypad", "addDelegate: no delegate given");
        return;
    }
    if (isDelegateRegistered(delegate)) {
        ENGINE_LOGW("keypad", "addDelegate: the delegate is already registered");
        return;
    }
    if (depth_ > 0) {
        pending_.push_back(delegate);
    } else {
        entries_.push_back(Entry{delegate, false});
    }
}

void KeypadDispatcher::removeDelegate(KeypadDelegate* delegate) {
    if (!delegate) return;
    // A delegate still waiting in pending_ is not being walked by a dispatch, so it can be erased
    // at once.
    auto pendingIt = std::find(pending_.begin(), pending_.end(), delegate);
    if (pendingIt != pending_.end()) {
        pending_.erase(pendingIt);
        return;
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Flagged entries are skipped because a delegate removed and added again during one
        // dispatch has an old flagged entry besides its new one.
        if (entries_[i].delegate != delegate || entries_[i].removed) continue;
        if (depth_ > 0) {
            entries_[i].removed = true;
            needsErase_ = true;
        } else {
            entries_.erase(entries_.begin() + static_cast<long>(i));
        }
        return;
    }
}

void KeypadDispatcher::removeAllDelegates() {
    pending_.clear();
    if (depth_ > 0) {
        for (Entry& entry : entries_)
            entry.removed = true;
        needsErase_ = true;
    } else {
        entries_.clear();
    }
}

bool KeypadDispatcher::isDelegateRegistered(const KeypadDelegate* delegate) const {
    if (!delegate) return false;
    if (std::find(pending_.begin(), pending_.end(), delegate) != pending_.end()) return true;
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.delegate == delegate && !e.removed; });
}

size_t KeypadDispatcher::getDelegateCount() const {
    size_t count = pending_.size();
    for (const Entry& entry : entries_) {
        if (!entry.removed) ++count;
    }
    return count;
}

// The flag is read just before each call, so a removal made by an earlier delegate takes effect
// within the same key.
template <class Call>
void KeypadDispatcher::dispatch(Call call) {
    ++depth_;
    // Entries added meanwhile wait in pending_, so the count cannot grow under us.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].removed) call(entries_[i].delegate);
    }
    // A key sent from inside a callback raises depth_ to 2; its end brings it back to 1 and leaves
    // the list alone, since the outer loop is still indexing it.
    if (--depth_ == 0) flush();
}

// Erases first, then appends. If A, ahead of B, removes and re-adds itself during a key, the list
// A, B becomes B, A.
void KeypadDispatcher::flush() {
    if (needsErase_) {
        needsErase_ = false;
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const Entry& e) { return e.removed; }),
                       entries_.end());
    }
    for (KeypadDelegate* delegate : pending_)
        entries_.push_back(Entry{delegate, false});
    pending_.clear();
}

void KeypadDispatcher::dispatchBackKey() {
    dispatch([](KeypadDelegate* delegate) { delegate->keyBackClicked(); });
}

void KeypadDispatcher::dispatchMenuKey() {
    dispatch([](KeypadDelegate* delegate) { delegate->keyMenuClicked(); });
}

}  // namespace engine
