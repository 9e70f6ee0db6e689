// Pictures in scene files, drawn: a sprite from a file and one from a sheet frame that a timeline
// swaps, and a nine-slice sprite whose "insets" keep its corners at their size.
#include "render_support.h"

#include "engine/director/Director.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/SceneReader.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using namespace render_testing;

const Color4B kGreen(0, 255, 0, 255);

class ScenePicturesTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        FileUtils::resetInstance();
        FileUtils::getInstance()->setResourceRoot(dir_.path());
    }
    void TearDown() override {
        RenderTest::TearDown();
        FileUtils::resetInstance();
    }
    testing_support::TempDir dir_;
};

// w × h with a red band of `border` points around a blue centre.
Image framed(int w, int h, int border) {
    Image image = solidImage(w, h, kBlue);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x >= border && x < w - border && y >= border && y < h - border) continue;
            uint8_t* p = image.mutableData() + size_t(y * w + x) * 4;
            p[0] = 255;
            p[2] = 0;
        }
    }
    return image;
}

TEST_F(ScenePicturesTest, SpritesAndNineSlicesTakeTheirPicturesFromTheFile) {
    setDesign(200, 200);
    ASSERT_TRUE(solidImage(20, 10, kGreen).savePng(dir_.path() + "pic.png"));
    ASSERT_TRUE(framed(30, 30, 10).savePng(dir_.path() + "framed.png"));
    // The sheet: left half red, right half blue, a 16 × 16 frame each.
    Image sheet = solidImage(32, 16, kBlue);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = sheet.mutableData() + size_t(y * 32 + x) * 4;
            p[0] = 255;
            p[2] = 0;
        }
    }
    ASSERT_TRUE(sheet.savePng(dir_.path() + "sheet.png"));
    std::string entries;
    for (const char* f : {"left.png|0", "right.png|16"}) {
        const std::string s(f);
        const std::string name = s.substr(0, s.find('|')), x = s.substr(s.find('|') + 1);
        entries += "<key>" + name + "</key><dict><key>frame</key><string>{{" + x +
                   ",0},{16,16}}</string><key>offset</key><string>{0,0}</string>"
                   "<key>rotated</key><false/><key>sourceSize</key><string>{16,16}</string></dict>";
    }
    dir_.write("sheet.plist",
               "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
               "<key>frames</key><dict>" +
                   entries +
                   "</dict><key>metadata</key><dict><key>format</key>"
                   "<integer>2</integer><key>textureFileName</key>"
                   "<string>sheet.png</string></dict></dict></plist>");
    dir_.write("main.ccbi", R"({"root": {"children": [
        {"id": "pic", "class": "Sprite", "file": "pic.png", "position": [10, 5]},
        {"id": "s", "class": "Sprite", "sheet": "sheet.plist", "frame": "left.png",
         "anchor": [0, 0], "position": [100, 0]},
        {"id": "nine", "class": "Scale9Sprite", "file": "framed.png", "insets": [10, 10, 10, 10],
         "contentSize": [100, 60], "anchor": [0, 0], "position": [0, 100]}]},
      "timelines": [{"name": "swap", "length": 1, "autoPlay": true, "tracks": [
        {"node": "s", "property": "frame", "keyframes": [{"time": 0.5, "value": "right.png"}]}]}]})");

    testing_support::LogCapture log;
    RefPtr<Node> root = SceneReader::readFile("main.ccbi", nullptr, Size(200, 200));
    ASSERT_TRUE(root);
    for (const auto& line : log.lines())
        EXPECT_LT(line.level, LogLevel::Warn) << line.text;
    ASSERT_EQ(root->getChildrenCount(), 3u);
    // A sprite takes its picture's size and is anchored at its centre.
    EXPECT_EQ(root->getChildren()[0]->getContentSize(), Size(20, 10));
    EXPECT_EQ(root->getChildren()[1]->getContentSize(), Size(16, 16));
    EXPECT_EQ(root->getChildren()[2]->getContentSize(), Size(100, 60));

    RefPtr<Scene> scene = Scene::create();
    scene->addChild(root);
    Director::getInstance()->runWithScene(scene);
    Director::getInstance()->mainLoop(0.f);
    Image before = render(scene.get());
    EXPECT_TRUE(near(at(before, 1, 1), kGreen));  // x 0..20, y 0..10
    EXPECT_TRUE(near(at(before, 19, 9), kGreen));
    EXPECT_TRUE(near(at(before, 21, 5), kBlack));
    EXPECT_TRUE(near(at(before, 108, 8), kRed));
    // Nine slices over x 0..100, y 100..160: 10-point red corners and edges, a blue centre
    // (corners scaled with the size would reach x 33 and y 120).
    struct Case {
        int x, y;
        Color4B c;
    } cases[] = {{5, 105, kRed},  {8, 130, kRed},   {20, 125, kBlue}, {50, 130, kBlue},
                 {95, 155, kRed}, {80, 140, kBlue}, {50, 158, kRed},  {101, 130, kBlack}};
    for (const Case& c : cases)
        EXPECT_TRUE(near(at(before, c.x, c.y), c.c)) << c.x << "," << c.y;

    frames(30);
    Image after = render(scene.get());
    EXPECT_TRUE(near(at(after, 108, 8), kBlue));
}

}  // namespace
