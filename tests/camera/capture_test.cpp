// The capture screen: its layout by screen shape and edition, the camera's start and end, the
// flow from the shutter to the share menu, the storage question and every failure's way back,
// the frozen photo drawn only inside the frame's window, the merge (its size, its shrinking, its
// pixels) and the shared folder.
#include "camera_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "Classes/app/GameApplication.h"
#include "Classes/app/R.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/renderer/Screenshot.h"

namespace {

using namespace camera_test;

// Returns the node carrying the string tag, or null when there is none. Callers that dereference
// the result at once rely on the button having been built, which is why the layout test skips
// itself when the pictures are absent.
engine::Node* find(engine::Node* root, const char* tag) {
    return PlioUtil::findFirstChildByTag(root, tag);
}

// A missing node counts as not shown, so a button that was never built and one that was hidden
// give the same answer. Only the node's own flag is read, not its parents': closeBtn in the share
// menu reports shown although that menu is still hidden after create.
bool shown(engine::Node* root, const char* tag) {
    engine::Node* node = find(root, tag);
    return node && node->isVisible();
}

// Refuses render targets wider than a limit, as a device whose textures are smaller would.
class SmallTextureCapture : public CameraCaptureScene {
public:
    // Widest target that will be granted. The starting 0 refuses any positive width, so a test
    // must set it before the scene asks for its first target.
    int limit = 0;
    // Requested widths in order, refused ones included, so a test can read the whole series of
    // attempts and not just the one that worked.
    std::vector<int> asked;

protected:
    // Records the width before deciding, then returns null for one above the limit, which the
    // scene has to treat as a target that could not be made. Height is not compared: with limit
    // 640, a width of 768 is refused and 640 goes on to the real method.
    engine::RenderTexture* newRenderTarget(int width, int height) override {
        asked.push_back(width);
        return width > limit ? nullptr : CameraCaptureScene::newRenderTarget(width, height);
    }
};

class CaptureTest : public CameraTest {
protected:
    std::vector<std::string> events() const { return host_.events(); }
    // The list is held in a local because events() returns by value: begin and end taken from two
    // separate calls would belong to different vectors.
    bool sent(const std::string& event) const {
        const std::vector<std::string> all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    // Where the framed photo is expected: a folder named by the app's title inside the test's own
    // writable folder. The path is built afresh on each call, so it follows the text resource.
    std::string merged() const {
        return writable_.path() + R::text("app_title") + "/merged_photo_file.jpg";
    }
};

TEST_F(CaptureTest, LayoutByScreenShape) {
    if (!hasPictures()) GTEST_SKIP() << "the menus' buttons need their pictures";
    struct Case {
        int w, h;
        // side is the width of the strip left on either side of the square, which is as wide as
        // the screen is high: (1366 - 768) / 2 = 299 and (1024 - 768) / 2 = 128.
        float side, scale;
    } cases[] = {{1366, 768, 299.f, 1.30f}, {1024, 768, 128.f, 1.f}};
    for (const Case& c : cases) {
        useScreen(c.w, c.h);
        CameraCaptureScene* scene = CameraCaptureScene::create(2);
        ASSERT_NE(scene, nullptr);
        const float H = static_cast<float>(c.h);
        EXPECT_EQ(scene->getPhotoContainer()->getContentSize(), engine::Size(H, H));
        EXPECT_FLOAT_EQ(scene->getPhotoContainer()->getPosition().x, c.w / 2.f);
        // Both menus sit in the same place, centred in the right-hand strip: 1366 - 299 / 2 =
        // 1216.5 across on the wide screen and 1024 - 128 / 2 = 960 on the other. They can share
        // it because the share menu starts hidden.
        for (engine::Node* menu : {scene->getCaptureMenu(), scene->getShareMenu()}) {
            EXPECT_FLOAT_EQ(menu->getPosition().x, c.w - c.side / 2.f) << c.w;
            EXPECT_FLOAT_EQ(menu->getPosition().y, H / 2.f);
        }
        EXPECT_FALSE(scene->getShareMenu()->isVisible());
        for (const char* tag : {"closeBtn", "captureBtn", "changeFaceBtn"})
            EXPECT_NEAR(find(scene->getCaptureMenu(), tag)->getScale(), c.scale, 0.005f) << tag;
        // Button heights are measured from the menu's centre, which lies at half the screen, so
        // 0.4 of 768 puts these two 307.2 above and below the middle.
        EXPECT_FLOAT_EQ(find(scene->getCaptureMenu(), "closeBtn")->getPosition().y, 0.4f * H);
        EXPECT_FLOAT_EQ(find(scene->getCaptureMenu(), "changeFaceBtn")->getPosition().y, -0.4f * H);
        const float shareY[][2] = {{0.4f, 0.f}, {0.2f, 0.f}, {-0.2f, 0.f}, {-0.4f, 0.f}};
        const char* shareTags[] = {"closeBtn", "more1Btn", "more3Btn", "more4Btn_ios"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(find(scene->getShareMenu(), shareTags[i])->getPosition().y,
                            shareY[i][0] * H);
        }
        EXPECT_EQ(scene->getFramePicturePath(), "camera/img_frame/original/02.png");
        EXPECT_EQ(scene->getFlashLayer()->getOpacity(), 0);
        // The side bars fill the space beside the square exactly.
        int bars = 0;
        // The frame sprite is passed over so that the count covers just the bars. Two of them plus
        // the square must make up the width: 299 + 768 + 299 = 1366 and 128 + 768 + 128 = 1024.
        for (engine::Node* child : scene->getChildren()) {
            auto* sprite = dynamic_cast<engine::Sprite*>(child);
            if (!sprite || sprite == scene->getFrameSprite()) continue;
            EXPECT_NEAR(sprite->getBoundingBox().size.width, c.side, 0.01f);
            ++bars;
        }
        EXPECT_EQ(bars, 2);
        EXPECT_FLOAT_EQ(scene->getFrameSprite()->getBoundingBox().size.width, H);
    }
}

TEST_F(CaptureTest, MenusByStoreEditionAndTheGooglePlusSetting) {
    if (!hasPictures()) GTEST_SKIP() << "the menus' buttons need their pictures";
    struct Case {
        const char* cms;
        const char* store;
        const char* playden;
        const char* googlePlus;
        // The expected outcome of each row. aos chooses which of the two versions of the fourth
        // button shows, and it matters only while sharing is true, since without sharing neither
        // of them does. The row with FALSE in capitals checks that the setting is read regardless
        // of case.
        bool china, aos, sharing, changeFace;
    } cases[] = {
        {"google", "google", "false", "true", false, true, true, true},
        {"google", "google", "false", "FALSE", false, false, true, true},
        {"xiaomi", "xiaomi", "false", "true", true, true, true, true},
        {"google", "google", "true", "true", false, true, false, true},
        {"google", "orbeo", "false", "true", false, true, true, false},
    };
    // Store, edition and catalogue are all set before create, because the menus are inspected
    // straight after it with no frame run in between. The data manager is reset each round so that
    // the previous row's catalogue does not linger.
    for (const Case& c : cases) {
        GameApplication app;
        app.setKey2Str("publishstore", c.store);
        app.setKey2Str("isforplayden", c.playden);
        LocalUtil::setAppCMSId(c.cms);
        DataManager::shareInstance()->resetState();
        DataManager::shareInstance()->parseData(content_test::catalogue(
            {}, strutil::format("\"config\": [{\"k\": \"share_googleplus\", \"v\": \"%s\"}]",
                                c.googlePlus)));
        CameraCaptureScene* scene = CameraCaptureScene::create(1);
        ASSERT_NE(scene, nullptr);
        engine::Node* share = scene->getShareMenu();
        // The menu's kind is read from a tag on the menu node itself, while the buttons are looked
        // up among its descendants.
        EXPECT_EQ(share->hasStringTag("share_menu_for_china"), c.china) << c.cms;
        EXPECT_TRUE(shown(share, "closeBtn"));
        EXPECT_EQ(shown(share, "more1Btn"), c.sharing) << c.playden;
        EXPECT_EQ(shown(share, "more2Btn"), c.sharing);
        EXPECT_EQ(shown(share, "more3Btn"), c.sharing);
        EXPECT_EQ(shown(share, "more4Btn_aos"), c.sharing && c.aos) << c.googlePlus;
        EXPECT_EQ(shown(share, "more4Btn_ios"), c.sharing && !c.aos) << c.googlePlus;
        EXPECT_EQ(shown(scene->getCaptureMenu(), "changeFaceBtn"), c.changeFace) << c.store;
    }
}

TEST_F(CaptureTest, CameraStartsInTheMiddleSquareAndEndsWhenTheSceneLeaves) {
    runCapture(1);
    // The camera's rectangle is passed as fractions of the screen: it starts at 299 / 1366, about
    // 0.219, is 768 / 1366, about 0.562, wide, and takes the full height.
    const auto init = host_.callsTo("CameraProxy.initCamera");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_NEAR(init[0].args[0].asDouble(), 299.f / 1366.f, 1e-5);
    EXPECT_NEAR(init[0].args[1].asDouble(), 0.0, 1e-6);
    EXPECT_NEAR(init[0].args[2].asDouble(), 768.f / 1366.f, 1e-5);
    EXPECT_NEAR(init[0].args[3].asDouble(), 1.0, 1e-6);
    EXPECT_TRUE(init[0].args[4].asBool());
    EXPECT_EQ(callCount("CameraProxy.startCamera"), 1u);
    EXPECT_TRUE(sent("camera_start"));
    EXPECT_EQ(callCount("CameraProxy.endCamera"), 0u);
    // Nothing was captured here, so leaving the scene is what has to end the camera. The frames
    // let the change of scene take place before the calls are counted.
    engine::Director::getInstance()->replaceScene(PlioScene::create());
    frames(2);
    EXPECT_EQ(callCount("CameraProxy.endCamera"), 1u);
    // The proxy outlives the scene, so a handler left behind would have later camera notifications
    // delivered to a scene that has gone.
    EXPECT_EQ(CameraProxy::sharedInstance()->getHandler(), nullptr);
}

TEST_F(CaptureTest, ShutterFlashesAndTheOverlayComesAfterSevenTenthsWhileBusy) {
    CameraCaptureScene* scene = runCapture(1);
    scene->onClickCaptureBtn(nullptr);
    // The second press arrives while the first is still in progress and must be dropped, leaving a
    // single capture call.
    scene->onClickCaptureBtn(nullptr);
    EXPECT_EQ(callCount("CameraProxy.capture"), 1u);
    EXPECT_TRUE(scene->isBusy());
    // State 3 must not set off the flash; state 5, sent next, does.
    host_.nativeNotifyOnCameraProxyState(3);
    frames(1);
    EXPECT_EQ(scene->getFlashLayer()->getOpacity(), 0);
    host_.nativeNotifyOnCameraProxyState(5);
    // The waits add up from the shutter: at 0.25 s the flash is near full, at 0.6 s there is still
    // no overlay, at 0.8 s it is there, and at 1.1 s the flash has faded. The checks at 0.6 and
    // 0.8 enclose the 0.7 s delay without depending on the exact frame.
    seconds(0.25f);
    EXPECT_GT(scene->getFlashLayer()->getOpacity(), 240);
    seconds(0.35f);
    EXPECT_FALSE(LocalUtil::isShowingPopup() || LocalUtil::g_LoadingPopupItem.layer);
    seconds(0.2f);
    EXPECT_NE(LocalUtil::g_LoadingPopupItem.layer, nullptr);
    seconds(0.3f);
    EXPECT_EQ(scene->getFlashLayer()->getOpacity(), 0);
    // Close and back wait for the save.
    scene->onClickCloseBtn(nullptr);
    scene->keyBackClicked();
    // Half a second is the wait after which other tests here find the album running, so still
    // being on this scene means that neither request was acted on.
    seconds(0.5f);
    EXPECT_EQ(running(), scene);
}

TEST_F(CaptureTest, OverlayStaysAwayWhenTheCaptureEndedFirst) {
    CameraCaptureScene* scene = runCapture(1);
    scene->onClickCaptureBtn(nullptr);
    // The shutter state sets the overlay's delay going and the failed capture ends the work before
    // it runs out. Waiting a full second passes the 0.7 s mark, where an overlay that was not
    // called off would appear with nothing left to remove it.
    host_.nativeNotifyOnCameraProxyState(5);
    host_.nativeNotifyOnCameraProxyCaptureComplete("", false, "");
    EXPECT_FALSE(scene->isBusy());
    seconds(1.f);
    EXPECT_EQ(LocalUtil::g_LoadingPopupItem.layer, nullptr);
}

TEST_F(CaptureTest, PhotoIsFrozenThumbnailedFramedRegisteredAndTheShareMenuShown) {
    CameraCaptureScene* scene = runCapture(3);
    const std::string file = photo(320, 320, testing_support::kRed);
    ASSERT_TRUE(shootUntilStorageQuestion(scene, file));
    EXPECT_TRUE(sent("camera_btn_capture_succ"));
    // The original photo's path is kept as a host property whose key ends in the frame's number,
    // so photos for different frames do not replace each other.
    EXPECT_EQ(host_.property("key_ori_photo_path_3"), file);
    EXPECT_FALSE(scene->getCaptureMenu()->isVisible());
    // The camera has already ended while the scene is still on stage: once the photo is frozen, no
    // live picture is needed.
    EXPECT_EQ(callCount("CameraProxy.endCamera"), 1u);
    // The frozen photo fills the square.
    ASSERT_EQ(scene->getPhotoContainer()->getChildrenCount(), 1u);
    // The 320 pixel photo is enlarged 2.4 times to span the 768 square, whereas the thumbnail
    // checked below keeps 320.
    EXPECT_NEAR(scene->getPhotoContainer()->getChildren().at(0)->getBoundingBox().size.width, 768.f,
                0.01f);
    engine::Image thumb;
    ASSERT_TRUE(thumb.loadFile(CameraAlbumScene::getThumbPhotoPath(3)));
    EXPECT_EQ(thumb.width(), 320);
    EXPECT_EQ(permissions_.asked.back().requestId, 22136);
    EXPECT_EQ(permissions_.asked.back().kind, engine::PermissionKind::StorageWrite);
    EXPECT_FALSE(permissions_.asked.back().option);
    // The work still counts as busy while the question is open, so leaving stays blocked until
    // there is an answer.
    EXPECT_TRUE(scene->isBusy());

    answerPermission(true);
    ASSERT_TRUE(framesUntil([&] { return !scene->isBusy(); }));
    engine::Image framed;
    ASSERT_TRUE(framed.loadFile(merged()));
    EXPECT_EQ(framed.width(), 320);
    EXPECT_EQ(framed.height(), 320);
    // Until the album reports back, the path to share is the app's own merged file.
    EXPECT_EQ(scene->getSavedPhotoPath(), merged());
    const auto registered = host_.callsTo("CameraProxy.registerToPhotoAlbum");
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].args[0].text(), merged());
    EXPECT_EQ(registered[0].args[1].text(), "Numbaroo");
    EXPECT_EQ(host_.messages("toast"),
              std::vector<std::string>{R::text("photo_saved_success_msg")});
    EXPECT_TRUE(scene->getShareMenu()->isVisible());
    EXPECT_EQ(LocalUtil::g_LoadingPopupItem.layer, nullptr);

    // The album's copy becomes the shared file.
    host_.nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete("/album/Numbaroo/p1.jpg", 0);
    // Result 0 together with a path replaces the merged file's path and brings a second toast.
    // Unlike results 1 and 2, it leaves the scene on stage, which the last check confirms after
    // half a second.
    EXPECT_EQ(scene->getSavedPhotoPath(), "/album/Numbaroo/p1.jpg");
    EXPECT_TRUE(sent("camera_register_succ"));
    EXPECT_EQ(host_.messages("toast").size(), 2u);
    seconds(0.5f);
    EXPECT_EQ(running(), scene);
}

// The thumbnail is written from the photo's own pixels on the worker: the same picture the
// engine thread used to draw 1:1 into a target and read back, which this checks too.
TEST_F(CaptureTest, ThumbnailIsThePhotoAtItsOwnSize) {
    // The sides differ so that a swapped or squared size would show. The gradients stay inside a
    // byte: x * 2 reaches 190, y * 3 reaches 189, and 200 - x goes no lower than 105.
    const int w = 96;
    const int h = 64;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 2), uint8_t(y * 3), uint8_t(200 - x), 255});
    const std::string file = writable_.path() + "gradient.jpg";
    ASSERT_TRUE(engine::Image::fromPixels(w, h, pixels, false).saveToFile(file));
    engine::Image photo;
    // The reference is the file decoded again, not the pixels built above, so the loss from the
    // first JPEG encoding is left out of the comparison.
    ASSERT_TRUE(photo.loadFile(file));

    CameraCaptureScene* scene = runCapture(4);
    ASSERT_TRUE(shootUntilStorageQuestion(scene, file));
    engine::Image thumb;
    ASSERT_TRUE(thumb.loadFile(CameraAlbumScene::getThumbPhotoPath(4)));
    ASSERT_EQ(thumb.width(), w);
    ASSERT_EQ(thumb.height(), h);

    engine::Sprite* sprite = engine::Sprite::create(file);
    engine::RenderTexture* target = engine::RenderTexture::create(w, h);
    ASSERT_TRUE(sprite && target);
    // With its anchor in the corner, the sprite at position zero covers the target exactly, one
    // texel to a pixel. The default centre anchor would leave most of it outside.
    sprite->setAnchorPoint(engine::Vec2(0.f, 0.f));
    target->beginWithClear(0.f, 0.f, 0.f, 1.f);
    target->renderNode(sprite);
    target->end();
    const engine::Image drawn = target->newImage();
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const engine::Color4B want = photo.pixel(x, y);
            const engine::Color4B gpu = drawn.pixel(x, y);
            const engine::Color4B got = thumb.pixel(x, y);
            // The drawn picture must match the photo exactly, as no encoding lies between them.
            // The thumbnail is then measured against the same pixel, and the largest difference in
            // any one channel is kept.
            ASSERT_TRUE(gpu.r == want.r && gpu.g == want.g && gpu.b == want.b) << x << "," << y;
            worst = std::max({worst, std::abs(got.r - want.r), std::abs(got.g - want.g),
                              std::abs(got.b - want.b)});
        }
    }
    // Only the JPEG encoding of the thumbnail stands between it and the photo.
    EXPECT_LE(worst, 12);
}

TEST_F(CaptureTest, RegistrationResultsAndEveryFailureEndBusyAndReturnToTheAlbum) {
    struct Case {
        int result;
        const char* event;
        // Boxes expected over three rounds. Result 1 stops after the second box, result 2 shows
        // one each time, and result 7 is not a known result: it ends the busy state but shows
        // nothing and stays on the scene.
        int boxesAfterThree;
        bool leaves;
    } cases[] = {
        {1, "camera_register_fail_access_denied", 2, true},
        {2, "camera_register_fail_unknown", 3, true},
        {7, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        // This count is static and goes on from scene to scene, so it is cleared once per case and
        // not per round; clearing it inside the inner loop would show the box all three times. The
        // host's calls are cleared too, or the boxes of the case before would be added in.
        CameraCaptureScene::accessDeniedNotices = 0;
        host_.clearCalls();
        for (int i = 0; i < 3; ++i) {
            CameraCaptureScene* scene = runCapture(1);
            scene->onClickCaptureBtn(nullptr);
            // The result is delivered right after the shutter press, without a photo or a merge,
            // since the handling of the result code is all that is tested.
            host_.nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete("", c.result);
            EXPECT_FALSE(scene->isBusy());
            seconds(0.5f);
            EXPECT_EQ(dynamic_cast<CameraAlbumScene*>(running()) != nullptr, c.leaves) << c.result;
            engine::Director::getInstance()->reset();
        }
        EXPECT_EQ(boxMessages().size(), static_cast<size_t>(c.boxesAfterThree)) << c.result;
        if (c.event) {
            EXPECT_TRUE(sent(c.event)) << c.result;
        }
    }
}

TEST_F(CaptureTest, RefusingStorageThreeTimesShowsTheBoxTwiceAndTheThirdQuestionHasTheOption) {
    const std::string file = photo(64, 64, testing_support::kGreen);
    for (int i = 0; i < 3; ++i) {
        CameraCaptureScene* scene = runCapture(2);
        ASSERT_TRUE(shootUntilStorageQuestion(scene, file));
        // Each round makes a new scene, so the number of earlier questions has to outlive it. The
        // first two (i = 0 and 1) come without the option and the third (i = 2) with it.
        EXPECT_EQ(permissions_.asked.back().option, i == 2) << i;
        answerPermission(false);
        EXPECT_FALSE(scene->isBusy());
        seconds(0.5f);
        EXPECT_NE(dynamic_cast<CameraAlbumScene*>(running()), nullptr);
        engine::Director::getInstance()->reset();
    }
    // Three refusals but two boxes: the third round returns to the album silently.
    EXPECT_EQ(boxMessages(), std::vector<std::string>(2, R::text("photo_saved_failed_msg")));
    EXPECT_EQ(callCount("CameraProxy.registerToPhotoAlbum"), 0u);
}

TEST_F(CaptureTest, FailuresOnTheWayEndAsResultTwo) {
    struct Case {
        const char* what;
        bool success;
        // In the first row the capture itself reports failure although the file is good; in the
        // second it reports success but the file holds plain text that cannot be decoded.
        bool readable;
    } cases[] = {{"capture failed", false, true}, {"unreadable photo", true, false}};
    for (const Case& c : cases) {
        host_.clearCalls();
        CameraCaptureScene* scene = runCapture(1);
        const std::string file =
            c.readable ? photo(64, 64, testing_support::kRed) : writable_.write("bad.jpg", "no");
        scene->onClickCaptureBtn(nullptr);
        host_.nativeNotifyOnCameraProxyCaptureComplete("", c.success, file);
        // The bad photo is found out only after an attempt to decode it, which may take several
        // frames, so the end is waited for and not checked at once.
        ASSERT_TRUE(framesUntil([&] { return !scene->isBusy(); })) << c.what;
        EXPECT_TRUE(sent("camera_register_fail_unknown")) << c.what;
        EXPECT_EQ(boxMessages().size(), 1u) << c.what;
        if (!c.success) {
            EXPECT_TRUE(sent("camera_btn_capture_fail"));
        }
        seconds(0.5f);
        EXPECT_NE(dynamic_cast<CameraAlbumScene*>(running()), nullptr) << c.what;
        engine::Director::getInstance()->reset();
    }
}

TEST_F(CaptureTest, OrbeoNeverRegistersButShowsTheShareMenu) {
    GameApplication app;
    // The store is set before the scene is made, and app stays in scope for the whole test so that
    // the setting holds until the save is done.
    app.setKey2Str("publishstore", "orbeo");
    CameraCaptureScene* scene = runCapture(1);
    ASSERT_TRUE(shootAndSave(scene, photo(64, 64, testing_support::kRed)));
    EXPECT_EQ(callCount("CameraProxy.registerToPhotoAlbum"), 0u);
    EXPECT_TRUE(scene->getShareMenu()->isVisible());
    // With no registration there is no album copy to take over, so the merged file remains the one
    // to share.
    EXPECT_EQ(scene->getSavedPhotoPath(), merged());
}

// The frozen photo draws only the frame's window, and nothing that shows is lost: the screen
// is the one the whole photo, linearly filtered, gives.
TEST_F(CaptureTest, FrozenPhotoDrawsOnlyTheFrameWindowWithTheWholePhotosPixels) {
    if (!hasPictures()) GTEST_SKIP() << "no generated frames in this build";
    // The photo is 768 square like the area it fills, so one texel falls on one pixel. The x ^ y
    // channel changes sharply between neighbours, which makes even a shift of one pixel visible in
    // the comparison.
    CameraCaptureScene* scene = runCapture(3);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 768; ++x)
            pixels.insert(pixels.end(), {uint8_t(x / 3), uint8_t(y / 3), uint8_t(x ^ y), 255});
    const std::string file = writable_.path() + "detail.jpg";
    ASSERT_TRUE(engine::Image::fromPixels(768, 768, pixels, false).saveToFile(file));
    ASSERT_TRUE(shootUntilStorageQuestion(scene, file));
    ASSERT_EQ(scene->getPhotoContainer()->getChildrenCount(), 1u);
    auto* frozen = static_cast<engine::Sprite*>(scene->getPhotoContainer()->getChildren().at(0));
    // The sprite still reports the full 768 size although its texture rectangle is smaller, so its
    // layout is that of the whole photo while fewer pixels are drawn: under 70 percent, or about
    // 412,900 of 589,824.
    EXPECT_EQ(frozen->getContentSize(), engine::Size(768.f, 768.f));
    const engine::Rect drawn = frozen->getTextureRect();
    EXPECT_LT(drawn.size.width * drawn.size.height, 768.f * 768.f * 0.7f);
    EXPECT_EQ(frozen->getTexture()->getFilter(), engine::TextureFilter::Nearest);
    const engine::Image trimmed = engine::captureRunningScene(renderer());

    // Puts the whole photo with linear filtering into the same sprite and captures again. No frame
    // runs between the two captures, so the sprite's rectangle and filter are all that differ, and
    // the images must agree byte for byte.
    frozen->setSpriteFrame(
        engine::SpriteFrame::create(frozen->getTexture(), engine::Rect(0.f, 0.f, 768.f, 768.f)));
    frozen->getTexture()->setFilter(engine::TextureFilter::Linear);
    const engine::Image whole = engine::captureRunningScene(renderer());
    ASSERT_EQ(trimmed.width(), whole.width());
    ASSERT_EQ(trimmed.height(), whole.height());
    EXPECT_TRUE(trimmed.data() == whole.data());
}

TEST_F(CaptureTest, MergeShrinksByAQuarterUntilATargetCanBeMade) {
    // The screen (768 high) makes its target first; a photo of that width draws into it.
    struct Case {
        int limit;
        int photoWidth;
        // Each step keeps three quarters, rounded down: 640, 480, 360, 270, then 202 from 202.5,
        // 151 from 151.5, and so on to 35. The next would be 26, which is below the floor, so the
        // attempts stop. The leading 768 is the screen's own request, made once and not shrunk.
        std::vector<int> asked;
        int savedWidth;  // 0: nothing saved
    } cases[] = {
        {1024, 768, {768}, 768},
        {1024, 640, {768, 640}, 640},
        {640, 640, {768, 640}, 640},
        {300, 640, {768, 640, 480, 360, 270}, 270},
        // Down to 31 or less: result 2.
        {20, 640, {768, 640, 480, 360, 270, 202, 151, 113, 84, 63, 47, 35}, 0},
    };
    for (const Case& c : cases) {
        host_.clearCalls();
        // Each case writes to the same path, so the old file is removed first; otherwise the last
        // case, which expects nothing saved, would load the one from the case before.
        std::remove(merged().c_str());
        // The photo is wider than high, for example 640 by 480, yet the merged picture is expected
        // to be square with the photo's width as its side.
        const std::string file = photo(c.photoWidth, c.photoWidth * 3 / 4, testing_support::kRed);
        // The reference keeps the scene alive after a failure has put the album in its place,
        // since its list of widths is read afterwards.
        engine::RefPtr<SmallTextureCapture> scene(
            engine::createWith<SmallTextureCapture>([&](SmallTextureCapture* s) {
                s->limit = c.limit;
                return s->initWithIndex(1);
            }));
        engine::Director::getInstance()->runWithScene(scene.get());
        frames(2);
        ASSERT_TRUE(shootUntilStorageQuestion(scene.get(), file));
        // The thumbnail is the photo itself: it asks for no target.
        EXPECT_EQ(scene->asked.size(), 1u) << c.limit;
        answerPermission(true);
        ASSERT_TRUE(framesUntil([&] { return !scene->isBusy(); }));
        EXPECT_EQ(scene->asked, c.asked) << c.limit;
        engine::Image framed;
        if (c.savedWidth) {
            ASSERT_TRUE(framed.loadFile(merged())) << c.limit;
            EXPECT_EQ(framed.width(), c.savedWidth);
            EXPECT_EQ(framed.height(), c.savedWidth);
        } else {
            EXPECT_FALSE(framed.loadFile(merged()));
            EXPECT_TRUE(sent("camera_register_fail_unknown"));
        }
        engine::Director::getInstance()->reset();
    }
}

// The merge spans frames: a surface re-created between its steps empties the target, and the
// photo is drawn again instead of a framed photo without it being saved.
TEST_F(CaptureTest, MergeDrawsAgainWhenTheContextIsRecreatedBetweenItsSteps) {
    testing_support::LogCapture log;
    CameraCaptureScene* scene = runCapture(1);
    ASSERT_TRUE(shootUntilStorageQuestion(scene, photo(768, 768, testing_support::kBlue)));
    answerPermission(true);
    frames(1);  // the photo is in the target
    renderer().contextLost();
    ASSERT_TRUE(renderer().contextRecreated());
    ASSERT_TRUE(framesUntil([&] { return !scene->isBusy(); }));
    // The message shows that the repeat really took place. Without it, a merge that had not yet
    // reached the target when the context went would pass the pixel check too.
    EXPECT_TRUE(log.contains("drawing it again"));
    engine::Image framed;
    ASSERT_TRUE(framed.loadFile(merged()));
    // The centre of the 768 picture, where the blue photo must show. The limits of 40 and 200
    // leave room for JPEG loss, while an emptied target would have no blue there.
    const engine::Color4B middle = framed.pixel(384, 384);
    EXPECT_TRUE(middle.r < 40 && middle.g < 40 && middle.b > 200)
        << int(middle.r) << "," << int(middle.g) << "," << int(middle.b);
}

TEST_F(CaptureTest, MergedPhotoHasTheFrameOverThePhotoAtTheChosenSize) {
    if (!hasPictures()) GTEST_SKIP() << "no generated frames in this build";
    // 640 cannot be made, so the merge is 480 wide.
    auto* scene = engine::createWith<SmallTextureCapture>([](SmallTextureCapture* s) {
        // The widths tried are 768 and 640, both above 500, and then 480, which is granted.
        s->limit = 500;
        return s->initWithIndex(5);
    });
    engine::Director::getInstance()->runWithScene(scene);
    frames(2);
    ASSERT_TRUE(shootUntilStorageQuestion(scene, photo(640, 640, testing_support::kBlue)));
    answerPermission(true);
    ASSERT_TRUE(framesUntil([&] { return !scene->isBusy(); }));
    engine::Image framed;
    ASSERT_TRUE(framed.loadFile(merged()));
    ASSERT_EQ(framed.width(), 480);
    ASSERT_EQ(framed.height(), 480);
    engine::Image frame;
    ASSERT_TRUE(frame.loadFile(resourceRoot() + "camera/img_frame/original/05.png"));
    // On a grid: where the frame is opaque its colour shows, where it is clear the photo.
    // Points near an edge of the frame's drawing are left out (the photo is a JPEG).
    auto uniform = [&](int x, int y) {
        const engine::Color4B c = frame.pixel(x, y);
        // Compares the 9 by 9 block around the point with its centre, adding up the differences of
        // the four channels, and gives up when one neighbour differs by more than 12. Clamping
        // repeats the border pixels, so points near the edge can be tested without reading outside
        // the image.
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const int px = std::clamp(x + dx, 0, frame.width() - 1);
                const int py = std::clamp(y + dy, 0, frame.height() - 1);
                const engine::Color4B n = frame.pixel(px, py);
                if (std::abs(n.r - c.r) + std::abs(n.g - c.g) + std::abs(n.b - c.b) +
                        std::abs(n.a - c.a) >
                    12)
                    return false;
            }
        }
        return true;
    };
    int framePoints = 0;
    int photoPoints = 0;
    for (int gy = 0; gy < 40; ++gy) {
        for (int gx = 0; gx < 40; ++gx) {
            // The points are the middles of 12 pixel cells, from 6 to 474, so 40 of them span the
            // 480 wide result. They are then scaled to the frame's own size: in a frame 960 wide,
            // x = 6 would be read at 12.
            const int x = gx * 12 + 6;
            const int y = gy * 12 + 6;
            const int fx = x * frame.width() / 480;
            const int fy = y * frame.height() / 480;
            if (!uniform(fx, fy)) continue;
            const engine::Color4B want = frame.pixel(fx, fy);
            const engine::Color4B got = framed.pixel(x, y);
            // Half-transparent points count for neither side, since their colour is a blend of
            // frame and photo.
            if (want.a == 255) {
                ++framePoints;
                EXPECT_NEAR(got.r, want.r, 30) << x << "," << y;
                EXPECT_NEAR(got.g, want.g, 30) << x << "," << y;
                EXPECT_NEAR(got.b, want.b, 30) << x << "," << y;
            } else if (want.a == 0) {
                ++photoPoints;
                EXPECT_TRUE(got.r < 40 && got.g < 40 && got.b > 200) << x << "," << y;
            }
        }
    }
    // Of the 1600 grid points enough must have been compared on both sides; if nearly all were
    // skipped as uneven, the checks above would pass without having tested anything.
    EXPECT_GT(framePoints, 150);
    EXPECT_GT(photoPoints, 800);
}

TEST_F(CaptureTest, SharedFolderIsOpenToEveryoneAndTheMaskIsRestored) {
    // A mask of 022 would cut a plain mkdir with mode 0777 down to 0755, so finding 0777 below
    // means the method got round the mask.
    const mode_t before = umask(022);
    const std::string dir = writable_.path() + "Numbaroo";
    EXPECT_TRUE(CameraCaptureScene::makeSharedDirectory(dir));
    // The second call meets a folder that already exists and must still report success, as happens
    // with each save after the first.
    EXPECT_TRUE(CameraCaptureScene::makeSharedDirectory(dir));
    struct stat info {};
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777u);
    // umask returns the mask it replaces, so this one call both checks that 022 was put back by
    // the method and restores the process's own mask for the tests that follow.
    EXPECT_EQ(umask(before), 022u);
    // Only the last folder of a path is made: with the parent missing, the call fails and does not
    // build the whole chain.
    EXPECT_FALSE(CameraCaptureScene::makeSharedDirectory(writable_.path() + "none/deeper"));
    EXPECT_EQ(CameraCaptureScene::savedPhotoDirectory(), writable_.path() + "Numbaroo");
}

TEST_F(CaptureTest, NoSceneWithoutAFrame) {
    testing_support::LogCapture log;
    // Values on both sides of the valid range, which ends at 12: that one is accepted below while
    // 13 is refused. A refused number gives null and a log line, not a scene without its frame.
    for (int n : {-1, 0, 13})
        EXPECT_EQ(CameraCaptureScene::create(n), nullptr) << n;
    EXPECT_TRUE(log.contains("no frame -1"));
    EXPECT_NE(CameraCaptureScene::create(12), nullptr);
}

TEST_F(CaptureTest, SwitchFacePlaysAndLogs) {
    CameraCaptureScene* scene = runCapture(1);
    scene->onClickChangeFaceBtn(nullptr);
    EXPECT_EQ(callCount("CameraProxy.switchFace"), 1u);
    EXPECT_TRUE(sent("camera_btn_switch_face"));
}

// Many saves in a row, two each (the thumbnail, then the framed photo), while every frame
// draws: the worker's hand-off through the slot is what ThreadSanitizer watches here.
TEST_F(CaptureTest, ThreadedSavesInARowWhileFramesAreDrawn) {
    const std::string file = photo(96, 96, testing_support::kRed);
    // Without a renderer, frames only run their updates; with one, drawing goes on while the
    // worker is saving.
    drawFrames(true);
    for (int i = 0; i < 12; ++i) {
        // i % 12 + 1 runs from 1 to 12, so each round uses a different frame, and the thumbnail
        // loaded at the end can only come from the last round.
        CameraCaptureScene* scene = runCapture(i % 12 + 1);
        ASSERT_TRUE(shootAndSave(scene, file)) << i;
        EXPECT_TRUE(scene->getShareMenu()->isVisible());
        engine::Director::getInstance()->reset();
        frames(1);
    }
    EXPECT_EQ(callCount("CameraProxy.registerToPhotoAlbum"), 12u);
    engine::Image thumb;
    EXPECT_TRUE(thumb.loadFile(CameraAlbumScene::getThumbPhotoPath(12)));
}

}  // namespace
