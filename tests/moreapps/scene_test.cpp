// The more-apps screen over the fake host: the page's geometry, the banner fade and pinned strip,
// the strip's wrap-around, the gate by kidslock_type, closing, the pictures that load only on
// screen, and hostile picture addresses and ids.
#include "Classes/moreapps/MoreAppsScene.h"

#include <memory>

#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/strutil.h"
#include "engine/audio/SilentAudioEngine.h"
#include "engine/director/Director.h"
#include "engine/image/Image.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/TextureCache.h"
#include "tests/moreapps/moreapps_fixture.h"
#include "tests/support/GLTestSupport.h"

namespace {

using namespace moreapps_test;
using MoreApps::MoreAppsScene;
using MoreApps::ThumbIconScrollView;
using MoreApps::UrlImageView;

// Keeps the reason of each close call in order, so a test can check both the text handed over and,
// by the size of the vector, how many times the scene called its delegate.
class RecordingDelegate : public MoreAppsScene::Delegate {
public:
    void onMoreAppsSceneClose(const std::string& reason) override { reasons.push_back(reason); }
    std::vector<std::string> reasons;
};

// A picture file of one colour.
void writePicture(const std::string& path, int w, int h) {
    // Four bytes a pixel, each 255, so the picture is opaque white. The width is cast to size_t
    // before the multiplication, which keeps the product out of int arithmetic.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 255);
    // ASSERT_TRUE returns from the function it stands in, which is why this helper is void. A
    // failure leaves only writePicture; the calling test goes on with the failure recorded.
    ASSERT_TRUE(engine::Image::fromPixels(w, h, std::move(pixels)).savePng(path)) << path;
}

// n apps "app0" … with every picture a resource under apps/, links "appN://".
std::string appsDocument(int n, const std::string& config = "[]", int icons = -1) {
    // The four strings grow side by side and are joined at the end, so an app's id is the same in
    // its picture entry, its link entry and the lists. Tests lean on this when they replace one id
    // in the finished text.
    std::string imgs, links, ids, iconIds;
    for (int i = 0; i < n; ++i) {
        const std::string id = "app" + std::to_string(i);
        const std::string sep = i ? ", " : "";
        // Each kind of picture has one file shared by all the apps, so four files under apps/
        // serve a document of any length. The colour is what a view has to show while its picture
        // is not loaded.
        auto pic = [&](const char* kind) {
            return std::string("{\"url\": \"apps/") + kind + ".png\", \"color\": [10, 20, 30]}";
        };
        imgs += sep + "{\"id\": \"" + id + "\", \"img_banner\": " + pic("banner") +
                ", \"img_icon\": " + pic("icon") + ", \"img_text\": " + pic("title") +
                ", \"img_topbanner\": " + pic("top") + "}";
        links += sep + "{\"id\": \"" + id + "\", \"urlscheme\": \"" + id +
                 "://\", \"store_id\": \"s" + id + "\"}";
        ids += sep + "\"" + id + "\"";
        // A negative count puts each app in the icon strip; otherwise only the first ones go in.
        // With n = 5 and icons = 2 the strip lists app0 and app1, while the banner list and the
        // page still name five.
        if (icons < 0 || i < icons) iconIds += sep + "\"" + id + "\"";
    }
    // The config text is pasted in as it is, so a caller must pass a complete JSON array such as
    // [{"k": "kidslock_type", "v": "none"}].
    return "{\"imgs\": [" + imgs + "], \"linkinfo\": [" + links +
           "], \"mainlist\": {\"top_banner_ids\": [" + ids + "], \"thumb_icon_ids\": [" + iconIds +
           "], \"app_ids\": [" + ids + "]}, \"config\": " + config + "}";
}

// Shared ground for the scene tests. SetUp prepares the folder and the singletons, data() fills
// the manager, run() puts the scene on the director, and click() and scrollTo() then drive it.
// data() has to come before run(), because the page is built from what the manager holds at that
// moment. What the scene did is read back from the fake host's events and calls.
class MoreAppsSceneTest : public testing_support::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        useScreen(1366, 768);
        // Drawn frames: the pictures load as the views are visited.
        engine::Director::getInstance()->setRenderer(&renderer());
        // FileUtils is reset before the root is set, so that the root lands on the fresh instance.
        // Relative names such as "data.json" and "apps/icon.png" are then found in this test's
        // temporary folder.
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(resources.path());
        engine::Device::reset();
        MoreAppsMgr::resetState();
        // The silent engine stands in for real audio during a test; TearDown hands back a null
        // instance once the sound manager has been reset.
        engine::AudioEngine::setInstance(std::make_unique<engine::SilentAudioEngine>());
        PlioSoundManager::resetState();
        UrlImageView::resetLoadCount();
        for (const char* ui : {"mask_icon", "mask_banner", "btn_home", "btn_top_go", "btn_go",
                               "bottom", "all_icon_bg", "all_icon_bg_2", "all_icon_bg_3"}) {
            resources.write(std::string("reszorbimoreapps/ui/") + ui + ".png", "");
            writePicture(resources.path() + "reszorbimoreapps/ui/" + ui + ".png", 8, 8);
        }
        // The 16 x 8 size matters to the fade test, which works out the sprite's scale from it: a
        // view 1664 wide gives 1664 / 16 = 104.
        resources.write("apps/banner.png", "");
        for (const char* pic : {"banner", "icon", "title", "top"})
            writePicture(resources.path() + "apps/" + pic + ".png", 16, 8);
    }
    void TearDown() override {
        // The order counts here. The director lets go of the running scene first, while the
        // manager and the sound manager it may use are still there. Then the texture worker is
        // waited for, so no decoding is under way when FileUtils is reset and the temporary folder
        // goes away.
        engine::Director::getInstance()->reset();
        engine::TextureCache::getInstance()->waitForWorkerIdle();
        MoreAppsMgr::resetState();
        PlioSoundManager::resetState();
        engine::AudioEngine::setInstance(nullptr);
        engine::Device::reset();
        engine::FileUtils::resetInstance();
        GLTest::TearDown();
    }

    // The manager with the data document.
    void data(const std::string& json, const std::string& country = "us") {
        // The file is written first because parseData reads it by name from the resource root. The
        // state is reset before init, so a test may call data() several times, as the gate and id
        // loops do, without entries of the previous document staying behind.
        resources.write("data.json", json);
        MoreApps::EnvVar e;
        e.appId = "numbaroo";
        e.storeName = "appstore";
        e.dataUrl = MoreAppsMgr::versionAddressFor("appstore");
        e.countryCode = country;
        e.language = "en";
        e.osVersion = 9.0;
        MoreAppsMgr::resetState();
        mgr()->init(e);
        // A refused document ends only this helper, not the test that called it. The HostileIds
        // test relies on the document as a whole being accepted even when the ids in it are not.
        ASSERT_TRUE(mgr()->parseData("data.json"));
    }
    MoreAppsMgr* mgr() const { return MoreAppsMgr::sharedInstance(); }

    // A null delegate is allowed, and most tests pass none. The check on the new scene is an
    // EXPECT because ASSERT cannot be used in a function that returns a value. Two frames are
    // drawn before the scene is handed back, so its views have been visited by then.
    MoreAppsScene* run(MoreAppsScene::Delegate* delegate = nullptr) {
        MoreAppsScene* scene = MoreAppsScene::create(delegate);
        EXPECT_NE(scene, nullptr);
        engine::Director::getInstance()->runWithScene(scene);
        frames(2);
        return scene;
    }
    // Pictures asked for are decoded and handed over.
    void settle() {
        // A round waits for the worker to finish decoding, then draws a frame in which the
        // textures are handed over. The same frame visits the views and can ask for further
        // pictures, hence several rounds instead of one.
        for (int i = 0; i < 3; ++i) {
            engine::TextureCache::getInstance()->waitForWorkerIdle();
            frames(1);
        }
    }
    // The distance d is measured downwards from the top of the page, whose offset is the smallest
    // one. For a page 2143 high in a window of 768 the top is at -1375, so d = 0 gives -1375 and d
    // = 1375 gives 0, the end of the page.
    void scrollTo(MoreAppsScene* scene, float d) {
        PlioScrollView* view = scene->getListScrollView();
        view->setContentOffset(view->minContainerOffset() + engine::Vec2(0.f, d));
    }
    // The click command's text of the node ("link,app0,apppanel").
    static std::string clickOf(engine::Node* node) {
        // The cast also gives null for a node that carries no command, so such a node reads as an
        // empty text and not as a crash.
        auto* command = dynamic_cast<PlioCommand*>(node->getUserObject(PlioScene::kOnClickKey));
        if (!command) return "";
        std::string text;
        for (size_t i = 0; i < command->getArgCount(); ++i)
            text += (i ? "," : "") + command->getArg(i);
        return text;
    }
    // Goes straight to the scene's click handler with a command parsed from text, without a touch
    // or a button, so the arguments can be ones that no node on the page carries. The RefPtr keeps
    // the command alive for the length of the call.
    void click(MoreAppsScene* scene, const std::string& args) {
        engine::RefPtr<PlioCommand> command(
            PlioCommand::createFromCommandText("@onClick(" + args + ")", scene));
        scene->onClickEvent(scene, command.get(), nullptr);
    }
    // Looks only at the scene's direct children and returns the first gate found, or null when
    // none is up. Tests ask again after each click instead of keeping the pointer, since a
    // finished gate leaves the scene.
    MoreApps::MoreAppsKidsLock* gate(MoreAppsScene* scene) {
        for (engine::Node* child : scene->getChildren())
            if (auto* lock = dynamic_cast<MoreApps::MoreAppsKidsLock*>(child)) return lock;
        return nullptr;
    }
    // "run <lock>" or "install <lock>" for every launch made, in order.
    std::vector<std::string> launches() const {
        // The two event names are told apart, but both carry the lock parameter, which says how
        // the launch got past the gate: "none", "from_lock" or "pass" in the tests below.
        std::vector<std::string> out;
        for (const auto& e : host.events()) {
            if (e.name == "ccma_run_app") out.push_back("run " + e.params.at("lock"));
            if (e.name == "ccma_go_install_app") out.push_back("install " + e.params.at("lock"));
        }
        return out;
    }
    size_t eventCount(const std::string& name) const {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& e : host.events())
            n += e.name == name;
        return n;
    }

    // GoogleTest builds a new fixture object for each test, so the host's records and the
    // temporary folder are never shared between two tests.
    MoreAppsHost host;
    testing_support::TempDir resources;
};

// Two apps share a row and an odd one gets a row of its own, so 5 apps make 3 rows. A page is 643
// high without rows and grows by 375 for each: 643 + 3 x 375 = 1768, and 643 + 20 x 375 = 8143.
TEST(MoreAppsSceneRows, PageHeightFollowsTheRows) {
    const struct {
        int apps;
        int rows;
        float height;
    } cases[] = {{0, 0, 643.f}, {1, 1, 1018.f}, {2, 1, 1018.f}, {5, 3, 1768.f}, {40, 20, 8143.f}};
    for (const auto& c : cases) {
        EXPECT_EQ(MoreAppsScene::rowsFor(c.apps), c.rows) << c.apps;
        EXPECT_FLOAT_EQ(MoreAppsScene::pageHeightFor(c.apps), c.height) << c.apps;
    }
}

// The first slot for a content offset, and so which item sits where: items repeat every n steps
// in both directions, the first visible one within half a step of the left edge.
TEST(ThumbIconStrip, FirstSlotWrapsAroundTheMiddle) {
    // Slots are 124 wide and slot 0 belongs to offset -512000. The change of slot is not exactly
    // halfway: slot 0 holds from 57 beyond that offset on one side to 66 on the other, which
    // together make one full step. Far away the same rule holds: offset 0 is 512000 / 124 =
    // 4129.03 steps back, so slot -4129.
    const struct {
        float offsetX;
        int slot;
    } cases[] = {{-512000.f, 0},  {-512000.f + 66.f, 0}, {-512000.f + 67.f, -1},
                 {-512057.f, 0},  {-512058.f, 1},        {-512124.f, 1},
                 {-511876.f, -1}, {0.f, -4129},          {-1022976.f, 4121}};
    for (const auto& c : cases)
        EXPECT_EQ(ThumbIconScrollView::firstSlot(c.offsetX), c.slot) << c.offsetX;
}

// Three items fill the slots s, s + 1 and s + 2, where s is the first slot, and item i takes the
// one whose number leaves remainder i when divided by 3. At s = 301 item 1 sits in slot 301, item
// 2 in 302 and item 0 in 303, at x = 512000 + 124 x 303.
TEST_F(MoreAppsSceneTest, StripPlacesItsItemsAgainOnEveryScroll) {
    ThumbIconScrollView* strip = ThumbIconScrollView::create();
    std::vector<engine::Node*> items;
    for (int i = 0; i < 3; ++i)
        items.push_back(engine::Node::create());
    strip->setItems(items);
    PlioScrollView* view = strip->getStripScrollView();
    EXPECT_EQ(view->getDirection(), PlioScrollView::kDirectionHorizontal);
    EXPECT_TRUE(view->isClippingToBounds());
    // Offset → the x of items 0, 1, 2 in the container.
    const struct {
        float offsetX;
        float x[3];
    } cases[] = {
        {-512000.f, {512000.f, 512124.f, 512248.f}},
        {-512124.f, {512372.f, 512124.f, 512248.f}},  // one step left: item 0 goes to the end
        {-511876.f, {512000.f, 512124.f, 511876.f}},  // one step right: item 2 comes first
        {-512000.f - 124.f * 300.f,
         {512000.f + 124.f * 300.f, 512000.f + 124.f * 301.f, 512000.f + 124.f * 302.f}},
        {-512000.f - 124.f * 301.f,
         {512000.f + 124.f * 303.f, 512000.f + 124.f * 301.f, 512000.f + 124.f * 302.f}},
    };
    for (const auto& c : cases) {
        // Setting the offset is enough to move the items: no frame is drawn between the scroll and
        // the checks, so the strip has to place them within this call. The y of 68 is half the
        // strip's height of 136.
        view->setContentOffset(engine::Vec2(c.offsetX, 0.f));
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(items[i]->getPositionX(), c.x[i]) << c.offsetX << " item " << i;
            EXPECT_FLOAT_EQ(items[i]->getPositionY(), 68.f);
        }
    }
}

TEST_F(MoreAppsSceneTest, PageOfFiveAppsHasThreeRowsInTwoColumns) {
    data(appsDocument(5));
    MoreAppsScene* scene = run();
    const float h = scene->getContentHeight();
    // The page is laid out around its middle and from its top downwards, so the expected positions
    // are written as mid and h plus or minus a distance. Here mid is 683 and h is 1768.
    const float mid = scene->getDesignWidth() * 0.5f;
    EXPECT_FLOAT_EQ(h, 1768.f);
    EXPECT_FLOAT_EQ(scene->getDesignWidth(), 1366.f);
    ASSERT_EQ(scene->getAppPanels().size(), 5u);
    // Even panels hang by their top right corner 18 left of the middle, odd ones by their top left
    // corner 18 right of it, leaving 36 between the columns. Rows are 375 apart: panel 4 is in the
    // third row, at 406 + 2 x 375 = 1156 below the top.
    const struct {
        size_t j;
        engine::Vec2 anchor;
        engine::Vec2 at;
    } panels[] = {{0, {1.f, 1.f}, {mid - 18.f, h - 406.f}},
                  {1, {0.f, 1.f}, {mid + 18.f, h - 406.f}},
                  {4, {1.f, 1.f}, {mid - 18.f, h - 1156.f}}};
    for (const auto& p : panels) {
        engine::Node* panel = scene->getAppPanels()[p.j];
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getAnchorPoint(), p.anchor) << p.j;
        EXPECT_EQ(panel->getPosition(), p.at) << p.j;
        EXPECT_EQ(panel->getContentSize(), engine::Size(458.f, 345.f));
        EXPECT_EQ(clickOf(panel), "link,app" + std::to_string(p.j) + ",apppanel");
    }
    ASSERT_NE(scene->getTopBanner(), nullptr);
    EXPECT_EQ(scene->getTopBanner()->getPosition(), engine::Vec2(mid, h));
    EXPECT_EQ(clickOf(scene->getTopBanner()), "link,app0,topbanner");
    // The strip hangs 250 below the top of the page, which is the banner's height, so the two meet
    // without a gap while the page is unscrolled.
    EXPECT_EQ(scene->getIconStrip()->getPosition(), engine::Vec2(mid, h - 250.f));
    EXPECT_EQ(scene->getIconStrip()->getItems().size(), 5u);
    // The page starts at its top.
    EXPECT_EQ(scene->getListScrollView()->getContentOffset(),
              scene->getListScrollView()->minContainerOffset());
}

TEST_F(MoreAppsSceneTest, MissingEntriesLeaveTheirCellEmpty) {
    // app1 has a link but no pictures: its cell stays empty, the next panel keeps its place.
    std::string doc = appsDocument(3);
    const std::string entry = "{\"id\": \"app1\", \"img_banner\"";
    // Only the first match is changed, the picture entry. The link entry and the id lists still
    // say app1, so app1 is left without pictures and "gone" without a link, and neither is
    // complete.
    doc.replace(doc.find(entry), entry.size(), "{\"id\": \"gone\", \"img_banner\"");
    data(doc);
    MoreAppsScene* scene = run();
    ASSERT_EQ(scene->getAppPanels().size(), 2u) << "the manager lists only complete entries";
    // The panels are counted over the complete entries. app2 is the second of these, so it has
    // index 1 and stands in the right column at x = 683 + 18 = 701.
    EXPECT_EQ(clickOf(scene->getAppPanels()[1]), "link,app2,apppanel");
    EXPECT_FLOAT_EQ(scene->getAppPanels()[1]->getPositionX(), 683.f + 18.f);
}

TEST_F(MoreAppsSceneTest, BannerFadesAndTheStripPinsToTheTop) {
    data(appsDocument(6));
    MoreAppsScene* scene = run();
    const float h = scene->getContentHeight();
    // The fade runs over the first 250 of scrolling. Halfway, at 125, the banner has half of 255,
    // about 127, while its button has dropped to an eighth, about 31. At 250 both are fully faded
    // but still visible; from 251 they are hidden, and the -1 entries are not compared. The last
    // case scrolls back to the top to show that both return.
    const struct {
        float d;
        bool shown;
        int banner, go;
        float stripY;
    } cases[] = {{0.f, true, 255, 255, h - 250.f},  {125.f, true, 127, 31, h - 250.f},
                 {250.f, true, 0, 0, h - 250.f},    {251.f, false, -1, -1, h - 251.f},
                 {600.f, false, -1, -1, h - 600.f}, {0.f, true, 255, 255, h - 250.f}};
    for (const auto& c : cases) {
        scrollTo(scene, c.d);
        EXPECT_EQ(scene->getTopBanner()->isVisible(), c.shown) << c.d;
        EXPECT_EQ(scene->getTopBannerGo()->isVisible(), c.shown) << c.d;
        if (c.shown) {
            EXPECT_NEAR(scene->getTopBanner()->getOpacity(), c.banner, 1) << c.d;
            EXPECT_NEAR(scene->getTopBannerGo()->getOpacity(), c.go, 1) << c.d;
        }
        // Up to 250 the strip stays at h - 250 and moves with the page. Beyond that its y is h -
        // d, so it goes down the page as fast as the page goes up, which keeps it still on screen.
        EXPECT_FLOAT_EQ(scene->getIconStrip()->getPositionY(), c.stripY) << c.d;
        // Pinned: the strip's top stays at the window's top edge.
        if (c.d > 250.f) {
            EXPECT_NEAR(scene->getIconStrip()->convertToWorldSpace(engine::Vec2(0.f, 136.f)).y,
                        768.f, 0.01f);
        }
    }
}

// Each gate type: whether a click shows the gate, and what runs after each step.
TEST_F(MoreAppsSceneTest, GateTypesDecideWhenTheGateComesFirst) {
    // An unknown type behaves like "none", and the letter case of a type is ignored. With
    // "install_only" the answer depends on the device: an app that is there runs at once, a
    // missing one has to pass the gate before it is installed.
    const struct {
        const char* type;
        bool installed;
        bool gateFirst;
        const char* firstLaunch;  // without a gate
    } cases[] = {{"none", false, false, "install none"},
                 {"something_else", true, false, "run none"},
                 {"everytime", true, true, ""},
                 {"EveryTime", false, true, ""},
                 {"install_only", true, false, "run none"},
                 {"install_only", false, true, ""},
                 {"once_per_scene", false, true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.installed ? " installed" : " missing"));
        host.installed.clear();
        // The host knows an installed app by its address scheme, so the text must match the link
        // that appsDocument writes for app0, colon and slashes included.
        if (c.installed) host.installed.insert("app0://");
        data(appsDocument(2,
                          std::string("[{\"k\": \"kidslock_type\", \"v\": \"") + c.type + "\"}]"));
        // Cleared after the data is loaded and before the scene starts, so the counts below belong
        // to this case alone.
        host.clearCalls();
        MoreAppsScene* scene = run();
        click(scene, "link,app0,apppanel");
        EXPECT_EQ(gate(scene) != nullptr, c.gateFirst);
        EXPECT_EQ(eventCount("ccma_click_link"), 1u);
        if (!c.gateFirst) {
            EXPECT_EQ(launches(), std::vector<std::string>{c.firstLaunch});
            EXPECT_EQ(eventCount("ccma_show_lock"), 0u);
        } else {
            EXPECT_TRUE(launches().empty()) << "nothing runs before the gate is passed";
            // Checked at the level of the host's launch calls as well as the logged events, so a
            // launch that forgot to log itself would also be caught.
            EXPECT_EQ(host.callsTo("MoxGameAppLaunch.runApp").size() +
                          host.callsTo("MoxGameAppLaunch.installApp").size(),
                      0u);
            EXPECT_EQ(eventCount("ccma_show_lock"), 1u);
        }
        // The scene is taken down before the next round, because data() resets the manager that
        // the scene was built from.
        engine::Director::getInstance()->reset();
    }
}

TEST_F(MoreAppsSceneTest, OncePerSceneAsksUntilPassedThenRunsWithPass) {
    data(appsDocument(2, "[{\"k\": \"kidslock_type\", \"v\": \"once_per_scene\"}]"));
    host.installed.insert("app1://");
    MoreAppsScene* scene = run();
    click(scene, "link,app0,topbanner");
    ASSERT_NE(gate(scene), nullptr);
    // The test answers the gate by calling its result methods directly. Cancelling and failing
    // both leave the scene locked, so the next click has to bring up a gate again; only success
    // changes that.
    gate(scene)->onCancel();
    frames(1);
    EXPECT_FALSE(scene->isLockPassed());
    EXPECT_EQ(host.events().back().name, "ccma_lock_result");
    EXPECT_EQ(host.events().back().params.at("result"), "cancel");
    EXPECT_EQ(host.events().back().params.at("by"), "topbanner");

    click(scene, "link,app0,iconscroll");
    ASSERT_NE(gate(scene), nullptr);
    gate(scene)->onFailed();
    frames(1);
    EXPECT_EQ(host.events().back().params.at("result"), "fail");
    EXPECT_TRUE(launches().empty());

    click(scene, "link,app0,iconscroll");
    gate(scene)->onSuccess();
    frames(1);
    EXPECT_TRUE(scene->isLockPassed());
    // The click that was waiting is carried out by passing the gate, with no second click needed,
    // and is logged as "from_lock". Later launches in the same scene go through without asking and
    // are logged as "pass".
    EXPECT_EQ(launches(), std::vector<std::string>{"install from_lock"});
    const auto install = host.callsTo("MoxGameAppLaunch.installApp");
    ASSERT_EQ(install.size(), 1u);

    click(scene, "link,app1");  // no third argument: by "unknown"
    // Null here means two things: the gate that was passed has left the scene, and the new click
    // has not put up another.
    EXPECT_EQ(gate(scene), nullptr);
    EXPECT_EQ(launches(), (std::vector<std::string>{"install from_lock", "run pass"}));
    EXPECT_EQ(host.events().back().params.at("by"), "unknown");
}

TEST_F(MoreAppsSceneTest, ClosingTellsTheDelegateOnceAndUnknownLinksDoNothing) {
    data(appsDocument(1));
    RecordingDelegate delegate;
    MoreAppsScene* scene = run(&delegate);
    EXPECT_EQ(eventCount("ccma_scene_enter"), 1u);
    // A link to an id the manager does not know is dropped before it is logged, so not even the
    // click event appears. An unknown command word is ignored in the same way.
    click(scene, "link,nobody,apppanel");
    click(scene, "somethingelse");
    EXPECT_EQ(eventCount("ccma_click_link"), 0u);
    EXPECT_TRUE(launches().empty());
    EXPECT_TRUE(delegate.reasons.empty());

    scene->keyBackClicked();
    EXPECT_EQ(delegate.reasons, std::vector<std::string>{""});
    EXPECT_EQ(host.events().back().name, "ccma_scene_leave");
    EXPECT_EQ(host.events().back().params.at("by"), "back_key");
    // The second close is still logged, with its own origin, but the delegate is not called again.
    click(scene, "close");
    EXPECT_EQ(delegate.reasons.size(), 1u) << "the delegate may have gone after the first";
    EXPECT_EQ(host.events().back().params.at("by"), "close_btn");
}

TEST_F(MoreAppsSceneTest, PicturesLoadOnScreenFadeInAndDropOffScreen) {
    data(appsDocument(8));
    MoreAppsScene* scene = run();
    settle();
    UrlImageView* top = scene->getTopBanner();
    ASSERT_NE(top->getImageSprite(), nullptr);
    // Right after loading, the sprite is still partly transparent, so the placeholder colour must
    // stay visible behind it. It is hidden only when the fade is complete.
    EXPECT_LT(top->getImageSprite()->getOpacity(), 255);
    EXPECT_TRUE(top->getPlaceholder()->isVisible());
    frames(30);  // past the 0.4 s fade
    EXPECT_EQ(top->getImageSprite()->getOpacity(), 255);
    EXPECT_FALSE(top->getPlaceholder()->isVisible());
    // Scaled to the view: 16 x 8 to 1664 x 250.
    EXPECT_FLOAT_EQ(top->getImageSprite()->getScaleX(), 104.f);

    // The last row is below the window: nothing was asked for it.
    auto bannerOf = [](engine::Node* panel) {
        std::vector<UrlImageView*> views;
        for (engine::Node* child : panel->getChildren())
            for (engine::Node* inner : child->getChildren())
                if (auto* v = dynamic_cast<UrlImageView*>(inner)) views.push_back(v);
        return views.front();
    };
    UrlImageView* last = bannerOf(scene->getAppPanels()[7]);
    // The file being ready and the picture being loaded are separate states. This view knows its
    // local file already, but has no sprite because it has not been on screen.
    EXPECT_TRUE(last->isFileReady());
    EXPECT_EQ(last->getImageSprite(), nullptr);
    EXPECT_FALSE(last->isVisibleInScreen());

    // Scrolled to the end, the top banner drops its picture and shows its colour again; the
    // strip's icons keep theirs; the last row loads.
    scrollTo(scene, scene->getContentHeight() - 768.f);
    frames(1);
    settle();
    EXPECT_EQ(top->getImageSprite(), nullptr);
    EXPECT_TRUE(top->getPlaceholder()->isVisible());
    EXPECT_NE(last->getImageSprite(), nullptr);
    for (engine::Node* clip : scene->getIconStrip()->getItems()) {
        // The picture view is the last child of its strip item, and the cast turns a change in
        // that order into a failed check.
        auto* icon = dynamic_cast<UrlImageView*>(clip->getChildren().back());
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->isRemoveTextureWhenNotVisible());
    }
    // And back: loaded again.
    scrollTo(scene, 0.f);
    frames(1);
    settle();
    EXPECT_NE(top->getImageSprite(), nullptr);
    EXPECT_EQ(last->getImageSprite(), nullptr);
}

TEST_F(MoreAppsSceneTest, EveryFiftiethLoadPurgesUnusedTextures) {
    UrlImageView::resetLoadCount();
    MoreApps::URLImageData picture;
    picture.url = "apps/banner.png";
    engine::RefPtr<UrlImageView> view(UrlImageView::create(engine::Size(16.f, 8.f), &picture));
    engine::Scene* stage = engine::Scene::create();
    stage->addChild(view.get());
    engine::Director::getInstance()->runWithScene(stage);
    frames(1);
    ASSERT_TRUE(view->isFileReady());
    // Each round shows the view, waits for its picture and, except in the last, hides it again.
    // Hiding drops the sprite, so the next showing counts as a new load.
    for (int i = 1; i <= 50; ++i) {
        if (i == 50) {
            // A texture nothing uses, to see the purge.
            engine::TextureCache::getInstance()->addImage("apps/icon.png");
            frames(1);
        }
        view->setVisibleInScreen(true);
        engine::TextureCache::getInstance()->waitForWorkerIdle();
        frames(1);
        ASSERT_NE(view->getImageSprite(), nullptr) << i;
        // The view stays shown after load 50. Its banner texture is therefore in use during the
        // purge and must survive it, while the icon texture, which no sprite holds, must be gone.
        if (i < 50) view->setVisibleInScreen(false);
    }
    EXPECT_EQ(UrlImageView::getLoadCount(), 50);
    EXPECT_EQ(engine::TextureCache::getInstance()->getTextureForKey("apps/icon.png"), nullptr);
    EXPECT_NE(engine::TextureCache::getInstance()->getTextureForKey("apps/banner.png"), nullptr);
}

// Picture addresses from the documents never make the screen read, fetch or delete a file
// outside the cache and the resources; the manager refuses them and the view stays empty.
TEST_F(MoreAppsSceneTest, HostilePictureAddressesNeverReachAFile) {
    // The list covers parent folders written plainly, percent-encoded and in mixed form, absolute
    // paths, a drive letter, a home folder and other schemes. The last one differs from a picture
    // that does exist only by its line break, so it is the line break that gets it refused.
    const char* urls[] = {"../../etc/passwd",
                          "/etc/passwd",
                          "file:///etc/passwd",
                          "http://cdn.test/../../x.png",
                          "http://cdn.test/%2e%2e/%2E%2e/x.png",
                          "https://cdn.test/a/..%2f..%2fx.png",
                          "apps/../../../x.png",
                          "C:\\x.png",
                          "~/x.png",
                          "http:x.png",
                          "apps/banner.png\n"};
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        MoreApps::URLImageData picture;
        picture.url = url;
        host.clearCalls();
        engine::RefPtr<UrlImageView> view(UrlImageView::create(engine::Size(16.f, 8.f), &picture));
        engine::Scene* stage = engine::Scene::create();
        stage->addChild(view.get());
        engine::Director::getInstance()->runWithScene(stage);
        frames(2);
        EXPECT_FALSE(view->isFileReady());
        EXPECT_TRUE(view->getLocalPath().empty());
        // No decoding is queued and no call to the content proxy was made. rfind with position 0
        // can match only at the start of a name, so npos means the call belongs to something else.
        EXPECT_EQ(engine::TextureCache::getInstance()->pendingAsyncCount(), 0u);
        for (const auto& call : host.calls())
            EXPECT_EQ(call.name().rfind("MoxGameContentProxy.", 0), std::string::npos)
                << call.name();
        // The form that takes a local file checks it the same way.
        engine::RefPtr<UrlImageView> local(engine::createObject<UrlImageView>());
        // init still succeeds for a refused address: the view exists and has its colour, but its
        // file is never marked as ready.
        ASSERT_TRUE(local->init(engine::Size(4.f, 4.f), url, engine::Color4B(1, 2, 3, 255)));
        EXPECT_FALSE(local->isFileReady());
        engine::Director::getInstance()->reset();
    }
}

// Ids become click texts: ids that would add arguments or commands never reach the page.
TEST_F(MoreAppsSceneTest, HostileIdsNeverBecomeCommands) {
    for (const char* id : {"a,close", "x);@close(", "b;c", "../up", "with space", "(x)"}) {
        SCOPED_TRACE(id);
        // The replacement reaches each place where app0 occurs, the link and the lists too, so the
        // entry is consistent and only the form of its id can keep it off the page.
        data(strutil::replaceAll(appsDocument(1), "app0", id));
        MoreAppsScene* scene = run();
        EXPECT_TRUE(scene->getAppPanels().empty());
        EXPECT_EQ(scene->getTopBanner(), nullptr);
        EXPECT_TRUE(scene->getIconStrip()->getItems().empty());
        // The id is also put into a click text by hand. Whatever arguments it is split into, none
        // of them names an app the manager knows, so no click is logged.
        click(scene, std::string("link,") + id + ",apppanel");
        EXPECT_EQ(eventCount("ccma_click_link"), 0u);
        engine::Director::getInstance()->reset();
    }
}

}  // namespace
