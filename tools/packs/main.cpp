// numbaroo-packgen: makes the content the content server serves: one album's shared art and
// tune, one song pack of an album in a locale, the catalogue listing every pack, or the
// more-apps documents with their pictures. Each is its own build step, so the packs are made
// side by side.
#include "engine/base/Log.h"
#include "tools/packs/MoreApps.h"
#include "tools/packs/Songs.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>

namespace {

// Turns one command line into one build step. The arguments become an Options whose required
// fields depend on the mode, then the JSON inputs are loaded and a single packgen builder does the
// work. The exit status tells the calling build what happened: 2 for a refused command line, 1 for
// a failed read or build, 0 for success. Nothing is carried between runs except files on disk, so
// the caller must order the steps: packs before the catalogue that lists them.
constexpr const char* kTag = "packgen";

// An empty string means the flag was not given. The album stays text here and becomes a number
// only in main.
struct Options {
    std::string mode;  // "album", "pack", "catalogue" or "moreapps"
    std::string songs, catalogue, font, art, work, out, content, locale, album, moreapps;
};

void usage() {
    std::fprintf(stderr,
                 "usage: numbaroo-packgen album --songs FILE --album N --font FILE --art DIR\n"
                 "       numbaroo-packgen pack --songs FILE --album N --locale L --font FILE "
                 "--art DIR --work DIR --out FILE\n"
                 "       numbaroo-packgen catalogue --songs FILE --catalogue FILE --font FILE "
                 "--content DIR\n"
                 "       numbaroo-packgen moreapps --moreapps FILE --font FILE --work DIR "
                 "--content DIR\n");
}

bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.mode = argv[1];
    // The values point into o, so storing through an entry fills the matching field directly.
    const std::map<std::string, std::string*> flags = {
        {"--songs", &o.songs},      {"--catalogue", &o.catalogue}, {"--font", &o.font},
        {"--art", &o.art},          {"--work", &o.work},           {"--out", &o.out},
        {"--content", &o.content},  {"--locale", &o.locale},       {"--album", &o.album},
        {"--moreapps", &o.moreapps}};
    for (int i = 2; i < argc; ++i) {
        const auto flag = flags.find(argv[i]);
        // Refuses an unknown flag, or a last flag with no value after it. A repeated flag keeps
        // its last value.
        if (flag == flags.end() || i + 1 >= argc) return false;
        *flag->second = argv[++i];
    }
    // Checked before the songs test below, because this mode needs no songs file.
    if (o.mode == "moreapps")
        return !o.moreapps.empty() && !o.font.empty() && !o.work.empty() && !o.content.empty();
    if (o.songs.empty() || o.font.empty()) return false;
    if (o.mode == "album") return !o.album.empty() && !o.art.empty();
    if (o.mode == "pack")
        return !o.album.empty() && !o.locale.empty() && !o.art.empty() && !o.work.empty() &&
               !o.out.empty();
    // An unknown mode also ends here and is refused.
    return o.mode == "catalogue" && !o.catalogue.empty() && !o.content.empty();
}

bool readJson(const std::string& path, Json::Value& out) {
    std::ifstream in(path, std::ios::binary);
    Json::CharReaderBuilder builder;
    std::string errors;
    // When the file cannot be opened, parsing is skipped and the logged errors text is empty.
    if (!in || !Json::parseFromStream(builder, in, &out, &errors) || !out.isObject()) {
        ENGINE_LOGE(kTag, "%s: not a JSON object %s", path.c_str(), errors.c_str());
        return false;
    }
    return true;
}

// Gives 0 for anything but a whole number from 1 to 999: "12" gives 12, while "12a", "1000" and ""
// give 0.
int albumNumber(const std::string& text) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return end && *end == 0 && n > 0 && n < 1000 ? int(n) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    engine::setLogLevel(engine::LogLevel::Warn);
    // The zip's DOS times hold local time: one zone makes every machine write the same bytes.
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ before any builder runs.
    tzset();
    if (o.mode == "moreapps") {
        Json::Value recipe;
        if (readJson(o.moreapps, recipe) &&
            packgen::buildMoreApps(recipe, o.font, o.work, o.content)) {
            return 0;
        }
        std::fprintf(stderr, "packgen: moreapps failed\n");
        return 1;
    }
    Json::Value songs, catalogue;
    if (!readJson(o.songs, songs)) return 1;
    bool ok = false;
    if (o.mode == "album") {
        ok = packgen::buildAlbumArt(songs, albumNumber(o.album), o.font, o.art);
    } else if (o.mode == "pack") {
        ok =
            packgen::buildPack(songs, albumNumber(o.album), o.locale, o.font, o.art, o.work, o.out);
    } else {
        // The catalogue recipe is read only in this mode; if that fails, the builder is not
        // called.
        ok = readJson(o.catalogue, catalogue) &&
             packgen::buildCatalogue(songs, catalogue, o.font, o.content);
    }
    if (!ok) {
        std::fprintf(stderr, "packgen: %s %s %s failed\n", o.mode.c_str(), o.album.c_str(),
                     o.locale.c_str());
        return 1;
    }
    return 0;
}
