// Permissions: answers reach handlers only through the engine queue, in request order, and
// never after the handler cancelled or went away.
#include "engine/platform/Permissions.h"

#include "engine/base/TaskQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using engine::PermissionKind;
using engine::PermissionRequest;
using engine::Permissions;

namespace {

// Drives Permissions from request to answer with recording doubles at both ends. A request goes to
// the backend if one is set, an answer carrying the same id comes back, and the handler hears of
// it when the task queue is drained. The tests therefore look at the handler both before and after
// drain(). Answers are matched to requests by id and, for equal ids, by age.
struct Answer {
    int32_t id;
    PermissionKind kind;
    bool option;
    bool granted;
    bool secondFlag;
};

class RecordingHandler : public engine::PermissionResultHandler {
public:
    void onRequestPermissionResult(const PermissionRequest& request, bool granted,
                                   bool secondFlag) override {
        answers.push_back({request.requestId, request.kind, request.option, granted, secondFlag});
    }
    std::vector<Answer> answers;
};

// Stores the request and gives no answer, so a test decides when, in what order and from which
// thread answer() is called.
class RecordingBackend : public engine::PermissionBackend {
public:
    void requestPermission(const PermissionRequest& request) override { asked.push_back(request); }
    std::vector<PermissionRequest> asked;
};

class PermissionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Permissions::resetInstance();
        perms()->setTaskQueue(&queue_);
    }
    // TearDown runs before the fixture's members are destroyed, so the singleton that was given
    // &queue_ is reset while the queue still exists.
    void TearDown() override { Permissions::resetInstance(); }
    Permissions* perms() { return Permissions::getInstance(); }

    engine::TaskQueue queue_;
};

TEST_F(PermissionsTest, DesktopGrantsThroughTheQueue) {
    RecordingHandler handler;
    // No backend is set here, and that is the case in which the request is granted without anyone
    // calling answer().
    ASSERT_TRUE(perms()->request(4660, PermissionKind::Camera, false, &handler));
    // Never from inside request(): the caller may not be ready for a re-entrant answer.
    EXPECT_TRUE(handler.answers.empty());
    queue_.drain();
    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_EQ(handler.answers[0].id, 4660);
    EXPECT_EQ(handler.answers[0].kind, PermissionKind::Camera);
    EXPECT_TRUE(handler.answers[0].granted);
    EXPECT_EQ(perms()->pendingCount(), 0u);
}

TEST_F(PermissionsTest, AnswerFromAnotherThreadArrivesOnDrain) {
    RecordingBackend backend;
    perms()->setBackend(&backend);
    RecordingHandler handler;
    perms()->request(22136, PermissionKind::StorageWrite, true, &handler);
    ASSERT_EQ(backend.asked.size(), 1u);
    EXPECT_TRUE(backend.asked[0].option);

    // The join makes the next check certain: answer() has returned by then, so an empty list shows
    // that the answer is waiting in the queue. The two flags differ, so swapping them would fail
    // the test.
    std::thread host([] { Permissions::getInstance()->answer(22136, false, true); });
    host.join();
    EXPECT_TRUE(handler.answers.empty());
    queue_.drain();
    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_EQ(handler.answers[0].kind, PermissionKind::StorageWrite);
    EXPECT_TRUE(handler.answers[0].option);
    EXPECT_FALSE(handler.answers[0].granted);
    EXPECT_TRUE(handler.answers[0].secondFlag);
}

TEST_F(PermissionsTest, SameIdIsAnsweredInRequestOrder) {
    RecordingBackend backend;
    perms()->setBackend(&backend);
    RecordingHandler first, second;
    perms()->request(7, PermissionKind::StorageWrite, false, &first);
    perms()->request(7, PermissionKind::StorageWrite, true, &second);
    // Both requests carry id 7, so only their order tells them apart: false belongs to the first
    // handler and true to the second.
    perms()->answer(7, false);
    perms()->answer(7, true);
    queue_.drain();
    ASSERT_EQ(first.answers.size(), 1u);
    ASSERT_EQ(second.answers.size(), 1u);
    EXPECT_FALSE(first.answers[0].granted);
    EXPECT_TRUE(second.answers[0].granted);
}

TEST_F(PermissionsTest, CancelledOrDestroyedHandlersAreNotCalled) {
    RecordingBackend backend;
    perms()->setBackend(&backend);
    RecordingHandler kept;
    auto leaving = std::make_unique<RecordingHandler>();
    perms()->request(1, PermissionKind::Camera, false, &kept);
    perms()->request(2, PermissionKind::Camera, false, leaving.get());
    perms()->request(3, PermissionKind::Camera, false, &kept);

    // Answers already queued when the handler goes away must still be dropped.
    perms()->answer(1, true);
    perms()->answer(2, true);
    perms()->answer(3, true);
    // All three answers are queued by now. Destroying the handler takes out request 2 and cancel()
    // takes out request 3, so the drain delivers only id 1 and logs two drops.
    leaving.reset();
    perms()->cancel(3);
    testing_support::LogCapture log;
    queue_.drain();
    ASSERT_EQ(kept.answers.size(), 1u);
    EXPECT_EQ(kept.answers[0].id, 1);
    EXPECT_EQ(log.count("dropped"), 2u);
    EXPECT_EQ(perms()->pendingCount(), 0u);
}

TEST_F(PermissionsTest, RequestWithoutHandlerIsRefused) {
    testing_support::LogCapture log;
    // A null handler is turned down at once: false is returned, one line is logged and nothing
    // stays pending.
    EXPECT_FALSE(perms()->request(5, PermissionKind::Camera, false, nullptr));
    EXPECT_EQ(perms()->pendingCount(), 0u);
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
