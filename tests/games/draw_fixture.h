// The tracing game's tests: the generated asset root behind a folder of figure files a test
// writes, a host that keeps properties, silent audio that records, and a 1366 × 768 screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "Classes/games/Game_Draw.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/ScreenTest.h"
#include "tests/support/TestSupport.h"

namespace draw_test {

using engine::Vec2;

class DrawGameTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Figure files a test writes come before the generated ones.
        engine::FileUtils::getInstance()->setSearchPaths({figures_.path(), resourceRoot()});
    }
    // Straight anchors along y = 0 (or any list), as a figure file for the table.
    void writeFigure(int table, const std::vector<engine::Vec2>& anchors, int lineTypes = 2,
                     int patterns = 2, bool curve = false) {
        std::string text = strutil::format("{\"draw_mode\":%d,\"position\":[", curve ? 1 : 0);
        for (size_t i = 0; i < anchors.size(); ++i) {
            text +=
                strutil::format("%s{\"x\":%g,\"y\":%g}", i ? "," : "", anchors[i].x, anchors[i].y);
        }
        text += strutil::format("],\"line_type_num\":%d,\"pattern_num\":%d,\"guide_num\":3}",
                                lineTypes, patterns);
        figures_.write(strutil::format("config/draw_%d.txt", table), text);
    }

    // The game running, past its instruction, with tracing enabled.
    Game_Draw* start(int table) {
        Game_Draw* game = Game_Draw::create(table);
        EXPECT_NE(game, nullptr);
        if (!game) return nullptr;
        engine::Director::getInstance()->runWithScene(game);
        seconds(1.6f);
        EXPECT_TRUE(game->isDrawEnabled());
        game_ = game;
        return game;
    }

    // Fingers at drum coordinates (the path files' space), one frame after each.
    engine::Vec2 screenOf(const engine::Vec2& p) const {
        return game_->getDrawNode()->convertToWorldSpace(p);
    }
    void press(const engine::Vec2& p) {
        engine::input::pressAt(screenOf(p));
        frames(1);
    }
    void move(const engine::Vec2& p) {
        engine::input::moveTo(screenOf(p));
        frames(1);
    }
    void release(const engine::Vec2& p) {
        engine::input::releaseAt(screenOf(p));
        frames(1);
    }
    void tap(const engine::Vec2& p) {
        press(p);
        release(p);
    }
    // Presses the front of the path and lets the touch be cancelled: one stamp, once the
    // segment has started (a release there would trace the next point too).
    void tapFront() {
        const Vec2 front = screenOf(game_->getCurrentPath().front());
        engine::input::pressAt(front);
        frames(1);
        const Vec2 view = engine::Director::getInstance()->convertToUI(front);
        engine::input::touchCancel(0, view.x, view.y);
        frames(1);
    }
    // Starts the segment away from it, inks one point and finishes it with a tap anywhere;
    // the segment must hold tail + 1 points.
    void finishShortSegment(const engine::Vec2& away) {
        tap(away);
        tapFront();
        tap(away);
    }

    size_t drawSounds(bool loop) const {
        size_t n = 0;
        const std::string end = loop ? ",true)" : ",false)";
        for (const std::string& call : audio_->calls()) {
            if (strutil::startsWith(call, "playEffect(") &&
                call.find("game_02_effect_draw") != std::string::npos &&
                call.size() >= end.size() &&
                call.compare(call.size() - end.size(), end.size(), end) == 0) {
                ++n;
            }
        }
        return n;
    }
    bool played(const std::string& fragment) const {
        for (const std::string& call : audio_->calls()) {
            if (strutil::startsWith(call, "playEffect(") &&
                call.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }
    bool preloaded(const std::string& fragment) const {
        for (const std::string& call : audio_->calls()) {
            if (strutil::startsWith(call, "preload") && call.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }
    bool stepVisible(int picture) const {
        engine::Node* step = PlioUtil::findFirstChildByTag(game_->getNumbersShown(),
                                                           strutil::format("step%d", picture));
        return step && step->isVisible();
    }

    testing_support::TempDir figures_;
    Game_Draw* game_ = nullptr;
};

}  // namespace draw_test
