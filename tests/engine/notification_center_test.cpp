// The notification centre: delivery by name and sender, and observers added or removed while a
// notification is being posted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Value.h"
#include "engine/events/NotificationCenter.h"

namespace {

using namespace engine;
using Log = std::vector<std::string>;

class NotificationCenterTest : public ::testing::Test {
protected:
    // The centre is shared by the whole process, and the observers' functions refer to the members
    // and locals of one test, so it is emptied before and after each test.
    void SetUp() override { center().reset(); }
    void TearDown() override { center().reset(); }
    NotificationCenter& center() { return *NotificationCenter::getInstance(); }

    PoolScope pool_;
    Log log_;
    // Just the addresses serve as identities; the values are not read.
    int a_ = 0, b_ = 0, c_ = 0;  // observer identities
};

TEST_F(NotificationCenterTest, DeliversByNameInRegistrationOrderAndFiltersBySender) {
    String* mine = String::create("mine");
    String* other = String::create("other");
    center().addObserver(
        &a_, [&](Ref* o) { log_.push_back(o ? "a got object" : "a"); }, "come_to_foreground");
    // Registered with a sender, so b hears posts that carry mine and no others; a gave no sender
    // and hears each post of its name.
    center().addObserver(
        &b_, [&](Ref*) { log_.push_back("b"); }, "come_to_foreground", mine);
    center().addObserver(
        &c_, [&](Ref*) { log_.push_back("c"); }, "come_to_background");
    // The same observer and name as the first registration, so it is ignored and "duplicate" does
    // not appear in the log.
    center().addObserver(
        &a_, [&](Ref*) { log_.push_back("duplicate"); }, "come_to_foreground");
    center().postNotification("come_to_foreground");
    center().postNotification("come_to_foreground", other);
    center().postNotification("come_to_foreground", mine);
    // The post without an object gives "a", the one from other gives "a got object", and the one
    // from mine gives "a got object" and then "b".
    EXPECT_EQ(log_, (Log{"a", "a got object", "a got object", "b"}));
    EXPECT_EQ(center().removeAllObservers(&a_), 1u);
    log_.clear();
    center().postNotification("come_to_foreground", mine);
    center().postNotification("come_to_background");
    EXPECT_EQ(log_, (Log{"b", "c"}));
}

TEST_F(NotificationCenterTest, RemovalAndAdditionDuringAPostAreSafe) {
    // a removes itself and b; it also adds c, which must wait for the next post.
    center().addObserver(
        &a_,
        [&](Ref*) {
            log_.push_back("a");
            // Removes the observer whose function is running, so the centre must keep that
            // function alive until it returns: the captures are still used below.
            center().removeObserver(&a_, "ping");
            center().removeObserver(&b_, "ping");
            center().addObserver(
                &c_, [&](Ref*) { log_.push_back("c"); }, "ping");
        },
        "ping");
    center().addObserver(
        &b_, [&](Ref*) { log_.push_back("b"); }, "ping");
    center().postNotification("ping");
    // b was registered when the post began but is skipped once removed, and c is not reached by
    // the post that added it.
    EXPECT_EQ(log_, (Log{"a"}));
    center().postNotification("ping");
    EXPECT_EQ(log_, (Log{"a", "c"}));
    EXPECT_FALSE(center().isObserving(&a_, "ping"));
    EXPECT_EQ(center().getObserverCount(), 1u);
}

TEST_F(NotificationCenterTest, PostedObjectOutlivesAnObserverThatDropsIt) {
    String* held = String::create("payload");
    held->retain();
    pool_.pool().drain();  // one reference left, owned by the observer below
    std::string seen;
    // Releases the last reference while the post is still going on. Without a reference held by
    // the post itself, the second observer would read a destroyed string.
    center().addObserver(
        &a_, [&](Ref* o) { static_cast<String*>(o)->release(); }, "drop");
    center().addObserver(
        &b_, [&](Ref* o) { seen = static_cast<String*>(o)->text(); }, "drop");
    center().postNotification("drop", held);
    EXPECT_EQ(seen, "payload");
}

}  // namespace
