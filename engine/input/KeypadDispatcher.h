// Back-key (and menu-key) dispatch: every registered delegate in registration order.
// Registering and removing during a dispatch is safe: a delegate removed meanwhile is not called,
// one added meanwhile is called from the next key on.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/input/TouchDelegate.h"

namespace engine {

class KeypadDispatcher {
public:
    KeypadDispatcher() = default;
    KeypadDispatcher(const KeypadDispatcher&) = delete;
    KeypadDispatcher& operator=(const KeypadDispatcher&) = delete;

    // Delegates are not retained: each removes itself before it goes.
    void addDelegate(KeypadDelegate* delegate);
    void removeDelegate(KeypadDelegate* delegate);
    void removeAllDelegates();
    bool isDelegateRegistered(const KeypadDelegate* delegate) const;
    size_t getDelegateCount() const;

    void dispatchBackKey();
    void dispatchMenuKey();

private:
    struct Entry {
        KeypadDelegate* delegate = nullptr;
        bool removed = false;
    };
    template <class Call>
    void dispatch(Call call);
    void flush();

    std::vector<Entry> entries_;
    std::vector<KeypadDelegate*> pending_;
    int depth_ = 0;
    bool needsErase_ = false;
};

}  // namespace engine
