// Menu item states and picture switching.
#include "engine/nodes/MenuItem.h"

#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"

namespace engine {

namespace {
// Runs a menu item's callback and, for picture items, switches between up to three child nodes.
// The image factory loads sprites and passes them to initWithNodes, which attaches each through
// replaceImage. Changes of picture, selection or enabled state end in updateImages, which derives
// visibility from the flags, so the base class must record a new state before it is called.
constexpr int kNormalTag = 0x7e57a1;
constexpr int kSelectedTag = 0x7e57a2;
constexpr int kDisabledTag = 0x7e57a3;
}  // namespace

MenuItem* MenuItem::create(Callback callback) {
    // The lambda captures the callback by reference and moves it out, so it can deliver the
    // callback only once.
    return createWith<MenuItem>(
        [&](MenuItem* m) { return m->initWithCallback(std::move(callback)); });
}

bool MenuItem::initWithCallback(Callback callback) {
    if (!Node::init()) return false;
    // Menu's align functions position items by their centres and rely on this anchor.
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeOpacityEnabled(true);
    callback_ = std::move(callback);
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    RefPtr<MenuItem> keep(this);
    // A copy: the callback may replace itself (or the item) while it runs.
    Callback callback = callback_;
    callback(this);
}

// ---- MenuItemSprite --------------------------------------------------------------------------

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled,
                                       Callback callback) {
    return createWith<MenuItemSprite>([&](MenuItemSprite* m) {
        return m->initWithNodes(normal, selected, disabled, std::move(callback));
    });
}

bool MenuItemSprite::initWithNodes(Node* normal, Node* selected, Node* disabled,
                                   Callback callback) {
    if (!normal) {
        ENGINE_LOGE("menu", "a picture item needs a normal image");
        return false;
    }
    if (!initWithCallback(std::move(callback))) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// The slot is a reference to one of the three raw pointer fields, so assigning it updates the
// member. Those fields own nothing: removing the old child may free it, which is why the slot is
// overwritten straight afterwards. A null image just empties the slot.
void MenuItemSprite::replaceImage(Node*& slot, Node* image, int tag) {
    if (slot == image) return;
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        // With its corner at the item's origin, a 100 × 40 normal picture covers exactly the
        // item's own rectangle, the one Menu tests touches against.
        image->setAnchorPoint(Vec2(0.f, 0.f));
        image->setPosition(0.f, 0.f);
        addChild(image, 0, tag);
    }
    updateImages();
}

// Only the normal picture sets the item's size, so layout and touch area stay the same when
// another picture is shown. Clearing it with null keeps the last size.
void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(normal_, image, kNormalTag);
    if (image) setContentSize(image->getContentSize());
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(selected_, image, kSelectedTag);
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(disabled_, image, kDisabledTag);
}

// Disabled takes precedence over selected, and a missing picture falls back to the normal one. An
// item that is both disabled and selected but has no disabled picture therefore shows normal, not
// selected.
void MenuItemSprite::updateImages() {
    Node* shown = normal_;
    if (!isEnabled()) {
        if (disabled_) shown = disabled_;
    } else if (isSelected() && selected_) {
        shown = selected_;
    }
    for (Node* n : {normal_, selected_, disabled_})
        if (n) n->setVisible(n == shown);
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImages();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImages();
}

// The selected flag is left alone: an item disabled while pressed and enabled again before
// unselected() shows its selected picture once more.
void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImages();
}

// ---- MenuItemImage ---------------------------------------------------------------------------

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Callback callback) {
    return createWith<MenuItemImage>([&](MenuItemImage* m) {
        return m->initWithFiles(normal, selected, disabled, std::move(callback));
    });
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     Callback callback) {
    return create(normal, selected, std::string(), std::move(callback));
}

bool MenuItemImage::initWithFiles(const std::string& normal, const std::string& selected,
                                  const std::string& disabled, Callback callback) {
    Sprite* normalSprite = Sprite::create(normal);
    if (!normalSprite) return false;
    // Only the normal picture is required. If one of these loads yields null, its slot stays empty
    // and the normal picture stands in for that state.
    Sprite* selectedSprite = selected.empty() ? nullptr : Sprite::create(selected);
    Sprite* disabledSprite = disabled.empty() ? nullptr : Sprite::create(disabled);
    return initWithNodes(normalSprite, selectedSprite, disabledSprite, std::move(callback));
}

}  // namespace engine
