// Reference counting, autorelease pools and the retained containers.
#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/base/RefVector.h"
#include "engine/base/Value.h"

namespace {

// Counts destructor calls through a pointer to the test's own counter, which lets the tests see
// exactly when an object dies. They follow one reference from creation through pools, RefPtr and
// the containers, checking the count at each step. The counter is declared before the pools and
// holders, so it outlives them.
class Probe : public engine::Ref {
public:
    explicit Probe(int* deaths) : deaths_(deaths) {}
    ~Probe() override { ++*deaths_; }

private:
    int* deaths_;
};

TEST(RefTest, AutoreleasedObjectLivesUntilThePoolDrains) {
    int deaths = 0;
    engine::AutoreleasePool pool;
    auto* p = new Probe(&deaths);
    p->autorelease();
    p->retain();  // someone keeps it
    // The count is 2 here, one from new and one from retain(). The drain takes one back and leaves
    // 1.
    pool.drain();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(p->referenceCount(), 1u);
    p->release();
    EXPECT_EQ(deaths, 1);
}

TEST(RefTest, NestedPoolCollectsOnlyItsOwnObjects) {
    int deaths = 0;
    engine::AutoreleasePool outer;
    auto* a = new Probe(&deaths);
    a->autorelease();
    {
        // While this scope is open, autorelease() goes to its pool, so the second Probe dies at
        // the closing brace and the first waits for outer.drain().
        engine::PoolScope inner;
        (new Probe(&deaths))->autorelease();
        EXPECT_TRUE(outer.contains(a));
    }
    EXPECT_EQ(deaths, 1);
    outer.drain();
    EXPECT_EQ(deaths, 2);
}

TEST(RefTest, RefPtrRetainsAndSelfAssignmentIsSafe) {
    int deaths = 0;
    engine::RefPtr<Probe> held;
    {
        engine::PoolScope scope;
        auto* p = new Probe(&deaths);
        p->autorelease();
        held = p;
        // Releasing the old value before retaining the new one would be dangerous in general; the
        // count must stay at 2 until the scope ends.
        held = held.get();  // self-assignment must not free it
    }
    ASSERT_EQ(deaths, 0);
    EXPECT_EQ(held->referenceCount(), 1u);
    engine::RefPtr<Probe> copy = held;
    EXPECT_EQ(held->referenceCount(), 2u);
    held.reset();
    copy.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(RefTest, ContainersRetainAndReleaseTheirItems) {
    int deaths = 0;
    engine::PoolScope scope;
    auto* p = new Probe(&deaths);
    {
        engine::RefVector<Probe> list;
        list.pushBack(p);
        list.pushBack(p);
        // One reference from new and one for each of the two entries. Erasing drops a single
        // entry, and the map then brings the count back to 3.
        EXPECT_EQ(p->referenceCount(), 3u);
        EXPECT_TRUE(list.eraseObject(p));
        EXPECT_EQ(list.size(), 1u);
        engine::RefMap<std::string, Probe> map;
        map.insert("a", p);
        map.insert("a", p);  // replacing with itself keeps one reference
        EXPECT_EQ(p->referenceCount(), 3u);
    }
    EXPECT_EQ(p->referenceCount(), 1u);
    p->release();
    EXPECT_EQ(deaths, 1);
}

TEST(RefTest, CreateConventionGivesNoneWhenInitFails) {
    engine::PoolScope scope;
    struct Failing : engine::Ref {
        bool init(bool ok) { return ok; }
    };
    EXPECT_EQ(engine::createObject<Failing>(false), nullptr);
    Failing* ok = engine::createObject<Failing>(true);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(scope.pool().contains(ok));
    EXPECT_EQ(engine::String::create("x")->text(), "x");
    EXPECT_EQ(engine::Integer::create(7)->value(), 7);
}

}  // namespace
