// The scene-file reader: JSON parsing with jsoncpp under a nesting limit, the node tree through
// the loaders, timelines and callbacks, embedded files, and the owner's hooks once the whole
// file stands. Every JSON access is type-checked first; jsoncpp's exceptions are caught anyway.
#include "engine/scene/SceneReader.h"

#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/image/FileIO.h"
#include "engine/nodes/Node.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SceneValues.h"
#include "engine/scene/TimelineManager.h"

#include <json/reader.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>

namespace engine {

namespace {

constexpr const char* kTag = "scene";
// The newest format this reader knows. A file without a version counts as this one; a newer file
// gets a warning and is still read.
constexpr int kFormatVersion = 1;

// A range over the first `count` items of a buffer, for range-for.
template <typename T>
struct Span {
    // Borrowed, so the buffer must outlive the range. The count is separate because loadNode's
    // stack buffer has 16 slots but is filled just as far as the node has properties.
    T* first;
    size_t count;
    T* begin() const { return first; }
    T* end() const { return first + count; }
};

// Whether a member name (not terminated) is the literal.
template <size_t N>
bool sameName(const char* name, size_t size, const char (&literal)[N]) {
    // N counts the literal's closing zero: "id" has N = 3, so a name must be 2 bytes long to
    // match. The length test comes first and keeps memcmp inside both texts.
    return size == N - 1 && std::memcmp(name, literal, size) == 0;
}

// A class's loader and the names it applies first, looked up once per class and read.
struct LoaderEntry {
    // NodeInfo::className points at this copy, so log lines can name the class as long as the
    // session lives.
    std::string className;
    std::shared_ptr<NodeLoader> loader;  // none: no loader for the class
    std::vector<std::string> first;      // the loader's first properties, then "contentSize"
};

// A member assignment put off until finishSession. The RefPtrs keep the node and its root alive
// until then, even if a loader or an earlier hook drops them from the tree.
struct PendingMember {
    RefPtr<Node> node;
    RefPtr<Node> root;  // the root of the file the node is in
    std::string name;
    CallbackTarget target = CallbackTarget::Owner;
    std::string where;  // for the log line
};

// What one read shares with the files embedded in it.
struct Session {
    // May be null: the dynamic_casts on it then give null, and its hooks are passed over.
    Ref* owner = nullptr;
    SceneLoaderRegistry* registry = nullptr;
    std::vector<PendingMember> members;
    // In starting order: a file's manager is queued after those of the files embedded in it, and
    // the outermost file's comes last.
    std::vector<RefPtr<TimelineManager>> autoPlays;
    // Full paths, used as a stack: its size is the embedding depth, and a path already on it means
    // a file embeds itself. A document read from text is not listed.
    std::vector<std::string> files;  // the files being read, outermost first
    // Entries keep their address while the map grows, so loadNode can hold one while its children
    // add further classes.
    std::unordered_map<std::string, std::unique_ptr<LoaderEntry>> loaders;

    const LoaderEntry& loaderFor(const std::string& className) {
        // Makes an empty slot for a new class. A class without a loader gets an entry too, so the
        // registry is asked about it once per session, however many nodes name it.
        std::unique_ptr<LoaderEntry>& entry = loaders[className];
        if (!entry) {
            entry = std::make_unique<LoaderEntry>();
            entry->className = className;
            entry->loader = registry->findLoader(className);
            if (entry->loader) {
                entry->first = entry->loader->firstProperties();
                // Goes last unless the loader lists it itself: {"a", "contentSize"} becomes {"a",
                // "contentSize", "contentSize"}, and the loop below takes the last one out again.
                entry->first.push_back("contentSize");
                // A name listed twice is applied once, where it first appears.
                for (size_t i = entry->first.size(); i-- > 1;) {
                    // Looks for the name among those before it. The loop runs from the last index
                    // down to 1, so an erase moves just entries that have already been checked.
                    if (std::find(entry->first.begin(), entry->first.begin() + long(i),
                                  entry->first[i]) != entry->first.begin() + long(i)) {
                        entry->first.erase(entry->first.begin() + long(i));
                    }
                }
            }
        }
        return *entry;
    }
};

// What the reader knows about a node: the base of log prefixes while the node loads, and, copied
// into ids_, what readTrack needs to animate it later.
struct NodeInfo {
    Node* node = nullptr;  // retained by the tree being built
    // The size the node's position was measured against. Tracks use it again, so a keyed position
    // is converted by the same measure as the static one.
    Size parentSize;
    NodeLoader* loader = nullptr;  // kept by the session's loader entries
    const std::string* className = nullptr;
    std::string where;
};

// Turns an ease name into its kind and the rate used when the key frame gives none. For an unknown
// name it returns false and leaves both outputs as they were.
bool parseEase(const std::string& name, TimelineEase& ease, float& defaultRate) {
    static const std::map<std::string, TimelineEase> kEases = {
        {"instant", TimelineEase::Instant},
        {"linear", TimelineEase::Linear},
        {"in", TimelineEase::In},
        {"out", TimelineEase::Out},
        {"inOut", TimelineEase::InOut},
        {"backIn", TimelineEase::BackIn},
        {"backOut", TimelineEase::BackOut},
        {"backInOut", TimelineEase::BackInOut},
        {"elasticIn", TimelineEase::ElasticIn},
        {"elasticOut", TimelineEase::ElasticOut},
        {"elasticInOut", TimelineEase::ElasticInOut},
        {"bounceIn", TimelineEase::BounceIn},
        {"bounceOut", TimelineEase::BounceOut},
        {"bounceInOut", TimelineEase::BounceInOut},
    };
    auto it = kEases.find(name);
    if (it == kEases.end()) return false;
    ease = it->second;
    bool elastic = ease == TimelineEase::ElasticIn || ease == TimelineEase::ElasticOut ||
                   ease == TimelineEase::ElasticInOut;
    // "elasticOut" without a "rate" gets 0.3, "in" gets 2. The kinds that are not elastic, instant
    // and linear included, share the 2.
    defaultRate = elastic ? 0.3f : 2.f;
    return true;
}

// Maps a track's "property" text to what it animates; `out` stays untouched for an unknown name.
// These are the names used in the file, so the sprite frame is "frame".
bool parseProperty(const std::string& name, TimelineProperty& out) {
    static const std::map<std::string, TimelineProperty> kProperties = {
        {"position", TimelineProperty::Position}, {"scale", TimelineProperty::Scale},
        {"rotation", TimelineProperty::Rotation}, {"opacity", TimelineProperty::Opacity},
        {"color", TimelineProperty::Color},       {"visible", TimelineProperty::Visible},
        {"frame", TimelineProperty::SpriteFrame},
    };
    auto it = kProperties.find(name);
    if (it == kProperties.end()) return false;
    out = it->second;
    return true;
}

// The text that follows "value must be" in readTrack's warning. It has to be kept in step with
// what parseKeyValue accepts.
const char* expectedValue(TimelineProperty p) {
    switch (p) {
        case TimelineProperty::Position:
            return "[x, y]";
        case TimelineProperty::Scale:
            return "a number or [sx, sy]";
        case TimelineProperty::Rotation:
            return "a number of degrees";
        case TimelineProperty::Opacity:
            return "an integer 0..255";
        case TimelineProperty::Color:
            return "[r, g, b] or \"#rrggbb\"";
        case TimelineProperty::Visible:
            return "a bool";
        case TimelineProperty::SpriteFrame:
            return "a frame name";
    }
    // Reached just for a number outside the enum. The switch has no default case, so compilers
    // that check enum switches can point out a kind that was forgotten.
    return "a value";
}

// Converts a key frame's value and fills the one field of `out` that belongs to the property: vec,
// number, color, flag or frame. On false the contents of `out` are not to be used; readTrack drops
// the key frame. `why` may stay empty, and the warning then describes the value instead.
bool parseKeyValue(TimelineProperty p, const Json::Value& value, const Size& parentSize,
                   TimelineValue& out, std::string& why) {
    using namespace scenevalue;
    switch (p) {
        case TimelineProperty::Position:
            return toPoint(value, parentSize, out.vec, &why);
        case TimelineProperty::Scale:
            return toScale(value, out.vec, &why);
        case TimelineProperty::Rotation:
            return toFloat(value, out.number, &why);
        case TimelineProperty::Opacity: {
            uint8_t b = 0;
            // Read as a byte to hold it to 0..255, then kept in the float field that rotation uses
            // as well: 128 becomes 128.0.
            if (!toByte(value, b, &why)) return false;
            out.number = b;
            return true;
        }
        case TimelineProperty::Color:
            return toColor3(value, out.color, &why);
        case TimelineProperty::Visible:
            return toBool(value, out.flag);
        case TimelineProperty::SpriteFrame:
            // An empty text is refused too, because it names no frame.
            return toString(value, out.frame) && !out.frame.empty();
    }
    return false;
}

// ---- One file -------------------------------------------------------------------------------

class FileReader : public SceneLoadContext {
public:
    // One reader serves one file, with its own root, manager and ids; the session is shared with
    // the files around it and must outlive the reader. The file name is the path as given, not the
    // full path.
    FileReader(Session& session, std::string fileName, const Size& ownerSize)
        : session_(session), fileName_(std::move(fileName)), ownerSize_(ownerSize) {}

    // The root with its manager, or none.
    Node* readDocument(const char* begin, const char* end);

    // ---- SceneLoadContext ----
    const std::string& fileName() const override { return fileName_; }
    Ref* owner() const override { return session_.owner; }
    Size ownerSize() const override { return ownerSize_; }
    // While a node loads this is its parent's content size. The root has no parent node, so it
    // gets the owner size.
    Size parentSize() const override { return current_ ? current_->parentSize : ownerSize_; }
    // Null until the root's loader has made its node, so a loader that is just creating the root
    // cannot use it yet.
    Node* rootNode() const override { return root_; }
    // Ends the message in one of two ways: with `why` when the converter gave a reason, otherwise
    // with a description of the value that was found.
    void badValue(const std::string& property, const Json::Value& value, const char* expected,
                  const std::string& why = std::string()) override {
        warn("property '" + property + "' expects " + expected +
             (why.empty() ? ", not " + scenevalue::describe(value) : "; " + why));
    }
    // Puts the node being loaded in front of the text, as in "name: node /0/2 (Node): text".
    // Between nodes, when current_ is null, just the file name stands there.
    void warn(const std::string& text) override {
        std::string where;
        if (current_) where = "node " + current_->where + " (" + *current_->className + "): ";
        ENGINE_LOGW(kTag, "%s: %s%s", fileName_.c_str(), where.c_str(), text.c_str());
    }
    MenuHandler resolveMenuSelector(const std::string& selector, CallbackTarget target,
                                    Node* item) override;
    ControlHandler resolveControlSelector(const std::string& selector, CallbackTarget target,
                                          Node* control) override;
    Node* readEmbeddedFile(const std::string& path, const Size& ownerSize, bool autoPlay) override;
    // Queues the manager; finishSession starts it after the members are assigned. Null is passed
    // over, so readEmbeddedFile can hand in the result of a dynamic_cast unchecked.
    void startAutoPlayLater(TimelineManager* manager) override {
        // Which timeline that is is decided when it starts (a "timelineName" may change it).
        if (manager) session_.autoPlays.push_back(manager);
    }

private:
    // Logs without a node prefix. loadNode uses it until it has set current_, since warn would
    // name the parent node up to that point; such messages carry the node's path in their own
    // text.
    void fileWarn(const std::string& text) {
        ENGINE_LOGW(kTag, "%s: %s", fileName_.c_str(), text.c_str());
    }
    Node* loadNode(const Json::Value& object, const Size& parentSize, const std::string& path);
    void readTimelines(const Json::Value& list);
    bool readTimeline(const Json::Value& object, int index, Timeline& out,
                      std::vector<std::pair<size_t, Json::Value>>& nexts);
    bool readTrack(const Json::Value& object, const std::string& timelineName, TimelineTrack& out);
    // "root" means the root of this reader's file, so inside an embedded file it is the embedded
    // root, while the owner is the same for the whole session. The result may be null.
    Ref* targetObject(CallbackTarget target) const {
        return target == CallbackTarget::Owner ? session_.owner : static_cast<Ref*>(root_);
    }

    Session& session_;
    std::string fileName_;
    Size ownerSize_;
    // The first node that loadNode makes. It is held here without a reference of its own.
    Node* root_ = nullptr;
    // Borrowed from the RefPtr in readDocument, which holds the manager until the root has it as
    // its user object.
    TimelineManager* manager_ = nullptr;
    std::map<std::string, NodeInfo> ids_;  // a map grows without large rehash allocations
    // Points at the NodeInfo on the stack of the running loadNode, and is null outside of it.
    const NodeInfo* current_ = nullptr;
};

// Parses the text, builds the node tree, then reads the timelines. The order matters: tracks find
// their nodes through ids_, which loadNode fills. Without a valid document or root it logs the
// reason and returns null; faults in the version or the timelines are logged and the root is still
// returned.
Node* FileReader::readDocument(const char* begin, const char* end) {
    Json::Value doc;
    {
        Json::CharReaderBuilder builder;
        // jsoncpp throws when the nesting goes beyond this, which is one reason for the try below.
        // The limit also bounds the recursion of loadNode within a file, since children can nest
        // no deeper than the JSON does.
        builder["stackLimit"] = kSceneJsonStackLimit;
        builder["strictRoot"] = true;
        // A repeated key fails the whole document. loadNode relies on this: it stops at the first
        // property that matches a name.
        builder["rejectDupKeys"] = true;
        // Text after the closing brace is an error too, instead of being ignored.
        builder["failIfExtra"] = true;
        builder["allowComments"] = true;
        builder["collectComments"] = false;  // allowed, but nothing reads them
        builder["allowSpecialFloats"] = false;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        bool ok = false;
        try {
            ok = reader->parse(begin, end, &doc, &errors);
        } catch (const std::exception& e) {
            errors = e.what();
        }
        if (!ok) {
            // Keeps the first two lines of jsoncpp's report, the position and the message of the
            // first error. With fewer line ends nothing is cut: a failed inner find gives npos,
            // npos + 1 wraps to 0, and the second search fails again.
            size_t end = errors.find('\n', errors.find('\n') + 1);
            if (end != std::string::npos) errors.resize(end);
            std::replace(errors.begin(), errors.end(), '\n', ' ');
            fileWarn("not a JSON document: " + errors);
            return nullptr;
        }
    }
    // strictRoot still lets an array through, and the lookups by name below need an object.
    if (!doc.isObject()) {
        fileWarn("the document is not a JSON object");
        return nullptr;
    }
    // A missing key gives a null value, which is taken as the current version. A bad version is
    // just logged, and reading goes on.
    const Json::Value& version = doc["version"];
    int v = kFormatVersion;
    if (!version.isNull() && (!scenevalue::toInt(version, v) || v < 1)) {
        fileWarn("\"version\" must be a positive integer");
    } else if (v > kFormatVersion) {
        fileWarn("format version " + std::to_string(v) + " is newer than " +
                 std::to_string(kFormatVersion) + "; reading what is understood");
    }
    const Json::Value& rootObject = doc["root"];
    if (!rootObject.isObject()) {
        fileWarn("no \"root\" node object");
        return nullptr;
    }
    // Made before the nodes, because loadNode hands it the root as soon as that exists. If the
    // root fails, this RefPtr lets the manager go.
    RefPtr<TimelineManager> manager = TimelineManager::create();
    manager_ = manager.get();
    Node* root = loadNode(rootObject, ownerSize_, "/");
    if (!root) {
        fileWarn("the root node could not be made");
        return nullptr;
    }
    const Json::Value& timelines = doc["timelines"];
    if (timelines.isArray()) {
        readTimelines(timelines);
    } else if (!timelines.isNull()) {
        fileWarn("\"timelines\" must be an array");
    }
    // Runs after readTimelines, which registers the animated nodes with the manager, and after the
    // tree has received its static values.
    manager->captureBaseValues();
    // This is how the manager is found later: readEmbeddedFile, readWithSession and
    // SceneFileNode::getTimelineManager cast the root's user object. It takes the place of a user
    // object set during loading.
    root->setUserObject(manager.get());
    return root;
}

// Builds a node and, by recursion, its children. The steps are: make the node, apply its
// properties, queue its member, load the children, call onLoaded. Null means the node was left out
// with everything below it; the parent logs nothing more and goes on with the next child.
Node* FileReader::loadNode(const Json::Value& object, const Size& parentSize,
                           const std::string& path) {
    // One pass over the members: the keys the reader handles, and the properties in name order
    // (the order of jsoncpp's members).
    const Json::Value* idValue = nullptr;
    const Json::Value* classValue = nullptr;
    const Json::Value* children = nullptr;
    const Json::Value* member = nullptr;
    const Json::Value* memberTarget = nullptr;
    struct Property {
        const char* name;
        size_t size;
        const Json::Value* value;
        bool applied;
    };
    // Nodes have a handful of properties: a buffer on the stack spares an allocation per node.
    Property onStack[16];
    std::vector<Property> onHeap;
    Property* properties = onStack;
    // The size counts the reader's own keys too, so it is an upper bound for the properties and
    // the buffer cannot overflow. 16 members still fit on the stack; 17 go to the heap.
    if (object.size() > std::size(onStack)) {
        onHeap.resize(object.size());
        properties = onHeap.data();
    }
    size_t propertyCount = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const char* end = nullptr;
        // Name and value point into the parsed document, which stays alive and unchanged during
        // the load, so sorting out the members copies nothing.
        const char* name = it.memberName(&end);
        const size_t size = size_t(end - name);
        const Json::Value* value = &*it;
        if (sameName(name, size, "id")) {
            idValue = value;
        } else if (sameName(name, size, "class")) {
            classValue = value;
        } else if (sameName(name, size, "children")) {
            children = value;
        } else if (sameName(name, size, "member")) {
            member = value;
        } else if (sameName(name, size, "memberTarget")) {
            memberTarget = value;
        } else {
            // Includes "contentSize" and keys nobody knows; the loader decides later which names
            // it takes.
            properties[propertyCount++] = {name, size, value, false};
        }
    }

    NodeInfo info;
    info.parentSize = parentSize;
    info.where = path;
    std::string id;
    if (idValue && !idValue->isNull()) {
        if (scenevalue::toString(*idValue, id) && !id.empty()) {
            // From here on log lines name the node by its id instead of its path. The children's
            // paths are still built from `path`.
            info.where = "\"" + id + "\"";
        } else {
            fileWarn("node " + path + ": \"id\" must be a non-empty text");
        }
    }
    // A missing or null class means a plain "Node". A class that is not a text drops the node
    // instead of falling back to this.
    std::string className = "Node";
    if (classValue && !classValue->isNull() && !scenevalue::toString(*classValue, className)) {
        fileWarn("node " + info.where + ": \"class\" must be a text; left out");
        return nullptr;
    }
    const LoaderEntry& entry = session_.loaderFor(className);
    if (!entry.loader) {
        fileWarn("node " + info.where + ": unknown class \"" + className + "\"; left out");
        return nullptr;
    }
    info.loader = entry.loader.get();
    info.className = &entry.className;

    const NodeInfo* outer = current_;
    // Set before createNode, so the loader's calls to parentSize and warn already refer to this
    // node.
    current_ = &info;
    // Puts the outer node back on each way out, early returns and exceptions included. Otherwise
    // the parent's later warnings would name the child, and current_ would point at a dead stack
    // frame.
    struct Restore {
        FileReader* self;
        const NodeInfo* node;
        ~Restore() { self->current_ = node; }
    } restore{this, outer};

    // The RefPtr holds the node while its properties and children load, before a parent has taken
    // it.
    RefPtr<Node> node = info.loader->createNode(*this);
    if (!node) {
        warn("the loader made no node; left out");
        return nullptr;
    }
    info.node = node.get();
    // A parent is made before its children, so the first node made is the root. It is set before
    // the properties are applied, so a selector on the root itself can already target "root".
    if (!root_) {
        root_ = node.get();
        manager_->setRootNode(root_);
    }
    // Stores a copy of the info, so it has to come after info.node is set. With a repeated id the
    // first node keeps it; the later one stays in the tree but tracks cannot reach it.
    if (!id.empty() && !ids_.emplace(id, info).second) {
        warn("the id is used twice; this node cannot be animated");
    }

    // Properties: the loader's first ones in its order, then the content size (what other
    // properties and the children measure against), then the rest in name order.
    for (const std::string& name : entry.first) {
        for (Property& property : Span<Property>{properties, propertyCount}) {
            if (!property.applied && property.size == name.size() &&
                std::memcmp(property.name, name.data(), name.size()) == 0) {
                // Set even if the loader then refuses the name; otherwise the pass below would
                // offer it again and warn twice.
                property.applied = true;
                if (!info.loader->onProperty(node, name, *property.value, *this)) {
                    warn("unknown property '" + name + "'");
                }
                break;
            }
        }
    }
    for (const Property& property : Span<Property>{properties, propertyCount}) {
        if (property.applied) continue;
        const std::string name(property.name, property.size);
        if (!info.loader->onProperty(node, name, *property.value, *this)) {
            warn("unknown property '" + name + "'");
        }
    }

    // The member assignment waits until the whole file stands; queued here for file order.
    if (member && !member->isNull()) {
        PendingMember pending;
        if (!scenevalue::toString(*member, pending.name) || pending.name.empty()) {
            badValue("member", *member, "a non-empty text");
        } else {
            // A bad target is logged, but the assignment is queued all the same.
            if (memberTarget && !memberTarget->isNull() &&
                !parseCallbackTarget(*memberTarget, pending.target)) {
                badValue("memberTarget", *memberTarget, "\"owner\" or \"root\"");
            }
            pending.node = node;
            // The root of this file, not of the outermost one, since `root_` is gone by the time
            // finishSession runs.
            pending.root = root_;
            pending.where = fileName_ + ": node " + info.where;
            session_.members.push_back(std::move(pending));
        }
    } else if (memberTarget) {
        warn("\"memberTarget\" without a \"member\"");
    }

    if (children && children->isArray()) {
        // The root's children become "/0", "/1"; the children of "/0" become "/0/0", "/0/1". The
        // root's path already ends in a slash, hence the special case.
        const std::string prefix = path == "/" ? "/" : path + "/";
        Json::ArrayIndex i = 0;
        // `i` counts skipped entries as well, so the number in a path is the index in the file's
        // array.
        for (auto it = children->begin(); it != children->end(); ++it, ++i) {
            const Json::Value& childObject = *it;
            if (!childObject.isObject()) {
                warn("child " + std::to_string(i) + " is not a node object; left out");
                continue;
            }
            // The size is read here, after this node's properties were applied, because the
            // children's positions are measured against it.
            Node* child = loadNode(childObject, node->getContentSize(), prefix + std::to_string(i));
            if (child) node->addChild(child);
        }
    } else if (children && !children->isNull()) {
        warn("\"children\" must be an array");
    }

    // The children are attached by now, but the node has not been added to its own parent and the
    // timelines have not been read.
    info.loader->onLoaded(node, *this);
    // Autoreleased by its creator; the parent (or the caller, for the root) takes it.
    return node.get();
}

// Works in three passes: read the timelines, resolve their "next" links, then give them to the
// manager. A faulty timeline is left out and the others go on.
void FileReader::readTimelines(const Json::Value& list) {
    std::vector<std::pair<size_t, Json::Value>> nexts;  // timeline index → its "next" value
    std::vector<Timeline> timelines;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& object = list[i];
        if (!object.isObject()) {
            fileWarn("timeline " + std::to_string(i) + " is not an object; left out");
            continue;
        }
        Timeline timeline;
        // readTimeline cannot know the timeline's place in the vector, so its "next" is collected
        // here and gets the place once the timeline is accepted.
        std::vector<std::pair<size_t, Json::Value>> next;
        if (!readTimeline(object, static_cast<int>(i), timeline, next)) continue;
        for (auto& entry : next)
            nexts.emplace_back(timelines.size(), entry.second);
        timelines.push_back(std::move(timeline));
    }
    // Chains refer to other timelines by name or id, so they are resolved once all are known.
    for (const auto& entry : nexts) {
        Timeline& timeline = timelines[entry.first];
        const Json::Value& next = entry.second;
        // -1 stands for no successor. It cannot clash with a timeline, because readTimeline lets
        // no negative id through.
        int id = -1;
        if (next.isString()) {
            for (const Timeline& t : timelines) {
                if (t.name == next.asString()) id = t.id;
            }
        } else if (scenevalue::toInt(next, id)) {
            // A number counts as an id, not as a place in the list, and is kept just if a timeline
            // has it.
            bool found = std::any_of(timelines.begin(), timelines.end(),
                                     [&](const Timeline& t) { return t.id == id; });
            if (!found) id = -1;
        }
        if (id < 0) {
            fileWarn("timeline '" + timeline.name + "': \"next\" " + scenevalue::describe(next) +
                     " names no timeline; nothing follows it");
        }
        // Stores the id, whichever way the link was written: a name is translated to the id of its
        // timeline.
        timeline.next = id;
    }
    for (Timeline& timeline : timelines) {
        // The earlier timeline in file order wins. Default ids can clash as well: if the first
        // timeline says "id": 1 and the second gives none, the second gets its index, 1, and is
        // left out.
        if (manager_->findTimeline(timeline.name) || manager_->findTimeline(timeline.id)) {
            fileWarn("timeline '" + timeline.name + "': its name or id " +
                     std::to_string(timeline.id) + " is taken; left out");
            continue;
        }
        manager_->addTimeline(std::move(timeline));
    }
}

// Reads a timeline with its tracks and callbacks. `out` and `nexts` are written just before it
// returns true, so a refused timeline leaves both alone. Bad tracks and callbacks are dropped one
// by one; a missing name or a bad id costs the whole timeline.
bool FileReader::readTimeline(const Json::Value& object, int index, Timeline& out,
                              std::vector<std::pair<size_t, Json::Value>>& nexts) {
    using namespace scenevalue;
    Timeline timeline;
    // The default id is the index in the file's array, which also counts timelines that were left
    // out.
    timeline.id = index;
    const Json::Value& name = object["name"];
    if (!toString(name, timeline.name) || timeline.name.empty()) {
        fileWarn("timeline " + std::to_string(index) + " has no \"name\" text; left out");
        return false;
    }
    const std::string label = "timeline '" + timeline.name + "': ";
    const Json::Value& id = object["id"];
    if (!id.isNull() && (!toInt(id, timeline.id) || timeline.id < 0)) {
        fileWarn(label + "\"id\" must be a non-negative integer; left out");
        return false;
    }
    const Json::Value& autoPlay = object["autoPlay"];
    if (!autoPlay.isNull() && !toBool(autoPlay, timeline.autoPlay)) {
        fileWarn(label + "\"autoPlay\" must be a bool");
    }

    const Json::Value& tracks = object["tracks"];
    float lastTime = 0.f;
    if (tracks.isArray()) {
        for (Json::ArrayIndex i = 0; i < tracks.size(); ++i) {
            TimelineTrack track;
            if (!readTrack(tracks[i], timeline.name, track)) continue;
            // back() is valid and is the latest key: readTrack accepts no track without keys and
            // sorts them by time.
            lastTime = std::max(lastTime, track.keys.back().time);
            timeline.tracks.push_back(std::move(track));
        }
    } else if (!tracks.isNull()) {
        fileWarn(label + "\"tracks\" must be an array");
    }

    const Json::Value& callbacks = object["callbacks"];
    // Held back until the length is known, so the owner is not asked about callbacks that lie
    // after the end.
    std::vector<TimelineCallback> parsed;
    if (callbacks.isArray()) {
        for (Json::ArrayIndex i = 0; i < callbacks.size(); ++i) {
            const Json::Value& cbObject = callbacks[i];
            TimelineCallback cb;
            std::string why;
            // The object test must come first, because the lookups by name after it need an
            // object. `why` is filled by toFloat, so it stays empty when something else is wrong.
            if (!cbObject.isObject() || !toFloat(cbObject["time"], cb.time, &why) ||
                cb.time < 0.f || !toString(cbObject["name"], cb.name) || cb.name.empty()) {
                fileWarn(label + "callback " + std::to_string(i) +
                         " needs a \"time\" of 0 or more and a \"name\"" +
                         (why.empty() ? "" : " (" + why + ")") + "; left out");
                continue;
            }
            const Json::Value& target = cbObject["target"];
            // A missing target keeps the default of TimelineCallback; an unreadable one drops the
            // callback.
            if (!target.isNull() && !parseCallbackTarget(target, cb.target)) {
                fileWarn(label + "callback \"" + cb.name +
                         "\": \"target\" must be \"owner\" or \"root\"; left out");
                continue;
            }
            lastTime = std::max(lastTime, cb.time);
            parsed.push_back(std::move(cb));
        }
    } else if (!callbacks.isNull()) {
        fileWarn(label + "\"callbacks\" must be an array");
    }

    const Json::Value& length = object["length"];
    // The default is the time of the last key frame or callback. With keys up to 1.5 and a
    // callback at 2 the length is 2; a "length" of 1.8 is accepted, and the loop below then drops
    // the callback.
    timeline.length = lastTime;
    if (!length.isNull() && (!toFloat(length, timeline.length) || timeline.length < 0.f)) {
        fileWarn(label +
                 "\"length\" must be a number of seconds, 0 or more; the last key frame "
                 "ends it");
        // Set again, because the failed read or a negative number may have overwritten it.
        timeline.length = lastTime;
    }

    for (TimelineCallback& cb : parsed) {
        // A callback exactly at the end is kept.
        if (cb.time > timeline.length) {
            fileWarn(label + "callback \"" + cb.name + "\" lies after the end; left out");
            continue;
        }
        Ref* target = targetObject(cb.target);
        // Gives null when the target is null or does not implement the resolver; the callback is
        // then kept without an action.
        auto* resolver = dynamic_cast<SceneCallbackResolver*>(target);
        if (resolver) cb.action = resolver->onResolveTimelineCallback(target, cb.name);
        if (!cb.action) {
            ENGINE_LOGD(kTag,
                        "%s: %scallback \"%s\" has no action; a callback function may take it",
                        fileName_.c_str(), label.c_str(), cb.name.c_str());
        }
        timeline.callbacks.push_back(std::move(cb));
    }

    const Json::Value& next = object["next"];
    // The 0 is a placeholder: readTimelines reads just the value and puts in the right index.
    if (!next.isNull()) nexts.emplace_back(0, next);
    out = std::move(timeline);
    return true;
}

// Reads the key frames of one property of one node. True promises at least one key, keys in time
// order, and a node registered with the manager. Bad keys are dropped one by one, and the track
// survives as long as one is left.
bool FileReader::readTrack(const Json::Value& object, const std::string& timelineName,
                           TimelineTrack& out) {
    using namespace scenevalue;
    // Log prefixes are built only when a line is written: most tracks are fine.
    auto label = [&] { return "timeline '" + timelineName + "': "; };
    if (!object.isObject()) {
        fileWarn(label() + "a track is not an object; left out");
        return false;
    }
    std::string nodeId;
    std::string propertyName;
    if (!toString(object["node"], nodeId) || !toString(object["property"], propertyName)) {
        fileWarn(label() + "a track needs \"node\" and \"property\" texts; left out");
        return false;
    }
    // ids_ belongs to this file, so a track cannot reach into an embedded file or the file around
    // it.
    auto found = ids_.find(nodeId);
    if (found == ids_.end()) {
        fileWarn(label() + "no node with id \"" + nodeId + "\"; its track is left out");
        return false;
    }
    TimelineProperty property;
    if (!parseProperty(propertyName, property)) {
        fileWarn(label() + "node \"" + nodeId + "\": property '" + propertyName +
                 "' cannot be animated; track left out");
        return false;
    }
    const NodeInfo& info = found->second;
    const Json::Value& keys = object["keyframes"];
    if (!keys.isArray()) {
        fileWarn(label() + "node \"" + nodeId + "\" '" + propertyName +
                 "': \"keyframes\" must be an array; track left out");
        return false;
    }
    TimelineTrack track;
    track.property = property;
    bool sorted = true;
    for (Json::ArrayIndex i = 0; i < keys.size(); ++i) {
        const Json::Value& k = keys[i];
        auto keyLabel = [&] {
            return label() + "node \"" + nodeId + "\" '" + propertyName + "' key frame " +
                   std::to_string(i) + ": ";
        };
        TimelineKeyFrame key;
        std::string why;
        if (!k.isObject() || !toFloat(k["time"], key.time, &why) || key.time < 0.f) {
            fileWarn(keyLabel() + "needs a \"time\" of 0 or more" +
                     (why.empty() ? "" : " (" + why + ")") + "; left out");
            continue;
        }
        const Json::Value& value = k["value"];
        // Uses the parent size remembered from loading, since a position may depend on it.
        if (!parseKeyValue(property, value, info.parentSize, key.value, why)) {
            fileWarn(keyLabel() + "\"value\" must be " + expectedValue(property) +
                     (why.empty() ? ", not " + scenevalue::describe(value) : "; " + why) +
                     "; left out");
            continue;
        }
        // The rate for a key without an "ease". parseEase replaces it for a known name and leaves
        // it alone otherwise, so an unknown ease ends up linear with rate 2.
        float defaultRate = 2.f;
        const Json::Value& ease = k["ease"];
        if (!ease.isNull()) {
            std::string easeName;
            if (!toString(ease, easeName) || !parseEase(easeName, key.ease, defaultRate)) {
                fileWarn(keyLabel() + "unknown ease " + scenevalue::describe(ease) +
                         "; linear used");
                key.ease = TimelineEase::Linear;
            }
        }
        key.rate = defaultRate;
        const Json::Value& rate = k["rate"];
        // Written as !(rate > 0) so that a NaN is refused along with zero and negative numbers.
        if (!rate.isNull() && (!toFloat(rate, key.rate) || !(key.rate > 0.f))) {
            fileWarn(keyLabel() + "\"rate\" must be a positive number");
            // The read may have overwritten the rate. "elasticOut" with a "rate" of -1 goes back
            // to 0.3.
            key.rate = defaultRate;
        }
        // Compares with the last key that was kept. Equal times are in order: 0, 1, 1 passes,
        // while 0, 1, 0.5 is reported and sorted.
        if (!track.keys.empty() && key.time < track.keys.back().time) sorted = false;
        track.keys.push_back(std::move(key));
    }
    if (!sorted)
        fileWarn(label() + "node \"" + nodeId + "\" '" + propertyName +
                 "': key frames out of time order; sorted");
    // Each dropped key has been logged already, and an empty "keyframes" array passes without a
    // word.
    if (track.keys.empty()) return false;
    // The sort has to be stable: two keys at the same time, such as a sudden jump, must keep their
    // order from the file.
    std::stable_sort(
        track.keys.begin(), track.keys.end(),
        [](const TimelineKeyFrame& a, const TimelineKeyFrame& b) { return a.time < b.time; });
    // Left until the end, so a refused track does not register its node. The loader's frame setter
    // goes along with the node.
    track.node = manager_->addAnimatedNode(info.node, info.loader->frameSetter());
    out = std::move(track);
    return true;
}

// Called by loaders through SceneLoadContext while `item` is still being loaded. With no resolver,
// or when the resolver declines, the handler is empty, and the caller must cope with that.
MenuHandler FileReader::resolveMenuSelector(const std::string& selector, CallbackTarget target,
                                            Node* item) {
    Ref* object = targetObject(target);
    auto* resolver = dynamic_cast<SceneSelectorResolver*>(object);
    MenuHandler handler;
    if (resolver) handler = resolver->onResolveMenuSelector(object, selector, item);
    if (!handler)
        ENGINE_LOGD(kTag, "%s: menu selector \"%s\" not resolved", fileName_.c_str(),
                    selector.c_str());
    return handler;
}

ControlHandler FileReader::resolveControlSelector(const std::string& selector,
                                                  CallbackTarget target, Node* control) {
    Ref* object = targetObject(target);
    auto* resolver = dynamic_cast<SceneSelectorResolver*>(object);
    ControlHandler handler;
    // SceneSelectorResolver's own version returns an empty function, so a class that handles just
    // menus ends up in the log line below.
    if (resolver) handler = resolver->onResolveControlSelector(object, selector, control);
    if (!handler)
        ENGINE_LOGD(kTag, "%s: control selector \"%s\" not resolved", fileName_.c_str(),
                    selector.c_str());
    return handler;
}

// Looks a file up and reads it as part of the session; none (logged) when it cannot be.
Node* readSessionFile(Session& session, const std::string& path, const Size& ownerSize,
                      const std::string& parentFile) {
    const std::string prefix = parentFile.empty() ? std::string() : parentFile + ": ";
    // The size is the number of files around this one. The outermost file sees 0, and a file with
    // exactly kSceneMaxEmbedDepth files around it is still read; one level deeper is refused.
    if (static_cast<int>(session.files.size()) > kSceneMaxEmbedDepth) {
        ENGINE_LOGW(kTag, "%sembedded file \"%s\" nests deeper than %d files; left out",
                    prefix.c_str(), path.c_str(), kSceneMaxEmbedDepth);
        return nullptr;
    }
    // The resolved path is what gets compared below, so two spellings that resolve to the same
    // path count as one file.
    const std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty()) {
        ENGINE_LOGW(kTag, "%s%s: file not found", prefix.c_str(), path.c_str());
        return nullptr;
    }
    // Looks just at the files being read now. The same file may be embedded several times side by
    // side, because it is popped after each read.
    if (std::find(session.files.begin(), session.files.end(), full) != session.files.end()) {
        ENGINE_LOGW(kTag, "%s%s: the file embeds itself; left out", prefix.c_str(), path.c_str());
        return nullptr;
    }
    // Only regular files within the cap: a device or a folder named in a file is not read.
    std::vector<uint8_t> bytes;
    if (!readWholeFile(full, bytes, kTag, kSceneMaxFileBytes)) {
        ENGINE_LOGW(kTag, "%s%s: the file cannot be read", prefix.c_str(), path.c_str());
        return nullptr;
    }
    if (bytes.empty()) {
        ENGINE_LOGW(kTag, "%s%s: the file is empty", prefix.c_str(), path.c_str());
        return nullptr;
    }
    session.files.push_back(full);
    // Gets the path as written, which is easier to find again in log lines than the full one.
    FileReader reader(session, path, ownerSize);
    const char* text = reinterpret_cast<const char*>(bytes.data());
    Node* root = reader.readDocument(text, text + bytes.size());
    session.files.pop_back();
    return root;
}

// Reads the file with the same owner and loaders but its own root and ids. With autoPlay its
// manager is queued after those of files nested inside it; without, starting a timeline is left to
// the caller.
Node* FileReader::readEmbeddedFile(const std::string& path, const Size& ownerSize, bool autoPlay) {
    Node* root = readSessionFile(session_, path, ownerSize, fileName_);
    if (root && autoPlay) startAutoPlayLater(dynamic_cast<TimelineManager*>(root->getUserObject()));
    return root;
}

// The owner's hooks and the automatic timelines, once everything is read.
void finishSession(Session& session) {
    for (PendingMember& pending : session.members) {
        Ref* target = pending.target == CallbackTarget::Owner ? session.owner
                                                              : static_cast<Ref*>(pending.root);
        auto* assigner = dynamic_cast<SceneMemberAssigner*>(target);
        bool taken = assigner && assigner->onAssignMember(target, pending.name, pending.node);
        if (!taken) {
            ENGINE_LOGD(kTag, "%s: member \"%s\" not assigned", pending.where.c_str(),
                        pending.name.c_str());
        }
    }
    for (auto& manager : session.autoPlays)
        manager->runAutoPlayTimeline();
}

// The common path of both read functions: a null `text` means `name` is a file to look up,
// otherwise `name` is just a label for the text. Exceptions from parsing, loaders or hooks end
// here as an error line and a null result.
Node* readWithSession(Session& session, const std::string* text, const std::string& name,
                      const Size& ownerSize) {
    // Holds the root while the hooks run. The plain pointer returned at the end does not, so the
    // caller must retain the node or add it to a parent before the autorelease pool is emptied.
    RefPtr<Node> root;
    try {
        if (text) {
            FileReader reader(session, name, ownerSize);
            root = reader.readDocument(text->data(), text->data() + text->size());
        } else {
            root = readSessionFile(session, name, ownerSize, std::string());
        }
        if (!root) return nullptr;
        auto* manager = dynamic_cast<TimelineManager*>(root->getUserObject());
        // The outermost file's manager is queued without being asked for, and last, so the
        // embedded timelines start first.
        if (manager) session.autoPlays.push_back(manager);
        finishSession(session);
    } catch (const std::exception& e) {
        ENGINE_LOGE(kTag, "%s: could not be read: %s", name.c_str(), e.what());
        return nullptr;
    }
    return root.get();
}

}  // namespace

// ---- SceneReader ----------------------------------------------------------------------------

SceneReader::SceneReader(SceneLoaderRegistry* registry)
    : registry_(registry ? registry : SceneLoaderRegistry::getInstance()) {}

Node* SceneReader::read(const std::string& path, Ref* owner, const Size& ownerSize) {
    // A fresh session per call: loader lookups, queued members and the list of open files are not
    // carried over from one read to the next.
    Session session;
    session.owner = owner;
    session.registry = registry_;
    return readWithSession(session, nullptr, path, ownerSize);
}

// `fileName` is not opened; it appears in log lines and is what loaders get from fileName().
// Embedded files are still read from disk.
Node* SceneReader::readFromText(const std::string& text, const std::string& fileName, Ref* owner,
                                const Size& ownerSize) {
    Session session;
    session.owner = owner;
    session.registry = registry_;
    return readWithSession(session, &text, fileName, ownerSize);
}

Node* SceneReader::readFile(const std::string& path, Ref* owner, const Size& ownerSize) {
    SceneReader reader;
    return reader.read(path, owner, ownerSize);
}

Node* SceneReader::readFile(const std::string& path, Ref* owner) {
    // The root is measured against the window, as it suits a scene that fills the screen.
    return readFile(path, owner, Director::getInstance()->getWinSize());
}

}  // namespace engine
