// The framework sample screen's behaviour: the panels' click commands flash the panel and show
// the table in the status line and the badge; the button opens the popup; the scroll view gets
// its bounce distances and starts at the top, as code (not the file) decides them.
#include "tools/samples/FrameworkSample.h"

#include "Classes/framework/PlioCommand.h"
#include "Classes/framework/PlioFrameworkLoaders.h"
#include "Classes/framework/PlioScrollView.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/base/RefVector.h"
#include "engine/nodes/Label.h"
#include "tools/samples/SamplePictures.h"

namespace {

// Runs a sample screen built from a scene file, together with the popup it can open. Clicks reach
// onClickEvent as a parsed command whose first argument chooses the action: "panel" leads to
// pickTable and "popup" to openPopup. Apart from the popup, which is sought among the scene's
// children, nodes are looked up by tag below the main root node on each call, so a tag missing
// from the file gives a null that callers must check. Kept between calls are the last picked table
// and the badge's resting scale, which is read at load and reused by the badge animation.
constexpr const char* kTag = "sample";
// Layout mode 1: the files are drawn for a 1366 x 768 landscape screen.
constexpr int kLandscapeLayout = 1;

// The table a panel's click command names ("@onClick(panel,N)"), or 0.
int tableOf(engine::Node* panel) {
    // A missing command, or a user object of another type, casts to null. The argument count is
    // tested before getArg, so "@onClick(panel,7)" gives 7, while "@onClick(popup)" has one
    // argument and gives 0.
    auto* command =
        panel ? dynamic_cast<PlioCommand*>(panel->getUserObject(PlioScene::kOnClickKey)) : nullptr;
    if (!command || command->getArgCount() < 2 || command->getArg(0) != "panel") return 0;
    return strutil::parseString<int>(command->getArg(1));
}

}  // namespace

// ---- Popup -----------------------------------------------------------------------------------

FrameworkSamplePopup* FrameworkSamplePopup::create() {
    return engine::createObject<FrameworkSamplePopup>();
}

void FrameworkSamplePopup::onEnter() {
    PlioPopupScene::onEnter();
    // Entering again must not load the file a second time. A failed load leaves the flag false, so
    // the next entry tries again.
    if (loaded_) return;
    loaded_ = setMainSceneFile(kFile, kLandscapeLayout);
    if (!loaded_) ENGINE_LOGE(kTag, "the popup file %s could not be loaded", kFile);
}

void FrameworkSamplePopup::onClickEvent(engine::Node* node, PlioCommand* command,
                                        engine::Touch* touch) {
    (void)node;
    (void)touch;
    if (command && command->getArgCount() > 0 && command->getArg(0) == "close") closePopup();
}

void FrameworkSamplePopup::showLog(const std::string& text) {
    ENGINE_LOGW(kTag, "%s: %s", kFile, text.c_str());
}

// ---- Screen ----------------------------------------------------------------------------------

FrameworkSampleScene* FrameworkSampleScene::create() {
    // Both registrations come before the load, because reading the file needs the node loaders and
    // the pictures it names. A picture that could not be made does not stop the screen from
    // loading.
    registerPlioNodeLoaders();
    sample_pictures::addToTextureCache();
    return engine::createWith<FrameworkSampleScene>([](FrameworkSampleScene* scene) {
        return scene->initWithSceneFile(kFile, kLandscapeLayout);
    });
}

bool FrameworkSampleScene::initWithSceneFile(const std::string& file, int layoutMode) {
    // The base class builds the node tree that the lookups below search, so it has to succeed
    // first. A missing scroll view or badge is not a failure: the screen still loads without it.
    if (!PlioScene::initWithSceneFile(file, layoutMode)) return false;
    if (PlioScrollView* scroll = getScrollView()) {
        scroll->setHeadBounceHeight(kBounceDistance);
        scroll->setTailBounceHeight(kBounceDistance);
        // The first row at the top of the window.
        scroll->setContentOffset(scroll->minContainerOffset());
    } else {
        ENGINE_LOGW(kTag, "%s has no node tagged \"scroll\"", file.c_str());
    }
    if (engine::Node* badge = PlioUtil::findFirstChildByTag(getMainRootNode(), "badge")) {
        // pickTable animates away from this scale and back to it. Only the x scale is read and is
        // later applied to both axes, so the file's badge should be scaled evenly.
        badgeScale_ = badge->getScaleX();
    }
    return true;
}

void FrameworkSampleScene::onClickEvent(engine::Node* node, PlioCommand* command,
                                        engine::Touch* touch) {
    (void)touch;
    if (!command || command->getArgCount() == 0) return;
    const std::string& what = command->getArg(0);
    if (what == "panel") {
        // The number is read from the command stored on the node, not from the one passed in. Zero
        // means that no table was named, and negative numbers are dropped with it.
        const int table = tableOf(node);
        if (table > 0) pickTable(node, table);
    } else if (what == "popup") {
        openPopup();
    } else {
        ENGINE_LOGW(kTag, "a click on \"%s\" means nothing here", what.c_str());
    }
}

void FrameworkSampleScene::showLog(const std::string& text) {
    ENGINE_LOGW(kTag, "%s: %s", kFile, text.c_str());
}

void FrameworkSampleScene::pickTable(engine::Node* panel, int table) {
    pickedTable_ = table;
    if (engine::Label* status = getStatusLabel()) {
        // Table 7 shows "7 times table: 7, 14, 21, 28, 35 ...".
        status->setString(strutil::format("%d times table: %d, %d, %d, %d, %d ...", table, table,
                                          table * 2, table * 3, table * 4, table * 5));
    }
    if (engine::Label* number = getBadgeNumber()) number->setString(std::to_string(table));
    if (engine::Node* badge = PlioUtil::findFirstChildByTag(getMainRootNode(), "badge")) {
        // A tap can arrive while the last animation still runs. Stopping it and restoring the
        // resting scale keeps two sequences from fighting over the scale. The badge then grows by
        // 15% in 0.08 s and returns in 0.3 s, where the back easing overshoots a little before
        // settling.
        badge->stopAllActions();
        badge->setScale(badgeScale_);
        badge->runAction(engine::Sequence::create(
            {engine::ScaleTo::create(0.08f, badgeScale_ * 1.15f),
             engine::EaseBackOut::create(engine::ScaleTo::create(0.3f, badgeScale_))}));
    }
    // The search starts at the tapped panel, so the other panels' flash nodes stay as they are.
    // Opacity restarts from 0, rises to 170 of 255 and fades out again, leaving the node invisible
    // at the end.
    if (engine::Node* flash = PlioUtil::findFirstChildByTag(panel, "flash")) {
        flash->stopAllActions();
        flash->setOpacity(0);
        flash->runAction(engine::Sequence::create(
            {engine::FadeTo::create(0.06f, 170), engine::FadeTo::create(0.45f, 0)}));
    }
}

void FrameworkSampleScene::openPopup() {
    if (getPopup()) return;
    if (FrameworkSamplePopup* popup = FrameworkSamplePopup::create()) popup->showPopup(this);
}

PlioScrollView* FrameworkSampleScene::getScrollView() const {
    // The cast also gives null when the tag sits on a node of another type.
    return dynamic_cast<PlioScrollView*>(
        PlioUtil::findFirstChildByTag(getMainRootNode(), "scroll"));
}

engine::Node* FrameworkSampleScene::getPanel(int table) const {
    engine::RefVector<engine::Node> panels;
    PlioUtil::findAllChildsByTag(getMainRootNode(), "panel", panels);
    for (engine::Node* panel : panels) {
        // Panels share one tag and are told apart by the number in their command; if two name the
        // same table, the first found wins.
        if (tableOf(panel) == table) return panel;
    }
    return nullptr;
}

engine::Node* FrameworkSampleScene::getPopupButton() const {
    engine::RefVector<engine::Node> touchables;
    PlioUtil::findAllChildsByTag(getMainRootNode(), kTouchableTag, touchables);
    for (engine::Node* node : touchables) {
        // The button is recognised by its command rather than by a tag of its own, so touchable
        // nodes without a command, or with a different one, are passed over.
        auto* command = dynamic_cast<PlioCommand*>(node->getUserObject(kOnClickKey));
        if (command && command->getArgCount() > 0 && command->getArg(0) == "popup") return node;
    }
    return nullptr;
}

engine::Label* FrameworkSampleScene::getStatusLabel() const {
    return dynamic_cast<engine::Label*>(PlioUtil::findFirstChildByTag(getMainRootNode(), "status"));
}

engine::Label* FrameworkSampleScene::getBadgeNumber() const {
    return dynamic_cast<engine::Label*>(
        PlioUtil::findFirstChildByTag(getMainRootNode(), "badgeNumber"));
}

FrameworkSamplePopup* FrameworkSampleScene::getPopup() const {
    // A popup counts as open for as long as it is a direct child of this scene; openPopup relies
    // on this to avoid stacking a second one.
    for (engine::Node* child : getChildren()) {
        if (auto* popup = dynamic_cast<FrameworkSamplePopup*>(child)) return popup;
    }
    return nullptr;
}
