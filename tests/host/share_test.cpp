// Sharing and the permission answers on the desktop host: targets from the installed apps, one
// whole outbox entry per share (and none for a share that failed), the per-kind permission
// answers and their flags.
#include <gtest/gtest.h>

#include <json/json.h>

#include <filesystem>

#include "Classes/bridge/ShareHelper.h"
#include "engine/image/Image.h"
#include "engine/platform/Permissions.h"
#include "tests/host/HostFixture.h"

namespace host_test {
namespace {

namespace fs = std::filesystem;

// Keeps the results in the order they arrive, so comparing the whole vector checks both the values
// and how often the handler was called.
struct ShareEars : ShareHelperHandler {
    std::vector<int> results;
    void onShareImageResult(int32_t r) override { results.push_back(r); }
};

class ShareTest : public HostFixture {
protected:
    // A small real JPEG to share.
    std::string photo() {
        // 16 by 8 pixels at four bytes each make 512 bytes, each holding 200.
        std::vector<uint8_t> px(16 * 8 * 4, 200);
        // The name is appended without a separator, so dir_.path() has to end in one.
        const std::string path = dir_.path() + "merged_photo_file.jpg";
        EXPECT_TRUE(engine::Image::fromPixels(16, 8, px, false).saveJpeg(path));
        return path;
    }
    std::string outbox() const { return dir_.path() + "data/outbox"; }
    // Entries and anything else in the outbox.
    std::vector<std::string> outboxNames() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code passed in, a missing outbox gives an end iterator instead of an
        // exception. The list is then empty, the same as for an outbox that exists with nothing in
        // it.
        for (const auto& e : fs::directory_iterator(outbox(), ec))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before a test compares
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }

    ShareEars ears_;
};

TEST_F(ShareTest, TargetsAreTheInstalledAppsAndTheChooserIsAlwaysThere) {
    config_.installedApps = {{"com.instagram.android", {}}, {"com.kakao.story", {"kakaostory"}}};
    start();
    // The index is the target number. The two installed apps account for 2 and 3, while 6 is the
    // chooser and answers true without an app of its own.
    const bool expected[] = {false, false, true, true, false, false, true};
    for (int target = 0; target < 7; ++target)
        EXPECT_EQ(ShareHelper::sharedInstance()->checkShareTarget(target), expected[target])
            << target;
    // The numbers just outside 0 to 6 must answer false.
    EXPECT_FALSE(ShareHelper::sharedInstance()->checkShareTarget(7));
    EXPECT_FALSE(ShareHelper::sharedInstance()->checkShareTarget(-1));
}

TEST_F(ShareTest, EachShareIsOneWholeOutboxEntryWithANotice) {
    config_.installedApps = {{"com.twitter.android", {}}};
    start();
    const std::string image = photo();
    // Two spaces in a row, a link and three bytes outside ASCII would show up trimming or
    // re-encoding when the stored text is compared.
    const std::string text = "Time to have fun with Numbaroo  https://example.org/tw \xEC\x88\xAB";
    ShareHelper::sharedInstance()->shareImage(1, image, text, &ears_);
    ShareHelper::sharedInstance()->shareImage(6, image, "again", &ears_);
    // Both shares are asked for before this single update, and both results must be in after it.
    host().update();
    EXPECT_EQ(ears_.results, (std::vector<int>{0, 0}));
    // Entries are numbered from 0001 in the order of the calls. The helper lists everything in the
    // folder, so a leftover temporary file would fail this too.
    EXPECT_EQ(outboxNames(), (std::vector<std::string>{"0001", "0002"}));

    Json::Value doc;
    std::istringstream in(read("data/outbox/0001/share.json"));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &doc, nullptr));
    EXPECT_EQ(doc["target"].asInt(), 1);
    EXPECT_EQ(doc["name"].asString(), "Twitter");
    EXPECT_EQ(doc["text"].asString(), text);
    EXPECT_EQ(doc["source"].asString(), image);
    // The image name in share.json is relative to its entry folder. The copy is compared byte for
    // byte with the source, so a re-encoded picture would fail.
    EXPECT_EQ(read("data/outbox/0001/" + doc["image"].asString()), read("merged_photo_file.jpg"));

    // Stops the test on a wrong count, because the next lines index into the list.
    ASSERT_EQ(host().shares().size(), 2u);
    EXPECT_EQ(host().shares()[1].targetName, "Other");
    EXPECT_EQ(host().shares()[0].imagePath, outbox() + "/0001/image.jpg");
    EXPECT_EQ(host().shownTexts()[0], "Shared to Twitter: " + text);
    EXPECT_EQ(lines("data/shares.jsonl").size(), 2u);
}

TEST_F(ShareTest, AShareThatCannotBeMadeLeavesNoEntry) {
    config_.installedApps = {{"com.facebook.katana", {}}};
    start();
    const std::string image = photo();
    const std::string notPicture = dir_.write("notes.txt", "hello");
    // Result 1 stands for an app that is not installed; the other failures here, an unknown target
    // included, give 2.
    struct Case {
        int target;
        std::string path;
        int result;
    } cases[] = {
        {2, image, 1},                        // Instagram is not installed
        {0, dir_.path() + "missing.jpg", 2},  // no such file
        {0, notPicture, 2},                   // not a picture
        {0, dir_.path(), 2},                  // a folder
        {9, image, 2},                        // no such target
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison below demands exactly one result from this
        // share alone.
        ears_.results.clear();
        ShareHelper::sharedInstance()->shareImage(c.target, c.path, "text", &ears_);
        host().update();
        EXPECT_EQ(ears_.results, std::vector<int>{c.result}) << c.target << " " << c.path;
    }
    EXPECT_TRUE(outboxNames().empty());
    // Failed shares are still recorded, one for each of the five cases. What marks them as failed
    // is the empty entryDir checked next.
    EXPECT_EQ(host().shares().size(), 5u);
    for (const auto& s : host().shares())
        EXPECT_TRUE(s.entryDir.empty());
}

// Stores the request id beside the answer, so a test can tell which request was answered and in
// what order. The last flag is ignored.
struct Asker : engine::PermissionResultHandler {
    std::vector<std::pair<int, bool>> answers;
    void onRequestPermissionResult(const engine::PermissionRequest& r, bool granted,
                                   bool) override {
        answers.emplace_back(r.requestId, granted);
    }
};

TEST_F(ShareTest, EachKindOfPermissionFollowsItsOwnSetting) {
    using desktop_host::PermissionMode;
    // A kind found in the map overrides the global mode, and a kind that is absent falls back to
    // it. In the last row the global mode is Deny and only storage is granted, so camera is false
    // and storage true.
    struct Case {
        std::map<std::string, PermissionMode> kinds;
        PermissionMode global;
        bool camera, storage;
    } cases[] = {
        {{}, PermissionMode::Grant, true, true},
        {{{"camera", PermissionMode::Deny}}, PermissionMode::Grant, false, true},
        {{{"storage", PermissionMode::Deny}}, PermissionMode::Grant, true, false},
        {{{"storage", PermissionMode::Grant}}, PermissionMode::Deny, false, true},
    };
    for (const Case& c : cases) {
        config_.permissionKinds = c.kinds;
        config_.permissionMode = c.global;
        // This flag is a separate setting from permissionMode, so it is set to agree with it in
        // each pass; otherwise a Grant row's value would remain for the Deny row.
        config_.grantPermissions = c.global == PermissionMode::Grant;
        // Called in each pass after the settings are written, so that the host starts with this
        // row's values.
        start();
        // The requests hold a pointer to this object, so it has to outlive the update that comes
        // before the answers are read.
        Asker asker;
        engine::Permissions::getInstance()->request(4660, engine::PermissionKind::Camera, false,
                                                    &asker);
        engine::Permissions::getInstance()->request(22136, engine::PermissionKind::StorageWrite,
                                                    true, &asker);
        host().update();
        EXPECT_EQ(asker.answers,
                  (std::vector<std::pair<int, bool>>{{4660, c.camera}, {22136, c.storage}}));
        // The request and its option are in the records for scripts.
        const auto& r = host().records();
        // The camera request is recorded under the same method name, so the id picks out the
        // storage one. The method is tested first, so args[0] is read only on permission requests.
        auto asked = std::find_if(r.begin(), r.end(), [](const desktop_host::HostRecord& x) {
            return x.method == "requestPermission" && x.args[0].asInt() == 22136;
        });
        ASSERT_NE(asked, r.end());
        EXPECT_EQ(asked->args[1].text(), "storage");
        // This is the true passed as the third argument of the storage request.
        EXPECT_TRUE(asked->args[2].asBool());
    }
}

TEST_F(ShareTest, AskedKindsAreHeldAndAnsweredByKind) {
    config_.permissionKinds = {{"storage", desktop_host::PermissionMode::Ask}};
    start();
    Asker asker;
    // Storage is asked for first, yet only the camera has an answer after the update: a held
    // request does not block a later one.
    engine::Permissions::getInstance()->request(22136, engine::PermissionKind::StorageWrite, false,
                                                &asker);
    engine::Permissions::getInstance()->request(4660, engine::PermissionKind::Camera, false,
                                                &asker);
    host().update();
    // The camera is granted at once; storage waits for its answer.
    EXPECT_EQ(asker.answers, (std::vector<std::pair<int, bool>>{{4660, true}}));
    ASSERT_EQ(host().pendingPermissions().size(), 1u);
    // No camera request is waiting, so the answer is refused and the storage request stays pending
    // for the next line.
    EXPECT_FALSE(host().answerPermission("camera", true));
    EXPECT_TRUE(host().answerPermission("storage", false));
    // The refusal is looked for only after another update, as with the immediate answers.
    host().update();
    EXPECT_EQ(asker.answers.back(), (std::pair<int, bool>{22136, false}));
    EXPECT_TRUE(host().openBoxes().empty());
}

}  // namespace
}  // namespace host_test
