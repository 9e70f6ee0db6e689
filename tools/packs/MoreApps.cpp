// The more-apps content: documents built from the recipe's apps and stores, and each app's four
// pictures drawn through the asset generator's picture recipes (simple shapes and big letters).
#include "tools/packs/MoreApps.h"

#include <cstdio>
#include <vector>

#include "engine/base/Log.h"
#include "tools/assets/AssetPaths.h"
#include "tools/assets/Recipes.h"

namespace packgen {

namespace {

constexpr const char* kTag = "packgen";

using assetgen::member;
using assetgen::textOf;

// Holds one app for both halves of the output: the name, letter and colours go into its pictures,
// the id, condition, weight and skip flag into the data document. readApp fills it from the recipe
// and benchApps generates it; after that nothing changes it.
struct App {
    std::string id, name, letter, color, accent, dark;
    // Starts as an empty object, so an app without a condition is written as {} and not as null.
    Json::Value cond{Json::objectValue};
    double weight = 1.0;
    bool skipIf = true;
};

// Every layer starts here as an object with its kind; the helpers below add the keys that kind
// needs.
Json::Value shape(const char* kind) {
    Json::Value layer(Json::objectValue);
    layer["shape"] = kind;
    return layer;
}
// Also used by picture() for a size, so widths and heights are stored as a two-element array just
// like positions.
Json::Value point(double x, double y) {
    Json::Value p(Json::arrayValue);
    p.append(x);
    p.append(y);
    return p;
}
Json::Value fill(const std::string& color) {
    Json::Value layer = shape("fill");
    layer["color"] = color;
    return layer;
}
Json::Value circle(double x, double y, double r, const std::string& color) {
    Json::Value layer = shape("circle");
    layer["at"] = point(x, y);
    layer["r"] = r;
    layer["color"] = color;
    return layer;
}
Json::Value star(double x, double y, double r, double inner, const std::string& color) {
    Json::Value layer = shape("star");
    layer["at"] = point(x, y);
    layer["r"] = r;
    layer["inner"] = inner;
    layer["points"] = 5;
    layer["color"] = color;
    return layer;
}
// The outline keys are written only for a width above zero. A caller that passes 0 and an empty
// colour, as the title picture does, gets a layer with neither key.
Json::Value text(const std::string& words, double x, double y, double size,
                 const std::string& color, double outline, const std::string& outlineColor) {
    Json::Value layer = shape("text");
    layer["text"] = words;
    layer["at"] = point(x, y);
    layer["size"] = size;
    layer["color"] = color;
    if (outline > 0) {
        layer["outline"] = outline;
        layer["outlineColor"] = outlineColor;
    }
    return layer;
}
// Takes the layers by value so that they can be moved into the list. Their order is kept, and the
// callers put the background fill first and the shapes and words after it.
Json::Value picture(const std::string& name, int w, int h, std::vector<Json::Value> layers) {
    Json::Value entry(Json::objectValue);
    entry["name"] = name;
    entry["size"] = point(w, h);
    Json::Value list(Json::arrayValue);
    for (Json::Value& layer : layers)
        list.append(std::move(layer));
    entry["layers"] = list;
    return entry;
}

// The four pictures of an app at the sizes the screen draws them: banner 458 x 223, icon
// 107 x 107, title at twice its drawn size, top banner 1664 x 250.
void appPictures(const App& a, const std::string& folder, Json::Value& pictures) {
    // The folder must end in "/", since the id follows directly. The four suffixes below must
    // match the ones dataDocument appends, or the documents would name pictures that do not exist.
    const std::string base = folder + a.id;
    pictures.append(
        picture(base + "_icon.png", 107, 107,
                {fill(a.color), circle(86, 22, 16, "#ffffff80"),
                 text(a.letter, 53, 58, 72, "#ffffff", 4, a.dark), star(22, 86, 12, 5, a.accent)}));
    pictures.append(
        picture(base + "_banner.png", 458, 223,
                {fill(a.color), circle(60, 190, 70, a.accent), circle(410, 30, 60, "#ffffff60"),
                 circle(380, 190, 36, "#ffffff80"), star(80, 50, 26, 11, "#ffffff"),
                 text(a.name, 229, 112, 56, "#ffffff", 4, a.dark)}));
    // The title has no fill layer, only the name in the dark colour, which is why dataDocument
    // passes no placeholder colour for it.
    pictures.append(
        picture(base + "_title.png", 672, 100, {text(a.name, 336, 52, 64, a.dark, 0, "")}));
    pictures.append(picture(
        base + "_topbanner.png", 1664, 250,
        {fill(a.color), circle(200, 220, 160, a.accent), circle(1500, 40, 140, "#ffffff60"),
         circle(1300, 220, 70, "#ffffff80"), star(420, 70, 40, 17, "#ffffff"),
         star(1180, 80, 30, 13, "#ffffff"), text(a.name, 832, 118, 110, "#ffffff", 6, a.dark)}));
}

Json::Value image(const std::string& url, const std::string& color) {
    Json::Value img(Json::objectValue);
    img["url"] = url;
    // The placeholder is the app's colour, as three numbers.
    unsigned r = 0, g = 0, b = 0;
    // Each %2x reads at most two hex digits, so "#1d3557" gives 29, 53, 87, and digits after the
    // sixth are ignored. An empty or malformed colour converts fewer than three numbers, and the
    // "color" key is then left out.
    if (std::sscanf(color.c_str(), "#%2x%2x%2x", &r, &g, &b) == 3) {
        Json::Value rgb(Json::arrayValue);
        rgb.append(r);
        rgb.append(g);
        rgb.append(b);
        img["color"] = rgb;
    }
    return img;
}

// One data document; pictures at prefix + <id>_<kind>.png.
Json::Value dataDocument(const std::vector<App>& apps, const Json::Value& mainlist,
                         const Json::Value& config, const std::string& prefix,
                         const std::string& storeIdPattern) {
    Json::Value doc(Json::objectValue);
    Json::Value imgs(Json::arrayValue), links(Json::arrayValue), notices(Json::arrayValue);
    // Counts apps from 1 in recipe order. Moving an app in the recipe therefore changes its number
    // and any store id built from it.
    int n = 0;
    for (const App& a : apps) {
        ++n;
        Json::Value entry(Json::objectValue);
        entry["id"] = a.id;
        entry["cond"] = a.cond;
        entry["img_banner"] = image(prefix + a.id + "_banner.png", a.color);
        entry["img_icon"] = image(prefix + a.id + "_icon.png", a.color);
        entry["img_text"] = image(prefix + a.id + "_title.png", "");
        entry["img_topbanner"] = image(prefix + a.id + "_topbanner.png", a.color);
        imgs.append(entry);

        char number[16];
        // Pads to four digits: the first app gets "0001" and the twelfth "0012". Sixteen bytes
        // hold any int with its sign and terminator.
        std::snprintf(number, sizeof number, "%04d", n);
        Json::Value link(Json::objectValue);
        link["id"] = a.id;
        link["cond"] = a.cond;
        link["urlscheme"] = "numbaroo-" + a.id + "://open";
        // The id is put in first and the number second. Ids consist of lower-case letters and
        // digits, so an id cannot bring in a placeholder of its own. A pattern of just "{id}"
        // gives the id and leaves the number unused.
        link["store_id"] =
            assetgen::substitute(assetgen::substitute(storeIdPattern, "id", a.id), "n", number);
        links.append(link);

        Json::Value notice(Json::objectValue);
        notice["id"] = a.id;
        notice["skipif"] = a.skipIf;
        notice["weight"] = a.weight;
        notices.append(notice);
    }
    doc["imgs"] = imgs;
    doc["linkinfo"] = links;
    doc["mainlist"] = mainlist;
    doc["noticeicons"] = notices;
    doc["config"] = config;
    return doc;
}

// Json::Value keeps object keys sorted, so equal values give equal text whatever order the keys
// were set in.
bool writeJson(const std::string& root, const std::string& name, const Json::Value& value) {
    Json::StreamWriterBuilder styled;
    styled["indentation"] = " ";
    return assetgen::writeAsset(root, name, Json::writeString(styled, value) + "\n");
}

// The three documents of a store under moreapps/<store>/.
bool writeStore(const std::string& root, const std::string& origin, const std::string& store,
                const Json::Value& data) {
    // The same relative folder serves as the path below root and as the path after origin, so the
    // addresses mirror the files on disk. The documents form a chain: version.json points to
    // list.json, which points to data.json.
    const std::string folder = "moreapps/" + store + "/";
    Json::Value version(Json::objectValue);
    version["listdata"]["url"] = origin + folder + "list.json";
    Json::Value list(Json::objectValue);
    list["zorbimoreapps"]["default"]["url"] = origin + folder + "data.json";
    return writeJson(root, folder + "version.json", version) &&
           writeJson(root, folder + "list.json", list) &&
           writeJson(root, folder + "data.json", data);
}

// Fills and checks one app. A false return makes buildMoreApps give up on the whole recipe, so a
// half-filled App is never used.
bool readApp(const Json::Value& value, App& a) {
    a.id = textOf(value, "id");
    a.name = textOf(value, "name");
    a.letter = textOf(value, "letter");
    a.color = textOf(value, "color");
    // Must follow the line that reads the colour, because that colour is the default accent.
    a.accent = textOf(value, "accent", a.color);
    a.dark = textOf(value, "dark", "#1d3557");
    if (member(value, "cond").isObject()) a.cond = member(value, "cond");
    a.weight = assetgen::numberOf(value, "weight", 1.0);
    // Only a literal false switches this off. A missing value, a number or a string such as
    // "false" leaves it true.
    a.skipIf = !member(value, "skipif").isBool() || member(value, "skipif").asBool();
    // Ids go into names of files and of the screen's commands: plain lower-case words only.
    bool plain = !a.id.empty() && a.id.size() <= 64;
    for (char c : a.id)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    if (!plain || a.name.empty() || a.color.empty()) {
        ENGINE_LOGE(kTag, "moreapps: an app needs a plain lower-case id, a name and a colour");
        return false;
    }
    return true;
}

// The benchmark's page: n apps named from the recipe's words, coloured from its palette.
std::vector<App> benchApps(const Json::Value& bench) {
    // An empty list is the failure signal here, and buildMoreApps tests for it. A valid recipe
    // gives at least one app.
    std::vector<App> apps;
    const Json::Value& words = member(bench, "words");
    const Json::Value& things = member(bench, "things");
    const Json::Value& palette = member(bench, "palette");
    const int count = assetgen::intOf(bench, "apps", 40);
    // The three lists must not be empty, because their sizes are the divisors of the remainders
    // taken below.
    if (!words.isArray() || words.empty() || !things.isArray() || things.empty() ||
        !palette.isArray() || palette.empty() || count < 1 || count > 400) {
        ENGINE_LOGE(kTag, "moreapps: the bench page needs words, things, a palette, 1..400 apps");
        return apps;
    }
    for (int i = 0; i < count; ++i) {
        App a;
        char id[16];
        // Gives bench01, bench02 and so on, growing to three digits from bench100. These ids skip
        // readApp, but they meet its rule for plain ids by construction.
        std::snprintf(id, sizeof id, "bench%02d", i + 1);
        a.id = id;
        // The word changes with every app and the thing only after a full pass through the words.
        // With 8 words, app 9 (counting from 0) takes word 1 and thing 1, so pairs of positions
        // repeat only after words times things apps.
        const std::string word = assetgen::textValue(words[Json::ArrayIndex(i) % words.size()]);
        const std::string thing =
            assetgen::textValue(things[Json::ArrayIndex(i / int(words.size())) % things.size()]);
        a.name = word + " " + thing;
        a.letter = word.substr(0, 1);
        a.color = assetgen::textValue(palette[Json::ArrayIndex(i) % palette.size()]);
        // Taken three places further along the palette than the main colour, wrapping at the end:
        // with 8 colours, app 6 has colour 6 and accent 1.
        a.accent = assetgen::textValue(palette[Json::ArrayIndex(i + 3) % palette.size()]);
        a.dark = "#1d3557";
        apps.push_back(a);
    }
    return apps;
}

// Returns the ids from first up to first + count, cut at the end of the list. Asking for 12 icons
// from a page of five apps gives five ids.
Json::Value idList(const std::vector<App>& apps, size_t first, size_t count) {
    Json::Value list(Json::arrayValue);
    for (size_t i = first; i < apps.size() && i < first + count; ++i)
        list.append(apps[i].id);
    return list;
}

}  // namespace

// Checks the apps, the stores table and the bench page before the first write, then draws the
// pictures, then writes the documents. A failure in a later step leaves the earlier output in
// place.
bool buildMoreApps(const Json::Value& recipe, const std::string& fontPath,
                   const std::string& workDir, const std::string& contentDir) {
    const std::string origin = textOf(recipe, "origin");
    // rfind with position 0 tests the start only. An empty origin already fails that test, so
    // back() is never called on an empty string. The final slash is needed because paths are
    // appended directly.
    if (origin.rfind("http://", 0) != 0 || origin.back() != '/') {
        ENGINE_LOGE(kTag, "moreapps: the origin is an http address ending in \"/\"");
        return false;
    }
    std::vector<App> apps;
    for (const Json::Value& value : member(recipe, "apps")) {
        App a;
        if (!readApp(value, a)) return false;
        apps.push_back(a);
    }
    const Json::Value& stores = member(recipe, "stores");
    if (apps.empty() || !stores.isObject() || stores.empty()) {
        ENGINE_LOGE(kTag, "moreapps: the recipe needs apps and stores");
        return false;
    }
    const Json::Value& bench = member(recipe, "bench");
    const std::vector<App> benchList = benchApps(bench);
    const std::string benchStore = textOf(bench, "store", "bench40");
    // The bench store's name becomes a folder name and part of addresses, so it has to pass the
    // asset name check before anything is written below it.
    if (benchList.empty() || !assetgen::isSafeAssetName(benchStore)) return false;

    // Pictures first: a document never names a picture that was not made.
    Json::Value pictures(Json::arrayValue);
    for (const App& a : apps)
        appPictures(a, "moreapps/img/", pictures);
    for (const App& a : benchList)
        appPictures(a, "moreapps/" + benchStore + "/img/", pictures);
    Json::Value pictureRecipe(Json::objectValue);
    pictureRecipe["kind"] = "pictures";
    pictureRecipe["pictures"] = pictures;
    assetgen::GroupContext ctx;
    ctx.root = contentDir;
    ctx.workDir = workDir;
    ctx.fontPath = fontPath;
    if (!assetgen::buildPictures(pictureRecipe, ctx)) return false;

    // All the recipe's stores share this one picture folder. Their data.json files differ only in
    // the store ids.
    const std::string images = origin + "moreapps/img/";
    for (const std::string& store : stores.getMemberNames()) {
        if (!assetgen::isSafeAssetName(store)) {
            ENGINE_LOGE(kTag, "moreapps: refusing the store \"%s\"", store.c_str());
            return false;
        }
        // The value beside each store's name is its pattern for store ids; without one, the app's
        // id itself is used.
        const Json::Value doc =
            dataDocument(apps, member(recipe, "mainlist"), member(recipe, "config"), images,
                         textOf(stores, store.c_str(), "{id}"));
        if (!writeStore(contentDir, origin, store, doc)) return false;
    }

    // The bench page: two top banners, twelve icons, every app in a panel.
    Json::Value mainlist(Json::objectValue);
    mainlist["top_banner_ids"] = idList(benchList, 0, 2);
    mainlist["thumb_icon_ids"] = idList(benchList, 0, 12);
    mainlist["app_ids"] = idList(benchList, 0, benchList.size());
    Json::Value config(Json::arrayValue);
    const std::string benchFolder = "moreapps/" + benchStore + "/";
    // The two documents differ only in the picture prefix. data.json has full addresses, while
    // data_local.json starts at the content folder, for example
    // "moreapps/bench40/img/bench01_icon.png" with the default store name.
    return writeStore(
               contentDir, origin, benchStore,
               dataDocument(benchList, mainlist, config, origin + benchFolder + "img/", "{id}")) &&
           writeJson(contentDir, benchFolder + "data_local.json",
                     dataDocument(benchList, mainlist, config, benchFolder + "img/", "{id}"));
}

}  // namespace packgen
