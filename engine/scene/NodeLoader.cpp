// The base node loader (the properties every node has) and the shared loader registry.
#include "engine/scene/NodeLoader.h"

#include "engine/nodes/Node.h"
#include "engine/scene/SceneValues.h"

#include <cstring>

namespace engine {

namespace {

// "a, b ,c" → {"a", "b", "c"}; empty pieces are dropped.
std::vector<std::string> splitTags(const std::string& text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::vector<std::string> tags;
    const char* p = text.data();
    const char* const end = p + text.size();
    // The loop ends through the break at the last piece. `p` can equal `end`, for an empty text or
    // after a trailing comma; the search then covers zero bytes, finds nothing and the empty piece
    // is dropped.
    while (p <= end) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        const char* pieceEnd = comma ? comma : end;
        const char* b = p;
        const char* e = pieceEnd;
        // Trims both ends without passing the other: a piece of blanks only leaves `b` equal to
        // `e` and adds no tag. Blanks inside a piece are kept, so " big boss ,x" gives "big boss"
        // and "x".
        while (b < e && isSpace(*b))
            ++b;
        while (e > b && isSpace(e[-1]))
            --e;
        if (b < e) tags.emplace_back(b, size_t(e - b));
        if (!comma) break;
        p = comma + 1;
    }
    return tags;
}

}  // namespace

Node* NodeLoader::createNode(SceneLoadContext& context) {
    (void)context;
    return Node::create();
}

// The end of the chain for the loaders that pass names on. Each branch converts into a local and
// calls the setter only on success, so a bad value is logged and the node keeps its earlier state.
bool NodeLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                            SceneLoadContext& context) {
    std::string why;  // what is wrong with a bad value, for the log line
    using namespace scenevalue;
    if (isProperty(name, "position")) {
        Vec2 p;
        // Percentages refer to the parent's content size, or to the owner size for the root: in a
        // parent 200 wide, "50%" means x = 100.
        if (toPoint(value, context.parentSize(), p, &why)) {
            node->setPosition(p);
        } else {
            context.badValue(name, value, "[x, y] of numbers or \"n%\" texts", why);
        }
    } else if (isProperty(name, "contentSize")) {
        Size s;
        if (toSize(value, context.parentSize(), s, &why)) {
            node->setContentSize(s);
        } else {
            context.badValue(name, value, "[width, height] of non-negative numbers or \"n%\" texts",
                             why);
        }
    } else if (isProperty(name, "anchor")) {
        Vec2 a;
        // No parent size is passed here, as an anchor is itself a fraction of the node's own size.
        if (toVec2(value, a, &why)) {
            node->setAnchorPoint(a);
        } else {
            context.badValue(name, value, "[x, y] of numbers", why);
        }
    } else if (isProperty(name, "ignoreAnchor")) {
        bool b = false;
        if (toBool(value, b)) {
            node->setIgnoreAnchorPointForPosition(b);
        } else {
            context.badValue(name, value, "a bool");
        }
    } else if (isProperty(name, "scale")) {
        Vec2 s;
        // A single number scales both axes, and a pair sets them separately.
        if (toScale(value, s, &why)) {
            node->setScale(s.x, s.y);
        } else {
            context.badValue(name, value, "a number or [sx, sy]", why);
        }
    } else if (isProperty(name, "rotation")) {
        float r = 0.f;
        if (toFloat(value, r, &why)) {
            node->setRotation(r);
        } else {
            context.badValue(name, value, "a number of degrees", why);
        }
    } else if (isProperty(name, "visible")) {
        bool b = true;
        if (toBool(value, b)) {
            node->setVisible(b);
        } else {
            context.badValue(name, value, "a bool");
        }
    } else if (isProperty(name, "opacity")) {
        uint8_t o = 255;
        if (toByte(value, o, &why)) {
            node->setOpacity(o);
        } else {
            context.badValue(name, value, "an integer 0..255", why);
        }
    } else if (isProperty(name, "color")) {
        Color3B c;
        if (toColor3(value, c, &why)) {
            node->setColor(c);
        } else {
            context.badValue(name, value, "[r, g, b] of 0..255 or \"#rrggbb\"", why);
        }
    } else if (isProperty(name, "cascadeOpacity")) {
        bool b = true;
        if (toBool(value, b)) {
            node->setCascadeOpacityEnabled(b);
        } else {
            context.badValue(name, value, "a bool");
        }
    } else if (isProperty(name, "tag")) {
        int t = 0;
        if (toInt(value, t, &why)) {
            node->setTag(t);
        } else {
            context.badValue(name, value, "an integer", why);
        }
    } else if (isProperty(name, "zOrder")) {
        int z = 0;
        if (toInt(value, z, &why)) {
            node->setZOrder(z);
        } else {
            context.badValue(name, value, "an integer", why);
        }
    } else if (isProperty(name, "extTags")) {
        std::string text;
        if (toString(value, text)) {
            // Tags are added to those the node already has; none are removed.
            node->addStringTags(splitTags(text));
        } else {
            context.badValue(name, value, "a text of tags separated by \",\"");
        }
    } else {
        // No loader further down knows the name, so the reader logs it. A derived loader has to
        // test its own names before coming here.
        return false;
    }
    return true;
}

// `out` is written only on success, so a caller's default survives a bad value. The match is
// exact: "Owner" is refused.
bool parseCallbackTarget(const Json::Value& value, CallbackTarget& out) {
    if (!value.isString()) return false;
    const std::string text = value.asString();
    if (text == "owner") {
        out = CallbackTarget::Owner;
    } else if (text == "root") {
        out = CallbackTarget::Root;
    } else {
        return false;
    }
    return true;
}

// ---- Registry -------------------------------------------------------------------------------

SceneLoaderRegistry* SceneLoaderRegistry::getInstance() {
    // Built on the first call, with the standard loaders already in it.
    static SceneLoaderRegistry instance;
    return &instance;
}

SceneLoaderRegistry::SceneLoaderRegistry() {
    // The registry passes itself along because it is still being built: a call to getInstance()
    // from here would enter the static's initialisation a second time.
    registerStandardLoaders(*this);
}

void SceneLoaderRegistry::registerLoader(const std::string& className,
                                         std::shared_ptr<NodeLoader> loader) {
    // Registering none removes the class name, so the map never holds an empty loader through this
    // method and a lookup that finds an entry can use it.
    if (!loader) {
        loaders_.erase(className);
        return;
    }
    loaders_[className] = std::move(loader);
}

void SceneLoaderRegistry::unregisterLoader(const std::string& className) {
    loaders_.erase(className);
}

// Answers a shared pointer, so a caller can go on using the loader even if it is replaced or
// unregistered meanwhile. None for an unknown class name.
std::shared_ptr<NodeLoader> SceneLoaderRegistry::findLoader(const std::string& className) const {
    auto it = loaders_.find(className);
    return it == loaders_.end() ? nullptr : it->second;
}

std::vector<std::string> SceneLoaderRegistry::classNames() const {
    std::vector<std::string> names;
    // The map is ordered, so the names come out sorted whatever the order of registration.
    for (const auto& entry : loaders_)
        names.push_back(entry.first);
    return names;
}

// Clearing first matters: registering alone would replace loaders of the built-in names but leave
// added classes in place. Loaders still held elsewhere stay alive.
void SceneLoaderRegistry::resetToStandard() {
    loaders_.clear();
    registerStandardLoaders(*this);
}

}  // namespace engine
