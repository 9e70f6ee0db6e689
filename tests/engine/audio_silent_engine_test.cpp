// The silent audio backend's state rules, and the shared accessor that swaps backends.
#include "engine/audio/SilentAudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using engine::AudioEngine;
using engine::SilentAudioEngine;
using MusicState = SilentAudioEngine::MusicState;
using EffectState = SilentAudioEngine::EffectState;

namespace {

TEST(SilentAudioEngineTest, MusicStateFollowsTheCommands) {
    struct Step {
        const char* what;
        std::function<void(SilentAudioEngine&)> op;
        MusicState state;
    };
    // The rows build on each other: one engine goes through them all, so each expected state
    // depends on the rows before it. Moving or removing a row can break later ones.
    const Step steps[] = {
        {"pause while stopped", [](SilentAudioEngine& a) { a.pauseBackgroundMusic(); },
         MusicState::Stopped},
        {"resume while stopped", [](SilentAudioEngine& a) { a.resumeBackgroundMusic(); },
         MusicState::Stopped},
        {"rewind while stopped", [](SilentAudioEngine& a) { a.rewindBackgroundMusic(); },
         MusicState::Stopped},
        {"play", [](SilentAudioEngine& a) { a.playBackgroundMusic("bgm.mp3", true); },
         MusicState::Playing},
        {"pause", [](SilentAudioEngine& a) { a.pauseBackgroundMusic(); }, MusicState::Paused},
        {"pause again", [](SilentAudioEngine& a) { a.pauseBackgroundMusic(); }, MusicState::Paused},
        {"resume", [](SilentAudioEngine& a) { a.resumeBackgroundMusic(); }, MusicState::Playing},
        {"pause then rewind",
         [](SilentAudioEngine& a) {
             // Rewinding paused music sets it playing again, unlike rewinding stopped music, which
             // leaves it stopped.
             a.pauseBackgroundMusic();
             a.rewindBackgroundMusic();
         },
         MusicState::Playing},
        {"stop keeping data", [](SilentAudioEngine& a) { a.stopBackgroundMusic(false); },
         MusicState::Stopped},
        {"stop then pause", [](SilentAudioEngine& a) { a.pauseBackgroundMusic(); },
         MusicState::Stopped},
        {"empty path", [](SilentAudioEngine& a) { a.playBackgroundMusic("", true); },
         MusicState::Stopped},
    };
    SilentAudioEngine audio;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.op(audio);
        EXPECT_EQ(audio.musicState(), step.state);
        // Paused music does not count as playing, so the boolean is true in one state only.
        EXPECT_EQ(audio.isBackgroundMusicPlaying(), step.state == MusicState::Playing);
    }
    // The track is still known here: the stop passed false, and the later call with an empty path
    // was ignored without overwriting the path or the loop flag.
    EXPECT_EQ(audio.musicPath(), "bgm.mp3");
    EXPECT_TRUE(audio.musicLoops());
}

TEST(SilentAudioEngineTest, StopWithReleaseDropsTheTrack) {
    SilentAudioEngine audio;
    audio.preloadBackgroundMusic("a.mp3");
    // Playing a track also marks it as preloaded, which is why b.mp3 counts as such below without
    // an explicit preload.
    audio.playBackgroundMusic("b.mp3", false);
    audio.stopBackgroundMusic(false);
    EXPECT_TRUE(audio.isMusicPreloaded("b.mp3"));
    EXPECT_EQ(audio.musicPath(), "b.mp3");
    // The music has already stopped, but the release must still take effect. It drops only the
    // current track, b.mp3, and leaves a.mp3 preloaded.
    audio.stopBackgroundMusic(true);
    EXPECT_FALSE(audio.isMusicPreloaded("b.mp3"));
    EXPECT_TRUE(audio.isMusicPreloaded("a.mp3"));
    EXPECT_EQ(audio.musicPath(), "");
    // Nothing left to rewind after a release.
    audio.rewindBackgroundMusic();
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST(SilentAudioEngineTest, VolumesAreClamped) {
    // Pairs of the volume set and the volume expected back. NaN compares false with everything, so
    // a clamp built from plain comparisons may let it through; it has to come out as 0.
    const std::pair<float, float> cases[] = {{0.5f, 0.5f},         {-1.f, 0.f}, {2.f, 1.f},
                                             {std::nanf(""), 0.f}, {1.f, 1.f},  {0.f, 0.f}};
    SilentAudioEngine audio;
    for (const auto& c : cases) {
        audio.setBackgroundMusicVolume(c.first);
        audio.setEffectsVolume(c.first);
        EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), c.second) << c.first;
        EXPECT_FLOAT_EQ(audio.getEffectsVolume(), c.second) << c.first;
    }
}

TEST(SilentAudioEngineTest, EffectsHaveIdsAndStates) {
    SilentAudioEngine audio;
    // The id 0 means that no effect was started, so real ids must never be 0.
    EXPECT_EQ(audio.playEffect("", false), 0u);

    // Even a one-shot gets a valid id, though its state is None straight away.
    const unsigned shot = audio.playEffect("click.ogg", false);
    const unsigned loopA = audio.playEffect("loop.ogg", true);
    const unsigned loopB = audio.playEffect("hum.ogg", true);
    EXPECT_NE(shot, 0u);
    EXPECT_NE(loopA, shot);
    EXPECT_NE(loopB, loopA);
    // A one-shot silent effect has no length: it is over at once, but it stays loaded.
    EXPECT_EQ(audio.effectState(shot), EffectState::None);
    EXPECT_TRUE(audio.isEffectLoaded("click.ogg"));
    EXPECT_EQ(audio.effectPath(loopA), "loop.ogg");

    audio.pauseEffect(loopA);
    EXPECT_EQ(audio.effectState(loopA), EffectState::Paused);
    EXPECT_EQ(audio.effectState(loopB), EffectState::Playing);
    audio.pauseAllEffects();
    EXPECT_EQ(audio.effectState(loopB), EffectState::Paused);
    // Resumes every paused effect, including loopA, which was paused on its own before
    // pauseAllEffects() was called.
    audio.resumeAllEffects();
    EXPECT_EQ(audio.effectState(loopA), EffectState::Playing);
    audio.stopEffect(loopA);
    EXPECT_EQ(audio.effectState(loopA), EffectState::None);
    // Only loopB is left: the one-shot never counts as active, and loopA has just been stopped.
    EXPECT_EQ(audio.activeEffectCount(), 1u);

    // Unloading an effect stops its playing instances too.
    audio.unloadEffect("hum.ogg");
    EXPECT_EQ(audio.effectState(loopB), EffectState::None);
    EXPECT_FALSE(audio.isEffectLoaded("hum.ogg"));
    // Stopping loopA ended that instance but did not unload its file; only unloadEffect() or end()
    // does that here.
    EXPECT_TRUE(audio.isEffectLoaded("loop.ogg"));

    // Stopping an id that is gone, or was never given, is harmless.
    audio.stopEffect(loopA);
    audio.stopEffect(12345);
    audio.stopAllEffects();
    EXPECT_EQ(audio.activeEffectCount(), 0u);
}

TEST(SilentAudioEngineTest, RecordsCommandsAndBoundsTheLog) {
    SilentAudioEngine audio;
    audio.preloadEffectAsync("a.ogg");
    audio.playEffect("a.ogg", true);
    audio.playBackgroundMusic("m.mp3", false);
    // Each entry is the method name with its arguments in brackets, separated by a comma without a
    // space, in call order.
    EXPECT_EQ(audio.calls(),
              (std::vector<std::string>{"preloadEffectAsync(a.ogg)", "playEffect(a.ogg,true)",
                                        "playBackgroundMusic(m.mp3,false)"}));
    // Counts by method name alone, whatever the arguments were.
    EXPECT_EQ(audio.countCalls("playEffect"), 1u);

    // Ten calls more than the log holds. Stopping an id that is not playing is recorded too, so
    // these calls are enough to push out the three earlier ones.
    for (size_t i = 0; i < SilentAudioEngine::kMaxRecordedCalls + 10; ++i)
        audio.stopEffect(1);
    EXPECT_EQ(audio.calls().size(), SilentAudioEngine::kMaxRecordedCalls);
    // When the log is full the oldest entries go first, so a count covers only the most recent
    // calls.
    EXPECT_EQ(audio.countCalls("playEffect"), 0u);
}

TEST(AudioEngineTest, ForegroundResumesOnlyMusicThatWasPlaying) {
    SilentAudioEngine audio;
    const unsigned loop = audio.playEffect("rain.ogg", true);
    audio.playBackgroundMusic("bgm.mp3", true);
    audio.enterBackground();
    // By now the music is already paused. Taking its state afresh here would record it as not
    // playing, and the return would leave it silent.
    audio.enterBackground();  // reported twice: still remembered as playing
    EXPECT_EQ(audio.musicState(), MusicState::Paused);
    EXPECT_EQ(audio.effectState(loop), EffectState::Paused);
    audio.enterForeground();
    EXPECT_EQ(audio.musicState(), MusicState::Playing);
    EXPECT_EQ(audio.effectState(loop), EffectState::Playing);

    // Music a scene paused before the app left stays paused on return.
    audio.pauseBackgroundMusic();
    audio.enterBackground();
    audio.enterForeground();
    EXPECT_EQ(audio.musicState(), MusicState::Paused);
    // Effects are treated differently from music: the loop plays again although the music stays
    // paused.
    EXPECT_EQ(audio.effectState(loop), EffectState::Playing);

    // A return without a departure resumes no music.
    audio.enterForeground();
    EXPECT_EQ(audio.musicState(), MusicState::Paused);
}

// Reports end() through a flag that belongs to the test, because the engine itself may no longer
// exist when the test looks.
class EndSpy : public SilentAudioEngine {
public:
    explicit EndSpy(bool* ended) : ended_(ended) {}
    void end() override {
        *ended_ = true;
        // The base class still does its own shutdown, so the spy only adds the report.
        SilentAudioEngine::end();
    }

private:
    // Not owned. The flag has to outlive the engine, which writes to it when it is ended.
    bool* ended_;
};

TEST(AudioEngineTest, ReplacingTheBackendEndsTheOldOne) {
    ASSERT_NE(AudioEngine::getInstance(), nullptr);
    bool ended = false;
    auto spy = std::make_unique<EndSpy>(&ended);
    // Taken before the move, after which the unique_ptr is empty. It serves only to compare
    // addresses while the spy is installed.
    EndSpy* raw = spy.get();
    AudioEngine::setInstance(std::move(spy));
    EXPECT_EQ(AudioEngine::getInstance(), raw);
    EXPECT_FALSE(ended);

    // Null does not leave the accessor empty: the old backend is ended, and the next getInstance()
    // yields a new silent one that has not ended.
    AudioEngine::setInstance(nullptr);
    EXPECT_TRUE(ended);
    auto* fresh = dynamic_cast<SilentAudioEngine*>(AudioEngine::getInstance());
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->hasEnded());
}

TEST(SilentAudioEngineTest, EndStopsAndUnloadsEverything) {
    SilentAudioEngine audio;
    audio.playBackgroundMusic("m.mp3", true);
    // A looping effect, since a one-shot would be over at once and the active count below would
    // prove nothing.
    audio.playEffect("a.ogg", true);
    audio.end();
    EXPECT_TRUE(audio.hasEnded());
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    // end() goes further than stopping: it unloads the effect files as well.
    EXPECT_EQ(audio.loadedEffectCount(), 0u);
    EXPECT_EQ(audio.activeEffectCount(), 0u);
}

}  // namespace
