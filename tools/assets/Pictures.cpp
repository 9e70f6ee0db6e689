// Pictures and sprite sheets from layer lists: each picture is drawn once per scale folder, in
// pixels = points × factor, so the high-resolution copy is drawn, not enlarged.
#include "tools/assets/Recipes.h"

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "tools/assets/AssetPaths.h"
#include "tools/assets/Canvas.h"
#include "tools/assets/SheetPacker.h"

#include <cmath>

namespace assetgen {

namespace {

// Turns a recipe's picture and sheet entries into PNG files and plists, once per scale. An entry
// is expanded into items by itemsOf(), and drawPicture() paints its layers on a fresh Canvas for
// each item. Plain pictures are saved straight away, while sheet frames are gathered, packed into
// one texture and saved with a plist that describes them. The first failure ends the build, and
// files written before it stay in place and in the context's outputs.
constexpr const char* kTag = "assetgen";
constexpr int kMaxPictureSide = 2048;

struct Scale {
    std::string folder;  // "" or "res-ipadhd/" …
    float factor = 1.f;
};

// What one "{n}" expansion draws with: the value's text and its place in the list, which
// picks the palette colour.
struct Item {
    std::string value;
    size_t index = 0;
};

// The values an entry is drawn for; empty (logged) when its "each" is broken or lists nothing.
std::vector<Item> itemsOf(const Json::Value& entry) {
    const Json::Value& each = member(entry, "each");
    // Without "each" the entry is drawn once with an empty value, so a "{n}" in its name or text
    // simply vanishes.
    if (each.isNull()) return {Item{"", 0}};
    std::vector<Item> items;
    if (each.isArray()) {
        for (Json::ArrayIndex i = 0; i < each.size(); ++i) {
            if (each[i].isString()) {
                items.push_back({each[i].asString(), size_t(i)});
            } else if (each[i].isInt()) {
                items.push_back({std::to_string(each[i].asInt()), size_t(i)});
            } else {
                // One element of another type refuses the whole list; emptying it leads to the
                // message below and makes the caller stop.
                items.clear();
                break;
            }
        }
    } else {
        // These numbers come back ascending, so the index, and with it the palette colour, follows
        // their size; a plain array keeps the recipe's order.
        const std::vector<int> numbers = expandNumbers(each);
        for (size_t i = 0; i < numbers.size(); ++i)
            items.push_back({std::to_string(numbers[i]), i});
    }
    if (items.empty()) {
        ENGINE_LOGE(kTag, "\"%s\": \"each\" lists no numbers or texts",
                    textOf(entry, "name").c_str());
    }
    return items;
}

// A bare number answers for any index: "size": 64 means 64 x 64 and "at": 50 means (50, 50). A
// missing element or one that is not a number reads as 0.
float number(const Json::Value& v, Json::ArrayIndex i = 0) {
    if (v.isArray()) return v.size() > i && v[i].isNumeric() ? v[i].asFloat() : 0.f;
    return v.isNumeric() ? v.asFloat() : 0.f;
}

bool colorOf(const Json::Value& layer, const char* key, const Json::Value& palette,
             const Item& item, engine::Color4B& out, const char* fallback) {
    // The fallback serves only an absent colour; a value that is not a string becomes empty text,
    // which parseColor() refuses.
    std::string text = textOf(layer, key, fallback);
    if (text == "palette") {
        if (!palette.isArray() || palette.empty()) return false;
        // The index wraps round the palette: with 5 colours, item 7 takes colour 2.
        text = textValue(palette[Json::ArrayIndex(item.index % palette.size())]);
    }
    return parseColor(text, out);
}

// Draws one picture of the recipe at one scale.
bool drawPicture(const Json::Value& entry, const Json::Value& palette, const Item& item,
                 float factor, const engine::Font& font, engine::Image& out) {
    const Json::Value& size = member(entry, "size");
    const int w = int(std::lround(number(size, 0) * factor));
    const int h = int(std::lround(number(size, 1) * factor));
    // The limit counts pixels after scaling: a side of 1100 points passes at factor 1 but not at
    // factor 2, where it is 2200. A missing size reads as 0 and is refused.
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
        ENGINE_LOGE(kTag, "picture \"%s\": size must be 1..%d pixels a side",
                    textOf(entry, "name").c_str(), kMaxPictureSide);
        return false;
    }
    Canvas canvas(w, h);
    for (const Json::Value& layer : member(entry, "layers")) {
        const std::string shape = textOf(layer, "shape", "");
        engine::Color4B color;
        if (!colorOf(layer, "color", palette, item, color, "#ffffff")) {
            ENGINE_LOGE(kTag, "picture \"%s\": bad colour in a %s layer",
                        textOf(entry, "name").c_str(), shape.c_str());
            return false;
        }
        const Json::Value& at = member(layer, "at");
        const float x = number(at, 0) * factor, y = number(at, 1) * factor;
        if (shape == "fill") {
            // clear() replaces the pixels even when the colour is translucent, so a fill placed
            // after other layers wipes them out.
            canvas.clear(color);
        } else if (shape == "circle") {
            canvas.circle(x, y, number(member(layer, "r")) * factor, color);
        } else if (shape == "ring") {
            canvas.ring(x, y, number(member(layer, "r")) * factor,
                        number(member(layer, "width")) * factor, color);
        } else if (shape == "box") {
            // For a box "at" is the top-left corner, while circles, rings, stars and text take it
            // as their centre.
            const Json::Value& box = member(layer, "size");
            canvas.roundRect(x, y, number(box, 0) * factor, number(box, 1) * factor,
                             number(member(layer, "radius")) * factor, color);
        } else if (shape == "line") {
            std::vector<std::pair<float, float>> points;
            // Line points are measured from the picture's corner; "at" has no effect on them.
            for (const Json::Value& point : member(layer, "points"))
                points.emplace_back(number(point, 0) * factor, number(point, 1) * factor);
            canvas.polyline(points, number(member(layer, "width")) * factor, color);
        } else if (shape == "star") {
            // A tip count that is not a whole number arrives as INT_MIN, which star() raises to 3.
            canvas.star(x, y, number(member(layer, "r")) * factor,
                        number(member(layer, "inner")) * factor, intOf(layer, "points", 5), color);
        } else if (shape == "text") {
            engine::Color4B rim;
            if (!colorOf(layer, "outlineColor", palette, item, rim, "#ffffff")) return false;
            // With no "text" the layer shows the item's value. An absent "outline" reads as 0
            // below, which draws no rim.
            const std::string text = substitute(textOf(layer, "text", "{n}"), "n", item.value);
            if (!canvas.text(font, text, number(member(layer, "size")) * factor, x, y, color,
                             number(member(layer, "outline")) * factor, rim)) {
                ENGINE_LOGE(kTag, "picture \"%s\": cannot draw its text",
                            textOf(entry, "name").c_str());
                return false;
            }
        } else {
            ENGINE_LOGE(kTag, "picture \"%s\": unknown shape \"%s\"", textOf(entry, "name").c_str(),
                        shape.c_str());
            return false;
        }
    }
    out = canvas.take();
    return true;
}

bool savePicture(const engine::Image& picture, const std::string& name, GroupContext& ctx) {
    std::vector<uint8_t> png;
    // The name joins the outputs only after encoding and writing have both worked, so a failed
    // picture is not listed.
    if (!picture.encodePng(png) || !writeAsset(ctx.root, name, png)) return false;
    ctx.outputs.push_back(name);
    return true;
}

}  // namespace

bool buildPictures(const Json::Value& recipe, GroupContext& ctx) {
    std::vector<Scale> scales;
    for (const Json::Value& s : member(recipe, "scales")) {
        Scale scale;
        scale.folder = textOf(s, "folder", "");
        if (!scale.folder.empty()) {
            // Checked before the slash is added, because a trailing slash would make an empty last
            // component, which the check refuses.
            if (!isSafeAssetName(scale.folder)) {
                ENGINE_LOGE(kTag, "bad scale folder \"%s\"", scale.folder.c_str());
                return false;
            }
            scale.folder += "/";
        }
        scale.factor = float(numberOf(s, "factor", 1.0));
        // Written as a negation so that NaN, the answer for a factor that is not a number, is
        // refused too.
        if (!(scale.factor > 0.f && scale.factor <= 4.f)) {
            ENGINE_LOGE(kTag, "scale factors lie in (0, 4]");
            return false;
        }
        scales.push_back(scale);
    }
    // A recipe without scales still gets one pass, at one pixel per point and with no folder.
    if (scales.empty()) scales.push_back(Scale());

    const engine::RefPtr<engine::Font> font = loadFace(ctx.fontPath);
    if (!font) return false;
    const Json::Value& palette = member(recipe, "palette");
    for (const Scale& scale : scales) {
        for (const Json::Value& entry : member(recipe, "pictures")) {
            const std::vector<Item> items = itemsOf(entry);
            if (items.empty()) return false;
            for (const Item& item : items) {
                engine::Image picture;
                if (!drawPicture(entry, palette, item, scale.factor, *font, picture)) return false;
                const std::string name = scaledAssetName(
                    scale.folder, substitute(textOf(entry, "name"), "n", item.value));
                if (!savePicture(picture, name, ctx)) return false;
            }
        }
        for (const Json::Value& sheet : member(recipe, "sheets")) {
            const std::string plistName = scaledAssetName(scale.folder, textOf(sheet, "name"));
            std::vector<SheetFrame> frames;
            for (const Json::Value& entry : member(sheet, "frames")) {
                const std::vector<Item> items = itemsOf(entry);
                if (items.empty()) return false;
                for (const Item& item : items) {
                    SheetFrame frame;
                    // Frame names carry no scale folder, so the sheets for different scales list
                    // the same names.
                    frame.name = substitute(textOf(entry, "name"), "n", item.value);
                    if (!drawPicture(entry, palette, item, scale.factor, *font, frame.picture)) {
                        return false;
                    }
                    frames.push_back(std::move(frame));
                }
            }
            PackedSheet packed;
            if (!packSheet(frames, intOf(sheet, "maxSide", 2048), 2, packed)) {
                ENGINE_LOGE(kTag, "sheet \"%s\" cannot be packed", plistName.c_str());
                return false;
            }
            const std::string pngName = withExtension(plistName, ".png");
            // "res-ipadhd/main/a.png" gives "a.png". Without a slash find_last_of() answers npos,
            // and adding 1 wraps it to 0, so the whole name is kept.
            const std::string leaf = pngName.substr(pngName.find_last_of('/') + 1);
            // The texture is saved before the plist that refers to it, so a failed save does not
            // produce a new plist without its picture.
            if (!savePicture(packed.texture, pngName, ctx)) return false;
            if (!writeAsset(ctx.root, plistName, sheetPlist(packed, leaf))) return false;
            ctx.outputs.push_back(plistName);
        }
    }
    return true;
}

}  // namespace assetgen
