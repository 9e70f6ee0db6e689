// The shared helpers: store types, the device locale, popups over popups, the loading overlay
// and the hosted edition's message boxes.
#include "app_fixture.h"

#include "Classes/app/MoxGameMsgBoxCustom.h"
#include "Classes/app/PopupLoading.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "Classes/framework/PlioScene.h"
#include "engine/nodes/Scene.h"

namespace {

using namespace app_test;

// The helpers are called directly, and only the message box tests launch the app, because its
// settings decide which way a box takes. Popups and the loading overlay just need a scene run by
// the director. LocalUtil keeps their state, as well as the store found, in statics, so the order
// of calls within a test matters, and the fixture's reset separates the tests. Box answers are
// gathered by a small recording handler and compared as a complete list.
TEST_F(AppTest, StoreTypeIsTheFirstWordTheIdContains) {
    struct Case {
        const char* id;
        int type;
        const char* name;
    };
    // The words are tried in the order of their numbers: "x_google_xiaomi" contains two of them
    // and gets google, 2, before xiaomi, 4, is looked at.
    const Case cases[] = {{"numbaroo_appstore", 1, "appstore"},
                          {"x_google_xiaomi", 2, "google"},
                          {"amazon", 3, "amazon"},
                          {"cn_xiaomi", 4, "xiaomi"},
                          {"baidu_kids", 5, "baidu"},
                          {"qihoo360", 6, "qihoo360"}};
    for (const Case& c : cases) {
        LocalUtil::setAppCMSId(c.id);
        EXPECT_EQ(LocalUtil::getStoreType(), c.type) << c.id;
        EXPECT_EQ(LocalUtil::getStoreName(), c.name) << c.id;
    }
    // No word matches: the last store found stays.
    LocalUtil::resetState();
    // The capital G prevents a match, as the search is case-sensitive. Without the reset before
    // it, qihoo360 from the last row would still be reported.
    LocalUtil::setAppCMSId("Google");
    EXPECT_EQ(LocalUtil::getStoreType(), 0);
    EXPECT_EQ(LocalUtil::getStoreName(), "");
}

TEST_F(AppTest, DeviceLocaleTakesTheFirstPreferredLanguage) {
    struct Case {
        const char* preferred;
        const char* locale;
    };
    // The tag is cut to its language part, pt-BR to pt, but exactly zh-TW gives en. The longer
    // zh-Hant-TW is not that exception and becomes zh.
    for (const Case& c : {Case{"zh-TW", "en"}, Case{"zh-CN", "zh"}, Case{"ko", "ko"},
                          Case{"pt-BR", "pt"}, Case{"zh-Hant-TW", "zh"}, Case{"ja-JP", "ja"}}) {
        engine::Device::setPreferredLanguages({c.preferred, "fr-FR"});
        EXPECT_EQ(LocalUtil::getDeviceLocale(), c.locale) << c.preferred;
    }
}

TEST_F(AppTest, PopupsCloseNewestFirstAndGiveTouchesBackInTurn) {
    PlioScene* scene = PlioScene::create();
    // Stands for the scene's own controls, whose touches the popups must take away and give back.
    engine::Layer* button = engine::Layer::create();
    button->setTouchEnabled(true);
    scene->addChild(button);
    engine::Director::getInstance()->runWithScene(scene);
    frames(1);
    ASSERT_TRUE(button->isTouchEnabled());

    engine::Layer* first = engine::Layer::create();
    first->setTouchEnabled(true);
    LocalUtil::showPopup(first, true);
    EXPECT_FALSE(button->isTouchEnabled());
    engine::Layer* second = engine::Layer::create();
    LocalUtil::showPopup(second, true);
    EXPECT_FALSE(first->isTouchEnabled());
    // Gives the opening animation 30 frames to finish, so the scale below is the final one.
    seconds(0.5f);
    // Scaled up from nothing around the screen's centre, over a half-dark layer.
    engine::Node* holder = second->getParent();
    EXPECT_FLOAT_EQ(holder->getScale(), 1.f);
    EXPECT_FLOAT_EQ(holder->getPosition().x, 683.f);
    EXPECT_EQ(holder->getParent()->getOpacity(), 128);
    EXPECT_EQ(holder->getParent()->getZOrder(), 500);

    // Closing the second popup wakes only the one beneath it. The button stays off until the first
    // popup has gone too, and a further call finds nothing to close and returns false.
    EXPECT_TRUE(LocalUtil::hidePopup());
    EXPECT_TRUE(first->isTouchEnabled());
    EXPECT_FALSE(button->isTouchEnabled());
    EXPECT_TRUE(LocalUtil::hidePopup());
    EXPECT_TRUE(button->isTouchEnabled());
    EXPECT_FALSE(LocalUtil::hidePopup());
    EXPECT_FALSE(LocalUtil::isShowingPopup());
}

TEST_F(AppTest, LoadingOverlayShowsOncePerScene) {
    PlioScene* scene = PlioScene::create();
    engine::Director::getInstance()->runWithScene(scene);
    frames(1);
    // Counts only direct children of the scene that runs at the time of the call, so it follows a
    // change of scene.
    auto overlays = [&] {
        size_t n = 0;
        for (engine::Node* child : running()->getChildren())
            n += child->getClassName() == std::string("PopupLoading");
        return n;
    };
    LocalUtil::showLoading();
    LocalUtil::showLoading();
    frames(1);
    EXPECT_EQ(overlays(), 1u);
    LocalUtil::hideLoading();
    frames(1);
    EXPECT_EQ(overlays(), 0u);

    // The scene is replaced while its overlay is still up and was never hidden. The record of that
    // old overlay must not keep the new scene from getting its own.
    LocalUtil::showLoading();
    engine::Director::getInstance()->replaceScene(PlioScene::create());
    frames(2);
    LocalUtil::showLoading();
    frames(1);
    EXPECT_EQ(overlays(), 1u);
}

// Keeps each answer in order of arrival, so a superfluous one shows up in the comparison as well.
class Answers : public MoxGameMsgBoxHandler {
public:
    void onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) override {
        results.push_back({userId, buttonIndex});
    }
    std::vector<std::pair<int32_t, int32_t>> results;
};

TEST_F(AppTest, HostedEditionBoxesTravelAsMessagesAndTheirAnswersAreSplit) {
    launch(1366, 768, R"({"publishstore": "orbeo"})");
    Answers answers;
    MoxGameMsgBoxCustom* router = MoxGameMsgBoxCustom::sharedInstance();
    // The title "T_!" contains the first characters of the separator "_!@#$_" and has to travel
    // unchanged.
    router->show(&answers, 7, "T_!", "M", "OK");
    ASSERT_EQ(countMessages("msgboxfororbeo:7_!@#$_T_!_!@#$_M_!@#$_OK"), 1u);
    EXPECT_TRUE(host_.callsTo("MoxGameMsgBox.showMsgBox").empty());

    // Of these four messages two reach the handler: "7_!@#$_0" as button 0, and "7" without a
    // button part as -1. Id 8 belongs to no open box, and the message "other" is not an answer.
    host_.nativeSendMessageToClient("msgboxfororbeoresult", "7_!@#$_0");
    host_.nativeSendMessageToClient("msgboxfororbeoresult", "7");
    host_.nativeSendMessageToClient("msgboxfororbeoresult", "8_!@#$_1");
    host_.nativeSendMessageToClient("other", "7_!@#$_1");
    const std::vector<std::pair<int32_t, int32_t>> want = {{7, 0}, {7, -1}};
    EXPECT_EQ(answers.results, want);

    {
        // Lives only in this block; its destruction alone must remove it from the router, as
        // nothing else unregisters it.
        Answers gone;
        router->show(&gone, 9, "T", "M", "Yes", "No");
        EXPECT_EQ(countMessages("msgboxfororbeo:9_!@#$_T_!@#$_M_!@#$_Yes_!@#$_No"), 1u);
        EXPECT_EQ(router->handlerFor(9), &gone);
    }
    // A late answer for a handler that went reaches nobody.
    EXPECT_EQ(router->handlerFor(9), nullptr);
    host_.nativeSendMessageToClient("msgboxfororbeoresult", "9_!@#$_0");
}

TEST_F(AppTest, BoxesOutsideTheHostedEditionUseTheHostBox) {
    launch();
    MoxGameMsgBoxCustom* router = MoxGameMsgBoxCustom::sharedInstance();
    Answers answers;
    router->show(&answers, 3, "T", "M", "Yes", "No");
    const auto buttons = host_.callsTo("MoxGameMsgBox.addBtn");
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[1].args[0].text(), "No");
    const auto shown = host_.callsTo("MoxGameMsgBox.showMsgBox");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(messages().empty());
    // The answer carries the id that the router passed to showMsgBox as third argument. The
    // handler must get back 3, the id its caller chose, with button index 1 for "No".
    host_.onMoxGameMsgBoxResult(shown[0].args[2].asInt(), 1);
    const std::vector<std::pair<int32_t, int32_t>> want = {{3, 1}};
    EXPECT_EQ(answers.results, want);
}

}  // namespace
