// Over-scroll pictures: one per end at a time, textures purged at every change, and the head
// picture cycling after each long pull past the top.
#include "Classes/menu/ScrollSceneBase.h"

#include "Classes/framework/PlioOnlyInScreenDrawNode.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/TextureCache.h"

// Hangs decorative pictures just beyond both ends of a scrolled page and sizes each end's bounce
// to its picture. setScrollView stores the view and the two path lists, has invalidateScrollView
// build the holders, then asks for a picture at each end, which goes through changeImage. Later
// scroll callbacks change the head picture alone, using headOverScrolled to remember a long pull
// until the page is back.
engine::Node* ScrollSceneBase::getOverScrollHeadNode() const {
    return overScrollHeadNode;
}

engine::Node* ScrollSceneBase::getOverScrollTailNode() const {
    return overScrollTailNode;
}

void ScrollSceneBase::setScrollView(PlioScrollView* view, std::vector<std::string> headPaths,
                                    std::vector<std::string> tailPaths) {
    scrollView = view;
    if (!view) return;
    // The pictures hang outside the page, so the view must not clip them away.
    view->setClippingToBounds(false);
    view->setDirection(PlioScrollView::kDirectionVertical);
    view->setContentOffset(view->minContainerOffset(), false);
    view->setDelegate(this);
    headImagePaths = std::move(headPaths);
    tailImagePaths = std::move(tailPaths);
    // Zero is the bounce an end keeps when its path list is empty, because changeImage returns
    // before it sets a height.
    view->setHeadBounceHeight(0.f);
    view->setTailBounceHeight(0.f);
    invalidateScrollView();
    changeOverScrollHeadImage();
    changeOverScrollTailImage();
}

void ScrollSceneBase::invalidateScrollView() {
    if (!scrollView || !scrollView->getContainer()) return;
    if (overScrollHeadNode) overScrollHeadNode->removeFromParent();
    if (overScrollTailNode) overScrollTailNode->removeFromParent();
    overScrollHeadNode = PlioOnlyInScreenDrawNode::create();
    overScrollTailNode = PlioOnlyInScreenDrawNode::create();
    engine::Node* container = scrollView->getContainer();
    const engine::Size size = container->getContentSize();
    overScrollHeadNode->setPosition(engine::Vec2(size.width * 0.5f, size.height));
    overScrollTailNode->setPosition(engine::Vec2(size.width * 0.5f, 0.f));
    container->addChild(overScrollHeadNode);
    container->addChild(overScrollTailNode);
}

void ScrollSceneBase::changeImage(PlioOnlyInScreenDrawNode* holder,
                                  const std::vector<std::string>& paths, int& index, bool head) {
    if (paths.empty()) return;
    // The index moves even if no holder exists or the sprite fails to load. With two paths it runs
    // 0, 1, 0; with one path it stays 0.
    index = (index + 1) % static_cast<int>(paths.size());
    if (!holder) return;
    holder->removeAllChildren();
    // The purge has to come after the old sprite is removed, or that sprite would still hold its
    // texture.
    engine::TextureCache::getInstance()->removeUnusedTextures();
    engine::Sprite* sprite = engine::Sprite::create(paths[static_cast<size_t>(index)]);
    if (!sprite) return;
    // The head picture stands on the page's top edge and grows upwards; the tail picture hangs
    // down from the bottom edge.
    sprite->setAnchorPoint(engine::Vec2(0.5f, head ? 0.f : 1.f));
    if (scrollView) {
        const float height = sprite->getContentSize().height;
        if (head) {
            scrollView->setHeadBounceHeight(height);
        } else {
            scrollView->setTailBounceHeight(height);
        }
    }
    holder->addChild(sprite);
}

void ScrollSceneBase::changeOverScrollHeadImage() {
    changeImage(overScrollHeadNode, headImagePaths, headImageIndex, true);
}

void ScrollSceneBase::changeOverScrollTailImage() {
    changeImage(overScrollTailNode, tailImagePaths, tailImageIndex, false);
}

void ScrollSceneBase::scrollViewDidScroll(PlioScrollView* view) {
    if (!view) return;
    const float y = view->getContentOffset().y;
    const float top = view->minContainerOffset().y;
    // With top at -1200, an offset below -1300 sets the flag, and the picture changes once the
    // offset is -1200 or more, so one pull gives one change.
    if (!headOverScrolled) {
        if (y < top - kHeadPullDistance) headOverScrolled = true;
        return;
    }
    if (y >= top) {
        headOverScrolled = false;
        changeOverScrollHeadImage();
    }
}
