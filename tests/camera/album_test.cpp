// The frame album: where the twelve panels sit, the per-frame files and properties, the camera
// question a panel asks, the press highlight, home and back, and the panel's picture.
#include "camera_fixture.h"

#include "Classes/app/GameApplication.h"
#include "Classes/app/R.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/menu/MainScene.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"

namespace {

using namespace camera_test;

// Runs the album scene under a real director with the camera fixture's fake host and permission
// service, and checks it through positions, properties, requests and drawn pixels. Most tests
// build the scene with runAlbum, call its click, touch or key handlers directly, step time forward
// and then look at which scene is running. Panels and their tags count from 0, while frame numbers
// in commands, files, properties and g_iCurrentSelectIndex count from 1. The selected index is
// static, so it does not belong to any one scene object.
class AlbumTest : public CameraTest {
protected:
    // Steps two frames before returning, so that tests do not act on a scene the director has only
    // just been given.
    CameraAlbumScene* runAlbum() {
        CameraAlbumScene* scene = CameraAlbumScene::create();
        EXPECT_NE(scene, nullptr);
        engine::Director::getInstance()->runWithScene(scene);
        frames(2);
        return scene;
    }
    // Gives null when the node carries no user object under the key or one of another type, so
    // callers that need the command check it first.
    PlioCommand* clickOf(engine::Node* node) {
        return dynamic_cast<PlioCommand*>(node->getUserObject(PlioScene::kOnClickKey));
    }
    // Calls the click handler with the panel's own command and skips touch handling. The index
    // counts from 0, and at() throws if it is out of range.
    void click(CameraAlbumScene* scene, int index) {
        engine::Node* panel = scene->getItemPanels().at(index);
        scene->onClickEvent(panel, clickOf(panel), nullptr);
    }
};

TEST_F(AlbumTest, TwelvePanelsInFourColumnsAndThreeRowsEachWithItsClickAndHiddenHighlight) {
    if (!hasPictures()) GTEST_SKIP() << "the highlights need their picture";
    CameraAlbumScene* scene = runAlbum();
    ASSERT_EQ(scene->getItemPanels().size(), 12u);
    struct Case {
        int index;
        float x, y;
    } cases[] = {{0, 17.f, 708.f}, {3, 710.f, 708.f}, {5, 248.f, 477.f}, {11, 710.f, 246.f}};
    // Panels are 231 points apart in both directions, starting at (17, 708) and filling rows from
    // left to right. Panel 5 is column 1, row 1: x = 17 + 231 = 248 and y = 708 - 231 = 477. Panel
    // 11 is column 3, row 2: x = 17 + 693 = 710 and y = 708 - 462 = 246.
    for (const Case& c : cases) {
        engine::Node* panel = scene->getItemPanels()[c.index];
        EXPECT_FLOAT_EQ(panel->getPosition().x, c.x) << c.index;
        EXPECT_FLOAT_EQ(panel->getPosition().y, c.y) << c.index;
        // The anchor is the top-left corner, so the positions above give each panel's left and top
        // edges.
        EXPECT_EQ(panel->getAnchorPoint(), engine::Vec2(0.f, 1.f)) << c.index;
        EXPECT_TRUE(panel->hasStringTag(strutil::format("frame%d", c.index)));
        PlioCommand* command = clickOf(panel);
        ASSERT_NE(command, nullptr) << c.index;
        ASSERT_EQ(command->getArgCount(), 2u);
        EXPECT_EQ(command->getArg(0), "item");
        // The command carries the frame number, one more than the panel's index: the panel tagged
        // frame5 sends "6".
        EXPECT_EQ(command->getArg(1), std::to_string(c.index + 1));
        engine::Node* effect =
            PlioUtil::findFirstChildByTag(panel, strutil::format("frameeffect%d", c.index));
        ASSERT_NE(effect, nullptr);
        EXPECT_FALSE(effect->isVisible());
    }
}

TEST_F(AlbumTest, PerFrameFilesAndPropertiesAndTheFramesLanguageFolder) {
    EXPECT_EQ(CameraAlbumScene::getThumbPhotoPath(7), writable_.path() + "thumb_7.jpg");
    EXPECT_EQ(CameraAlbumScene::getOriginalPhotoPath(4), "");
    // The path is stored as a host property under a key ending in the frame number, so each frame
    // keeps its own; before it is set, the path reads as empty.
    CameraAlbumScene::setOriginalPhotoPath(4, "/photos/a.jpg");
    EXPECT_EQ(CameraAlbumScene::getOriginalPhotoPath(4), "/photos/a.jpg");
    EXPECT_EQ(host_.property("key_ori_photo_path_4"), "/photos/a.jpg");

    struct Case {
        const char* cms;
        const char* locale;
        const char* path;
    } cases[] = {
        {"google", "ko", "d/ko/01.png"}, {"google", "JA", "d/ja/01.png"},
        {"google", "zh", "d/zh/01.png"}, {"google", "fr", "d/01.png"},
        {"xiaomi", "zh", "d/zh/01.png"}, {"baidu", "ko", "d/01.png"},
    };
    // The folder depends on store and language together: "google" with "ko" gives d/ko, "baidu"
    // with "ko" stays in d, and so does "google" with "fr". "JA" shows that the case of the
    // language code does not matter.
    for (const Case& c : cases) {
        LocalUtil::setAppCMSId(c.cms);
        MoxGameProperty::sharedInstance()->setString("custom_locale", c.locale);
        EXPECT_EQ(CameraAlbumScene::localizedPath("d", "01.png"), c.path) << c.cms << c.locale;
    }
    // Without a display language the current language code decides.
    host_.properties.erase("custom_locale");
    // The loop ended on "baidu", so the store is set back to one that has a "ja" folder before the
    // fallback language is tried.
    LocalUtil::setAppCMSId("google");
    PlioUtil::setCurrentLanguageCode("ja");
    EXPECT_EQ(CameraAlbumScene::localizedPath("d", "01.png"), "d/ja/01.png");
}

TEST_F(AlbumTest, PanelAsksForTheCameraAndOpensCaptureForItsFrameWhenGranted) {
    CameraAlbumScene* scene = runAlbum();
    // Panel 4 is frame 5, and that number has to reach both the static selection and the capture
    // scene.
    click(scene, 4);
    EXPECT_EQ(CameraAlbumScene::g_iCurrentSelectIndex, 5);
    ASSERT_EQ(permissions_.asked.size(), 1u);
    EXPECT_EQ(permissions_.asked[0].requestId, 4660);
    EXPECT_EQ(permissions_.asked[0].kind, engine::PermissionKind::Camera);
    EXPECT_FALSE(permissions_.asked[0].option);
    // The capture scene opens only after the permission answer; half a second is then stepped to
    // let the scene change finish before the running scene is read.
    answerPermission(true);
    seconds(0.5f);
    auto* capture = dynamic_cast<CameraCaptureScene*>(running());
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->getFrameNumber(), 5);
}

TEST_F(AlbumTest, RefusedCameraShowsTheBoxAndAForeignAnswerIsLoggedAndHandled) {
    CameraAlbumScene* scene = runAlbum();
    click(scene, 0);
    answerPermission(false);
    seconds(0.5f);
    EXPECT_EQ(running(), scene);
    ASSERT_EQ(boxMessages().size(), 1u);
    EXPECT_EQ(boxMessages()[0], R::text("camera_access_denied_aos"));

    testing_support::LogCapture log;
    // Id 99 is not the id the album asks with. The answer is logged but still treated as a
    // refusal, so a second box appears.
    scene->onRequestPermissionResult({99, engine::PermissionKind::Camera, false}, false, false);
    EXPECT_TRUE(log.contains("request 99"));
    EXPECT_EQ(boxMessages().size(), 2u);
}

TEST_F(AlbumTest, PanelClickWhilePopupIsShownDoesNothing) {
    CameraAlbumScene* scene = runAlbum();
    LocalUtil::showPopup(scene, engine::Node::create(), true);
    click(scene, 2);
    // The click has to stop before both of its effects: no permission is asked for, and the
    // selection stays at -1, meaning no frame.
    EXPECT_TRUE(permissions_.asked.empty());
    EXPECT_EQ(CameraAlbumScene::g_iCurrentSelectIndex, -1);
    // The back key closes the popup first and stays.
    scene->keyBackClicked();
    EXPECT_FALSE(LocalUtil::isShowingPopup());
    // Other tests here allow the same half second for a scene change, so a wrong step home would
    // show up by now.
    seconds(0.5f);
    EXPECT_EQ(running(), scene);
}

TEST_F(AlbumTest, PressHighlightFollowsTheTouchedPanel) {
    if (!hasPictures()) GTEST_SKIP() << "the highlights need their picture";
    CameraAlbumScene* scene = runAlbum();
    engine::Node* panel = scene->getItemPanels()[6];
    // The pressed panel's highlight is found by the panel's own index, so panel 6 shows
    // frameeffect6.
    scene->onTouchEvent(panel, nullptr, PlioScene::kTouchBegan);
    engine::Node* effect = scene->getPressedEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->hasStringTag("frameeffect6"));
    EXPECT_TRUE(effect->isVisible());
    // A second finger elsewhere does not move it.
    scene->onTouchEvent(scene->getItemPanels()[1], nullptr, PlioScene::kTouchBegan);
    EXPECT_EQ(scene->getPressedEffect(), effect);
    // Only the end of the touch on the panel that started it hides the highlight and clears the
    // pressed state, which frees it for the next press.
    scene->onTouchEvent(panel, nullptr, PlioScene::kTouchCancelled);
    EXPECT_FALSE(effect->isVisible());
    EXPECT_EQ(scene->getPressedEffect(), nullptr);
}

TEST_F(AlbumTest, BackKeyGoesHomeAndForgetsTheFrame) {
    CameraAlbumScene* scene = runAlbum();
    // Set by hand to a real frame, so that the -1 expected at the end proves a reset and is not
    // just a value left from the start.
    CameraAlbumScene::g_iCurrentSelectIndex = 3;
    scene->keyBackClicked();
    seconds(0.5f);
    EXPECT_NE(dynamic_cast<MainScene*>(running()), nullptr);
    EXPECT_EQ(CameraAlbumScene::g_iCurrentSelectIndex, -1);
}

TEST_F(AlbumTest, MainMenuCameraButtonOpensTheAlbum) {
    MainScene* home = MainScene::create();
    engine::Director::getInstance()->runWithScene(home);
    frames(2);
    // Parses the button's command text into a set and hands its first command to the click
    // handler, so no menu button has to be found or touched.
    PlioCommandSet* set = PlioCommandSet::createFromPlioCommandText("@camera();", nullptr, nullptr);
    home->onClickEvent(nullptr, set->at(0), nullptr);
    seconds(0.5f);
    EXPECT_NE(dynamic_cast<CameraAlbumScene*>(running()), nullptr);
    // Kept in a local, so that the begin and end passed to find belong to the same container.
    const std::vector<std::string> events = host_.events();
    EXPECT_NE(std::find(events.begin(), events.end(), "camera_album_btn"), events.end());
}

TEST_F(AlbumTest, PanelShowsTheLastPhotoUnderTheFrame) {
    if (!hasPictures()) GTEST_SKIP() << "no generated frames in this build";
    // The file name matches getThumbPhotoPath(3), and the photo is in place before the album is
    // created. Only frame 3 gets one, which leaves frame 4 as the empty case.
    photo(64, 48, testing_support::kBlue, "thumb_3.jpg");
    CameraAlbumScene* scene = runAlbum();
    const engine::Image screen = draw();
    // With CAMERA_SHOT set, the drawn screen is also saved to the path it holds; the checks are
    // the same either way.
    if (const char* shot = std::getenv("CAMERA_SHOT")) screen.savePng(shot);
    // Panel 2 (frame 3) sits at (479, 708) of the panel frame, its 193-point placeholder 12
    // points inside; points are given as fractions of the placeholder from its top-left.
    auto onScreen = [&](int index, float fx, float fy) {
        // Repeats the panel layout and adds the 12-point inset. For index 2, left is 479 + 12 =
        // 491 and top is 708 - 12 = 696, so the middle (0.5, 0.5) lies at (587.5, 599.5) before
        // conversion. These points are in the space of the panels' parent, which is why the parent
        // converts them.
        const float left = static_cast<float>((index % 4) * 231 + 17) + 12.f;
        const float top = 708.f - static_cast<float>(index / 4) * 231.f - 12.f;
        const engine::Vec2 p = scene->getItemPanels()[index]->getParent()->convertToWorldSpace(
            engine::Vec2(left + fx * 193.f, top - fy * 193.f));
        return at(screen, static_cast<int>(p.x), static_cast<int>(p.y));
    };
    // The middle: the photo shows through the frame's window.
    const engine::Color4B middle = onScreen(2, 0.5f, 0.5f);
    // Checked against limits and not an exact blue, since JPEG compression and scaling can shift
    // the colour slightly.
    EXPECT_LT(middle.r, 40);
    EXPECT_LT(middle.g, 40);
    EXPECT_GT(middle.b, 200);
    // Frame 4 has no photo: its window is white.
    const engine::Color4B white = onScreen(3, 0.5f, 0.5f);
    EXPECT_GT(white.r, 230);
    EXPECT_GT(white.g, 230);
    EXPECT_GT(white.b, 230);
    // In the border the frame covers the photo.
    engine::Image frame;
    ASSERT_TRUE(frame.loadFile(resourceRoot() + "camera/img_frame/thumb/03.png"));
    // One eighth across and one twentieth down are the same fractions, 0.125 and 0.05, that the
    // screen is sampled at. In a 400-pixel square picture that would be pixel (50, 20).
    const engine::Color4B border = frame.pixel(frame.width() / 8, frame.height() / 20);
    const engine::Color4B shown = onScreen(2, 0.125f, 0.05f);
    // The picture is drawn at another scale than its file, so each channel may differ by up to 24.
    // The pure blue photo showing here instead would fail unless the border were nearly that blue
    // itself.
    EXPECT_NEAR(shown.r, border.r, 24);
    EXPECT_NEAR(shown.g, border.g, 24);
    EXPECT_NEAR(shown.b, border.b, 24);
}

}  // namespace
