// A PlioScene shown as a child on top of another node (usually the running scene). While it is
// shown it switches off the touch and back-key handling of everything else under that node
// and switches exactly those objects on again when it goes.
#pragma once

#include <utility>
#include <vector>

#include "Classes/framework/PlioScene.h"
#include "engine/base/RefPtr.h"

class PlioPopupScene : public PlioScene {
public:
    static constexpr int kDefaultZOrder = 500;

    static PlioPopupScene* create();
    static PlioPopupScene* create(bool disableTouchOnShow, bool disableKeypadOnShow);

    PlioPopupScene() = default;
    ~PlioPopupScene() override;
    // initWithConfig(true, true).
    bool init() override;
    const char* getClassName() const override { return "PlioPopupScene"; }

    virtual bool initWithConfig(bool disableTouchOnShow, bool disableKeypadOnShow);
    // Adds the popup to `parent` (the running scene when none) with the z-order.
    virtual void showPopup(engine::Node* parent = nullptr, int zOrder = kDefaultZOrder);
    // Removes the popup from its parent with clean-up; subclasses animate or notify first.
    virtual void closePopup();
    // Closes the popup whatever the keypad setting says.
    void keyBackClicked() override;

    void onEnter() override;
    void onExit() override;

    engine::Node* getPopupParent() const { return popupParent_; }
    bool isDisableTouchOnShow() const { return disableTouchOnShow_; }
    bool isDisableKeypadOnShow() const { return disableKeypadOnShow_; }
    size_t getDisabledTouchableCount() const { return disabledTouchables_.size(); }
    size_t getDisabledKeypadableCount() const { return disabledKeypadables_.size(); }

private:
    // An object of the tree, kept alive by its node while the popup holds it.
    template <class Object>
    using Held = std::pair<engine::RefPtr<engine::Ref>, Object*>;

    void releaseBackups();
    void restoreBackups();

    engine::Node* popupParent_ = nullptr;  // not retained: the parent holds the popup
    bool disableTouchOnShow_ = true;
    bool disableKeypadOnShow_ = true;
    std::vector<Held<engine::TouchableObject>> disabledTouchables_;
    std::vector<Held<engine::KeypadObject>> disabledKeypadables_;
};
