// Menu touch tracking and layout.
#include "engine/nodes/Menu.h"

#include "engine/director/Director.h"
#include "engine/input/Touch.h"

namespace engine {

Menu* Menu::create() {
    return createObject<Menu>();
}

Menu* Menu::createWithItems(const std::vector<MenuItem*>& items) {
    return createWith<Menu>([&](Menu* m) { return m->initWithItems(items); });
}

bool Menu::init() {
    return initWithItems({});
}

bool Menu::initWithItems(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    setTouchPriority(kMenuTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    // Fading a menu fades its items, and an item fades its pictures.
    setCascadeOpacityEnabled(true);
    // The layer's corner sits at the window's centre, so items placed at (0, 0) are centred.
    const Size win = Director::getInstance()->getWinSize();
    setPosition(win.width * 0.5f, win.height * 0.5f);
    for (MenuItem* item : items)
        if (item) addChild(item);
    return true;
}

void Menu::alignItemsVertically(float padding) {
    float height = -padding;
    for (Node* child : getChildren())
        height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height / 2.f;
    for (Node* child : getChildren()) {
        const float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(0.f, y - h / 2.f);
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally(float padding) {
    float width = -padding;
    for (Node* child : getChildren())
        width += child->getContentSize().width * child->getScaleX() + padding;
    float x = -width / 2.f;
    for (Node* child : getChildren()) {
        const float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + w / 2.f, 0.f);
        x += w + padding;
    }
}

MenuItem* Menu::itemForTouch(const Touch* touch) const {
    const Vec2 world = touch->getLocation();
    const auto& children = getChildren();
    for (size_t i = children.size(); i-- > 0;) {
        auto* item = dynamic_cast<MenuItem*>(children[i]);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        // Scaled to nothing (a popup's first frame growing in) it covers no point; its
        // transform has no inverse, and the identity that stands in for one would place the
        // item at the window's corner.
        const AffineTransform toWorld = item->nodeToWorldTransform();
        if (toWorld.a * toWorld.d - toWorld.b * toWorld.c == 0.f) continue;
        const Vec2 local = toWorld.inverse().apply(world);
        const Size s = item->getContentSize();
        if (!Rect(0.f, 0.f, s.width, s.height).containsPoint(local)) continue;
        // Parts of an item clipped away by a scroll view or clip layer are not there to touch.
        if (item->checkClipped(local)) continue;
        return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    if (tracking_ || !enabled_ || !isVisible()) return false;
    for (Node* p = getParent(); p; p = p->getParent())
        if (!p->isVisible()) return false;
    MenuItem* item = itemForTouch(touch);
    if (!item) return false;
    tracking_ = true;
    selectedItem_ = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!tracking_) return;
    MenuItem* item = itemForTouch(touch);
    if (item == selectedItem_.get()) return;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = item;
    if (item) item->selected();
}

void Menu::onTouchEnded(Touch* touch) {
    (void)touch;
    if (!tracking_) return;
    tracking_ = false;
    RefPtr<MenuItem> item = selectedItem_;
    selectedItem_ = nullptr;
    if (item) {
        item->unselected();
        item->activate();
    }
}

void Menu::onTouchCancelled(Touch* touch) {
    (void)touch;
    if (!tracking_) return;
    tracking_ = false;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = nullptr;
}

void Menu::onExit() {
    if (tracking_) onTouchCancelled(nullptr);
    Layer::onExit();
}

}  // namespace engine
