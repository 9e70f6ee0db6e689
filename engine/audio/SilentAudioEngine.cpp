// The silent backend's state rules: one music track that plays, pauses and stops; effects with
// ids; loaded sets; volumes kept in 0..1.
#include "engine/audio/SilentAudioEngine.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace engine {
namespace {

// Models an audio backend as plain state, with no device and no sound. Commands first go into a
// capped call log, then change the music state, the loaded sets or the map of active effects,
// which the inspection methods read back. Commands with an empty path are logged but change
// nothing else. Only looping effects enter the active map, because a one-shot counts as finished
// at once.
const char* const kTag = "audio";

const char* boolText(bool value) {
    return value ? "true" : "false";
}

// Two fixed decimals keep the logged text predictable: 0.5 is written as "0.50".
std::string volumeText(float volume) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(volume));
    return buffer;
}

}  // namespace

void SilentAudioEngine::record(std::string call) {
    // Dropping the oldest entry before adding keeps the log at kMaxRecordedCalls, so countCalls()
    // sees only the calls that remain.
    if (calls_.size() >= kMaxRecordedCalls) calls_.pop_front();
    calls_.push_back(std::move(call));
}

size_t SilentAudioEngine::countCalls(const std::string& name) const {
    // The bracket makes the name match whole: counting "preloadEffect" looks for "preloadEffect("
    // and so passes over "preloadEffectAsync(a.ogg)".
    const std::string prefix = name + "(";
    return static_cast<size_t>(std::count_if(
        calls_.begin(), calls_.end(),
        [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
}

void SilentAudioEngine::preloadBackgroundMusic(const std::string& path) {
    record("preloadBackgroundMusic(" + path + ")");
    if (path.empty()) {
        ENGINE_LOGW(kTag, "preloadBackgroundMusic: empty path");
        return;
    }
    preloadedMusic_.insert(path);
}

void SilentAudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    record("playBackgroundMusic(" + path + "," + boolText(loop) + ")");
    if (path.empty()) {
        ENGINE_LOGW(kTag, "playBackgroundMusic: empty path");
        return;
    }
    musicPath_ = path;
    musicLoops_ = loop;
    musicState_ = MusicState::Playing;
    // Playing implies loading, so isMusicPreloaded() is true for this path even without an earlier
    // preload.
    preloadedMusic_.insert(path);
}

void SilentAudioEngine::stopBackgroundMusic(bool releaseData) {
    record(std::string("stopBackgroundMusic(") + boolText(releaseData) + ")");
    musicState_ = MusicState::Stopped;
    // Without releaseData the path and its preloaded mark survive the stop, and musicPath() still
    // names the track.
    if (releaseData && !musicPath_.empty()) {
        preloadedMusic_.erase(musicPath_);
        musicPath_.clear();
    }
}

void SilentAudioEngine::pauseBackgroundMusic() {
    record("pauseBackgroundMusic()");
    // Only playing music can become paused. Stopped music stays stopped, so a later resume cannot
    // start it.
    if (musicState_ == MusicState::Playing) musicState_ = MusicState::Paused;
}

void SilentAudioEngine::resumeBackgroundMusic() {
    record("resumeBackgroundMusic()");
    if (musicState_ == MusicState::Paused) musicState_ = MusicState::Playing;
}

void SilentAudioEngine::rewindBackgroundMusic() {
    record("rewindBackgroundMusic()");
    // Stopped music has nothing to rewind; paused music starts again from the beginning.
    if (musicState_ != MusicState::Stopped && !musicPath_.empty())
        musicState_ = MusicState::Playing;
}

bool SilentAudioEngine::isBackgroundMusicPlaying() const {
    return musicState_ == MusicState::Playing;
}

void SilentAudioEngine::setBackgroundMusicVolume(float volume) {
    musicVolume_ = clampVolume(volume);
    // Logged after clamping, so the entry shows the volume in force rather than the argument: a
    // request for 1.7 is recorded as 1.00.
    record("setBackgroundMusicVolume(" + volumeText(musicVolume_) + ")");
}

void SilentAudioEngine::preloadEffect(const std::string& path) {
    record("preloadEffect(" + path + ")");
    if (path.empty()) {
        ENGINE_LOGW(kTag, "preloadEffect: empty path");
        return;
    }
    loadedEffects_.insert(path);
}

// The effect counts as loaded on return, as with preloadEffect(); only the logged name differs, so
// a test can tell which one was called.
void SilentAudioEngine::preloadEffectAsync(const std::string& path) {
    record("preloadEffectAsync(" + path + ")");
    if (path.empty()) {
        ENGINE_LOGW(kTag, "preloadEffectAsync: empty path");
        return;
    }
    loadedEffects_.insert(path);
}

unsigned SilentAudioEngine::playEffect(const std::string& path, bool loop) {
    record("playEffect(" + path + "," + boolText(loop) + ")");
    if (path.empty()) {
        ENGINE_LOGW(kTag, "playEffect: empty path");
        return 0;
    }
    loadedEffects_.insert(path);
    const unsigned id = nextEffectId_++;
    if (nextEffectId_ == 0) nextEffectId_ = 1;  // 0 stays the "no effect" id
    // A one-shot gets a real id but no entry. On a fresh engine, a one-shot returns 1 and
    // effectState(1) is None; a looping effect played next returns 2 and is Playing.
    if (loop) effects_[id] = Effect{path, loop, EffectState::Playing};
    return id;
}

// None covers ids that were never given out, one-shots and stopped effects alike; entries in the
// map are only Playing or Paused.
SilentAudioEngine::EffectState SilentAudioEngine::effectState(unsigned soundId) const {
    auto it = effects_.find(soundId);
    return it == effects_.end() ? EffectState::None : it->second.state;
}

std::string SilentAudioEngine::effectPath(unsigned soundId) const {
    auto it = effects_.find(soundId);
    return it == effects_.end() ? std::string() : it->second.path;
}

void SilentAudioEngine::pauseEffect(unsigned soundId) {
    record("pauseEffect(" + std::to_string(soundId) + ")");
    // Uses find rather than the index operator, which would create an active effect for an unknown
    // id.
    auto it = effects_.find(soundId);
    if (it != effects_.end()) it->second.state = EffectState::Paused;
}

void SilentAudioEngine::resumeEffect(unsigned soundId) {
    record("resumeEffect(" + std::to_string(soundId) + ")");
    auto it = effects_.find(soundId);
    if (it != effects_.end()) it->second.state = EffectState::Playing;
}

void SilentAudioEngine::stopEffect(unsigned soundId) {
    record("stopEffect(" + std::to_string(soundId) + ")");
    effects_.erase(soundId);
}

void SilentAudioEngine::pauseAllEffects() {
    record("pauseAllEffects()");
    for (auto& kv : effects_)
        kv.second.state = EffectState::Paused;
}

void SilentAudioEngine::resumeAllEffects() {
    record("resumeAllEffects()");
    for (auto& kv : effects_)
        kv.second.state = EffectState::Playing;
}

void SilentAudioEngine::stopAllEffects() {
    record("stopAllEffects()");
    effects_.clear();
}

void SilentAudioEngine::unloadEffect(const std::string& path) {
    record("unloadEffect(" + path + ")");
    loadedEffects_.erase(path);
    for (auto it = effects_.begin(); it != effects_.end();) {
        // erase returns the following entry, so the walk continues without touching the removed
        // iterator.
        it = it->second.path == path ? effects_.erase(it) : std::next(it);
    }
}

void SilentAudioEngine::setEffectsVolume(float volume) {
    effectsVolume_ = clampVolume(volume);
    record("setEffectsVolume(" + volumeText(effectsVolume_) + ")");
}

// Volumes, the id counter and the call log are kept, so a test can still inspect the calls after
// the end.
void SilentAudioEngine::end() {
    record("end()");
    musicState_ = MusicState::Stopped;
    musicPath_.clear();
    preloadedMusic_.clear();
    loadedEffects_.clear();
    effects_.clear();
    ended_ = true;
}

}  // namespace engine
