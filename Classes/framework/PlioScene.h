// The base of every screen: loads scene files with a layout mode, runs the command texts their
// nodes carry, and turns touches on "#touchable#" nodes into touch, touch-down, click and fling
// events for subclasses.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "Classes/framework/PlioCommand.h"
#include "engine/base/RefPtr.h"
#include "engine/input/Touch.h"
#include "engine/input/TouchDelegate.h"
#include "engine/math/Geometry.h"
#include "engine/nodes/Scene.h"
#include "engine/scene/SceneOwner.h"

namespace engine {
class TimelineManager;
}  // namespace engine

class PlioScene : public engine::Scene,
                  public engine::TargetedTouchDelegate,
                  public engine::KeypadDelegate,
                  public engine::TouchableObject,
                  public engine::KeypadObject,
                  public engine::SceneMemberAssigner,
                  public engine::SceneSelectorResolver,
                  public engine::SceneCallbackResolver {
public:
    // Node markers.
    static const char* const kTouchableTag;        // "#touchable#"
    static const char* const kRootTag;             // "#root#"
    static const char* const kOnClickKey;          // "#onClick"
    static const char* const kOnFlingKey;          // "#onFling"
    static const char* const kOnTouchDownKey;      // "#onTouchDown"
    static const char* const kSelectorCommandKey;  // "#Selector2PlioCmd"

    // Phases handed to onTouchEvent.
    enum TouchPhase { kTouchBegan = 0, kTouchMoved = 1, kTouchEnded = 2, kTouchCancelled = 3 };

    // Layout modes of scene files: 0 the scene's size, 1 landscape 1366 × 768, 2 landscape
    // 1024 × 768 (scaled to the design width), 3 portrait 768 × 1366, 4 portrait 768 × 1024
    // (scaled to the design height).
    static constexpr int kTouchPriority = 1;

    // An empty scene (subclasses add their files later).
    static PlioScene* create();
    // A scene with its main file; none when the file cannot be loaded.
    static PlioScene* create(const std::string& file, int layoutMode);

    PlioScene() = default;
    ~PlioScene() override;
    bool init() override;
    const char* getClassName() const override { return "PlioScene"; }

    // The plain scene's initialisation (never the virtual init), then setMainSceneFile.
    virtual bool initWithSceneFile(const std::string& file, int layoutMode);
    // Replaces the main file: the old root and every other child of the scene go first.
    virtual bool setMainSceneFile(const std::string& file, int layoutMode);
    // Loads one more file, placed by the scene's stored layout mode, inside a clipping layer of
    // the scene's size; answers the file's root or none.
    virtual engine::Node* addSceneFile(const std::string& file, int layoutMode);
    // Pops the scene while the keypad is enabled.
    void keyBackClicked() override;
    // Where command errors go; the base discards them.
    virtual void showLog(const std::string& text);

    bool isTouchEnabled() const override { return touchEnabled_; }
    void setTouchEnabled(bool enabled) override;
    bool isKeypadEnabled() const override { return keypadEnabled_; }
    void setKeypadEnabled(bool enabled) override;
    virtual void setMultiTouchEnabled(bool enabled) { multiTouchEnabled_ = enabled; }
    virtual bool isMultiTouchEnabled() const { return multiTouchEnabled_; }

    // Reads a file with this scene as owner against the size of the stored layout mode.
    virtual engine::Node* loadSceneFile(const std::string& file);

    // ---- Scene-file reader hooks ---------------------------------------------------------------
    // Menu-item and control selectors: the base resolves none; subclasses resolve their own.
    engine::MenuHandler onResolveMenuSelector(engine::Ref* target, const std::string& selectorName,
                                              engine::Node* item) override;
    // A subclass's selector table: the handler that calls the named operation on `scene`, or
    // none when the item is aimed at another target or the table has no such name (the
    // subclass then asks its base).
    template <class Scene, size_t N>
    static engine::MenuHandler menuHandlerFromTable(
        Scene* scene, engine::Ref* target, const std::string& selectorName,
        const std::pair<const char*, void (Scene::*)(engine::Ref*)> (&table)[N]) {
        if (target != static_cast<engine::Ref*>(scene)) return engine::MenuHandler();
        for (const auto& entry : table) {
            if (selectorName != entry.first) continue;
            const auto operation = entry.second;
            return [scene, operation](engine::Ref* sender) { (scene->*operation)(sender); };
        }
        return engine::MenuHandler();
    }
    engine::ControlHandler onResolveControlSelector(engine::Ref* target,
                                                    const std::string& selectorName,
                                                    engine::Node* control) override;
    // A timeline callback aimed at this scene becomes an action running its command text.
    engine::Action* onResolveTimelineCallback(engine::Ref* target,
                                              const std::string& callbackName) override;
    // The member-variable name of a node assigned to this scene is run as a command text with
    // the node as the commands' node; true when it held commands.
    bool onAssignMember(engine::Ref* target, const std::string& memberName,
                        engine::Node* node) override;

    // ---- Touches -----------------------------------------------------------------------------
    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;
    // Something inside the scene has taken the touch over (a scroll view whose drag started):
    // the node it started on hears phase 3 and the rest of the touch is not followed, so its
    // release is no click or fling. Nothing when the scene does not follow the touch.
    virtual void onTouchTakenOver(engine::Touch* touch);

    // ---- Commands ----------------------------------------------------------------------------
    virtual void runPlioCommand(PlioCommand* command);
    virtual void runPlioCommandSet(PlioCommandSet* commands);

    // ---- Events for subclasses (the base does nothing) ---------------------------------------
    virtual void onTouchEvent(engine::Node* node, engine::Touch* touch, int phase);
    virtual void onTouchDownEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch);
    virtual void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch);
    virtual void onFlingEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch);

    virtual void registerTouchableNode(engine::Node* node);
    // Attach "@onClick(text)" (and the touch-down and fling forms) to the node.
    virtual void registerClickEvent(engine::Node* node, const std::string& args);
    virtual void registerTouchDownEvent(engine::Node* node, const std::string& args);
    virtual void registerFlingEvent(engine::Node* node, const std::string& args);

    // Runs the object as a command set (none when it is not one); PlioCommandAction calls this.
    virtual void onCallBackRunPlioCommand(engine::Ref* object);
    // Menu items built in code keep their command text as the named user object
    // "#Selector2PlioCmd"; this runs it on the scene.
    virtual void onMenuItemSector2PlioCommandAction(engine::Ref* sender);

    // ---- Built-in commands -------------------------------------------------------------------
    virtual void _pliocmd_tag(PlioCommand* command);
    virtual void _pliocmd_motion(PlioCommand* command);
    virtual void _pliocmd_onclick(PlioCommand* command);
    // (A subclass that overrides the form above brings these in with a using-declaration.)
    // The same for every command of a set, through the one above: a click carries one
    // command, so of several the last stays (as with several onClick commands in one text).
    // False for none or an empty set.
    bool _pliocmd_onclick(PlioCommandSet* commands);
    // Parses the command text for the node (rejected pieces go to showLog) and attaches it as
    // above, as screens register a click written as a text ("@camera();"). False, attaching
    // nothing, when there is no node or the text yields no command.
    bool _pliocmd_onclick(engine::Node* node, const std::string& commandText);
    virtual void _pliocmd_onfling(PlioCommand* command);
    virtual void _pliocmd_ontouchdown(PlioCommand* command);
    virtual void _pliocmd_play(PlioCommand* command);
    virtual void _pliocmd_removeself(PlioCommand* command);

    // The topmost touchable node under the touch, or none.
    engine::Node* findTouchableTopObject(engine::Touch* touch);

    engine::TimelineManager* getRootTimelineManager() const;
    engine::Node* getMainRootNode() const { return mainRootNode_.get(); }
    int getLayoutMode() const { return layoutMode_; }
    // The size a file of the stored layout mode is loaded against.
    engine::Size getLayoutSize() const;
    // Touches being followed (touch id → node).
    size_t getTouchedNodeCount() const { return touchedNodes_.size(); }
    int getCurrentTouchId() const { return currentTouchId_; }

    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    // Unregisters again: something leaving with the scene may have switched it back on.
    void onExit() override;

private:
    friend class PlioCommandAction;
    struct FollowedTouch {
        engine::RefPtr<engine::Touch> touch;
        engine::RefPtr<engine::Node> node;
    };

    void registerTouches();
    void unregisterTouches();
    void registerKeypad();
    void unregisterKeypad();
    // Forgets the followed touches, telling subclasses they were cancelled; used when the
    // dispatcher will no longer report their ends.
    void dropFollowedTouches();
    void cancelTouch(engine::Touch* touch);
    // Whether the node is still in this scene with every ancestor visible.
    bool isShownInScene(const engine::Node* node) const;
    void attachCommandAction(PlioCommandAction* action) { commandActions_.insert(action); }
    void detachCommandAction(PlioCommandAction* action) { commandActions_.erase(action); }

    engine::RefPtr<engine::Node> mainRootNode_;
    std::map<int, FollowedTouch> touchedNodes_;
    int layoutMode_ = 0;
    bool touchEnabled_ = true;
    bool keypadEnabled_ = true;
    bool multiTouchEnabled_ = false;
    int currentTouchId_ = -1;
    bool touchRegistered_ = false;
    bool keypadRegistered_ = false;
    // Command actions that point back at this scene without retaining it (they live in
    // timelines of this scene's own tree); told when the scene goes.
    std::set<PlioCommandAction*> commandActions_;
};
