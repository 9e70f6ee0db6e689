// The audio engine seen by the rest of the program: background music and sound effects.
// Backends: a silent one that keeps the state (the default, used by tests and headless runs)
// and an SDL2_mixer one for the desktop program.
#pragma once

#include <memory>
#include <string>

namespace engine {

class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // The installed backend; the silent one until the platform installs another.
    static AudioEngine* getInstance();
    // Ends and replaces the installed backend; none installs a fresh silent backend.
    static void setInstance(std::unique_ptr<AudioEngine> engine);

    // ---- Background music (one track at a time) --------------------------------------------
    virtual void preloadBackgroundMusic(const std::string& path) = 0;
    virtual void playBackgroundMusic(const std::string& path, bool loop) = 0;
    // releaseData also drops the decoded track.
    virtual void stopBackgroundMusic(bool releaseData) = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    // Starts the current track again from its beginning.
    virtual void rewindBackgroundMusic() = 0;
    // True only while the track plays: paused or stopped music is not playing.
    virtual bool isBackgroundMusicPlaying() const = 0;
    virtual float getBackgroundMusicVolume() const = 0;
    // Clamped to 0..1.
    virtual void setBackgroundMusicVolume(float volume) = 0;

    // ---- Effects ---------------------------------------------------------------------------
    virtual void preloadEffect(const std::string& path) = 0;
    // Loads in the background where the backend can; the effect is usable at once either way.
    virtual void preloadEffectAsync(const std::string& path) = 0;
    // Answers the id of the playing effect; 0 when it cannot be played.
    virtual unsigned playEffect(const std::string& path, bool loop) = 0;
    virtual void pauseEffect(unsigned soundId) = 0;
    virtual void resumeEffect(unsigned soundId) = 0;
    virtual void stopEffect(unsigned soundId) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;
    // Stops the effect's playing instances and drops its data.
    virtual void unloadEffect(const std::string& path) = 0;
    virtual float getEffectsVolume() const = 0;
    // Clamped to 0..1.
    virtual void setEffectsVolume(float volume) = 0;

    // Stops everything and frees the device; later calls do nothing harmful.
    virtual void end() = 0;

    // ---- App lifecycle ---------------------------------------------------------------------
    // The app leaves: music and effects pause.
    void enterBackground();
    // The app returns: effects resume, and music only if it was playing when the app left, so
    // music a scene had paused (under a video, say) stays paused.
    void enterForeground();

    // 0..1; NaN gives 0.
    static float clampVolume(float volume);

private:
    bool musicPlayingWhenLeft_ = false;
    bool inBackground_ = false;
};

}  // namespace engine
