// RefPtr<T>: a retained handle for objects that outlive the current frame.
#pragma once

#include <cstddef>
#include <utility>

#include "engine/base/Ref.h"

namespace engine {

// Owns one reference for as long as it points at an object: construction from a pointer or a copy
// retains, destruction releases, and a move hands the reference over with the count unchanged. A
// raw pointer passed in gains a second reference, so the one a new object starts with must still
// be released or autoreleased.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* ptr) : ptr_(ptr) { safeRetain(ptr_); }
    RefPtr(const RefPtr& other) : ptr_(other.ptr_) { safeRetain(ptr_); }
    RefPtr(RefPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    template <class U>
    RefPtr(const RefPtr<U>& other) : ptr_(other.get()) {
        safeRetain(ptr_);
    }
    ~RefPtr() { safeRelease(ptr_); }

    RefPtr& operator=(const RefPtr& other) {
        reset(other.ptr_);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept {
        // Without this check a self-move would null ptr_ and release the object it held.
        if (this != &other) {
            T* old = ptr_;
            ptr_ = other.ptr_;
            other.ptr_ = nullptr;
            safeRelease(old);
        }
        return *this;
    }
    RefPtr& operator=(T* ptr) {
        reset(ptr);
        return *this;
    }

    // Retains the new object before releasing the old one, so self-assignment is safe.
    void reset(T* ptr = nullptr) {
        safeRetain(ptr);
        // ptr_ is switched before the release, which may run a destructor that reads this handle.
        T* old = ptr_;
        ptr_ = ptr;
        safeRelease(old);
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    operator T*() const { return ptr_; }

private:
    T* ptr_ = nullptr;
};

}  // namespace engine
