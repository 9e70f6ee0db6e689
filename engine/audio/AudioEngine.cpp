// The shared audio engine and the switch between backends.
#include "engine/audio/AudioEngine.h"

#include "engine/audio/SilentAudioEngine.h"

#include <cmath>

namespace engine {
namespace {

std::unique_ptr<AudioEngine>& installed() {
    // Leaked on purpose: effects may still be stopped from destructors that run at exit.
    static auto* slot = new std::unique_ptr<AudioEngine>(new SilentAudioEngine());
    return *slot;
}

}  // namespace

AudioEngine* AudioEngine::getInstance() {
    return installed().get();
}

void AudioEngine::setInstance(std::unique_ptr<AudioEngine> engine) {
    if (!engine) engine.reset(new SilentAudioEngine());
    std::unique_ptr<AudioEngine> old = std::move(installed());
    installed() = std::move(engine);
    if (old) old->end();
}

void AudioEngine::enterBackground() {
    // A second report without a return in between must not forget that music was playing.
    if (!inBackground_) musicPlayingWhenLeft_ = isBackgroundMusicPlaying();
    inBackground_ = true;
    pauseBackgroundMusic();
    pauseAllEffects();
}

void AudioEngine::enterForeground() {
    if (inBackground_ && musicPlayingWhenLeft_) resumeBackgroundMusic();
    inBackground_ = false;
    musicPlayingWhenLeft_ = false;
    resumeAllEffects();
}

float AudioEngine::clampVolume(float volume) {
    if (std::isnan(volume) || volume < 0.f) return 0.f;
    return volume > 1.f ? 1.f : volume;
}

}  // namespace engine
