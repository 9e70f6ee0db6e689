// Autorelease pools: objects handed over with autorelease() are released when the pool drains.
// The director drains the innermost pool at the end of every frame; a PoolScope opens a nested
// pool for code (tests, tools, loaders) that makes many objects outside the frame loop.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Ref;

class AutoreleasePool {
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void add(Ref* obj);
    // Releases every object added so far; objects autoreleased during the drain stay for the
    // next one.
    void drain();
    bool contains(const Ref* obj) const;
    size_t size() const { return objects_.size(); }

    // The innermost pool; a process-wide bottom pool always exists.
    static AutoreleasePool& current();

private:
    std::vector<Ref*> objects_;
};

// A nested pool for a block of code; it drains when the scope ends.
class PoolScope {
public:
    PoolScope() = default;
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;
    AutoreleasePool& pool() { return pool_; }

private:
    AutoreleasePool pool_;
};

}  // namespace engine
