// Sound requests on their way to engine::AudioEngine, with the ".ogg" replacement lookup done
// once per path for the whole process.
#include "Classes/framework/PlioSoundManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/platform/FileUtils.h"

// Every request first goes through convFilePath, and only the resulting path is handed to the
// audio engine. Effect calls keep the loaded set in step under that same converted path, adding on
// play and preload and erasing on unload, so one sound has one entry. Starting music records its
// converted path, which lets a repeated request be recognised. The three statics are shared
// without locking, so the calls have to stay on one thread.
std::map<std::string, std::string> PlioSoundManager::g_mapPath2NewPath;
std::string PlioSoundManager::g_strCurrentBGMPath;
std::set<std::string> PlioSoundManager::g_SoundManagerLoadedEffectPaths;

namespace {
engine::AudioEngine* audio() {
    return engine::AudioEngine::getInstance();
}
}  // namespace

std::string PlioSoundManager::convFilePath(const std::string& path) {
    auto cached = g_mapPath2NewPath.find(path);
    // An empty value records that an earlier lookup found no ".ogg", so the path comes back as
    // asked without another file check. A file added later goes unnoticed until resetState clears
    // the map.
    if (cached != g_mapPath2NewPath.end()) return cached->second.empty() ? path : cached->second;

    // The last four characters are taken for a three-letter extension with its dot.
    const std::string stem = path.size() > 3 ? path.substr(0, path.size() - 4) : path;
    // "sfx/tap.wav" is looked up as "sfx/tap.ogg". A path of three characters or fewer is kept
    // whole before the suffix is added.
    const std::string candidate = stem + ".ogg";
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // isFileExist first: most sounds have no ".ogg" sibling, and that is not worth a log line.
    const std::string full =
        files->isFileExist(candidate) ? files->fullPathForFilename(candidate) : "";
    if (!full.empty()) {
        // Mapping the full path to itself lets an already converted path pass through again
        // unchanged, without a second lookup.
        g_mapPath2NewPath[full] = full;
        g_mapPath2NewPath[path] = full;
        return full;
    }
    g_mapPath2NewPath[path] = "";
    return path;
}

unsigned PlioSoundManager::playEffect(const std::string& path, bool loop) {
    const std::string converted = convFilePath(path);
    // Playing counts as loading, so unloadAllEffects also reaches effects that were never
    // preloaded. Repeated plays still leave a single entry.
    g_SoundManagerLoadedEffectPaths.insert(converted);
    return audio()->playEffect(converted, loop);
}

void PlioSoundManager::preloadEffect(const std::string& path) {
    const std::string converted = convFilePath(path);
    audio()->preloadEffect(converted);
    g_SoundManagerLoadedEffectPaths.insert(converted);
}

void PlioSoundManager::preloadEffectAsync(const std::string& path) {
    const std::string converted = convFilePath(path);
    audio()->preloadEffectAsync(converted);
    g_SoundManagerLoadedEffectPaths.insert(converted);
}

void PlioSoundManager::unloadEffect(const std::string& path) {
    const std::string converted = convFilePath(path);
    audio()->unloadEffect(converted);
    g_SoundManagerLoadedEffectPaths.erase(converted);
}

void PlioSoundManager::unloadAllEffects() {
    // The set holds converted paths already; erasing each one directly guarantees the loop ends
    // even if a path would convert to something else.
    while (!g_SoundManagerLoadedEffectPaths.empty()) {
        // This has to be a copy: the erase below destroys the string in the set, and the path is
        // still needed for the unload.
        const std::string path = *g_SoundManagerLoadedEffectPaths.begin();
        g_SoundManagerLoadedEffectPaths.erase(g_SoundManagerLoadedEffectPaths.begin());
        audio()->unloadEffect(path);
    }
}

void PlioSoundManager::stopEffect(unsigned soundId) {
    audio()->stopEffect(soundId);
}

void PlioSoundManager::stopAllEffects() {
    audio()->stopAllEffects();
}

void PlioSoundManager::preloadBackgroundMusic(const std::string& path) {
    audio()->preloadBackgroundMusic(convFilePath(path));
}

void PlioSoundManager::playBackgroundMusic(const std::string& path) {
    playBackgroundMusic(path, true, true, false);
}

void PlioSoundManager::playBackgroundMusic(const std::string& path, bool loop, bool skipIfSame,
                                           bool preloadFirst) {
    const std::string converted = convFilePath(path);
    // The recorded path stays set after stopBackgroundMusic, so a match alone does not prove that
    // the music is running; the engine is asked as well.
    if (skipIfSame && converted == g_strCurrentBGMPath && audio()->isBackgroundMusicPlaying())
        return;
    g_strCurrentBGMPath = converted;
    if (preloadFirst) audio()->preloadBackgroundMusic(converted);
    audio()->playBackgroundMusic(converted, loop);
}

void PlioSoundManager::pauseBackgroundMusic() {
    audio()->pauseBackgroundMusic();
}

void PlioSoundManager::resumeBackgroundMusic() {
    audio()->resumeBackgroundMusic();
}

void PlioSoundManager::stopBackgroundMusic() {
    audio()->stopBackgroundMusic(false);
    audio()->pauseBackgroundMusic();
}

void PlioSoundManager::setBackgroundMusicVolume(float volume) {
    audio()->setBackgroundMusicVolume(volume);
}

float PlioSoundManager::getBackgroundMusicVolume() {
    return audio()->getBackgroundMusicVolume();
}

bool PlioSoundManager::isSoundFileExist(const std::string& path) {
    // A missing "a.wav" counts as existing when "a.ogg" is there, since that is the file that
    // would be played.
    return engine::FileUtils::getInstance()->isFileExist(convFilePath(path));
}

// Only the bookkeeping goes. Effects the engine has loaded are not unloaded here, and a later
// unloadAllEffects no longer knows about them.
void PlioSoundManager::resetState() {
    g_mapPath2NewPath.clear();
    g_strCurrentBGMPath.clear();
    g_SoundManagerLoadedEffectPaths.clear();
}
