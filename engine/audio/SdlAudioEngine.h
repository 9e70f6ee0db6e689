// The desktop program's audio backend over SDL2_mixer. Only opened when the program asks, so
// tests and headless tools never touch an audio device.
#pragma once

#include "engine/audio/AudioEngine.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

class SdlAudioEngine : public AudioEngine {
public:
    // Opens the audio device; none (and one log line) when it cannot be opened.
    static std::unique_ptr<SdlAudioEngine> open();
    // Installs the SDL backend as the shared engine, or keeps the silent one when the device
    // cannot be opened. Answers whether SDL is in use.
    static bool install();

    ~SdlAudioEngine() override;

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
    // SDL_mixer decodes effects on load; the load is done at once.
    void preloadEffectAsync(const std::string& path) override { preloadEffect(path); }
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

private:
    SdlAudioEngine() = default;
    Mix_Music* loadMusic(const std::string& path);
    Mix_Chunk* loadChunk(const std::string& path);
    // The channel an effect id still plays on, or -1 once the channel moved on.
    int channelOf(unsigned soundId) const;

    bool open_ = false;
    // Music streams from its file's bytes, so they stay with it until it is freed.
    struct Music {
        Mix_Music* music = nullptr;
        std::vector<uint8_t> bytes;
    };
    std::map<std::string, Music> music_;
    std::string musicPath_;
    float musicVolume_ = 1.f;
    std::map<std::string, Mix_Chunk*> chunks_;
    // Per channel: the id of the effect last started on it.
    std::vector<unsigned> channelIds_;
    unsigned nextEffectId_ = 1;
    float effectsVolume_ = 1.f;
};

}  // namespace engine
