// SDL2_mixer playback for the desktop program. Paths are resolved through FileUtils, so the
// language and resolution folders apply to sounds as they do to art.
#include "engine/audio/SdlAudioEngine.h"

#include "engine/base/Log.h"
#include "engine/image/FileIO.h"
#include "engine/platform/FileUtils.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cmath>

namespace engine {
namespace {

// Plays music and effects through SDL2_mixer, caching loaded sounds by the path the caller gave. A
// successful open() sets open_, and playback calls do nothing without it. Music goes through the
// mixer's single music stream, while effects go through numbered mixer channels. Callers hold
// effect ids rather than channels, and channelIds_ ties the two together so that channelOf() can
// refuse an id whose channel has been reused. end() undoes open() and also runs from the
// destructor.
const char* const kTag = "audio";
constexpr int kChannels = 32;

int mixVolume(float volume) {
    return static_cast<int>(std::lround(AudioEngine::clampVolume(volume) * MIX_MAX_VOLUME));
}

// The file's bytes through the one reader (regular files under the cap only); false when the
// sound cannot be found or read.
bool readSound(const std::string& path, std::string& full, std::vector<uint8_t>& bytes) {
    full = FileUtils::getInstance()->fullPathForFilename(path);
    return !full.empty() && readWholeFile(full, bytes, kTag, kMaxSoundFileBytes);
}

}  // namespace

// Each failure path undoes the steps that succeeded before it, so a null result leaves no audio
// subsystem reference behind.
std::unique_ptr<SdlAudioEngine> SdlAudioEngine::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ENGINE_LOGW(kTag, "no audio device (%s): sound stays silent", SDL_GetError());
        return nullptr;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        ENGINE_LOGW(kTag, "cannot open the audio device (%s): sound stays silent", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<SdlAudioEngine> engine(new SdlAudioEngine());
    engine->open_ = true;
    // The table is sized by the count the mixer reports, with 0 marking a channel on which no
    // effect has started yet.
    engine->channelIds_.assign(static_cast<size_t>(Mix_AllocateChannels(kChannels)), 0);
    return engine;
}

bool SdlAudioEngine::install() {
    std::unique_ptr<SdlAudioEngine> engine = open();
    if (!engine) return false;
    AudioEngine::setInstance(std::move(engine));
    return true;
}

SdlAudioEngine::~SdlAudioEngine() {
    end();
}

Mix_Music* SdlAudioEngine::loadMusic(const std::string& path) {
    auto it = music_.find(path);
    if (it != music_.end()) return it->second.music;
    std::string full;
    Music entry;
    // A failed load caches nothing, so the next request for this path tries again.
    if (!readSound(path, full, entry.bytes)) return nullptr;
    // The RWops reads entry.bytes in place without copying them. The 1 in the next call makes the
    // mixer close the RWops, but the bytes remain ours to keep alive.
    SDL_RWops* rw = SDL_RWFromConstMem(entry.bytes.data(), static_cast<int>(entry.bytes.size()));
    entry.music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!entry.music) {
        ENGINE_LOGW(kTag, "cannot load music %s: %s", full.c_str(), Mix_GetError());
        return nullptr;
    }
    // Moving the vector keeps its buffer where the stream reads it.
    Mix_Music* music = entry.music;
    music_[path] = std::move(entry);
    return music;
}

// Callers check open_ first, because the mixer converts the samples to the format of the opened
// device.
Mix_Chunk* SdlAudioEngine::loadChunk(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    std::string full;
    std::vector<uint8_t> bytes;
    if (!readSound(path, full, bytes)) return nullptr;
    // An effect is decoded whole, so its bytes can go once it is loaded.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
        ENGINE_LOGW(kTag, "cannot load effect %s: %s", full.c_str(), Mix_GetError());
        return nullptr;
    }
    chunks_[path] = chunk;
    return chunk;
}

void SdlAudioEngine::preloadBackgroundMusic(const std::string& path) {
    if (open_) loadMusic(path);
}

// A track that cannot be loaded leaves the current one playing and musicPath_ unchanged, since the
// mixer is not touched until the load succeeds.
void SdlAudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    if (!open_) return;
    Mix_Music* music = loadMusic(path);
    if (!music) return;
    if (Mix_PlayMusic(music, loop ? -1 : 0) != 0) {
        ENGINE_LOGW(kTag, "cannot play music %s: %s", path.c_str(), Mix_GetError());
        return;
    }
    Mix_VolumeMusic(mixVolume(musicVolume_));
    musicPath_ = path;
}

// Without releaseData the track stays cached and musicPath_ still names it, so a later stop with
// releaseData can free it. Other cached tracks are left alone.
void SdlAudioEngine::stopBackgroundMusic(bool releaseData) {
    if (!open_) return;
    // The halt comes first so that the track is no longer streaming from its bytes when both are
    // freed below.
    Mix_HaltMusic();
    if (releaseData && !musicPath_.empty()) {
        auto it = music_.find(musicPath_);
        if (it != music_.end()) {
            Mix_FreeMusic(it->second.music);
            music_.erase(it);
        }
        musicPath_.clear();
    }
}

void SdlAudioEngine::pauseBackgroundMusic() {
    if (open_) Mix_PauseMusic();
}

void SdlAudioEngine::resumeBackgroundMusic() {
    if (open_) Mix_ResumeMusic();
}

void SdlAudioEngine::rewindBackgroundMusic() {
    // Mix_PlayingMusic also counts a paused track, so that one passes this check and the resume
    // below sets it going from the start.
    if (!open_ || !Mix_PlayingMusic()) return;
    Mix_RewindMusic();
    Mix_ResumeMusic();
}

bool SdlAudioEngine::isBackgroundMusicPlaying() const {
    return open_ && Mix_PlayingMusic() && !Mix_PausedMusic();
}

void SdlAudioEngine::setBackgroundMusicVolume(float volume) {
    // The value is kept even while the device is closed, so the getter still answers with the last
    // setting.
    musicVolume_ = clampVolume(volume);
    if (open_) Mix_VolumeMusic(mixVolume(musicVolume_));
}

void SdlAudioEngine::preloadEffect(const std::string& path) {
    if (open_) loadChunk(path);
}

unsigned SdlAudioEngine::playEffect(const std::string& path, bool loop) {
    if (!open_) return 0;
    Mix_Chunk* chunk = loadChunk(path);
    if (!chunk) return 0;
    // The first -1 lets the mixer pick a free channel. When none is free the call fails, and no
    // effect already playing is cut off.
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0) {
        ENGINE_LOGD(kTag, "no free channel for %s", path.c_str());
        return 0;
    }
    // The volume is set here because the channel is known only after the mixer has picked it.
    Mix_Volume(channel, mixVolume(effectsVolume_));
    const unsigned id = nextEffectId_++;
    // Past the largest unsigned value the counter wraps to 0, the "cannot be played" answer, so it
    // skips to 1.
    if (nextEffectId_ == 0) nextEffectId_ = 1;
    if (static_cast<size_t>(channel) >= channelIds_.size()) {
        channelIds_.resize(static_cast<size_t>(channel) + 1, 0);
    }
    channelIds_[static_cast<size_t>(channel)] = id;
    return id;
}

// Ids stay in the table after their effect finishes, hence the Mix_Playing check, which also
// accepts paused channels. If id 5 ended on channel 3 and id 9 then started there, 9 has replaced
// 5, so stopEffect(5) gets -1 and leaves 9 playing.
int SdlAudioEngine::channelOf(unsigned soundId) const {
    if (soundId == 0) return -1;
    for (size_t c = 0; c < channelIds_.size(); ++c) {
        if (channelIds_[c] == soundId)
            return Mix_Playing(static_cast<int>(c)) ? static_cast<int>(c) : -1;
    }
    return -1;
}

void SdlAudioEngine::pauseEffect(unsigned soundId) {
    const int channel = open_ ? channelOf(soundId) : -1;
    if (channel >= 0) Mix_Pause(channel);
}

void SdlAudioEngine::resumeEffect(unsigned soundId) {
    const int channel = open_ ? channelOf(soundId) : -1;
    if (channel >= 0) Mix_Resume(channel);
}

void SdlAudioEngine::stopEffect(unsigned soundId) {
    const int channel = open_ ? channelOf(soundId) : -1;
    if (channel >= 0) Mix_HaltChannel(channel);
}

void SdlAudioEngine::pauseAllEffects() {
    if (open_) Mix_Pause(-1);
}

void SdlAudioEngine::resumeAllEffects() {
    if (open_) Mix_Resume(-1);
}

void SdlAudioEngine::stopAllEffects() {
    if (open_) Mix_HaltChannel(-1);
}

void SdlAudioEngine::unloadEffect(const std::string& path) {
    auto it = chunks_.find(path);
    if (!open_ || it == chunks_.end()) return;
    // A chunk must not be freed while a channel still mixes it.
    for (size_t c = 0; c < channelIds_.size(); ++c) {
        // Mix_GetChunk gives the chunk last used on a channel even if it has finished; halting an
        // idle channel changes nothing.
        if (Mix_GetChunk(static_cast<int>(c)) == it->second) Mix_HaltChannel(static_cast<int>(c));
    }
    Mix_FreeChunk(it->second);
    chunks_.erase(it);
}

void SdlAudioEngine::setEffectsVolume(float volume) {
    effectsVolume_ = clampVolume(volume);
    if (open_) Mix_Volume(-1, mixVolume(effectsVolume_));
}

void SdlAudioEngine::end() {
    // A second call returns here, so the destructor may follow an explicit end() without freeing
    // anything twice.
    if (!open_) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& kv : chunks_)
        Mix_FreeChunk(kv.second);
    chunks_.clear();
    for (auto& kv : music_)
        Mix_FreeMusic(kv.second.music);
    music_.clear();
    musicPath_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

}  // namespace engine
