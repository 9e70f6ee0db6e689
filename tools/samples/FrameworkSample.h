// The scene framework's sample screen: samples/framework.ccbi in a PlioScene that answers taps
// on its times-table panels and opens a small popup, so the framework can be seen and tried.
#pragma once

#include <string>

#include "Classes/framework/PlioPopupScene.h"
#include "Classes/framework/PlioScene.h"

namespace engine {
class Label;
class Touch;
}  // namespace engine

class PlioScrollView;

// The popup the sample's button opens: samples/framework_popup.ccbi with a close button.
class FrameworkSamplePopup : public PlioPopupScene {
public:
    static constexpr const char* kFile = "samples/framework_popup.ccbi";

    static FrameworkSamplePopup* create();
    const char* getClassName() const override { return "FrameworkSamplePopup"; }

    // Loads the file once the backup of the screen below is taken, so the popup's own content
    // is not switched off with it.
    void onEnter() override;
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;
    void showLog(const std::string& text) override;

private:
    bool loaded_ = false;
};

class FrameworkSampleScene : public PlioScene {
public:
    static constexpr const char* kFile = "samples/framework.ccbi";
    // How far the panels may be pulled past either end before they spring back.
    static constexpr float kBounceDistance = 160.f;

    // Registers the framework's node loaders and the generated pictures (a GL context must be
    // current), then loads the screen laid out for 1366 x 768; none when the file cannot be read.
    static FrameworkSampleScene* create();
    const char* getClassName() const override { return "FrameworkSampleScene"; }
    bool initWithSceneFile(const std::string& file, int layoutMode) override;

    // Panels answer "@onClick(panel,N)", the button "@onClick(popup)".
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;
    // Command errors of the files are mistakes in them: they go to the log.
    void showLog(const std::string& text) override;

    // Opens the popup unless one is open.
    void openPopup();

    // ---- What the screen shows (tests and the headless run look) -----------------------------
    PlioScrollView* getScrollView() const;
    // The panel of a times table (2 to 9), or none.
    engine::Node* getPanel(int table) const;
    engine::Node* getPopupButton() const;
    engine::Label* getStatusLabel() const;
    engine::Label* getBadgeNumber() const;
    // The table of the last tapped panel; 0 before the first tap.
    int getPickedTable() const { return pickedTable_; }
    // The open popup, or none.
    FrameworkSamplePopup* getPopup() const;

private:
    void pickTable(engine::Node* panel, int table);

    int pickedTable_ = 0;
    float badgeScale_ = 1.f;
};
