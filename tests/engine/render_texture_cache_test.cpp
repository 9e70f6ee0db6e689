// The texture cache: synchronous loads with the resolution folder's scale, asynchronous loads
// delivered in order on the engine thread, callbacks dropped for dead targets or cancelled,
// reloading and removing all, purging of unused textures and sprite frames, and the bytes held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/base/TaskQueue.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"
#include "render_support.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using namespace render_testing;

class TextureCacheTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        FileUtils::resetInstance();
        FileUtils::getInstance()->setResourceRoot(dir_.path());
        FileUtils::getInstance()->setSearchResolutionsOrder({{"hd", 2.f}});
        TextureCache::getInstance()->setCompletionQueue(&queue_);
    }
    void TearDown() override {
        RenderTest::TearDown();
        FileUtils::resetInstance();
    }
    void writePicture(const std::string& relative, int w, int h, const Color4B& c) {
        const std::string path = dir_.path() + relative;
        FileUtils::createDirectory(path.substr(0, path.rfind('/')));
        ASSERT_TRUE(solidImage(w, h, c).savePng(path));
    }
    // Lets the worker finish and runs the engine-thread side until nothing is pending.
    void settle() {
        TextureCache* cache = TextureCache::getInstance();
        for (int i = 0; i < 100 && cache->pendingAsyncCount() > 0; ++i) {
            cache->waitForWorkerIdle();
            queue_.drain();
        }
    }
    testing_support::TempDir dir_;
    TaskQueue queue_;
};

TEST_F(TextureCacheTest, SyncLoadIsCachedByPathWithTheFolderScale) {
    writePicture("hd/button.png", 40, 20, kRed);
    writePicture("plain.png", 40, 20, kRed);
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* hd = cache->addImage("button.png");
    ASSERT_NE(hd, nullptr);
    EXPECT_EQ(hd->getContentSize(), Size(20.f, 10.f));  // 2.0 art: half as many points
    EXPECT_EQ(hd->getContentSizeInPixels(), Size(40.f, 20.f));
    EXPECT_EQ(cache->addImage("button.png"), hd);
    EXPECT_EQ(cache->addImage(dir_.path() + "hd/button.png"), hd);
    EXPECT_EQ(cache->getTextureForKey("button.png"), hd);
    EXPECT_EQ(cache->addImage("plain.png")->getContentSize(), Size(40.f, 20.f));

    testing_support::LogCapture log;
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_TRUE(log.contains("missing.png"));
    const std::string notPicture = dir_.write("notes.png", "not a picture");
    EXPECT_EQ(cache->addImage(notPicture), nullptr);
    EXPECT_EQ(Texture2D::createEmpty(Texture2D::maxTextureSize() + 1, 1), nullptr);
}

TEST_F(TextureCacheTest, AsyncCallbacksComeInRequestOrderOnTheEngineThread) {
    writePicture("a.png", 8, 8, kRed);
    writePicture("b.png", 16, 8, kBlue);
    TextureCache* cache = TextureCache::getInstance();
    ASSERT_NE(cache->addImage("b.png"), nullptr);  // already cached: still answered later
    std::vector<std::string> order;
    auto record = [&order](const std::string& name) {
        return [&order, name](Texture2D* t) { order.push_back(t ? name : name + ":none"); };
    };
    cache->addImageAsync("a.png", nullptr, record("a"));
    cache->addImageAsync("b.png", nullptr, record("b"));
    cache->addImageAsync("missing.png", nullptr, record("missing"));
    cache->addImageAsync("a.png", nullptr, record("a-again"));
    EXPECT_TRUE(order.empty());  // nothing runs before the queue is drained
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "missing:none", "a-again"}));
    Texture2D* a = cache->getTextureForKey("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPixelsWide(), 8);

    // A cached texture purged between the request and its answer is still answered.
    order.clear();
    cache->addImageAsync("b.png", nullptr, record("b"));
    pool_.drain();
    cache->removeUnusedTextures();
    settle();
    EXPECT_EQ(order, std::vector<std::string>{"b"});
}

// A large picture goes up a band of rows per drain, and the answers after it wait for it.
TEST_F(TextureCacheTest, LargeAsyncPictureGoesUpABandPerFrameInOrder) {
    // 400 wide: 327 rows make a band, so 700 rows take three drains.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 700; ++y) {
        const Color4B c = y < 350 ? kRed : kBlue;
        for (int x = 0; x < 400; ++x)
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
    }
    ASSERT_TRUE(Image::fromPixels(400, 700, pixels).savePng(dir_.path() + "large.png"));
    writePicture("small.png", 8, 8, kRed);
    TextureCache* cache = TextureCache::getInstance();
    std::vector<std::string> order;
    Texture2D* large = nullptr;
    cache->addImageAsync("large.png", nullptr, [&](Texture2D* t) {
        large = t;
        order.push_back("large");
    });
    cache->addImageAsync("small.png", nullptr, [&](Texture2D*) { order.push_back("small"); });
    cache->waitForWorkerIdle();
    for (int drain = 1; drain <= 2; ++drain) {
        queue_.drain();
        EXPECT_TRUE(order.empty()) << drain;
        EXPECT_EQ(cache->getTextureForKey("large.png"), nullptr) << drain;
    }
    queue_.drain();
    ASSERT_EQ(order, (std::vector<std::string>{"large", "small"}));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(cache->getTextureForKey("large.png"), large);
    EXPECT_EQ(large->getSourcePath(), dir_.path() + "large.png");
    // Every band is in place: the top of the picture red, the bottom blue.
    RefPtr<Sprite> sprite = Sprite::createWithTexture(large);
    sprite->setAnchorPoint(Vec2(0.f, 0.f));
    sprite->setScaleX(320.f / 400.f);
    sprite->setScaleY(240.f / 700.f);
    const Image shot = render(sprite.get());
    EXPECT_TRUE(near(shot.pixel(160, 10), kRed));
    EXPECT_TRUE(near(shot.pixel(160, 110), kRed));
    EXPECT_TRUE(near(shot.pixel(160, 130), kBlue));
    EXPECT_TRUE(near(shot.pixel(160, 230), kBlue));
}

TEST_F(TextureCacheTest, AsyncCallbackOfADeadOrCancelledTargetIsDropped) {
    writePicture("a.png", 8, 8, kRed);
    TextureCache* cache = TextureCache::getInstance();
    int live = 0, dead = 0, cancelled = 0;
    RefPtr<Node> keptTarget = Node::create();
    RefPtr<Node> goneTarget = Node::create();
    RefPtr<Node> cancelTarget = Node::create();
    cache->addImageAsync("a.png", keptTarget, [&](Texture2D*) { ++live; });
    cache->addImageAsync("a.png", goneTarget, [&](Texture2D*) { ++dead; });
    const uint64_t ticket =
        cache->addImageAsync("a.png", cancelTarget, [&](Texture2D*) { ++cancelled; });
    cache->cancelAsync(ticket);
    pool_.drain();       // the autoreleased references go
    goneTarget.reset();  // only the pending load holds it now
    settle();
    EXPECT_EQ(live, 1);
    EXPECT_EQ(dead, 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(keptTarget->referenceCount(), 1u);  // the load let go of it
}

TEST_F(TextureCacheTest, PurgingKeepsWhatIsInUse) {
    writePicture("a.png", 8, 8, kRed);
    writePicture("b.png", 8, 8, kBlue);
    TextureCache* cache = TextureCache::getInstance();
    RefPtr<Sprite> user = Sprite::create("a.png");
    ASSERT_NE(cache->addImage("b.png"), nullptr);
    pool_.drain();
    EXPECT_EQ(cache->removeUnusedTextures(), 1u);
    EXPECT_NE(cache->getTextureForKey("a.png"), nullptr);
    EXPECT_EQ(cache->getTextureForKey("b.png"), nullptr);
    EXPECT_TRUE(cache->removeTextureForKey("a.png"));
    // The sprite still holds its texture.
    EXPECT_NE(user->getTexture(), nullptr);
}

TEST_F(TextureCacheTest, TotalBytesCountThePixelsAndKeptImagesOfWhatIsCached) {
    writePicture("a.png", 8, 4, kRed);
    TextureCache* cache = TextureCache::getInstance();
    EXPECT_EQ(cache->totalBytes(), 0u);
    RefPtr<Sprite> user = Sprite::create("a.png");
    EXPECT_EQ(cache->totalBytes(), 8u * 4u * 4u);
    // A picture without a file keeps its image for reload: both copies count.
    ASSERT_NE(cache->addImage(solidImage(2, 2, kBlue), "drawn"), nullptr);
    EXPECT_EQ(cache->totalBytes(), 128u + 2u * 16u);
    pool_.drain();
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->totalBytes(), 128u);
}

TEST_F(TextureCacheTest, ReloadAllRereadsTheFilesAndRemoveAllLeavesTexturesToTheirUsers) {
    writePicture("a.png", 8, 8, kRed);
    TextureCache* cache = TextureCache::getInstance();
    RefPtr<Sprite> user = Sprite::create("a.png");
    ASSERT_TRUE(user);
    user->setAnchorPoint(Vec2(0.f, 0.f));
    writePicture("a.png", 8, 8, kBlue);  // the file changed under the cache
    cache->reloadAllTextures();
    EXPECT_TRUE(near(at(render(user.get()), 4, 4), kBlue));

    cache->removeAllTextures();
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_TRUE(near(at(render(user.get()), 4, 4), kBlue));
    EXPECT_NE(cache->addImage("a.png"), user->getTexture());  // a new one once asked again
}

TEST_F(TextureCacheTest, SpriteFramesAreAddedAndRemovedBySheet) {
    writePicture("sheet.png", 32, 16, kRed);
    dir_.write("sheet.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict>
  <key>left.png</key><dict>
    <key>frame</key><string>{{0,0},{16,16}}</string>
    <key>offset</key><string>{0,0}</string>
    <key>rotated</key><false/>
    <key>sourceSize</key><string>{16,16}</string>
  </dict>
  <key>right.png</key><dict>
    <key>frame</key><string>{{16,0},{16,16}}</string>
    <key>offset</key><string>{0,0}</string>
    <key>rotated</key><false/>
    <key>sourceSize</key><string>{16,16}</string>
  </dict>
</dict>
<key>metadata</key><dict><key>format</key><integer>2</integer>
  <key>textureFileName</key><string>sheet.png</string></dict>
</dict></plist>)");
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    ASSERT_TRUE(frames->addSpriteFramesWithFile("sheet.plist"));
    SpriteFrame* left = frames->getSpriteFrameByName("left.png");
    SpriteFrame* right = frames->getSpriteFrameByName("right.png");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(right->getRect(), Rect(16.f, 0.f, 16.f, 16.f));
    EXPECT_EQ(left->getTexture(), right->getTexture());

    RefPtr<SpriteFrame> held = left;
    pool_.drain();  // frames are created autoreleased; the purge runs between frames
    EXPECT_EQ(frames->removeUnusedSpriteFrames(), 1u);
    EXPECT_EQ(frames->getSpriteFrameByName("right.png"), nullptr);
    // Purged frames come back by adding the sheet again.
    ASSERT_TRUE(frames->addSpriteFramesWithFile("sheet.plist"));
    EXPECT_NE(frames->getSpriteFrameByName("right.png"), nullptr);
    frames->removeSpriteFramesFromFile("sheet.plist");
    EXPECT_EQ(frames->count(), 0u);

    testing_support::LogCapture log;
    EXPECT_FALSE(frames->addSpriteFramesWithFile("nosuch.plist"));
    EXPECT_EQ(Sprite::createWithSpriteFrameName("left.png"), nullptr);
    EXPECT_TRUE(log.contains("left.png"));
}

// Packers list identical pictures once, with the other names as aliases of the frame.
TEST_F(TextureCacheTest, AliasesNameTheirFrameUntilTheSheetOrTheFrameGoes) {
    writePicture("dup.png", 32, 16, kRed);
    dir_.write("dup.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict>
  <key>star.png</key><dict>
    <key>aliases</key><array><string>star_copy.png</string><string>other.png</string></array>
    <key>spriteSize</key><string>{16,16}</string>
    <key>textureRect</key><string>{{0,0},{16,16}}</string>
  </dict>
  <key>other.png</key><dict>
    <key>spriteSize</key><string>{16,16}</string>
    <key>textureRect</key><string>{{16,0},{16,16}}</string>
  </dict>
</dict>
<key>metadata</key><dict><key>format</key><integer>3</integer>
  <key>textureFileName</key><string>dup.png</string></dict>
</dict></plist>)");
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    testing_support::LogCapture log;
    ASSERT_TRUE(frames->addSpriteFramesWithFile("dup.plist"));
    SpriteFrame* star = frames->getSpriteFrameByName("star.png");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("star_copy.png"), star);
    // An alias that names another frame of the sheet does not hide that frame.
    ASSERT_NE(frames->getSpriteFrameByName("other.png"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("other.png")->getRect(), Rect(16.f, 0.f, 16.f, 16.f));
    EXPECT_TRUE(log.contains("other.png"));

    // Held through its alias, the frame is in use: the purge keeps both names.
    RefPtr<SpriteFrame> held = frames->getSpriteFrameByName("star_copy.png");
    pool_.drain();
    EXPECT_EQ(frames->removeUnusedSpriteFrames(), 1u);  // other.png
    EXPECT_EQ(frames->getSpriteFrameByName("star.png"), held.get());
    held = nullptr;
    EXPECT_EQ(frames->removeUnusedSpriteFrames(), 2u);
    EXPECT_EQ(frames->count(), 0u);

    ASSERT_TRUE(frames->addSpriteFramesWithFile("dup.plist"));
    frames->removeSpriteFramesFromFile("dup.plist");
    EXPECT_EQ(frames->getSpriteFrameByName("star_copy.png"), nullptr);
    EXPECT_EQ(frames->count(), 0u);
}

}  // namespace
