// Message boxes: the host's reset / addBtn / show sequence, the sequence registry that hands
// each answer to the handler that showed the box, and answers that must not arrive.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/bridge/MoxGameMsgBox.h"
#include "FakeHost.h"

namespace {

using bridge::HostArgs;
using bridge::HostValue;

// Drives the shared MoxGameMsgBox against a fake host and checks both directions of the exchange.
// Showing a box goes out as a row of recorded host calls and returns a sequence id; the test then
// plays the host, passing that id and a button index to an entry point, and the answer lands in
// the handler's list. The box and its id counter outlive a single test, so ids are compared with
// values read during the test and not with fixed numbers.
struct Answer {
    int32_t userId;
    int32_t button;
    std::string text;
    bool input;
};

// Keeps the answers of both callbacks in one list in order of arrival; the input flag tells which
// callback delivered each one.
class RecordingHandler : public MoxGameMsgBoxHandler {
public:
    void onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) override {
        answers.push_back({userId, buttonIndex, "", false});
    }
    void onMoxGameMsgInputBoxResult(int32_t userId, int32_t buttonIndex,
                                    const std::string& text) override {
        answers.push_back({userId, buttonIndex, text, true});
    }
    std::vector<Answer> answers;
};

// GoogleTest builds a new fixture for each test, so every test has its own installed host with an
// empty call list, while box points to the same object throughout.
class MsgBoxTest : public ::testing::Test {
protected:
    MoxGameMsgBox* box = MoxGameMsgBox::sharedInstance();
    fakehost::FakeHost host;
};

TEST_F(MsgBoxTest, ShowResetsAddsEachButtonThenShowsWithTheNextSequenceId) {
    RecordingHandler handler;
    // Read before showing, because earlier tests in the same process may have moved the counter
    // on.
    const int32_t before = MoxGameMsgBox::g_iCurrentSeqId;
    // The closing nullptr ends the button list, so "Yes" and "No" make exactly two addBtn calls.
    const int32_t seq = box->show(&handler, 5, "Title", "Message", "Yes", "No", nullptr);

    EXPECT_EQ(seq, before + 1);
    EXPECT_EQ(MoxGameMsgBox::g_iCurrentSeqId, seq);
    EXPECT_EQ(host.callNames(),
              (std::vector<std::string>{"MoxGameMsgBox.reset", "MoxGameMsgBox.addBtn",
                                        "MoxGameMsgBox.addBtn", "MoxGameMsgBox.showMsgBox"}));
    // Index 0 is the reset, so the buttons start at index 1.
    EXPECT_EQ(host.calls()[1].args, HostArgs{HostValue::ofText("Yes")});
    EXPECT_EQ(host.calls()[2].args, HostArgs{HostValue::ofText("No")});
    EXPECT_EQ(host.calls()[3].args,
              (HostArgs{HostValue::ofText("Title"), HostValue::ofText("Message"),
                        HostValue::ofInt(seq), HostValue::ofInt(5)}));

    // The host answers with the sequence id alone; user id 5 has to come back from what show
    // registered under that id.
    host.onMoxGameMsgBoxResult(seq, 1);
    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_EQ(handler.answers[0].userId, 5);
    EXPECT_EQ(handler.answers[0].button, 1);
}

TEST_F(MsgBoxTest, BoxesInARowAreAnsweredIndependentlyAndOnlyOnce) {
    RecordingHandler handler;
    const int32_t first = box->show(&handler, 10, "A", "a", "OK", nullptr);
    const int32_t second = box->show(&handler, 20, "B", "b", "OK", "Cancel", nullptr);
    EXPECT_EQ(second, first + 1);

    host.onMoxGameMsgBoxResult(first, 0);
    host.onMoxGameMsgBoxResult(first, 0);         // a second answer for the same box is ignored
    host.onMoxGameMsgBoxResult(first + 1000, 0);  // never shown
    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_EQ(handler.answers[0].userId, 10);

    // Passing false leaves the entry registered: the answer sent next still reaches the handler.
    EXPECT_EQ(box->getSeqId2Info(second, false).second, 20);
    host.onMoxGameMsgBoxResult(second, 1);
    ASSERT_EQ(handler.answers.size(), 2u);
    EXPECT_EQ(handler.answers[1].userId, 20);
    EXPECT_EQ(handler.answers[1].button, 1);
    // Once answered, the id looks up as a null handler and user id -1.
    EXPECT_EQ(box->getSeqId2Info(second, false),
              std::make_pair(static_cast<MoxGameMsgBoxHandler*>(nullptr), -1));
}

TEST_F(MsgBoxTest, InputBoxShowsTheInputFormAndHandsBackTheText) {
    RecordingHandler handler;
    const int32_t seq = box->showInputBox(&handler, 3, "Name", "Type it", "OK", nullptr);
    EXPECT_EQ(host.callNames().back(), "MoxGameMsgBox.showMsgInputBox");

    // The explicit length 3 keeps the zero byte, where a plain C string would end after "J". With
    // the four bytes of one UTF-8 character the text is 7 bytes long, and all of them must arrive.
    const std::string text = std::string("J\0o", 3) + "\xF0\x9F\x98\x80";
    host.onMoxGameMsgInputBoxResult(seq, 0, text);
    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_TRUE(handler.answers[0].input);
    EXPECT_EQ(handler.answers[0].userId, 3);
    EXPECT_EQ(handler.answers[0].text, text);
}

TEST_F(MsgBoxTest, NoButtonsMeansNoAddBtn) {
    RecordingHandler handler;
    box->show(&handler, 1, "T", "M", nullptr, nullptr);
    EXPECT_EQ(host.callNames(),
              (std::vector<std::string>{"MoxGameMsgBox.reset", "MoxGameMsgBox.showMsgBox"}));
}

TEST_F(MsgBoxTest, AnAnswerAfterTheHandlerIsDestroyedNeverReachesIt) {
    RecordingHandler survivor;
    auto gone = std::make_unique<RecordingHandler>();
    // Two boxes wait on the same handler, so its destruction has to drop every entry it owns and
    // not just one.
    const int32_t a = box->show(gone.get(), 1, "T", "M", "OK", nullptr);
    const int32_t b = box->show(gone.get(), 2, "T", "M", "OK", nullptr);
    const int32_t c = box->show(&survivor, 3, "T", "M", "OK", nullptr);
    gone.reset();

    host.onMoxGameMsgBoxResult(a, 0);
    // Answers b through the input entry point, so both result paths are tried with an id whose
    // handler is gone.
    host.onMoxGameMsgInputBoxResult(b, 0, "x");
    host.onMoxGameMsgBoxResult(c, 0);
    ASSERT_EQ(survivor.answers.size(), 1u);
    EXPECT_EQ(survivor.answers[0].userId, 3);
}

}  // namespace
