// Loaders of the drawing nodes: sprites, colour layers, nine-slice sprites, labels and menus.
// Pictures come through the texture cache and frames through the sprite-frame cache; a missing
// one is logged with the file and node and the node stays without it.
#include "engine/scene/StandardLoaders.h"

#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/SceneValues.h"

namespace engine {

namespace {

using namespace scenevalue;

// "sheet": adds a frame sheet (its plist) to the sprite-frame cache.
bool applySheet(const Json::Value& value, SceneLoadContext& context) {
    std::string sheet;
    if (!toString(value, sheet) || sheet.empty()) {
        context.badValue("sheet", value, "a sheet file name");
    } else if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet)) {
        context.warn("frame sheet \"" + sheet + "\" could not be loaded");
    }
    // Both failures are logged above, so the answer is true even then: the name is known, and
    // false would make the reader report an unknown property as well.
    return true;
}

// Answers none for a bad value and for a picture that could not be loaded; either is logged here,
// so callers just skip their setter. Textures are cached by full path, so nodes naming the same
// file share one; the cache holds it and the pointer is only borrowed.
Texture2D* pictureFor(const std::string& property, const Json::Value& value,
                      SceneLoadContext& context) {
    std::string file;
    if (!toString(value, file) || file.empty()) {
        context.badValue(property, value, "a picture file name");
        return nullptr;
    }
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    if (!texture) context.warn("picture \"" + file + "\" could not be loaded");
    return texture;
}

// Only asks the sprite-frame cache and reads no sheet itself, so the sheet that holds the frame
// must have been added before. An empty name is a bad value, an unknown one a warning; both answer
// none.
SpriteFrame* frameFor(const std::string& property, const Json::Value& value,
                      SceneLoadContext& context) {
    std::string name;
    if (!toString(value, name) || name.empty()) {
        context.badValue(property, value, "a sprite frame name");
        return nullptr;
    }
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) context.warn("no sprite frame \"" + name + "\" (is its \"sheet\" loaded?)");
    return frame;
}

// Makes a new sprite from a frame name or from a picture file, as `isFrame` tells. A failed lookup
// is logged by the helper that made it, so callers only have to check for none.
Sprite* spriteForImage(const std::string& property, const Json::Value& value, bool isFrame,
                       SceneLoadContext& context) {
    if (isFrame) {
        SpriteFrame* frame = frameFor(property, value, context);
        return frame ? Sprite::createWithSpriteFrame(frame) : nullptr;
    }
    Texture2D* texture = pictureFor(property, value, context);
    return texture ? Sprite::createWithTexture(texture) : nullptr;
}

// `out` may be used only when this answers true. On false the bad value is logged and the caller
// skips its setter, but it still reports the property as handled.
bool applyBool(const std::string& name, const Json::Value& value, SceneLoadContext& context,
               bool& out) {
    if (toBool(value, out)) return true;
    context.badValue(name, value, "a bool");
    return false;
}

}  // namespace

// ---- Sprite ---------------------------------------------------------------------------------

Node* SpriteLoader::createNode(SceneLoadContext& context) {
    (void)context;
    return Sprite::create();
}

// Handles the picture properties and passes the rest to the base loader. The order of calls
// matters: by name order "frame" comes before "sheet", so the sheet has to be among the first
// properties for a frame of it to be found.
bool SpriteLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                              SceneLoadContext& context) {
    std::string why;  // what is wrong with a bad value, for the log line
    auto* sprite = dynamic_cast<Sprite*>(node);
    if (!sprite) return NodeLoader::onProperty(node, name, value, context);
    bool b = false;
    if (isProperty(name, "sheet")) {
        return applySheet(value, context);
    } else if (isProperty(name, "file")) {
        if (Texture2D* texture = pictureFor(name, value, context)) {
            // The rectangle is set to cover the whole picture: a texture with a content size of 64
            // x 32 gives Rect(0, 0, 64, 32). Without a texture neither setter runs and the sprite
            // keeps what it had.
            const Size s = texture->getContentSize();
            sprite->setTexture(texture);
            sprite->setTextureRect(Rect(0.f, 0.f, s.width, s.height));
        }
    } else if (isProperty(name, "frame")) {
        if (SpriteFrame* frame = frameFor(name, value, context)) sprite->setSpriteFrame(frame);
    } else if (isProperty(name, "blend")) {
        BlendFunc blend;
        // The setter runs only after a full conversion, so a bad blend leaves the sprite's
        // blending as it was; `why` carries the reason into the log line.
        if (toBlend(value, blend, &why)) {
            sprite->setBlendFunc(blend);
        } else {
            context.badValue(name, value, "a blend name or [src, dst]", why);
        }
    } else if (isProperty(name, "flipX")) {
        if (applyBool(name, value, context, b)) sprite->setFlippedX(b);
    } else if (isProperty(name, "flipY")) {
        if (applyBool(name, value, context, b)) sprite->setFlippedY(b);
    } else {
        return NodeLoader::onProperty(node, name, value, context);
    }
    return true;
}

// Lets timelines change the frame of a sprite by its name. The lambda captures nothing, so it does
// not depend on this loader staying alive, and it ignores nodes that are not sprites.
TimelineManager::FrameSetter SpriteLoader::frameSetter() const {
    return [](Node* node, const std::string& frame) {
        if (auto* sprite = dynamic_cast<Sprite*>(node)) sprite->setSpriteFrame(frame);
    };
}

// ---- LayerColor -----------------------------------------------------------------------------

Node* LayerColorLoader::createNode(SceneLoadContext& context) {
    // Starts white and as large as the parent's content size (the owner size for the root), so a
    // file that gives no size gets a layer that fills its parent.
    const Size parent = context.parentSize();
    return LayerColor::create(Color4B(255, 255, 255, 255), parent.width, parent.height);
}

bool LayerColorLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                                  SceneLoadContext& context) {
    std::string why;  // what is wrong with a bad value, for the log line
    // The cast is made only for "blend"; every other name, and a node of another class, leaves
    // `layer` null and goes on to the layer loader.
    auto* layer = isProperty(name, "blend") ? dynamic_cast<LayerColor*>(node) : nullptr;
    if (layer) {
        BlendFunc blend;
        if (toBlend(value, blend, &why)) {
            layer->setBlendFunc(blend);
        } else {
            context.badValue(name, value, "a blend name or [src, dst]", why);
        }
        return true;
    }
    return LayerLoader::onProperty(node, name, value, context);
}

// ---- Scale9Sprite ---------------------------------------------------------------------------

Node* Scale9SpriteLoader::createNode(SceneLoadContext& context) {
    (void)context;
    Node* node = createObject<Scale9Sprite>();
    // Centred by default, so the position places the middle of the node. An "anchor" in the file
    // is applied later and replaces this.
    if (node) node->setAnchorPoint(Vec2(0.5f, 0.5f));
    return node;
}

// Takes a picture as a file or a frame, and the fixed borders as either a rectangle ("capInsets")
// or four distances ("insets"). The borders refer to the picture, which therefore belongs among
// the first properties: by name order "capInsets" would come before "file" and "frame".
bool Scale9SpriteLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                                    SceneLoadContext& context) {
    std::string why;  // what is wrong with a bad value, for the log line
    auto* nine = dynamic_cast<Scale9Sprite*>(node);
    if (!nine) return NodeLoader::onProperty(node, name, value, context);
    if (isProperty(name, "sheet")) {
        return applySheet(value, context);
    } else if (isProperty(name, "file")) {
        if (Texture2D* texture = pictureFor(name, value, context)) {
            const Size s = texture->getContentSize();
            // The setter takes a frame, so a plain picture is wrapped in one that covers it all.
            // The rest of the loader then treats files and sheet frames alike.
            nine->setSpriteFrame(SpriteFrame::create(texture, Rect(0.f, 0.f, s.width, s.height)));
        }
    } else if (isProperty(name, "frame")) {
        if (SpriteFrame* frame = frameFor(name, value, context)) nine->setSpriteFrame(frame);
    } else if (isProperty(name, "capInsets")) {
        Rect r;
        // A rectangle can convert well and still have a negative width or height, so the size is
        // checked here too. The origin is not restricted.
        if (toRect(value, r, &why) && r.size.width >= 0.f && r.size.height >= 0.f) {
            nine->setCapInsets(r);
        } else {
            context.badValue(name, value, "[x, y, width, height]", why);
        }
    } else if (isProperty(name, "insets")) {
        float f[4];
        bool ok = value.isArray() && value.size() == 4;
        // `ok` stops the loop at the first bad element, so `f` is read only when all four were
        // filled. For [8, -1, 8, 8] the loop ends after the second element and no inset is set.
        for (unsigned i = 0; ok && i < 4; ++i)
            ok = toFloat(value[i], f[i]) && f[i] >= 0.f;
        if (ok) {
            nine->setInsets(f[0], f[1], f[2], f[3]);
        } else {
            context.badValue(name, value, "[left, top, right, bottom] of 0 or more");
        }
    } else if (isProperty(name, "blend")) {
        BlendFunc blend;
        if (toBlend(value, blend, &why)) {
            nine->setBlendFunc(blend);
        } else {
            context.badValue(name, value, "a blend name or [src, dst]", why);
        }
    } else {
        return NodeLoader::onProperty(node, name, value, context);
    }
    return true;
}

// Runs after the properties and children, when it is known whether a picture was set and whether
// the file gave a size. It fills in what is missing and leaves an explicit size alone.
void Scale9SpriteLoader::onLoaded(Node* node, SceneLoadContext& context) {
    auto* nine = dynamic_cast<Scale9Sprite*>(node);
    if (!nine) return;
    if (!nine->getSpriteFrame()) {
        // A picture that failed to load also ends here, so such a node gets this warning after the
        // one for the picture.
        context.warn("nine-slice sprite without a picture");
    } else if (nine->getContentSize() == Size()) {
        // Size() stands for "no size given", so a "contentSize" of [0, 0] in the file is also
        // replaced by the picture's original size.
        nine->setContentSize(nine->getOriginalSize());
    }
}

// ---- Label ----------------------------------------------------------------------------------

Node* LabelLoader::createNode(SceneLoadContext& context) {
    (void)context;
    // Starting values for whatever the file leaves out: no text, the system font, size 24.
    return Label::create("", "system", 24.f);
}

// Handles the text properties first and leaves the others, such as "blend", "flipX" and the base
// node properties, to the sprite loader.
bool LabelLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                             SceneLoadContext& context) {
    std::string why;  // what is wrong with a bad value, for the log line
    auto* label = dynamic_cast<Label*>(node);
    if (!label) return SpriteLoader::onProperty(node, name, value, context);
    std::string text;
    if (isProperty(name, "text")) {
        // An empty text is accepted here, unlike an empty font name below: a label may start blank
        // and be filled by code.
        if (toString(value, text)) {
            label->setString(text);
        } else {
            context.badValue(name, value, "a text");
        }
    } else if (isProperty(name, "font")) {
        if (toString(value, text) && !text.empty()) {
            label->setFontName(text);
        } else {
            context.badValue(name, value, "a font file or \"system\"");
        }
    } else if (isProperty(name, "fontSize")) {
        float size = 0.f;
        // Zero is refused along with negative sizes, and the label then keeps its earlier font
        // size.
        if (toFloat(value, size, &why) && size > 0.f) {
            label->setFontSize(size);
        } else {
            context.badValue(name, value, "a positive number", why);
        }
    } else if (isProperty(name, "dimensions")) {
        Size size;
        // Relative lengths refer to the parent's content size, as they do for "contentSize".
        if (toSize(value, context.parentSize(), size, &why)) {
            label->setDimensions(size);
        } else {
            context.badValue(name, value, "[width, height]", why);
        }
    } else if (isProperty(name, "hAlign")) {
        // The result of the conversion is not checked: `text` starts empty, and whatever matches
        // none of the three words is logged below as a bad value.
        toString(value, text);
        if (text == "left") {
            label->setHorizontalAlignment(TextHAlignment::Left);
        } else if (text == "center") {
            label->setHorizontalAlignment(TextHAlignment::Center);
        } else if (text == "right") {
            label->setHorizontalAlignment(TextHAlignment::Right);
        } else {
            context.badValue(name, value, "\"left\", \"center\" or \"right\"");
        }
    } else if (isProperty(name, "vAlign")) {
        toString(value, text);
        if (text == "top") {
            label->setVerticalAlignment(TextVAlignment::Top);
        } else if (text == "center") {
            label->setVerticalAlignment(TextVAlignment::Center);
        } else if (text == "bottom") {
            label->setVerticalAlignment(TextVAlignment::Bottom);
        } else {
            context.badValue(name, value, "\"top\", \"center\" or \"bottom\"");
        }
    } else if (isProperty(name, "file") || isProperty(name, "frame") || isProperty(name, "sheet")) {
        // This test must stay ahead of the sprite loader, which would accept these names and put a
        // picture on the label. False makes the reader log the property as unknown.
        return false;  // a label draws its own text
    } else {
        return SpriteLoader::onProperty(node, name, value, context);
    }
    return true;
}

// ---- Menus ----------------------------------------------------------------------------------

Node* MenuLoader::createNode(SceneLoadContext& context) {
    (void)context;
    Menu* menu = Menu::create();
    // A menu in a file sits where the file puts it, not across the window.
    if (menu) menu->setContentSize(Size());
    return menu;
}

bool MenuLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                            SceneLoadContext& context) {
    auto* menu = dynamic_cast<Menu*>(node);
    if (menu && isProperty(name, "enabled")) {
        bool b = true;
        // A bad value leaves the menu as it was. The answer is true in both cases, because the
        // name is known.
        if (applyBool(name, value, context, b)) menu->setEnabled(b);
        return true;
    }
    return LayerLoader::onProperty(node, name, value, context);
}

Node* MenuItemLoader::createNode(SceneLoadContext& context) {
    (void)context;
    return MenuItem::create();
}

// Handles the callback and the enabled state of an item. "selector" is either a plain text, which
// goes to the owner, or an object such as {"name": "onPlay", "target": "root"}.
bool MenuItemLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                                SceneLoadContext& context) {
    auto* item = dynamic_cast<MenuItem*>(node);
    if (!item) return NodeLoader::onProperty(node, name, value, context);
    if (isProperty(name, "selector")) {
        std::string selector;
        CallbackTarget target = CallbackTarget::Owner;
        bool ok = toString(value, selector);
        // The object form is tried only when the value is not a text. A missing "target" reads as
        // null and keeps the owner; one that is present but neither "owner" nor "root" makes the
        // whole value bad, so no callback is set.
        if (!ok && value.isObject()) {
            ok = toString(value["name"], selector);
            const Json::Value& targetValue = value["target"];
            if (ok && !targetValue.isNull()) ok = parseCallbackTarget(targetValue, target);
        }
        if (!ok || selector.empty()) {
            context.badValue(name, value, "a selector name or {\"name\", \"target\"}");
            return true;
        }
        // The context looks the name up on the owner or the root and answers an empty handler when
        // nothing resolves it. The item's callback is then left untouched.
        MenuHandler handler = context.resolveMenuSelector(selector, target, item);
        if (handler) item->setCallback(std::move(handler));
    } else if (isProperty(name, "enabled")) {
        bool b = true;
        if (applyBool(name, value, context, b)) item->setEnabled(b);
    } else {
        return NodeLoader::onProperty(node, name, value, context);
    }
    return true;
}

Node* MenuItemImageLoader::createNode(SceneLoadContext& context) {
    (void)context;
    // Initialised as a menu item, like one made in code: centred on its position, and fading
    // with its pictures. The pictures come with the properties.
    return createWith<MenuItemImage>(
        [](MenuItemImage* item) { return item->initWithCallback(nullptr); });
}

// Maps six names to three pictures: "normal", "selected" and "disabled" take a file, and the same
// words ending in "Frame" take a sprite frame. Other names, such as "selector", go on to the menu
// item loader.
bool MenuItemImageLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                                     SceneLoadContext& context) {
    auto* item = dynamic_cast<MenuItemSprite*>(node);
    if (!item) return MenuItemLoader::onProperty(node, name, value, context);
    // The length must exceed 5, so that something is left before the suffix. "normalFrame" has 11
    // characters: the last 5 match and the slot becomes "normal", while a bare "Frame" stays whole
    // and matches no slot.
    const bool isFrame = name.size() > 5 && name.compare(name.size() - 5, 5, "Frame") == 0;
    const std::string slot = isFrame ? name.substr(0, name.size() - 5) : name;
    if (isProperty(name, "sheet")) return applySheet(value, context);
    // Checked before any picture is loaded, so a name meant for the base loader never reaches the
    // texture or frame cache.
    if (slot != "normal" && slot != "selected" && slot != "disabled") {
        return MenuItemLoader::onProperty(node, name, value, context);
    }
    Sprite* image = spriteForImage(name, value, isFrame, context);
    // The name was known and a failed lookup is already logged, so the property counts as handled
    // and the item keeps the image it had for this state.
    if (!image) return true;
    if (slot == "normal") {
        item->setNormalImage(image);
    } else if (slot == "selected") {
        item->setSelectedImage(image);
    } else {
        item->setDisabledImage(image);
    }
    return true;
}

// One loader object serves every node of its class, so a loader must not keep anything about a
// single node between calls. Registering a class name again replaces the entry.
void registerDrawingLoaders(SceneLoaderRegistry& registry) {
    registry.registerLoader("Sprite", std::make_shared<SpriteLoader>());
    registry.registerLoader("LayerColor", std::make_shared<LayerColorLoader>());
    registry.registerLoader("Scale9Sprite", std::make_shared<Scale9SpriteLoader>());
    registry.registerLoader("Label", std::make_shared<LabelLoader>());
    registry.registerLoader("Menu", std::make_shared<MenuLoader>());
    registry.registerLoader("MenuItem", std::make_shared<MenuItemLoader>());
    registry.registerLoader("MenuItemImage", std::make_shared<MenuItemImageLoader>());
}

}  // namespace engine
