// PlioSoundManager over the silent audio backend: ".ogg" replacement and its cache, the loaded
// effect set and the rule that music already playing is not restarted.
#include "Classes/framework/PlioSoundManager.h"

#include "engine/audio/SilentAudioEngine.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// Each test gets fresh FileUtils, audio engine and sound manager state, because all three are
// reached through static calls and would otherwise carry files, recorded calls and remembered
// paths from one test into the next. Tests drive PlioSoundManager and then read the effect back
// from the backend's call log or from the manager's own public maps.
class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(root_.path());
        auto audio = std::make_unique<engine::SilentAudioEngine>();
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr null.
        audio_ = audio.get();
        engine::AudioEngine::setInstance(std::move(audio));
        PlioSoundManager::resetState();
    }
    void TearDown() override {
        // The manager is reset while the audio engine is still installed; the engine and the file
        // utilities go after it.
        PlioSoundManager::resetState();
        engine::AudioEngine::setInstance(nullptr);
        engine::FileUtils::resetInstance();
    }

    testing_support::TempDir root_;
    // Observes the backend whose ownership went to AudioEngine; it must not be used once TearDown
    // has replaced the instance.
    engine::SilentAudioEngine* audio_ = nullptr;
};

// The last four characters of "sound/a.wav" give way to ".ogg", and the full path of the file
// found is what reaches the backend. Two entries are remembered, one for the request and one
// mapping the result to itself, so passing an already converted path is answered from the map too.
TEST_F(SoundManagerTest, OggSiblingReplacesTheRequestAndIsLookedUpOnce) {
    root_.write("sound/a.wav", "w");
    const std::string ogg = root_.write("sound/a.ogg", "o");

    PlioSoundManager::playEffect("sound/a.wav");
    EXPECT_EQ(audio_->calls().back(), "playEffect(" + ogg + ",false)");
    EXPECT_EQ(PlioSoundManager::g_mapPath2NewPath.at("sound/a.wav"), ogg);
    EXPECT_EQ(PlioSoundManager::g_mapPath2NewPath.at(ogg), ogg);

    // With the file gone and the file cache purged, a real lookup would now fail.
    std::remove(ogg.c_str());
    engine::FileUtils::getInstance()->purgeCachedEntries();
    PlioSoundManager::playEffect("sound/a.wav", true);
    EXPECT_EQ(audio_->calls().back(), "playEffect(" + ogg + ",true)");
    EXPECT_EQ(PlioSoundManager::convFilePath(ogg), ogg);
}

// All cases share one cache, so their order matters: the second "sound/d.wave" row repeats a path
// whose miss is already stored. That path loses only "wave" and keeps its dot, giving
// "sound/d..ogg", which is why the existing "sound/d.ogg" does not match. "abc" is shorter than
// four characters, so nothing is cut and "abc.ogg" is found.
TEST_F(SoundManagerTest, PathsWithoutSiblingAreKeptAndRemembered) {
    root_.write("sound/b.mp3", "m");
    testing_support::LogCapture log;
    struct Case {
        const char* path;
        const char* sibling;  // written before the lookup when set
        bool replaced;
    };
    const Case cases[] = {
        {"sound/b.mp3", nullptr, false},
        {"sound/c.wav", nullptr, false},
        // The last four characters go whatever they are.
        {"sound/d.wave", "sound/d.ogg", false},
        {"sound/d.wave", nullptr, false},
        {"abc", "abc.ogg", true},
        {"ab.mp3", "ab.ogg", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.sibling) root_.write(c.sibling, "o");
        const std::string converted = PlioSoundManager::convFilePath(c.path);
        // Rows marked as replaced must name a sibling, since it is appended to the root path here
        // and a null pointer could not be.
        if (c.replaced) {
            EXPECT_EQ(converted, root_.path() + c.sibling);
        } else {
            EXPECT_EQ(converted, c.path);
            // A miss is recorded as well, and at() would throw if the entry were absent; the
            // caller still receives the path it asked for.
            EXPECT_EQ(PlioSoundManager::g_mapPath2NewPath.at(c.path), "");
        }
    }
    // Sounds without a sibling are normal: no "not found" noise.
    EXPECT_EQ(log.count("not found"), 0u);

    PlioSoundManager::playEffect("sound/b.mp3");
    EXPECT_EQ(audio_->calls().back(), "playEffect(sound/b.mp3,false)");
    // A sound counts as existing through its own file even without an ".ogg" beside it;
    // "sound/c.wav" has neither.
    EXPECT_TRUE(PlioSoundManager::isSoundFileExist("sound/b.mp3"));
    EXPECT_FALSE(PlioSoundManager::isSoundFileExist("sound/c.wav"));
}

// Preloading, asynchronous preloading and playing each add the converted path to the set, so
// "sound/x.wav" appears as its ".ogg" file. Playing "sound/z.wav" twice leaves one entry, and
// paths with no file on disk are tracked too.
TEST_F(SoundManagerTest, LoadedEffectsAreTrackedAndUnloadedTogether) {
    const std::string ogg = root_.write("sound/x.ogg", "o");
    PlioSoundManager::preloadEffect("sound/x.wav");
    PlioSoundManager::preloadEffectAsync("sound/y.wav");
    PlioSoundManager::playEffect("sound/z.wav");
    PlioSoundManager::playEffect("sound/z.wav");
    EXPECT_EQ(PlioSoundManager::g_SoundManagerLoadedEffectPaths,
              (std::set<std::string>{ogg, "sound/y.wav", "sound/z.wav"}));

    PlioSoundManager::unloadEffect("sound/y.wav");
    EXPECT_EQ(PlioSoundManager::g_SoundManagerLoadedEffectPaths.count("sound/y.wav"), 0u);
    EXPECT_FALSE(audio_->isEffectLoaded("sound/y.wav"));

    PlioSoundManager::unloadAllEffects();
    EXPECT_TRUE(PlioSoundManager::g_SoundManagerLoadedEffectPaths.empty());
    EXPECT_EQ(audio_->loadedEffectCount(), 0u);
    // One call came from unloading "sound/y.wav" alone and two from unloading the rest; the first
    // path had left the set, so it is not unloaded twice.
    EXPECT_EQ(audio_->countCalls("unloadEffect"), 3u);
}

TEST_F(SoundManagerTest, MusicAlreadyPlayingIsNotRestarted) {
    const std::string ogg = root_.write("sound/main/main_bgm.ogg", "o");
    PlioSoundManager::playBackgroundMusic("sound/main/main_bgm.mp3");
    PlioSoundManager::playBackgroundMusic("sound/main/main_bgm.mp3");
    EXPECT_EQ(audio_->countCalls("playBackgroundMusic"), 1u);
    // The comparison that skips a restart has to work on converted paths, as the request ends in
    // ".mp3" while the current music is the ".ogg" file.
    EXPECT_EQ(audio_->musicPath(), ogg);
    EXPECT_TRUE(audio_->musicLoops());
    EXPECT_EQ(PlioSoundManager::g_strCurrentBGMPath, ogg);

    // Stopped (and paused) music is not playing, so the same call starts it again.
    PlioSoundManager::stopBackgroundMusic();
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
    PlioSoundManager::playBackgroundMusic("sound/main/main_bgm.mp3");
    EXPECT_EQ(audio_->countCalls("playBackgroundMusic"), 2u);
    EXPECT_EQ(audio_->countCalls("stopBackgroundMusic"), 1u);
    // Stopped without releasing the track, then paused.
    EXPECT_EQ(audio_->calls()[1], "stopBackgroundMusic(false)");
    // Index 0 is the first play, so finding the stop and the pause directly after it also shows
    // that the skipped repeat sent no play to the backend.
    EXPECT_EQ(audio_->calls()[2], "pauseBackgroundMusic()");

    // Without skip-if-same the music restarts; preload-first preloads before playing.
    PlioSoundManager::playBackgroundMusic("sound/main/main_bgm.mp3", false, false, true);
    const std::vector<std::string> calls = audio_->calls();
    // Guards the unsigned subtraction below, which would wrap around with fewer than two calls.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "preloadBackgroundMusic(" + ogg + ")");
    EXPECT_EQ(calls.back(), "playBackgroundMusic(" + ogg + ",false)");

    // Other music, and paused music, start anew.
    PlioSoundManager::playBackgroundMusic("sound/game/bgm.mp3");
    EXPECT_EQ(audio_->musicPath(), "sound/game/bgm.mp3");
    PlioSoundManager::pauseBackgroundMusic();
    PlioSoundManager::playBackgroundMusic("sound/game/bgm.mp3");
    // The five starts are the first one, the one after the stop, the forced restart, the other
    // track and the one after the pause. Playing paused music is therefore a new start, not a
    // resume.
    EXPECT_EQ(audio_->countCalls("playBackgroundMusic"), 5u);
    EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
}

// None of these sounds exist on disk, so every path reaches the silent backend as requested.
TEST_F(SoundManagerTest, ForwardsTheRest) {
    const unsigned id = PlioSoundManager::playEffect("loop.wav", true);
    EXPECT_EQ(audio_->effectState(id), engine::SilentAudioEngine::EffectState::Playing);
    PlioSoundManager::stopEffect(id);
    EXPECT_EQ(audio_->effectState(id), engine::SilentAudioEngine::EffectState::None);
    // Starts a new effect so that stopAllEffects has something to stop; the earlier one is already
    // gone.
    PlioSoundManager::playEffect("loop.wav", true);
    PlioSoundManager::stopAllEffects();
    EXPECT_EQ(audio_->activeEffectCount(), 0u);

    PlioSoundManager::setBackgroundMusicVolume(0.25f);
    EXPECT_FLOAT_EQ(PlioSoundManager::getBackgroundMusicVolume(), 0.25f);
    PlioSoundManager::preloadBackgroundMusic("m.mp3");
    EXPECT_TRUE(audio_->isMusicPreloaded("m.mp3"));
    PlioSoundManager::playBackgroundMusic("m.mp3");
    PlioSoundManager::pauseBackgroundMusic();
    EXPECT_EQ(audio_->musicState(), engine::SilentAudioEngine::MusicState::Paused);
    PlioSoundManager::resumeBackgroundMusic();
    EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
}

}  // namespace
