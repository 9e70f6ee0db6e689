// An audio backend that plays nothing but keeps the state a real engine would have and records
// every command, so tests and headless runs can check what the program asked for.
#pragma once

#include "engine/audio/AudioEngine.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

class SilentAudioEngine : public AudioEngine {
public:
    enum class MusicState { Stopped, Playing, Paused };
    enum class EffectState { None, Playing, Paused };

    // The call log keeps at most this many entries (oldest dropped) so long runs stay small.
    static constexpr size_t kMaxRecordedCalls = 4096;

    void preloadBackgroundMusic(const std::string& path) override;
    void playBackgroundMusic(const std::string& path, bool loop) override;
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void rewindBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    float getBackgroundMusicVolume() const override { return musicVolume_; }
    void setBackgroundMusicVolume(float volume) override;

    void preloadEffect(const std::string& path) override;
    void preloadEffectAsync(const std::string& path) override;
    // A one-shot effect has no length here, so it has finished as soon as it started; looping
    // effects play until stopped.
    unsigned playEffect(const std::string& path, bool loop) override;
    void pauseEffect(unsigned soundId) override;
    void resumeEffect(unsigned soundId) override;
    void stopEffect(unsigned soundId) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void unloadEffect(const std::string& path) override;
    float getEffectsVolume() const override { return effectsVolume_; }
    void setEffectsVolume(float volume) override;

    void end() override;

    // ---- Inspection ------------------------------------------------------------------------
    MusicState musicState() const { return musicState_; }
    const std::string& musicPath() const { return musicPath_; }
    bool musicLoops() const { return musicLoops_; }
    bool isMusicPreloaded(const std::string& path) const { return preloadedMusic_.count(path) > 0; }
    bool isEffectLoaded(const std::string& path) const { return loadedEffects_.count(path) > 0; }
    size_t loadedEffectCount() const { return loadedEffects_.size(); }
    EffectState effectState(unsigned soundId) const;
    std::string effectPath(unsigned soundId) const;
    size_t activeEffectCount() const { return effects_.size(); }
    bool hasEnded() const { return ended_; }

    // Commands in order, as "name(arg,arg)": "playEffect(sound/a.ogg,false)".
    std::vector<std::string> calls() const { return {calls_.begin(), calls_.end()}; }
    size_t countCalls(const std::string& name) const;
    void clearCalls() { calls_.clear(); }

private:
    struct Effect {
        std::string path;
        bool loop = false;
        EffectState state = EffectState::Playing;
    };
    void record(std::string call);

    MusicState musicState_ = MusicState::Stopped;
    std::string musicPath_;
    bool musicLoops_ = false;
    std::set<std::string> preloadedMusic_;
    float musicVolume_ = 1.f;

    std::set<std::string> loadedEffects_;
    std::map<unsigned, Effect> effects_;
    unsigned nextEffectId_ = 1;
    float effectsVolume_ = 1.f;

    bool ended_ = false;
    std::deque<std::string> calls_;
};

}  // namespace engine
