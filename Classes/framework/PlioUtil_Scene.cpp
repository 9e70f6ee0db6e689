// Scene helpers of PlioUtil: scene-file loading, tree searches by string tag, integer tag and
// interface, the touch and keypad switches of whole subtrees, point tests, named timelines and
// the wall clock.
#include "Classes/framework/PlioUtil.h"

#include "Classes/framework/PlioFrameworkLoaders.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/TimeSource.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SceneFileNode.h"
#include "engine/scene/SceneReader.h"
#include "engine/scene/TimelineManager.h"

// ---- Scene files ------------------------------------------------------------------------------

engine::Node* PlioUtil::loadSceneFile(const std::string& file, engine::Ref* owner,
                                      const engine::Size& ownerSize) {
    // The app's files hold the framework's own classes: the shared registry learns them on
    // first use, so no start-up step can be forgotten.
    engine::SceneLoaderRegistry* registry = engine::SceneLoaderRegistry::getInstance();
    if (!registry->findLoader("PlioScrollView")) registerPlioNodeLoaders(registry);
    // A reader of its own on the shared registry; the owner is also the member assigner and
    // selector resolver when it implements them.
    engine::SceneReader reader;
    return reader.read(file, owner, ownerSize);
}

engine::Node* PlioUtil::loadSceneFile(const std::string& file, engine::Ref* owner) {
    return loadSceneFile(file, owner, engine::Director::getInstance()->getWinSize());
}

// ---- Tree searches ----------------------------------------------------------------------------

engine::Node* PlioUtil::findFirstChildByTag(engine::Node* node, const std::string& tag,
                                            bool includeSelf) {
    return walk(node, kUnlimitedDepth, includeSelf,
                [&tag](engine::Node* n) { return n->hasStringTag(tag); });
}

engine::Node* PlioUtil::findFirstChildByTag(engine::Node* node, int tag, bool includeSelf) {
    return walk(node, kUnlimitedDepth, includeSelf,
                [tag](engine::Node* n) { return n->getTag() == tag; });
}

void PlioUtil::findAllChildsByTag(engine::Node* node, const std::string& tag,
                                  engine::RefVector<engine::Node>& out, int depth,
                                  bool includeSelf) {
    walk(node, depth, includeSelf, [&](engine::Node* n) {
        if (n->hasStringTag(tag)) out.pushBack(n);
        return false;
    });
}

void PlioUtil::findAllChildsByTag(engine::Node* node, int tag, engine::RefVector<engine::Node>& out,
                                  int depth, bool includeSelf) {
    walk(node, depth, includeSelf, [&](engine::Node* n) {
        if (n->getTag() == tag) out.pushBack(n);
        return false;
    });
}

std::vector<engine::TouchableObject*> PlioUtil::findAllTouchEnable(engine::Node* node,
                                                                   bool includeSelf) {
    std::vector<engine::TouchableObject*> out;
    findAllTouchEnable(node, includeSelf, out);
    return out;
}

void PlioUtil::findAllTouchEnable(engine::Node* node, bool includeSelf,
                                  std::vector<engine::TouchableObject*>& out) {
    walk(node, kUnlimitedDepth, includeSelf, [&out](engine::Node* n) {
        auto* object = dynamic_cast<engine::TouchableObject*>(n);
        if (object && object->isTouchEnabled()) out.push_back(object);
        return false;
    });
}

std::vector<engine::KeypadObject*> PlioUtil::findAllKeyPadEnable(engine::Node* node,
                                                                 bool includeSelf) {
    std::vector<engine::KeypadObject*> out;
    findAllKeyPadEnable(node, includeSelf, out);
    return out;
}

void PlioUtil::findAllKeyPadEnable(engine::Node* node, bool includeSelf,
                                   std::vector<engine::KeypadObject*>& out) {
    walk(node, kUnlimitedDepth, includeSelf, [&out](engine::Node* n) {
        auto* object = dynamic_cast<engine::KeypadObject*>(n);
        if (object && object->isKeypadEnabled()) out.push_back(object);
        return false;
    });
}

void PlioUtil::setAllTouchEnable(const std::vector<engine::TouchableObject*>& objects,
                                 bool enabled) {
    for (auto* object : objects) {
        if (object) object->setTouchEnabled(enabled);
    }
}

void PlioUtil::setAllKeyPadEnable(const std::vector<engine::KeypadObject*>& objects, bool enabled) {
    for (auto* object : objects) {
        if (object) object->setKeypadEnabled(enabled);
    }
}

// ---- Geometry and time --------------------------------------------------------------------------

bool PlioUtil::isPositionInsideNode(const engine::Node* node, const engine::Vec2& point) {
    if (!node) return false;
    const engine::Size& size = node->getContentSize();
    return engine::Rect(0.f, 0.f, size.width, size.height).containsPoint(point);
}

engine::Vec2 PlioUtil::getCenterOfContentSize(const engine::Node* node) {
    if (!node) return engine::Vec2();
    const engine::Size& size = node->getContentSize();
    return engine::Vec2(size.width * 0.5f, size.height * 0.5f);
}

namespace {

// Marks the removal that waits for the end of a timeline run with the flag.
constexpr int kRemoveAfterTimelineTag = 0x7E1DE;

}  // namespace

bool PlioUtil::runAnimationForSequenceName(engine::Node* node, const std::string& name,
                                           bool removeWhenDone) {
    auto* manager = node ? dynamic_cast<engine::TimelineManager*>(node->getUserObject()) : nullptr;
    if (!manager) return false;
    const engine::Timeline* timeline = manager->findTimeline(name);
    if (!timeline) return false;
    const float length = timeline->length;
    // The timeline a waiting removal was for is replaced, so it never ends.
    node->stopActionByTag(kRemoveAfterTimelineTag);
    if (!manager->runTimeline(timeline->id, 0.f)) return false;
    if (!removeWhenDone) return true;

    // An action of the node, so it keeps the node alive, waits while the node is not running
    // (as the timeline does) and goes with the node's clean-up.
    engine::Action* removal = engine::Sequence::create({
        engine::DelayTime::create(length),
        engine::CallFunc::create([node] {
            engine::Node* parent = node->getParent();
            if (parent && dynamic_cast<engine::SceneFileNode*>(parent)) {
                parent->removeFromParent();
            } else {
                node->removeFromParent();
            }
        }),
    });
    if (!removal) return true;
    removal->setTag(kRemoveAfterTimelineTag);
    node->runAction(removal);
    return true;
}

engine::Sprite* PlioUtil::newResizedSprite(engine::Sprite* sprite, int width, int height) {
    if (!sprite || !sprite->getTexture()) {
        ENGINE_LOGW("plioutil", "newResizedSprite: no sprite or no texture");
        return nullptr;
    }
    const engine::Rect rect = sprite->getTextureRect();
    if (rect.size.width <= 0.f || rect.size.height <= 0.f) {
        ENGINE_LOGW("plioutil", "newResizedSprite: the sprite shows an empty rectangle");
        return nullptr;
    }
    engine::RefPtr<engine::RenderTexture> target = engine::RenderTexture::create(width, height);
    if (!target || !target->getSprite()) return nullptr;

    // A stand-in showing the same picture, so the caller's sprite keeps its place, scale and
    // children.
    engine::RefPtr<engine::Sprite> copy = engine::Sprite::createWithTexture(
        sprite->getTexture(), rect, sprite->isTextureRectRotated());
    if (!copy) return nullptr;
    copy->setFlippedX(sprite->isFlippedX());
    copy->setFlippedY(sprite->isFlippedY());
    copy->setBlendFunc(sprite->getBlendFunc());
    copy->setAnchorPoint(engine::Vec2());
    copy->setPosition(engine::Vec2());
    const engine::Size size = copy->getContentSize();
    copy->setScale(static_cast<float>(width) / size.width,
                   static_cast<float>(height) / size.height);
    target->beginWithClear(0.f, 0.f, 0.f, 0.f);
    target->renderNode(copy.get());
    target->end();

    engine::Sprite* resized = target->getSprite();
    resized->retain();  // the caller's reference
    target->setSprite(nullptr);
    // The target's picture is upside down in GL terms; the flip shows it upright.
    resized->setFlippedY(true);
    return resized;
}

int64_t PlioUtil::getMillisecondNow() {
    return engine::timesource::wallMicros() / 1000;
}
