// Node loaders and their registry: a loader makes the node of one class name and applies the
// file's properties to it one at a time; subclasses handle their own names and pass the rest on
// to the loader they derive from.
#pragma once

#include <json/value.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Geometry.h"
#include "engine/scene/SceneOwner.h"
#include "engine/scene/TimelineManager.h"

namespace engine {

class Node;
class Ref;
class SceneLoadContext;

class NodeLoader {
public:
    virtual ~NodeLoader() = default;

    // A new autoreleased node, or none (the reader logs it and leaves the node out).
    virtual Node* createNode(SceneLoadContext& context);
    // Names applied before all others, in this order (a picture before the size or the insets
    // that refer to it). The rest follow in name order.
    virtual std::vector<std::string> firstProperties() const { return {}; }
    // Applies one property. Answers false for a name it does not know (the reader logs it);
    // a known name with a bad value is logged here through context.badValue and answers true.
    virtual bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                            SceneLoadContext& context);
    // After the properties and the children (embedded files are read here).
    virtual void onLoaded(Node* node, SceneLoadContext& context) {
        (void)node;
        (void)context;
    }
    // How sprite-frame key frames reach this class's nodes; none when they cannot.
    virtual TimelineManager::FrameSetter frameSetter() const { return nullptr; }
};

// The loaders for class names. One shared registry comes with the engine's classes built in;
// other code adds its own classes at start-up.
class SceneLoaderRegistry {
public:
    static SceneLoaderRegistry* getInstance();
    SceneLoaderRegistry();

    // Replaces any loader of that name.
    void registerLoader(const std::string& className, std::shared_ptr<NodeLoader> loader);
    void unregisterLoader(const std::string& className);
    std::shared_ptr<NodeLoader> findLoader(const std::string& className) const;
    std::vector<std::string> classNames() const;
    // Back to the built-in loaders only (tests).
    void resetToStandard();

private:
    std::map<std::string, std::shared_ptr<NodeLoader>> loaders_;
};

// Registers the engine's own classes ("Node", "Layer", "SceneFile", the drawing nodes).
void registerStandardLoaders(SceneLoaderRegistry& registry);

// What a loader may ask while its node is being read. One per file; embedded files get their
// own. Log lines through it name the file and the node.
class SceneLoadContext {
public:
    virtual ~SceneLoadContext() = default;

    virtual const std::string& fileName() const = 0;
    virtual Ref* owner() const = 0;
    // The size the file is loaded against (what the root's relative lengths refer to).
    virtual Size ownerSize() const = 0;
    // What the current node's relative lengths refer to: its parent's content size, or the
    // owner size for the root.
    virtual Size parentSize() const = 0;
    // The file's root, none while the root itself is being made.
    virtual Node* rootNode() const = 0;

    // "<file>: node <which> (<class>): property '<name>' expects <expected>, not <value>", or
    // with a reason from the value conversions (SceneValues.h) "... expects <expected>;
    // <why>", which names the element and what is wrong with it.
    virtual void badValue(const std::string& property, const Json::Value& value,
                          const char* expected, const std::string& why = std::string()) = 0;
    // A warning prefixed with the file and node.
    virtual void warn(const std::string& text) = 0;

    // The owner's (or root's) callbacks for a selector name; empty when none resolves it.
    virtual MenuHandler resolveMenuSelector(const std::string& selector, CallbackTarget target,
                                            Node* item) = 0;
    virtual ControlHandler resolveControlSelector(const std::string& selector,
                                                  CallbackTarget target, Node* control) = 0;
    // Reads another file as part of this one (same owner); its root carries its own timeline
    // manager, whose auto-play timeline starts once the whole outer file is read unless
    // `autoPlay` is false. None (logged) when it cannot be read or nests too deep.
    virtual Node* readEmbeddedFile(const std::string& path, const Size& ownerSize,
                                   bool autoPlay = true) = 0;
    // Starts a manager's auto-play timeline (the one it names by then) once the whole outer
    // file is read.
    virtual void startAutoPlayLater(TimelineManager* manager) = 0;
};

// Whether a property name is the given literal. The length is compared first, so the usual
// mismatch costs one comparison: loaders test every property against their names in turn.
template <size_t N>
inline bool isProperty(const std::string& name, const char (&literal)[N]) {
    return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

// Reads a "target" text: "owner" or "root"; false for anything else.
bool parseCallbackTarget(const Json::Value& value, CallbackTarget& out);

}  // namespace engine
