// Class-wide helpers of the scene framework. Each section is implemented in its own file
// (PlioUtil_<Section>.cpp) so the sections can grow independently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Classes/framework/Well1024a.h"
#include "engine/base/RefVector.h"
#include "engine/input/TouchDelegate.h"
#include "engine/math/Geometry.h"
#include "engine/nodes/Node.h"

namespace engine {
class Ref;
class Sprite;
}  // namespace engine

class PlioUtil {
public:
    PlioUtil() = delete;

    // ---- Language (PlioUtil_Language.cpp) -------------------------------------------------
    // The two-letter code chosen at start ("en", "ko", "zh" ...); while it is empty the code
    // comes from the platform's current language.
    static std::string g_strSpecificLanguageCode;

    // Stores the code as given.
    static void setCurrentLanguageCode(const std::string& code);
    // The stored code, or the code of the platform's language ("en" for languages the app
    // does not know).
    static std::string getCurrentLanguageCode();
    // The platform's preferred locales ("en-US" ...), in order, with every entry whose language
    // the app does not support replaced by "en-US".
    static std::vector<std::string> getPreferredLanguageAndRegions();
    // Chinese written with traditional characters: language "zh..." with region HK, TW or MO,
    // in any letter case.
    static bool isTranditionalChinese(const std::string& language, const std::string& region);

    // ---- Scene files (PlioUtil_Scene.cpp) --------------------------------------------------
    // Reads a scene file with `owner` as member-variable assigner and selector resolver (when it
    // implements those interfaces), resolving relative sizes against `ownerSize`. The root is
    // autoreleased; none when the file cannot be read.
    static engine::Node* loadSceneFile(const std::string& file, engine::Ref* owner,
                                       const engine::Size& ownerSize);
    // The same against the window size.
    static engine::Node* loadSceneFile(const std::string& file, engine::Ref* owner);

    // ---- Tree searches (PlioUtil_Scene.cpp) ------------------------------------------------
    // Depth first, a parent before its children, children in index order. `depth` counts the
    // levels below the start node that may be visited (0: the start node only); `includeSelf`
    // decides whether the start node itself may match.
    static constexpr int kUnlimitedDepth = 999999;

    static engine::Node* findFirstChildByTag(engine::Node* node, const std::string& tag,
                                             bool includeSelf = true);
    static engine::Node* findFirstChildByTag(engine::Node* node, int tag, bool includeSelf = true);
    static void findAllChildsByTag(engine::Node* node, const std::string& tag,
                                   engine::RefVector<engine::Node>& out,
                                   int depth = kUnlimitedDepth, bool includeSelf = true);
    static void findAllChildsByTag(engine::Node* node, int tag,
                                   engine::RefVector<engine::Node>& out,
                                   int depth = kUnlimitedDepth, bool includeSelf = true);
    // Every node that is an instance of T (a subclass of engine::Node).
    template <class T>
    static void findAllChildsByClass(engine::Node* node, engine::RefVector<T>& out,
                                     int depth = kUnlimitedDepth, bool includeSelf = true) {
        walk(node, depth, includeSelf, [&out](engine::Node* n) {
            if (T* match = dynamic_cast<T*>(n)) out.pushBack(match);
            return false;
        });
    }

    // Every touchable (keypad) object in the subtree, pre-order, whose touch (keypad) is on.
    // The objects are nodes of the tree, not retained by the list.
    static std::vector<engine::TouchableObject*> findAllTouchEnable(engine::Node* node,
                                                                    bool includeSelf);
    static void findAllTouchEnable(engine::Node* node, bool includeSelf,
                                   std::vector<engine::TouchableObject*>& out);
    static std::vector<engine::KeypadObject*> findAllKeyPadEnable(engine::Node* node,
                                                                  bool includeSelf);
    static void findAllKeyPadEnable(engine::Node* node, bool includeSelf,
                                    std::vector<engine::KeypadObject*>& out);
    static void setAllTouchEnable(const std::vector<engine::TouchableObject*>& objects,
                                  bool enabled);
    static void setAllKeyPadEnable(const std::vector<engine::KeypadObject*>& objects, bool enabled);

    // Calls `visit` for the start node (when `includeSelf`) and its descendants within `depth`
    // levels, in search order, until it answers true; answers the node it stopped at. The
    // children are visited from a retained copy, so `visit` may change the tree.
    template <class Visit>
    static engine::Node* walk(engine::Node* node, int depth, bool includeSelf, Visit&& visit) {
        if (!node) return nullptr;
        if (includeSelf && visit(node)) return node;
        if (depth <= 0) return nullptr;
        const engine::RefVector<engine::Node> children = node->getChildren();
        for (engine::Node* child : children) {
            if (engine::Node* hit = walk(child, depth - 1, true, visit)) return hit;
        }
        return nullptr;
    }

    // ---- Geometry, timelines and time (PlioUtil_Scene.cpp) ---------------------------------
    // The point (in the node's space) lies in (0, 0)-(content size), edges included.
    static bool isPositionInsideNode(const engine::Node* node, const engine::Vec2& point);
    static engine::Vec2 getCenterOfContentSize(const engine::Node* node);
    // Runs the named timeline of the node's timeline manager (its unnamed user object) from the
    // start with no tween; false when there is no manager or no such timeline (nothing else
    // happens then). With `removeWhenDone` the node leaves its parent, with clean-up, once the
    // timeline has played its length: a prompt runs its closing timeline and goes. The root of
    // an embedded file takes its file node along, as "removeself" does. Any later run through
    // here on the node replaces a removal still waiting.
    static bool runAnimationForSequenceName(engine::Node* node, const std::string& name,
                                            bool removeWhenDone = false);
    // The sprite's picture drawn at width × height into an off-screen target, handed back as a
    // new sprite retained for the caller; none when the target cannot be made.
    static engine::Sprite* newResizedSprite(engine::Sprite* sprite, int width, int height);
    // Wall-clock milliseconds.
    static int64_t getMillisecondNow();

    // ---- Random numbers (PlioUtil_Random.cpp) ----------------------------------------------
    // One shared WELL1024a generator, seeded from the C library generator (itself seeded with
    // the time in seconds) on its first use.
    // x × u with u in [0, 1).
    static double random_raw(float x);
    static float random(float x);
    // a + random_raw(b − a).
    static float random(float a, float b);
    // 0 … n − 1 for positive n.
    static int random_int(int n);
    // The current time in microseconds modulo n (the raw value, cut to int, when n is 0).
    static int random_int_from_time(int n);
    // Replaces the shared generator's state, so a run can be reproduced; no time seed follows.
    static void setRandomState(const Well1024a::State& words, unsigned index = 0);
};
