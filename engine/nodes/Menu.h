// Menu: a layer of menu items that takes touches before scenes and layers (priority -128) and
// swallows the touches it claims: press shows an item selected, moving off unselects it,
// release on it activates it.
#pragma once

#include <vector>

#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"

namespace engine {

constexpr int kMenuTouchPriority = -128;

class Menu : public Layer {
public:
    static Menu* create();
    static Menu* createWithItems(const std::vector<MenuItem*>& items);

    Menu() = default;
    bool init() override;
    bool initWithItems(const std::vector<MenuItem*>& items);
    const char* getClassName() const override { return "Menu"; }

    // Whether the menu takes touches at all (items still draw when off).
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // Lays the items out in a column (row) centred on the menu's origin.
    void alignItemsVertically(float padding = 5.f);
    void alignItemsHorizontally(float padding = 5.f);

    // The item under a touch, topmost first; none when no enabled, visible item is hit.
    MenuItem* itemForTouch(const Touch* touch) const;
    MenuItem* getSelectedItem() const { return selectedItem_.get(); }

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void onExit() override;

private:
    bool enabled_ = true;
    bool tracking_ = false;
    RefPtr<MenuItem> selectedItem_;
};

}  // namespace engine
