// Sharing the framed photo: the target of each button by store, language and the Google+
// setting, the gate and its answers, the installed check and the texts with their defaults.
#include "camera_fixture.h"

#include "Classes/app/R.h"
#include "Classes/menu/PopupKidsLock.h"

namespace {

using namespace camera_test;

// Runs the share menu of CameraCaptureScene against the fake host. A test loads settings where it
// needs them, starts the scene with runCapture, calls a button handler or the gate's answer
// handler, and then reads the recorded host calls through shares and eventsNamed.
class ShareTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        // Installed is the default answer here, so a share that passes the gate goes on to
        // shareImage. The test for a missing app replaces this answer with false.
        host_.answerAlways("ShareHelper.checkShareTarget", HostValue::ofBool(true));
    }
    // The reset comes first so that a second call in one test starts from a fresh DataManager. The
    // members are raw JSON that follows an empty album_list.
    void settings(const std::string& members) {
        DataManager::shareInstance()->resetState();
        DataManager::shareInstance()->parseData(content_test::catalogue({}, members));
    }
    // Key and value go in unescaped, so a quote or a backslash in either would break the JSON.
    static std::string setting(const char* key, const char* value) {
        return strutil::format("{\"k\": \"%s\", \"v\": \"%s\"}", key, value);
    }
    void settingsList(const std::vector<std::string>& entries) {
        std::string list;
        for (const std::string& e : entries)
            list += (list.empty() ? "" : ", ") + e;
        settings("\"config\": [" + list + "]");
    }
    // Searches the direct children of the scene. Null means that no gate is up, which is how the
    // tests tell whether a click was stopped.
    PopupKidsLock* gate(CameraCaptureScene* scene) {
        for (engine::Node* child : scene->getChildren()) {
            if (auto* popup = dynamic_cast<PopupKidsLock*>(child)) return popup;
        }
        return nullptr;
    }
    // Joins argument 0, the target number, with argument 2, the text. Argument 1 is the photo
    // path, which the last test checks by itself.
    std::vector<std::string> shares() const {
        std::vector<std::string> out;
        for (const auto& call : host_.callsTo("ShareHelper.shareImage"))
            out.push_back(std::to_string(call.args[0].asInt()) + ":" + call.args[2].text());
        return out;
    }
    // A prefix is enough because an event carries its parameters after its name, and
    // "share_kidslock" finds the cancel, fail and succ outcomes together.
    std::vector<std::string> eventsNamed(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : host_.events())
            if (strutil::startsWith(e, prefix)) out.push_back(e);
        return out;
    }
};

// The four columns are buttons 1 to 4. For store 2 in Korean, button 2 gives 3, and button 4 gives
// 2 without Google+ but 4 with it. Store 2 in Chinese gives 5 and 2 there although the setting is
// on. The "KO" row shows that the case of the language code does not matter.
TEST_F(ShareTest, TargetsByStoreLanguageAndGooglePlus) {
    struct Case {
        int store;
        const char* language;
        bool googlePlus;
        int targets[4];
    } cases[] = {
        {2, "ko", false, {6, 3, 0, 2}}, {2, "KO", true, {6, 3, 0, 4}},
        {2, "zh", true, {6, 5, 0, 2}},  {1, "en", true, {6, 0, 2, 4}},
        {2, "fr", false, {6, 0, 2, 1}}, {0, "ja", false, {6, 0, 2, 1}},
        {4, "en", true, {6, 5, 0, 2}},  {5, "ko", true, {6, 5, 0, 2}},
        {6, "ja", false, {6, 5, 0, 2}},
    };
    for (const Case& c : cases) {
        for (int button = 1; button <= 4; ++button) {
            EXPECT_EQ(CameraCaptureScene::shareTargetFor(button, c.store, c.language, c.googlePlus),
                      c.targets[button - 1])
                << "store " << c.store << " " << c.language << " G+ " << c.googlePlus << " button "
                << button;
        }
    }
}

TEST_F(ShareTest, TextsFromTheCatalogueWithTheirDefaults) {
    const std::string message = "Time to have fun with Numbaroo";
    const std::string tags = "#TUMBO #NumbarooTag #KidsGame #KidsApp #KidsSongs";
    // A catalogue with an unrelated member and no config, so each text below comes from the
    // defaults.
    settings("\"x\": 0");
    EXPECT_EQ(CameraCaptureScene::shareTextFor(1),
              message + " " + tags + " " + CameraCaptureScene::defaultShareLink(1));
    // Target 5 closes each tag with a second #, so "#TUMBO" becomes "#TUMBO#". Target 6 takes no
    // tags.
    EXPECT_EQ(CameraCaptureScene::shareTextFor(5),
              message + " #TUMBO# #NumbarooTag# #KidsGame# #KidsApp# #KidsSongs# " +
                  CameraCaptureScene::defaultShareLink(5));
    EXPECT_EQ(CameraCaptureScene::shareTextFor(6),
              message + " " + CameraCaptureScene::defaultShareLink(6));
    // Targets run from 0 to 6. A number on either side of that range gives an empty text.
    EXPECT_EQ(CameraCaptureScene::shareTextFor(7), "");
    EXPECT_EQ(CameraCaptureScene::shareTextFor(-1), "");
    // Seven different links of our own.
    std::set<std::string> links;
    // The set drops duplicates, so its size is 7 only if no two targets share a link.
    for (int t = 0; t < 7; ++t)
        links.insert(CameraCaptureScene::defaultShareLink(t));
    EXPECT_EQ(links.size(), 7u);

    PlioUtil::setCurrentLanguageCode("ko");
    settingsList({setting("shareMsg-KO", "msg"), setting("kakaostorymsg", "story"),
                  setting("instaTag-KO", ""), setting("shareurl_instagram-KO", "L"),
                  setting("shareurl_kakaostory-KO", "K")});
    // An empty tag entry counts as set and does not bring the default tags back. The spaces on
    // both sides of it stay: "msg", space, nothing, space, "L".
    EXPECT_EQ(CameraCaptureScene::shareTextFor(2), "msg  L");
    // Target 3 takes kakaostorymsg instead of shareMsg-KO, although that entry has no language
    // suffix.
    EXPECT_EQ(CameraCaptureScene::shareTextFor(3), "story K");
    // No link is configured for target 0, so the catalogue's message is joined to the default
    // link.
    EXPECT_EQ(CameraCaptureScene::shareTextFor(0),
              "msg " + std::string(CameraCaptureScene::defaultShareLink(0)));
}

// Locked is the default: a missing key gates the share. A key that is present gates it when its
// value is "true" in any case, so the empty text and "yes" let the share through.
TEST_F(ShareTest, GateStandsBeforeTheShareWheneverTheCatalogueAsks) {
    struct Case {
        const char* lock;  // none: not in the catalogue
        bool gated;
    } cases[] = {{nullptr, true},  {"true", true}, {"TRUE", true}, {"tRuE", true},
                 {"false", false}, {"", false},    {"yes", false}};
    for (const Case& c : cases) {
        // The host is shared by the rows, so the calls of one row must not be counted in the next.
        host_.clearCalls();
        // The row without a lock still writes an unrelated entry, so the config exists and just
        // the key is missing.
        settingsList(c.lock ? std::vector<std::string>{setting("lock_share", c.lock)}
                            : std::vector<std::string>{setting("x", "y")});
        CameraCaptureScene* scene = runCapture(1);
        scene->onClickShareMore3Btn(nullptr);
        frames(1);
        EXPECT_EQ(gate(scene) != nullptr, c.gated) << (c.lock ? c.lock : "(none)");
        EXPECT_EQ(shares().size(), c.gated ? 0u : 1u) << (c.lock ? c.lock : "(none)");
        // The target is set even when the gate stops the click.
        EXPECT_EQ(scene->getShareTarget(), 2);
        // Each row runs a scene of its own, so the director is reset before the next runCapture.
        engine::Director::getInstance()->reset();
    }
}

// The key is matched exactly: "review" and "Share" neither share nor log, even on success. A
// failed answer to "share" is logged as cancel or fail by its cancelled flag.
TEST_F(ShareTest, GateAnswersShareOnlyOnSuccessAndLogTheOutcome) {
    CameraCaptureScene* scene = runCapture(1);
    // The click chooses the target before the answers arrive. The loop then calls the answer
    // handler directly, so one scene can serve all rows.
    scene->onClickShareMore1Btn(nullptr);
    struct Case {
        const char* key;
        bool success, cancelled;
        const char* event;  // none: nothing logged
        size_t shares;
    } cases[] = {
        {"review", true, false, nullptr, 0},
        {"Share", true, false, nullptr, 0},
        {"share", false, true, "share_kidslock_cancel", 0},
        {"share", false, false, "share_kidslock_fail", 0},
        {"share", true, false, "share_kidslock_succ", 1},
    };
    for (const Case& c : cases) {
        host_.clearCalls();
        scene->onPopupKidsLockResult(c.key, c.success, c.cancelled);
        EXPECT_EQ(shares().size(), c.shares) << c.key << c.success << c.cancelled;
        const std::vector<std::string> gates = eventsNamed("share_kidslock");
        EXPECT_EQ(gates, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
    }
}

TEST_F(ShareTest, MissingAppGetsItsToastAndEveryTryIsCounted) {
    // With the gate off, a click goes straight to the installed check.
    settingsList({setting("lock_share", "false")});
    host_.answerAlways("ShareHelper.checkShareTarget", HostValue::ofBool(false));
    CameraCaptureScene* scene = runCapture(1);
    scene->onClickShareMore2Btn(nullptr);  // Facebook in English
    EXPECT_TRUE(shares().empty());
    EXPECT_EQ(host_.messages("toast"),
              std::vector<std::string>{R::text("fb_notinstalled_for_aos")});
    // The try is counted although no share followed.
    EXPECT_EQ(eventsNamed("shareTryCount"), std::vector<std::string>{"shareTryCount ShareType=fb"});
    // Any other app is offered by the host without a check.
    host_.clearCalls();
    // The host still answers false to the installed check, so this share can succeed only because
    // the check is not asked.
    scene->onClickShareMore1Btn(nullptr);
    EXPECT_EQ(callCount("ShareHelper.checkShareTarget"), 0u);
    ASSERT_EQ(shares().size(), 1u);
    EXPECT_EQ(eventsNamed("shareTryCount"),
              std::vector<std::string>{"shareTryCount ShareType=etc"});
    const auto call = host_.callsTo("ShareHelper.shareImage")[0];
    EXPECT_EQ(call.args[1].text(), scene->getSavedPhotoPath());
    // The menu stays for another try.
    EXPECT_EQ(running(), scene);
}

}  // namespace
