// The notification centre. A post works on a snapshot of the matching observers, each kept
// alive by shared ownership, so callbacks may add or remove observers (themselves included).
#include "engine/events/NotificationCenter.h"

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"

#include <algorithm>

namespace engine {

// Keeps a flat list of registrations in the order they were added and hands each named post to
// those whose name and sender filter match. A registration is a shared record, held by the list
// and by any post in progress; its removed flag is how a removal reaches a post that has already
// copied its targets. There is no lock, so calls from different threads must not overlap.
NotificationCenter* NotificationCenter::getInstance() {
    static NotificationCenter* instance = new NotificationCenter();
    return instance;
}

void NotificationCenter::addObserver(const void* observer, Callback callback,
                                     const std::string& name, const Ref* sender) {
    if (!observer || !callback || name.empty()) {
        ENGINE_LOGW("notify", "addObserver: %s",
                    !observer   ? "no observer given"
                    : !callback ? "no callback given"
                                : "no notification name given");
        return;
    }
    // The sender is not part of the key: registering the same observer and name with another
    // sender keeps the first sender and callback.
    if (isObserving(observer, name)) {
        ENGINE_LOGD("notify", "addObserver: already observing \"%s\"", name.c_str());
        return;
    }
    auto entry = std::make_shared<Observer>();
    entry->observer = observer;
    entry->name = name;
    entry->sender = sender;
    entry->callback = std::move(callback);
    observers_.push_back(std::move(entry));
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    auto it = std::find_if(observers_.begin(), observers_.end(), [&](const auto& o) {
        return o->observer == observer && o->name == name;
    });
    if (it == observers_.end()) return;
    (*it)->removed = true;
    observers_.erase(it);
}

size_t NotificationCenter::removeAllObservers(const void* observer) {
    size_t removed = 0;
    auto keep = std::remove_if(observers_.begin(), observers_.end(), [&](const auto& o) {
        if (o->observer != observer) return false;
        o->removed = true;
        ++removed;
        return true;
    });
    observers_.erase(keep, observers_.end());
    return removed;
}

void NotificationCenter::postNotification(const std::string& name, Ref* object) {
    std::vector<std::shared_ptr<Observer>> targets;
    for (const auto& o : observers_) {
        // A null sender takes every post of the name; a set one also rejects posts that carry no
        // object.
        if (o->name == name && (!o->sender || o->sender == object)) targets.push_back(o);
    }
    if (targets.empty()) return;
    // The object outlives the post even if an observer drops the last other reference.
    RefPtr<Ref> keep(object);
    for (const auto& o : targets) {
        // Tested just before each call: if the first callback removes the second observer, the
        // second is skipped although the snapshot still holds it.
        if (!o->removed) o->callback(object);
    }
}

bool NotificationCenter::isObserving(const void* observer, const std::string& name) const {
    return std::any_of(observers_.begin(), observers_.end(),
                       [&](const auto& o) { return o->observer == observer && o->name == name; });
}

void NotificationCenter::reset() {
    // Marked before the list is cleared, so a post that is calling reset from a callback stops
    // there.
    for (auto& o : observers_)
        o->removed = true;
    observers_.clear();
}

}  // namespace engine
