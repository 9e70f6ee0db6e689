// Named notifications to observers (the app's lifecycle events "come_to_background" and friends).
// One per process. Observers are identified by an address (an object or any pointer) and a name;
// they are not retained and must remove themselves before they go.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Ref;

class NotificationCenter {
public:
    using Callback = std::function<void(Ref* object)>;

    static NotificationCenter* getInstance();

    // Calls `callback` for every post of `name`; with a sender filter, only for posts whose
    // object is that sender. One registration per (observer, name): a second one is ignored.
    void addObserver(const void* observer, Callback callback, const std::string& name,
                     const Ref* sender = nullptr);
    void removeObserver(const void* observer, const std::string& name);
    // Answers how many registrations were removed.
    size_t removeAllObservers(const void* observer);
    // Calls the observers of `name` in the order they registered. Observers removed during the
    // post are not called afterwards; observers added during it wait for the next post.
    void postNotification(const std::string& name, Ref* object = nullptr);

    bool isObserving(const void* observer, const std::string& name) const;
    size_t getObserverCount() const { return observers_.size(); }
    // Forgets every observer (tests).
    void reset();

    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

private:
    NotificationCenter() = default;

    struct Observer {
        const void* observer = nullptr;
        std::string name;
        const Ref* sender = nullptr;
        Callback callback;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Observer>> observers_;
};

}  // namespace engine
