// The song packs and the catalogue that lists them: a song video of one table per album and
// content locale, the album's cover, and the catalogue with every pack's size and digest.
#pragma once

#include <json/json.h>

#include <string>

namespace packgen {

// Which table and lines album `album` (1 ...) sings: album n + 1 is panel n, whose table is
// n div 2 + 2; even panels sing the recipe's first song, odd ones its second.
struct SongPlan {
    int table = 0;
    int firstMultiplier = 0;
    int lastMultiplier = 0;
};
// False (logged) when the album is outside the recipe or its song is broken.
bool planSong(const Json::Value& songs, int album, SongPlan& plan);

// The album's art and tune, made once and shared by every locale's pack: cover.jpg (the
// pack's still picture), background.png (behind the lines) and tune.wav, in artDir.
bool buildAlbumArt(const Json::Value& songs, int album, const std::string& fontPath,
                   const std::string& artDir);

// One pack: the song video of the album in the locale (the lines drawn one after another in
// time with the tune, each read by the locale's voice) with the album's cover, written to out.
bool buildPack(const Json::Value& songs, int album, const std::string& locale,
               const std::string& fontPath, const std::string& artDir, const std::string& workDir,
               const std::string& out);

// catalogue.json in contentDir: every locale's packs (which must exist) with their sizes and
// digests, the configuration values, and the file entries with their pictures.
bool buildCatalogue(const Json::Value& songs, const Json::Value& catalogue,
                    const std::string& fontPath, const std::string& contentDir);

// "packs/<locale>/album_NN.npk": where a pack lives in the content folder.
std::string packName(const std::string& locale, int album);

}  // namespace packgen
