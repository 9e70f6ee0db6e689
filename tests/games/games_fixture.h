// The games' tests: the main menu's fixture (generated assets, a host keeping properties, a
// 1366 × 768 window) with a game running in it, its sounds and the analytics it sent.
#pragma once

#include <string>
#include <vector>

#include "Classes/games/Game_Bubble.h"
#include "Classes/framework/PlioUtil.h"
#include "engine/director/Director.h"
#include "engine/renderer/TextureCache.h"
#include "tests/menu/menu_fixture.h"

namespace games_test {

class GamesTest : public menu_test::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // A fixed generator state, so plans and draws repeat from run to run.
        Well1024a::State words{};
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<uint32_t>(0x9e3779b9u * (i + 1));
        PlioUtil::setRandomState(words);
        host_.now = 5000.0;
    }
    template <class Game = Game_Bubble>
    Game* start(GameBase* game) {
        EXPECT_NE(game, nullptr);
        engine::Director* director = engine::Director::getInstance();
        if (director->getRunningScene()) {
            director->replaceScene(game);
        } else {
            director->runWithScene(game);
        }
        frames(2);
        return dynamic_cast<Game*>(game);
    }
    Game_Bubble* bubbles(int table) { return start(Game_Bubble::create(table)); }
    void property(const std::string& key, const std::string& value) {
        host_.properties[key] = bridge::HostValue::ofText(value);
    }
    std::vector<std::string> gameEvents() const {
        std::vector<std::string> out;
        for (const std::string& e : host_.events())
            if (e.rfind("game_", 0) == 0) out.push_back(e);
        return out;
    }
    // Effects played since the last clear, as asset names (the Ogg files the names lead to).
    std::vector<std::string> played() const {
        std::vector<std::string> out;
        for (const std::string& call : audio_->calls()) {
            if (call.rfind("playEffect(", 0) != 0) continue;
            std::string path = call.substr(11, call.rfind(',') - 11);
            const std::string root = std::string(NUMBAROO_TEST_ASSET_ROOT) + "/";
            if (path.rfind(root, 0) == 0) path = path.substr(root.size());
            out.push_back(path);
        }
        return out;
    }
    static engine::Node* find(engine::Node* root, const std::string& tag) {
        return PlioUtil::findFirstChildByTag(root, tag);
    }
    static engine::Texture2D* picture(const std::string& file) {
        return engine::TextureCache::getInstance()->addImage(file);
    }
};

}  // namespace games_test
