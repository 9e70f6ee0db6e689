// The built page: where the panels sit, the remembered offset, the over-scroll pictures, the
// gauges and indicators, and the title sheets by display language and store.
#include "menu_fixture.h"

#include "Classes/framework/PlioOnlyInScreenDrawNode.h"
#include "Classes/moreapps/MoreAppsMgr.h"
#include "engine/image/Image.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/TextureCache.h"

namespace {

using namespace menu_test;

// Builds the main scene through the fixture and checks it as a tree of nodes: positions, scales,
// visibility, textures and attached commands. Each test first sets the shared state it needs
// (catalogue, remembered offset, application settings, notice data) and only then builds a scene.
// run() also makes the scene the running one and plays two frames, while tests that vary a setting
// create a new scene per value. The static helpers for offsets and title paths are called directly
// with tables of cases.
TEST_F(MenuTest, PanelsSitInEightRowsOfTwoWithTheirAlbums) {
    sixteenAlbums({});
    MainScene* scene = run();
    ASSERT_EQ(scene->getItemPanels().size(), 16u);
    struct Case {
        int index;
        float x, y;
    };
    // Rows are 307 points apart and the columns start at 38 and 522. Panel 6 is row 3, left: 2471
    // - 3 * 307 = 1550. Panel 15 is row 7, right: 2471 - 7 * 307 = 322.
    for (const Case& c : {Case{0, 38.f, 2471.f}, Case{1, 522.f, 2471.f}, Case{6, 38.f, 1550.f},
                          Case{15, 522.f, 322.f}}) {
        engine::Node* wrapper = scene->getItemPanels()[c.index].panel->getParent();
        ASSERT_NE(dynamic_cast<PlioOnlyInScreenDrawNode*>(wrapper), nullptr);
        // The wrapper hangs from its top-left corner.
        EXPECT_FLOAT_EQ(wrapper->getPosition().x, c.x) << c.index;
        EXPECT_FLOAT_EQ(wrapper->getPosition().y, c.y) << c.index;
        EXPECT_EQ(wrapper->getAnchorPoint(), engine::Vec2(0.f, 1.f));
    }
    // Panel 0 plays table 2's first song; panel 15 opens table 9's quiz.
    EXPECT_NE(PlioUtil::findFirstChildByTag(scene, "layer01"), nullptr);
    EXPECT_NE(PlioUtil::findFirstChildByTag(scene, "layer75"), nullptr);
}

TEST_F(MenuTest, RememberedOffsetIsLimitedToThePage) {
    struct Case {
        float remembered;
        float expected;
    };
    // The arguments are the lowest offset, the highest, and the one to use when nothing is
    // remembered. -3000 is raised to -1800, while 10 and 5 lie above 0 and give -7. Zero, even
    // negative zero, still counts as remembered.
    for (const Case& c : {Case{-500.f, -500.f}, Case{-3000.f, -1800.f}, Case{10.f, -7.f},
                          Case{5.f, -7.f}, Case{-0.f, 0.f}}) {
        MainScene::s_lastScrollPos = c.remembered;
        EXPECT_FLOAT_EQ(MainScene::restoredScrollOffset(-1800.f, 0.f, -7.f), c.expected)
            << c.remembered;
    }
    // The limited value is also written back to the static, so later reads find -1800, not -3000.
    MainScene::s_lastScrollPos = -3000.f;
    MainScene::restoredScrollOffset(-1800.f, 0.f, 0.f);
    EXPECT_FLOAT_EQ(MainScene::s_lastScrollPos, -1800.f);

    // A new scene shows the page where the last one was left.
    sixteenAlbums({});
    // Must be set before run(): SetUp leaves 10 there, which would open the page at its top.
    MainScene::s_lastScrollPos = -900.f;
    MainScene* scene = run();
    EXPECT_FLOAT_EQ(scene->getPageScrollView()->getContentOffset().y, -900.f);
}

TEST_F(MenuTest, PageFillsTheWindowWidthAndStartsAtItsTop) {
    sixteenAlbums({});
    MainScene* scene = run();
    PlioScrollView* view = scene->getPageScrollView();
    EXPECT_FLOAT_EQ(view->getContainer()->getScale(), 1366.f / 1024.f);
    // The smallest offset shows the page's top edge; the fixture's remembered 10 is positive and
    // so leads here.
    EXPECT_FLOAT_EQ(view->getContentOffset().y, view->minContainerOffset().y);
    EXPECT_FALSE(view->isClippingToBounds());
    // The head list's second picture shows first; its height lets the page rest pulled down.
    EXPECT_EQ(scene->getHeadImageIndex(), 1);
    ASSERT_EQ(scene->getOverScrollHeadNode()->getChildrenCount(), 1u);
    EXPECT_GT(view->getHeadBounceHeight(), 0.f);
    EXPECT_GT(view->getTailBounceHeight(), 0.f);
}

TEST_F(MenuTest, GaugeFollowsTheAlbumAndTheIndicatorOnlyProgressReports) {
    // Only albums 1 and 2 are stored, so panel 0 starts uncovered and panel 3, which belongs to
    // album 4, starts covered.
    sixteenAlbums({1, 2});
    MainScene* scene = run();
    const MainScene::ItemPanel& ready = scene->getItemPanels()[0];
    const MainScene::ItemPanel& covered = scene->getItemPanels()[3];
    EXPECT_FALSE(ready.downloadLayer->isVisible());
    EXPECT_TRUE(covered.downloadLayer->isVisible());

    AlbumData* fourth = DataManager::shareInstance()->getAlbumData(4);
    struct Case {
        float progress;
        int state;
        float width;
        bool indicator;
    };
    // A full gauge is 280 wide: 0.25 gives 70, 1.5 stops at 280 and -0.5 at 0. State 4 hides the
    // indicator but leaves the gauge at 70, and the next row shows state 1 bringing the indicator
    // back.
    for (const Case& c : {Case{0.25f, 1, 70.f, true}, Case{0.25f, 4, 70.f, false},
                          Case{1.5f, 1, 280.f, true}, Case{-0.5f, 1, 0.f, true}}) {
        fourth->progress = c.progress;
        // The width comes from the album's own progress, set just before, since both amounts
        // passed here are zero.
        scene->onAlbumDownloadState(4, 0, 0, MoxGameContentProxyHandler::DownloadState(c.state));
        engine::Node* gauge = PlioUtil::findFirstChildByTag(covered.slider, "sliderGauge");
        EXPECT_FLOAT_EQ(gauge->getContentSize().width, c.width) << c.progress << "/" << c.state;
        EXPECT_EQ(gauge->getContentSize().height, 22.f);
        EXPECT_EQ(covered.downloadIndicator->isVisible(), c.indicator) << c.state;
    }
    // A panel without an album in the catalogue looks ready.
    DataManager::shareInstance()->parseData(catalogue({album(1, "a1.npk")}));
    scene->refreshItemPanels();
    EXPECT_FALSE(covered.downloadLayer->isVisible());
}

TEST_F(MenuTest, TitleSheetsAndPictureFollowTheDisplayLanguageAndStore) {
    struct Case {
        const char* language;
        bool chinese;
        const char* sheet;
        const char* title;
    };
    // The language is matched without regard to case and becomes a folder for ko, ja and zh; fr
    // has none and uses the default path. With the Chinese flag set only zh keeps its folder, so
    // ja and ko get the default too.
    for (const Case& c : {
             Case{"ko", false, "main/img_panel/ko/main_panel_1_title.plist",
                  "main/img_ui/ko/main_title.png"},
             Case{"JA", false, "main/img_panel/ja/main_panel_1_title.plist",
                  "main/img_ui/ja/main_title.png"},
             Case{"zh", false, "main/img_panel/zh/main_panel_1_title.plist",
                  "main/img_ui/zh/main_title.png"},
             Case{"fr", false, "main/img_panel/main_panel_1_title.plist",
                  "main/img_ui/main_title.png"},
             Case{"zh", true, "main/img_panel/zh/main_panel_1_title.plist",
                  "main/img_ui/zh/main_title.png"},
             Case{"ja", true, "main/img_panel/main_panel_1_title.plist",
                  "main/img_ui/main_title.png"},
             Case{"ko", true, "main/img_panel/main_panel_1_title.plist",
                  "main/img_ui/main_title.png"},
         }) {
        const std::vector<std::string> sheets = MainScene::titleSheetsFor(c.language, c.chinese);
        ASSERT_EQ(sheets.size(), 2u);
        EXPECT_EQ(sheets[0], c.sheet) << c.language << c.chinese;
        // 24 is the length of that file name, so the second sheet's folder is not compared. A path
        // shorter than that would make the position wrap round and substr throw.
        EXPECT_EQ(sheets[1].substr(sheets[1].size() - 24), "main_panel_4_title.plist");
        EXPECT_EQ(MainScene::titlePictureFor(c.language, c.chinese), c.title) << c.language;
    }
}

TEST_F(MenuTest, CameraButtonFollowsTheSettingAndKeepsItsCommand) {
    sixteenAlbums({});
    for (const char* value : {"FALSE", "true"}) {
        GameApplication app;
        app.setKey2Str("camera_enable", value);
        MainScene* scene = MainScene::create();
        ASSERT_NE(scene->getCameraButton(), nullptr);
        EXPECT_EQ(scene->getCameraButton()->isVisible(), std::string(value) == "true");
        engine::Node* area = PlioUtil::findFirstChildByTag(scene->getCameraButton(), "clickArea");
        ASSERT_NE(area, nullptr);
        // The command hangs on the click area inside the button and is checked in both passes, so
        // a hidden button carries it too.
        auto* command = dynamic_cast<PlioCommand*>(area->getUserObject(PlioScene::kOnClickKey));
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->getName(), "camera");
    }
}

TEST_F(MenuTest, HomeButtonOnlyInTheVantelEdition) {
    sixteenAlbums({});
    // The store name is matched exactly: Vantel with a capital hides the button just as google
    // does. The button stays in the tree either way.
    for (const char* store : {"vantel", "Vantel", "google"}) {
        GameApplication app;
        app.setKey2Str("publishstore", store);
        MainScene* scene = MainScene::create();
        engine::Node* home = PlioUtil::findFirstChildByTag(scene, "btnHome");
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->isVisible(), std::string(store) == "vantel") << store;
    }
}

// The notice icon takes the placeholder's place and width with the manager's picture: the
// default one without data, a picked one that decodes, the default again for a broken file.
TEST_F(MenuTest, NoticeIconTakesThePlaceholdersPlaceWithTheManagersPicture) {
    sixteenAlbums({});
    testing_support::TempDir extra;
    engine::FileUtils::getInstance()->setSearchPaths({"", extra.path()});
    extra.write("notice/broken.png", "not a picture");
    extra.write("notice/ok.png", "");
    std::vector<uint8_t> pixels(40 * 40 * 4, 200);
    ASSERT_TRUE(engine::Image::fromPixels(40, 40, pixels).savePng(extra.path() + "notice/ok.png"));
    const struct {
        const char* picture;  // the notice icon's picture, none for no data
        const char* shown;
    } cases[] = {{nullptr, "reszorbimoreapps/icon_lullabee.png"},
                 {"notice/ok.png", "notice/ok.png"},
                 {"notice/broken.png", "reszorbimoreapps/icon_lullabee.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture ? c.picture : "no data");
        // The manager is shared, so without the reset data read earlier could decide this case's
        // picture.
        MoreApps::MoreAppsMgr::resetState();
        if (c.picture) {
            // The id x ties picture, link and notice icon together. It is the only notice icon and
            // has a weight above zero, so the pick has one possible outcome.
            extra.write("data.json", std::string("{\"imgs\": [{\"id\": \"x\", \"img_icon\": "
                                                 "{\"url\": \"") +
                                         c.picture +
                                         "\"}}], \"linkinfo\": [{\"id\": \"x\"}], "
                                         "\"noticeicons\": [{\"id\": \"x\", \"weight\": 1}]}");
            ASSERT_TRUE(MoreApps::MoreAppsMgr::sharedInstance()->parseData("data.json"));
        }
        MainScene* scene = MainScene::create();
        engine::RefVector<engine::Node> tagged;
        // Exactly one node may carry the tag: the icon takes it over and the placeholder leaves
        // the tree.
        PlioUtil::findAllChildsByTag(scene, "spMoreapps", tagged);
        ASSERT_EQ(tagged.size(), 1u) << "the placeholder went";
        auto* icon = dynamic_cast<engine::Sprite*>(tagged[0]);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->getTexture(),
                  engine::TextureCache::getInstance()->getTextureForKey(c.shown));
        EXPECT_FLOAT_EQ(icon->getContentSize().width * icon->getScaleX(), 28.f);
        EXPECT_EQ(icon->getPosition(), engine::Vec2(872.f, 112.f));
        EXPECT_EQ(icon->getParent(), scene->getTopBand());
    }
    // Drops the last case's data so that later tests do not start with it.
    MoreApps::MoreAppsMgr::resetState();
}

}  // namespace
