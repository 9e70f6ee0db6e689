// The one entry point for music and sound effects. It swaps requested ".wav"/".mp3" names for
// ".ogg" files when the resources ship them, remembers that answer per path, keeps the set of
// loaded effects so they can be unloaded together, and does not restart music already playing.
#pragma once

#include <map>
#include <set>
#include <string>

// Class-wide only; used on the engine thread.
class PlioSoundManager {
public:
    PlioSoundManager() = delete;

    // Requested path → replacement (an ".ogg" full path); empty when there is none.
    static std::map<std::string, std::string> g_mapPath2NewPath;
    // The (converted) path of the music last started.
    static std::string g_strCurrentBGMPath;
    // Converted paths of the effects preloaded or played and not unloaded since.
    static std::set<std::string> g_SoundManagerLoadedEffectPaths;

    // The ".ogg" sibling's full path when the resources hold one, else the path itself.
    static std::string convFilePath(const std::string& path);

    static unsigned playEffect(const std::string& path, bool loop = false);
    static void preloadEffect(const std::string& path);
    static void preloadEffectAsync(const std::string& path);
    static void unloadEffect(const std::string& path);
    static void unloadAllEffects();
    static void stopEffect(unsigned soundId);
    static void stopAllEffects();

    static void preloadBackgroundMusic(const std::string& path);
    // Loops, and does not restart the same music while it plays.
    static void playBackgroundMusic(const std::string& path);
    static void playBackgroundMusic(const std::string& path, bool loop, bool skipIfSame,
                                    bool preloadFirst);
    static void pauseBackgroundMusic();
    static void resumeBackgroundMusic();
    // Stops without releasing the track, then pauses it.
    static void stopBackgroundMusic();
    static void setBackgroundMusicVolume(float volume);
    static float getBackgroundMusicVolume();

    static bool isSoundFileExist(const std::string& path);

    // Tests: forgets the cache, the current music and the loaded set.
    static void resetState();
};
