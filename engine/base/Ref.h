// Intrusive reference counting, the object model of every engine and app object.
// A new object holds one reference; autorelease() hands that reference to the current pool.
#pragma once

#include <cassert>
#include <new>
#include <utility>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain() { ++refCount_; }
    // Deletes the object when the last reference goes. Inline: a visit retains and releases
    // every node it draws.
    void release() {
        assert(refCount_ > 0 && "release of a dead object");
        if (--refCount_ == 0) delete this;
    }
    // Gives one reference to the current autorelease pool, which releases it when drained.
    Ref* autorelease();
    unsigned referenceCount() const { return refCount_; }

protected:
    Ref() = default;

private:
    unsigned refCount_ = 1;
};

inline void safeRetain(Ref* obj) {
    if (obj) obj->retain();
}
inline void safeRelease(Ref* obj) {
    if (obj) obj->release();
}

// The class-wide create convention: construct, autorelease, initialise; none when init fails
// (the pool then frees the object at the end of the frame).
template <class T, class Init>
T* createWith(Init&& init) {
    T* obj = new (std::nothrow) T();
    if (!obj) return nullptr;
    obj->autorelease();
    return init(obj) ? obj : nullptr;
}

template <class T, class... Args>
T* createObject(Args&&... args) {
    return createWith<T>([&](T* obj) { return obj->init(std::forward<Args>(args)...); });
}

}  // namespace engine
