// The app's tests: a scripted host, a silent audio engine and a small resource tree with the
// files the first scenes load, and a launch through the renderer hook.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/app/GameApplication.h"
#include "Classes/app/IntroCoverScene.h"
#include "Classes/app/LocalUtil.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/moreapps/MoreAppsMgr.h"
#include "FakeHost.h"
#include "engine/audio/SilentAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/image/Image.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/TestSupport.h"

namespace app_test {

// Brings the engine's and the app's process-wide state to a known start before each test and
// clears it afterwards, since singletons and statics outlive a fixture object. SetUp does not
// start the app: a test calls launch itself, or runs a scene of its own, and then moves time on by
// hand with frames or seconds. What the app did is read back from the calls recorded in host_ and
// audio_. A derived fixture with its own SetUp has to call this one first.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::getInstance()->reset();
        engine::Device::reset();
        engine::FileUtils::resetInstance();
        writeResources();
        engine::FileUtils::getInstance()->setResourceRoot(resources_.path() + "/");
        auto audio = std::make_unique<engine::SilentAudioEngine>();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty. The engine
        // belongs to AudioEngine from then on, so audio_ is valid only until TearDown sets the
        // instance to null.
        audio_ = audio.get();
        engine::AudioEngine::setInstance(std::move(audio));
        PlioSoundManager::resetState();
        LocalUtil::resetState();
        MoreApps::MoreAppsMgr::resetState();
        IntroCoverScene::exitRequested = false;
        GameApplication::g_IsHighResolution = false;
    }
    void TearDown() override {
        // The app goes down first, while the director, the audio engine and the file utilities it
        // ran with are still in place.
        app::shutdown();
        engine::Director::getInstance()->reset();
        LocalUtil::resetState();
        MoreApps::MoreAppsMgr::resetState();
        PlioSoundManager::resetState();
        engine::AudioEngine::setInstance(nullptr);
        engine::FileUtils::resetInstance();
        engine::Device::reset();
    }

    // Starts the app as the host does, on a screen of width × height pixels.
    void launch(int width = 1366, int height = 768, const std::string& settings = "{}",
                const std::vector<std::string>& languages = {"en-US"}) {
        // The language must be set before nativeInit, because the start already picks the resource
        // folders by it.
        engine::Device::setPreferredLanguages(languages);
        app::nativeInit(width, height, settings);
        frames(2);
    }
    void frames(int count) {
        // A fixed step instead of the real clock keeps the timing the same on a slow machine.
        for (int i = 0; i < count; ++i)
            engine::Director::getInstance()->mainLoop(1.f / 60.f);
    }
    // Adding a half rounds to the nearest frame, so a product just under a whole number loses
    // none: 0.4 s gives 24 frames, 1.6 s gives 96.
    void seconds(float s) { frames(static_cast<int>(s * 60.f + 0.5f)); }
    engine::Scene* running() const { return engine::Director::getInstance()->getRunningScene(); }
    std::string runningClass() const {
        engine::Scene* scene = running();
        // The word "none" lets a comparison fail with a readable text when no scene runs.
        return scene ? scene->getClassName() : "none";
    }
    // Host messages sent by the app, as "name:data".
    // How many times the audio engine was told exactly this ("playEffect(a.wav,false)").
    size_t audioCalls(const std::string& call) const {
        size_t n = 0;
        for (const auto& c : audio_->calls())
            n += c == call;
        return n;
    }
    // Lists the messages in the order sent, since the last host_.clearCalls(). A message without
    // data keeps its colon, as in "check_permission:".
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& call : host_.callsTo("HostClientProxy.onMessageFromClient")) {
            out.push_back(call.args[0].text() + ":" + call.args[1].text());
        }
        return out;
    }
    size_t countMessages(const std::string& entry) const {
        size_t n = 0;
        for (const auto& m : messages())
            n += m == entry;
        return n;
    }

    // A tutorial with this many pages (pictures 1..pages).
    void writeTutorialPages(int pages) {
        for (int n = 1; n <= pages; ++n) {
            char name[64];
            // The name starts with a slash because the temporary directory's path ends without
            // one. Page 1 becomes tutorial_01.png.
            std::snprintf(name, sizeof name, "/tutorial/img/tutorial_%02d.png", n);
            std::vector<uint8_t> pixels(8 * 8 * 4, 200);
            engine::FileUtils::createDirectory(resources_.path() + "/tutorial/img");
            engine::Image::fromPixels(8, 8, pixels).savePng(resources_.path() + name);
        }
    }

    // Members are destroyed in reverse order: pool_ goes first, while the directory and the host
    // still exist, and host_ goes last.
    fakehost::FakeHost host_;
    testing_support::TempDir resources_;
    engine::SilentAudioEngine* audio_ = nullptr;
    engine::PoolScope pool_;

private:
    void writeResources() {
        const char* node = R"({"version": 1, "root": {"class": "Node", "contentSize": [%d, %d]}})";
        auto file = [&](const std::string& name, int w, int h) {
            char text[160];
            std::snprintf(text, sizeof text, node, w, h);
            resources_.write(name, text);
        };
        // These are the covers the chooser can ask for in the tests. No movie file is needed, as
        // the scripted host only records the load.
        file("intro_cover/960x640.ccbi", 960, 640);
        file("intro_cover/1024x768.ccbi", 1024, 768);
        file("intro_cover/1136x640.ccbi", 1136, 640);
        file("main/main_loading.ccbi", 200, 200);
        file("tutorial/tutorial_menu.ccbi", 1024, 768);
        // The back key tests look for the exit_program text in the toast message.
        resources_.write("strings/strings.xml",
                         "<resources><string name=\"exit_program\">Press again to leave</string>"
                         "<string name=\"btn_ok\">OK</string></resources>");
    }
};

}  // namespace app_test
