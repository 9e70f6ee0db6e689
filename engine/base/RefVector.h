// Ordered containers of retained objects: RefVector<T> and RefMap<K, T>.
#pragma once

#include <algorithm>
#include <map>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

// Keeps one reference per stored slot, so an object added twice is retained twice and released
// once for each slot that goes. Null entries are allowed, because the retain and release helpers
// skip them. Removal takes the pointer out of the container before releasing it, since the release
// can run a destructor that comes back to the same container. The map applies the same rules to
// its values.
template <class T>
class RefVector {
public:
    using iterator = typename std::vector<T*>::const_iterator;

    RefVector() = default;
    RefVector(const RefVector& other) : items_(other.items_) { retainAll(); }
    // The references travel with the pointers, so nothing is retained here; other must end up
    // empty or its destructor would release them again.
    RefVector(RefVector&& other) noexcept : items_(std::move(other.items_)) {
        other.items_.clear();
    }
    RefVector& operator=(const RefVector& other) {
        if (this != &other) {
            // The copy retains the new items before the old ones, swapped into it, are released at
            // the end of this block, so an object in both lists survives.
            RefVector copy(other);
            swap(copy);
        }
        return *this;
    }
    RefVector& operator=(RefVector&& other) noexcept {
        if (this != &other) {
            clear();
            items_.swap(other.items_);
        }
        return *this;
    }
    ~RefVector() { clear(); }

    void pushBack(T* obj) {
        safeRetain(obj);
        items_.push_back(obj);
    }
    void insert(size_t index, T* obj) {
        safeRetain(obj);
        // An index past the end appends: with 3 items, insert(10, obj) lands at position 3.
        items_.insert(items_.begin() + static_cast<long>(std::min(index, items_.size())), obj);
    }
    // Removes the first occurrence; answers whether it was there.
    bool eraseObject(T* obj) {
        auto it = std::find(items_.begin(), items_.end(), obj);
        if (it == items_.end()) return false;
        items_.erase(it);
        // This may delete obj if the slot held the last reference. A second occurrence keeps its
        // own slot and reference.
        safeRelease(obj);
        return true;
    }
    void erase(size_t index) {
        // The index must be below size(); nothing checks it here, whereas at() throws.
        T* obj = items_[index];
        items_.erase(items_.begin() + static_cast<long>(index));
        safeRelease(obj);
    }
    void clear() {
        // Emptying items_ first means a destructor run by the loop sees an empty vector, and
        // anything it adds stays.
        std::vector<T*> old;
        old.swap(items_);
        for (T* obj : old)
            safeRelease(obj);
    }
    void swap(RefVector& other) { items_.swap(other.items_); }

    bool contains(const T* obj) const {
        return std::find(items_.begin(), items_.end(), obj) != items_.end();
    }
    // Answers -1 when absent; test for it before calling erase(), where it would convert to a huge
    // index.
    long indexOf(const T* obj) const {
        auto it = std::find(items_.begin(), items_.end(), obj);
        return it == items_.end() ? -1 : static_cast<long>(it - items_.begin());
    }
    T* at(size_t index) const { return items_.at(index); }
    T* operator[](size_t index) const { return items_[index]; }
    T* front() const { return items_.empty() ? nullptr : items_.front(); }
    T* back() const { return items_.empty() ? nullptr : items_.back(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    iterator begin() const { return items_.begin(); }
    iterator end() const { return items_.end(); }
    // This is the live vector, so adding or removing items during a loop over it can invalidate
    // the iterators.
    const std::vector<T*>& raw() const { return items_; }

    template <class Less>
    void stableSort(Less less) {
        std::stable_sort(items_.begin(), items_.end(), less);
    }

private:
    void retainAll() {
        for (T* obj : items_)
            safeRetain(obj);
    }
    std::vector<T*> items_;
};

template <class K, class T>
class RefMap {
public:
    RefMap() = default;
    RefMap(const RefMap& other) : items_(other.items_) {
        for (auto& kv : items_)
            safeRetain(kv.second);
    }
    RefMap& operator=(const RefMap& other) {
        if (this != &other) {
            RefMap copy(other);
            items_.swap(copy.items_);
        }
        return *this;
    }
    ~RefMap() { clear(); }

    // Retains the new value before releasing the one it replaces.
    void insert(const K& key, T* obj) {
        // Inserting the same object under its key again takes a count of 1 to 2 and back to 1, so
        // it is never deleted midway.
        safeRetain(obj);
        auto it = items_.find(key);
        if (it != items_.end()) {
            T* old = it->second;
            it->second = obj;
            safeRelease(old);
        } else {
            items_.emplace(key, obj);
        }
    }
    // Null means either no entry or a stored null. The result is not retained for the caller.
    T* find(const K& key) const {
        auto it = items_.find(key);
        return it == items_.end() ? nullptr : it->second;
    }
    bool erase(const K& key) {
        auto it = items_.find(key);
        if (it == items_.end()) return false;
        // Read before the erase, which invalidates the iterator.
        T* old = it->second;
        items_.erase(it);
        safeRelease(old);
        return true;
    }
    void clear() {
        std::map<K, T*> old;
        old.swap(items_);
        for (auto& kv : old)
            safeRelease(kv.second);
    }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    typename std::map<K, T*>::const_iterator begin() const { return items_.begin(); }
    typename std::map<K, T*>::const_iterator end() const { return items_.end(); }

private:
    std::map<K, T*> items_;
};

}  // namespace engine
