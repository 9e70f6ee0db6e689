// The main menu's tests: the generated asset root, a host that keeps properties and packs,
// a 1366 × 768 window and a main scene running in it.
#pragma once

#include <gtest/gtest.h>

#include "Classes/app/GameApplication.h"
#include "Classes/menu/MainScene.h"
#include "engine/director/Director.h"
#include "tests/content/content_fixture.h"
#include "tests/support/ScreenTest.h"

namespace menu_test {

using content_test::album;
using content_test::catalogue;
using content_test::ContentHost;

class MenuTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        MainScene::s_lastScrollPos = 10.f;
        MainScene::firstForegroundCheck = true;
        MainScene::exitRequested = false;
        host_.answerAlways("MoxGameUtils.getNetworkState", bridge::HostValue::ofInt(2));
    }
    // Albums 1 to 16; the ones listed are on the device already.
    void sixteenAlbums(const std::vector<int>& downloaded) {
        std::vector<std::string> albums;
        for (int id = 1; id <= 16; ++id) {
            const std::string url = strutil::format("a%d.npk", id);
            albums.push_back(album(id, url));
            host_.stored.erase(url);
        }
        for (int id : downloaded)
            host_.stored[strutil::format("a%d.npk", id)] = 100;
        DataManager::shareInstance()->parseData(catalogue(albums));
    }
    MainScene* run() {
        MainScene* scene = MainScene::create();
        engine::Director::getInstance()->runWithScene(scene);
        frames(2);
        return scene;
    }
    void network(int state) {
        host_.answerAlways("MoxGameUtils.getNetworkState", bridge::HostValue::ofInt(state));
    }
};

}  // namespace menu_test
