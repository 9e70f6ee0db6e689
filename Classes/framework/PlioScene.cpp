// The scene base: scene-file layout, the built-in commands, the hit test and the touch state
// machine that turns a followed touch into touch-down, click and fling events.
#include "Classes/framework/PlioScene.h"

#include "Classes/framework/PlioClipLayer.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/director/Director.h"
#include "engine/input/KeypadDispatcher.h"
#include "engine/input/Touch.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/platform/Device.h"
#include "engine/scene/SceneFileNode.h"
#include "engine/scene/TimelineManager.h"

#include <vector>

// The first two are string tags put on nodes: the touchable one decides what the hit test can
// return, the root one marks the top node of the main scene file.
const char* const PlioScene::kTouchableTag = "#touchable#";
const char* const PlioScene::kRootTag = "#root#";
// The rest are names of user objects kept on a node. The three event keys each hold one
// PlioCommand, while the selector key holds an engine::String with command text; a value of
// another type is treated as absent by the casts that read it.
const char* const PlioScene::kOnClickKey = "#onClick";
const char* const PlioScene::kOnFlingKey = "#onFling";
const char* const PlioScene::kOnTouchDownKey = "#onTouchDown";
const char* const PlioScene::kSelectorCommandKey = "#Selector2PlioCmd";

namespace {

// The container every scene file's root is placed in: a clip layer of the scene's size.
engine::Node* newSceneFileContainer(const engine::Size& size) {
    return PlioClipLayer::create(engine::Color4B(0, 0, 0, 0), size.width, size.height);
}

// The hit test below `node` with `point` in its space and the touchable ancestor found so far.
engine::Node* searchTouchable(engine::Node* node, const engine::Vec2& point,
                              engine::Node* candidate) {
    // A hidden node ends the search for its whole subtree, even when a child of it is visible by
    // its own flag.
    if (!node || !node->isVisible()) return nullptr;
    // The nearest tagged node on the way down wins. With a tagged button holding an untagged
    // label, a touch on the label returns the button; if the label is tagged too, it returns the
    // label.
    if (node->hasStringTag(PlioScene::kTouchableTag)) candidate = node;
    const auto& children = node->getChildren();
    // Topmost first: children are kept in drawing order.
    for (size_t i = children.size(); i-- > 0;) {
        engine::Node* child = children[i];
        // The point is carried down one space at a time, so each node is tested in its own
        // coordinates whatever scale or rotation its ancestors have.
        const engine::Vec2 childPoint = child->parentToNodeTransform().apply(point);
        // Children are searched before the node's own rectangle is tested, so a child lying
        // outside its parent can still be hit.
        if (engine::Node* hit = searchTouchable(child, childPoint, candidate)) return hit;
    }
    // With no tagged node on the path there is nothing to return, so an untagged picture in front
    // does not block a touchable node behind it; the caller goes on to the next sibling.
    if (!candidate) return nullptr;
    if (PlioUtil::isPositionInsideNode(node, point) && !node->checkClipped(point)) {
        return candidate;
    }
    return nullptr;
}

PlioCommand* commandOf(engine::Node* node, const char* key) {
    return node ? dynamic_cast<PlioCommand*>(node->getUserObject(key)) : nullptr;
}

// Reads the node's unnamed user object, a different slot from the keyed ones used for commands.
// Null when there is no node or the object is of another type.
engine::TimelineManager* timelineManagerOf(engine::Node* node) {
    return node ? dynamic_cast<engine::TimelineManager*>(node->getUserObject()) : nullptr;
}

}  // namespace

// ---- Creation and scene files -----------------------------------------------------------------

PlioScene* PlioScene::create() {
    return engine::createObject<PlioScene>();
}

PlioScene* PlioScene::create(const std::string& file, int layoutMode) {
    return engine::createWith<PlioScene>(
        [&](PlioScene* scene) { return scene->initWithSceneFile(file, layoutMode); });
}

PlioScene::~PlioScene() {
    // Actions that still point here (timelines of this tree, copies elsewhere) must not call a
    // scene that has gone.
    const std::set<PlioCommandAction*> actions = commandActions_;
    // Loops over the copy made above, so the member set may change while setScene runs.
    for (PlioCommandAction* action : actions)
        action->setScene(nullptr);
}

bool PlioScene::init() {
    return engine::Scene::init();
}

bool PlioScene::initWithSceneFile(const std::string& file, int layoutMode) {
    // The plain scene's initialisation, not the virtual init: a subclass whose init loads its
    // file through here would come back round, and a popup's init would reset its settings.
    if (!engine::Scene::init()) return false;
    return setMainSceneFile(file, layoutMode);
}

bool PlioScene::setMainSceneFile(const std::string& file, int layoutMode) {
    // Stored before loading, because both getLayoutSize and addSceneFile read the member and not
    // the argument.
    layoutMode_ = layoutMode;
    // On a reload the old content goes before the new file is read, so a failed load leaves the
    // scene without a main root. The root sits inside a container that addSceneFile made, and
    // removing the root alone would leave that container behind; removeAllChildren takes it, along
    // with anything else added to the scene.
    if (mainRootNode_) {
        mainRootNode_->removeFromParent();
        mainRootNode_.reset();
        removeAllChildren();
    }
    engine::Node* root = addSceneFile(file, layoutMode);
    if (!root) return false;
    mainRootNode_ = root;
    root->addStringTag(kRootTag);
    return true;
}

// The size a scene file is laid out against, chosen by the stored mode: two landscape and two
// portrait sizes, or the scene's own content size for any other value.
engine::Size PlioScene::getLayoutSize() const {
    switch (layoutMode_) {
        case 1:
            return engine::Size(1366.f, 768.f);
        case 2:
            return engine::Size(1024.f, 768.f);
        case 3:
            return engine::Size(768.f, 1366.f);
        case 4:
            return engine::Size(768.f, 1024.f);
        default:
            return getContentSize();
    }
}

// Loads a file, places its root for the stored layout mode and adds it inside a new clipping
// container. Returns the root, not the container, and null when either cannot be made; nothing has
// been added to the scene in that case.
engine::Node* PlioScene::addSceneFile(const std::string& file, int layoutMode) {
    // The stored mode decides; the argument is kept for the subclasses' signatures.
    (void)layoutMode;
    engine::Node* root = loadSceneFile(file);
    if (!root) return nullptr;

    const engine::Size design = engine::Director::getInstance()->getWinSize();
    const engine::Size rootSize = root->getContentSize();
    switch (layoutMode_) {
        // Unscaled and centred across the window. A root 1366 wide in a window 1024 wide gets x =
        // (1024 - 1366) * 0.5 = -171, so both sides are cut equally.
        case 1:
            root->setAnchorPoint(engine::Vec2());
            root->setPosition((design.width - rootSize.width) * 0.5f, 0.f);
            break;
        // Scaled to fill the width, then shifted by half of the height gained or lost against 768.
        // With a window 1280 wide, s is 1.25 and y is (768 - 960) * 0.5 = -96.
        case 2: {
            const float s = design.width / 1024.f;
            root->setAnchorPoint(engine::Vec2());
            root->setScale(s);
            root->setPosition(0.f, (768.f - s * 768.f) * 0.5f);
            break;
        }
        // The upright counterpart of mode 1: unscaled and centred vertically, so a root 1366 high
        // in a window 1024 high gets y = -171.
        case 3:
            root->setAnchorPoint(engine::Vec2());
            root->setPosition(0.f, (design.height - rootSize.height) * 0.5f);
            break;
        // The upright counterpart of mode 2: scaled to fill the height and shifted sideways. With
        // a window 1280 high, s is 1.25 and x is -96.
        case 4: {
            const float s = design.height / 1024.f;
            root->setAnchorPoint(engine::Vec2());
            root->setScale(s);
            root->setPosition((768.f - s * 768.f) * 0.5f, 0.f);
            break;
        }
        default:
            break;
    }

    // Sized by the scene's content size, not by the layout size, so whatever part of the root the
    // placement above pushed outside the scene falls outside the clip layer too.
    engine::Node* container = newSceneFileContainer(getContentSize());
    if (!container) return nullptr;
    container->addChild(root);
    addChild(container);
    return root;
}

engine::Node* PlioScene::loadSceneFile(const std::string& file) {
    return PlioUtil::loadSceneFile(file, this, getLayoutSize());
}

engine::TimelineManager* PlioScene::getRootTimelineManager() const {
    return timelineManagerOf(mainRootNode_.get());
}

// The text is dropped here, so the messages about rejected commands, wrong arguments and absent
// files leave no trace from this implementation.
void PlioScene::showLog(const std::string& text) {
    (void)text;
}

// ---- Scene-file reader hooks ------------------------------------------------------------------

engine::MenuHandler PlioScene::onResolveMenuSelector(engine::Ref* target,
                                                     const std::string& selectorName,
                                                     engine::Node* item) {
    (void)target;
    (void)selectorName;
    (void)item;
    // An empty handler for every selector name: the base scene binds no menu callbacks of its own.
    return {};
}

engine::ControlHandler PlioScene::onResolveControlSelector(engine::Ref* target,
                                                           const std::string& selectorName,
                                                           engine::Node* control) {
    (void)target;
    (void)selectorName;
    (void)control;
    return {};
}

// Treats the member name written in a scene file as command text for that node and runs it at
// once, which is how a file can tag nodes or make them clickable without code. Pieces that do not
// parse are logged while the others still run. False when no command set came out of the text.
bool PlioScene::onAssignMember(engine::Ref* target, const std::string& memberName,
                               engine::Node* node) {
    (void)target;
    std::vector<std::string> rejected;
    PlioCommandSet* commands =
        PlioCommandSet::createFromPlioCommandText(memberName, &rejected, node);
    for (const auto& piece : rejected)
        showLog(piece);
    if (!commands) return false;
    runPlioCommandSet(commands);
    return true;
}

// Timeline callback names are command text as well. The scene itself is given as the node, so tag
// searches made by play and motion start from the scene.
engine::Action* PlioScene::onResolveTimelineCallback(engine::Ref* target,
                                                     const std::string& callbackName) {
    (void)target;
    return PlioCommandAction::create(this, callbackName, this);
}

// ---- Registration -----------------------------------------------------------------------------

void PlioScene::setTouchEnabled(bool enabled) {
    if (touchEnabled_ == enabled) return;
    touchEnabled_ = enabled;
    if (!isRunning()) return;
    if (enabled) {
        registerTouches();
    } else {
        unregisterTouches();
    }
}

void PlioScene::setKeypadEnabled(bool enabled) {
    if (keypadEnabled_ == enabled) return;
    keypadEnabled_ = enabled;
    if (!isRunning()) return;
    if (enabled) {
        registerKeypad();
    } else {
        unregisterKeypad();
    }
}

// Registration waits until the transition is over. A scene that was already registered, by a
// switch turned on while it was running, is not added twice, because the register methods check
// their own flag.
void PlioScene::onEnterTransitionDidFinish() {
    engine::Scene::onEnterTransitionDidFinish();
    if (touchEnabled_) registerTouches();
    if (keypadEnabled_) registerKeypad();
}

// Input stops as soon as the scene starts to leave. The enabled flags are left alone, so the same
// scene registers again when it is next entered.
void PlioScene::onExitTransitionDidStart() {
    engine::Scene::onExitTransitionDidStart();
    unregisterTouches();
    unregisterKeypad();
}

void PlioScene::onExit() {
    engine::Scene::onExit();
    // The children leave inside the call above, and a popup leaving switches back on what it
    // switched off, this scene or a popup still in the tree among them. The dispatchers hold
    // plain pointers, so nothing of a scene that has left may stay registered.
    unregisterTouches();
    unregisterKeypad();
}

void PlioScene::registerTouches() {
    // The registered flag follows what the dispatcher holds, apart from touchEnabled_, which is
    // only the wish. Keeping the two separate lets the enter, exit and switch paths call this in
    // any order.
    if (touchRegistered_) return;
    engine::TouchDispatcher* dispatcher = engine::Director::getInstance()->getTouchDispatcher();
    if (!dispatcher) return;
    dispatcher->addTargetedDelegate(this, kTouchPriority, true);
    touchRegistered_ = true;
}

void PlioScene::unregisterTouches() {
    if (!touchRegistered_) return;
    // Cleared before the delegate is removed and the touches are dropped, so a cancel handler that
    // ends up here again returns at once.
    touchRegistered_ = false;
    if (engine::TouchDispatcher* d = engine::Director::getInstance()->getTouchDispatcher()) {
        d->removeDelegate(this);
    }
    // The dispatcher sends nothing more to a removed delegate, so a touch followed now would
    // never end and, with multi-touch off, block every later touch.
    dropFollowedTouches();
}

void PlioScene::registerKeypad() {
    if (keypadRegistered_) return;
    engine::KeypadDispatcher* dispatcher = engine::Director::getInstance()->getKeypadDispatcher();
    if (!dispatcher) return;
    dispatcher->addDelegate(this);
    keypadRegistered_ = true;
}

void PlioScene::unregisterKeypad() {
    if (!keypadRegistered_) return;
    keypadRegistered_ = false;
    if (engine::KeypadDispatcher* d = engine::Director::getInstance()->getKeypadDispatcher()) {
        d->removeDelegate(this);
    }
}

// Leaves the current scene by popping it, unless the keypad is switched off. PlioPopupScene
// overrides this to close itself instead.
void PlioScene::keyBackClicked() {
    if (!keypadEnabled_) return;
    engine::Director::getInstance()->popScene();
}

// ---- Touches ----------------------------------------------------------------------------------

engine::Node* PlioScene::findTouchableTopObject(engine::Touch* touch) {
    if (!touch) return nullptr;
    return searchTouchable(this, convertTouchToNodeSpace(touch), nullptr);
}

// Walks up from the node and needs every node on the way, this scene included, to be visible. A
// node taken out of the tree by an earlier handler never reaches the scene and gives false, as
// does null.
bool PlioScene::isShownInScene(const engine::Node* node) const {
    for (const engine::Node* n = node; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
        if (n == this) return true;
    }
    return false;
}

bool PlioScene::onTouchBegan(engine::Touch* touch) {
    // Holds the scene for the length of the call, since a handler may remove it and drop its last
    // owner.
    engine::RefPtr<engine::Ref> self(static_cast<engine::Ref*>(this));
    if (!touch || !touchEnabled_) return false;
    // With multi-touch off, one touch is followed at a time: an id of 0 or more means one is
    // active, and -1 means none.
    if (!multiTouchEnabled_ && currentTouchId_ >= 0) return false;
    engine::RefPtr<engine::Node> node = findTouchableTopObject(touch);
    if (!node) return false;

    // Followed before the handlers run: one that switches touch off (a popup opening on
    // touch-down) forgets the touch again, and a stale id set afterwards would refuse the
    // next touch.
    touchedNodes_[touch->getId()] = FollowedTouch{touch, node};
    currentTouchId_ = touch->getId();
    // The general event comes before the touch-down command. The command is looked up afterwards,
    // so one attached or replaced by that handler is the one used.
    onTouchEvent(node.get(), touch, kTouchBegan);
    engine::RefPtr<PlioCommand> command = commandOf(node.get(), kOnTouchDownKey);
    if (command) onTouchDownEvent(node.get(), command.get(), touch);
    return true;
}

void PlioScene::onTouchMoved(engine::Touch* touch) {
    engine::RefPtr<engine::Ref> self(static_cast<engine::Ref*>(this));
    if (!touch || !touchEnabled_) return;
    if (!multiTouchEnabled_ && touch->getId() != currentTouchId_) return;
    auto it = touchedNodes_.find(touch->getId());
    if (it == touchedNodes_.end()) return;
    // A strong reference of its own: the handler may cancel the touch, which erases the map entry
    // and the reference held there.
    engine::RefPtr<engine::Node> node = it->second.node;
    onTouchEvent(node.get(), touch, kTouchMoved);
}

void PlioScene::onTouchEnded(engine::Touch* touch) {
    // Event handlers may remove this scene (a popup closing itself) and with it its last owner.
    engine::RefPtr<engine::Ref> self(static_cast<engine::Ref*>(this));
    if (!touch) return;
    if (!multiTouchEnabled_ && touch->getId() != currentTouchId_) return;
    const int id = touch->getId();
    auto it = touchedNodes_.find(id);
    // The touch was let go earlier, by a cancel or a take-over, so only the id is reset and no
    // event is sent.
    if (it == touchedNodes_.end()) {
        currentTouchId_ = -1;
        return;
    }
    // Touch was switched off while the finger was down, so the node is told of a cancel and gets
    // neither click nor fling.
    if (!touchEnabled_) {
        cancelTouch(touch);
        return;
    }
    engine::RefPtr<engine::Node> node = it->second.node;
    // No longer followed once it ends: a handler that switches touch off (a popup opening
    // from a click) must not also be told this finished touch was cancelled.
    touchedNodes_.erase(it);
    onTouchEvent(node.get(), touch, kTouchEnded);

    // A click needs the finger still over the node (or a visible part of its subtree) with no
    // other touchable node in front, and the node still shown in this scene.
    const engine::Node* hit =
        searchTouchable(node.get(), node->convertTouchToNodeSpace(touch), node.get());
    if (hit == node.get() && isShownInScene(node.get())) {
        // 12 points at 72 points per inch, measured in screen pixels.
        const float clickDistance = engine::Device::getDPI() / 72.f * 12.f;
        const float moved = touch->getStartLocationInView().distance(touch->getLocationInView());
        engine::RefPtr<PlioCommand> click = commandOf(node.get(), kOnClickKey);
        if (moved < clickDistance && click) onClickEvent(node.get(), click.get(), touch);
    }
    // Fling has no distance test here and does not depend on the click, so a tap on a node with
    // both commands sends click first and then fling. An override that wants a real swipe has to
    // measure the touch itself.
    engine::RefPtr<PlioCommand> fling = commandOf(node.get(), kOnFlingKey);
    if (fling) onFlingEvent(node.get(), fling.get(), touch);
    currentTouchId_ = -1;
}

void PlioScene::onTouchCancelled(engine::Touch* touch) {
    if (!touch) return;
    if (!multiTouchEnabled_ && touch->getId() != currentTouchId_) return;
    cancelTouch(touch);
}

// Tells the node its touch is cancelled when something else claims the finger. A touch this scene
// does not follow is ignored, which keeps currentTouchId_ intact for the one it does.
void PlioScene::onTouchTakenOver(engine::Touch* touch) {
    if (!touch || touchedNodes_.find(touch->getId()) == touchedNodes_.end()) return;
    // The dispatcher still sends this touch's moves and end here; with the touch no longer
    // followed they are ignored.
    cancelTouch(touch);
}

void PlioScene::cancelTouch(engine::Touch* touch) {
    engine::RefPtr<engine::Ref> self(static_cast<engine::Ref*>(this));
    const int id = touch->getId();
    auto it = touchedNodes_.find(id);
    if (it != touchedNodes_.end()) {
        engine::RefPtr<engine::Node> node = it->second.node;
        onTouchEvent(node.get(), touch, kTouchCancelled);
        // Erased by id and not through the iterator, because the handler may have emptied the map
        // and left the iterator invalid.
        touchedNodes_.erase(id);
    }
    currentTouchId_ = -1;
}

void PlioScene::dropFollowedTouches() {
    std::map<int, FollowedTouch> followed;
    // The map is emptied before any handler runs, so handlers find no touch being followed and
    // cannot disturb the loop. The swapped-out entries keep each node and touch alive until all
    // have been told.
    followed.swap(touchedNodes_);
    currentTouchId_ = -1;
    for (auto& entry : followed) {
        onTouchEvent(entry.second.node.get(), entry.second.touch.get(), kTouchCancelled);
    }
}

// Receives every phase for the node chosen at touch-down, even after the finger has left it. The
// ended phase arrives before the click and fling events of the same touch.
void PlioScene::onTouchEvent(engine::Node* node, engine::Touch* touch, int phase) {
    (void)node;
    (void)touch;
    (void)phase;
}

void PlioScene::onTouchDownEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) {
    (void)node;
    (void)command;
    (void)touch;
}

// The command is handed over but not run: what a click does is left to overrides.
void PlioScene::onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) {
    (void)node;
    (void)command;
    (void)touch;
}

void PlioScene::onFlingEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) {
    (void)node;
    (void)command;
    (void)touch;
}

// ---- Registration of touchable nodes ----------------------------------------------------------

void PlioScene::registerTouchableNode(engine::Node* node) {
    if (node && !node->hasStringTag(kTouchableTag)) node->addStringTag(kTouchableTag);
}

// Builds the same text a scene file would contain, so arguments are parsed by the same rules:
// "buy,3" becomes "@onClick(buy,3)". If the text does not parse, the node is left unchanged.
void PlioScene::registerClickEvent(engine::Node* node, const std::string& args) {
    if (PlioCommand* command = PlioCommand::createFromCommandText("@onClick(" + args + ")", node)) {
        _pliocmd_onclick(command);
    }
}

void PlioScene::registerTouchDownEvent(engine::Node* node, const std::string& args) {
    if (PlioCommand* command =
            PlioCommand::createFromCommandText("@onTouchDown(" + args + ")", node)) {
        _pliocmd_ontouchdown(command);
    }
}

void PlioScene::registerFlingEvent(engine::Node* node, const std::string& args) {
    if (PlioCommand* command = PlioCommand::createFromCommandText("@onFling(" + args + ")", node)) {
        _pliocmd_onfling(command);
    }
}

// ---- Running commands -------------------------------------------------------------------------

void PlioScene::runPlioCommandSet(PlioCommandSet* commands) {
    if (!commands) {
        showLog("!!! runPlioCommandSet : pCmdSet is null!!");
        return;
    }
    // A copy: commands may change the set (or free it) while they run.
    const engine::RefVector<PlioCommand> list = commands->getCommands();
    // A command such as removeself may take the scene out of its parent, so the scene is held
    // until the whole list has run.
    engine::RefPtr<PlioScene> self(this);
    for (PlioCommand* command : list)
        runPlioCommand(command);
}

// Maps a command's name to its built-in method. The three event commands only attach themselves to
// their node for later, while the others act immediately. An unknown name is logged and skipped,
// so the rest of a set still runs.
void PlioScene::runPlioCommand(PlioCommand* command) {
    if (!command) return;
    if (command->isName("onClick")) {
        _pliocmd_onclick(command);
    } else if (command->isName("onFling")) {
        _pliocmd_onfling(command);
    } else if (command->isName("onTouchDown")) {
        _pliocmd_ontouchdown(command);
    } else if (command->isName("tag")) {
        _pliocmd_tag(command);
    } else if (command->isName("motion")) {
        _pliocmd_motion(command);
    } else if (command->isName("play")) {
        _pliocmd_play(command);
    } else if (command->isName("removeself")) {
        _pliocmd_removeself(command);
    } else {
        showLog("Unknown command : " + command->getName());
    }
}

// An object that is not a command set becomes null in the cast, and runPlioCommandSet then logs it
// and returns.
void PlioScene::onCallBackRunPlioCommand(engine::Ref* object) {
    runPlioCommandSet(dynamic_cast<PlioCommandSet*>(object));
}

// Takes the command text stored on the menu item and runs it as an action on the scene, with the
// item as the node the commands apply to. An item without such text does nothing.
void PlioScene::onMenuItemSector2PlioCommandAction(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (!node) return;
    auto* text = dynamic_cast<engine::String*>(node->getUserObject(kSelectorCommandKey));
    if (!text) return;
    if (PlioCommandAction* action = PlioCommandAction::create(this, text->text(), node)) {
        runAction(action);
    }
}

// ---- Built-in commands ------------------------------------------------------------------------

namespace {

// Stores the command on its own node under the event's key and makes the node touchable, since the
// hit test would otherwise pass over it. A key holds one command, so a later one takes the place
// of an earlier one.
void attachEventCommand(PlioCommand* command, const char* key) {
    engine::Node* node = command ? command->getNode() : nullptr;
    if (!node) return;
    if (!node->hasStringTag(PlioScene::kTouchableTag)) node->addStringTag(PlioScene::kTouchableTag);
    node->setUserObject(key, command);
}

}  // namespace

void PlioScene::_pliocmd_onclick(PlioCommand* command) {
    attachEventCommand(command, kOnClickKey);
}

// Attaches the set's commands in order, each displacing the one before, so with three commands the
// third answers the click. False for a null or empty set.
bool PlioScene::_pliocmd_onclick(PlioCommandSet* commands) {
    if (!commands || commands->size() == 0) return false;
    // A copy, as when running a set: an override may change it.
    const engine::RefVector<PlioCommand> list = commands->getCommands();
    if (list.size() > 1) {
        showLog(
            strutil::format("onclick: %zu commands for one click; the last is kept", list.size()));
    }
    engine::RefPtr<PlioScene> self(this);
    for (PlioCommand* command : list)
        _pliocmd_onclick(command);
    return true;
}

// Every command in the text is attached as a click command whatever its name, so "@play(door)"
// here is kept for the click and not played now.
bool PlioScene::_pliocmd_onclick(engine::Node* node, const std::string& commandText) {
    if (!node) return false;
    std::vector<std::string> rejected;
    engine::RefPtr<PlioCommandSet> commands =
        PlioCommandSet::createFromPlioCommandText(commandText, &rejected, node);
    for (const auto& piece : rejected)
        showLog(piece);
    return _pliocmd_onclick(commands.get());
}

void PlioScene::_pliocmd_onfling(PlioCommand* command) {
    attachEventCommand(command, kOnFlingKey);
}

void PlioScene::_pliocmd_ontouchdown(PlioCommand* command) {
    attachEventCommand(command, kOnTouchDownKey);
}

void PlioScene::_pliocmd_tag(PlioCommand* command) {
    engine::Node* node = command ? command->getNode() : nullptr;
    // The scene itself is never tagged; timeline callbacks pass it as the node, so a tag command
    // there has no effect.
    if (!node || node == this) return;
    for (const auto& tag : command->getArgs()) {
        if (!node->hasStringTag(tag)) node->addStringTag(tag);
    }
}

// Runs a timeline on each node found under the command's node with the given tag:
// "play(door,open)" runs "open" on those that have it, and "play(door)" runs the first timeline of
// each. Nodes without a timeline manager or a matching timeline are skipped silently.
void PlioScene::_pliocmd_play(PlioCommand* command) {
    if (!command) return;
    if (command->getArgCount() < 1) {
        showLog("error: play has no params. ex) play(tag,[timeline name]) ");
        return;
    }
    // An empty second argument ("play(tag, )") names no timeline, like a missing one.
    const std::string& timelineName = command->getArg(1);
    const bool named = !timelineName.empty();
    engine::RefVector<engine::Node> nodes;
    PlioUtil::findAllChildsByTag(command->getNode(), command->getArg(0), nodes);
    for (engine::Node* node : nodes) {
        // Held while the timeline starts, in case doing so leads to the node or its user object
        // being released.
        engine::RefPtr<engine::TimelineManager> manager = timelineManagerOf(node);
        if (!manager) continue;
        const auto& timelines = manager->getTimelines();
        const engine::Timeline* timeline = named
                                               ? manager->findTimeline(timelineName)
                                               : (timelines.empty() ? nullptr : &timelines.front());
        if (!timeline) continue;
        manager->runTimeline(timeline->id, 0.f);
    }
}

// Plays timelines from another scene file on nodes already in the tree. The file is loaded only
// for its timeline manager, which is then pointed at the tagged node.
void PlioScene::_pliocmd_motion(PlioCommand* command) {
    if (!command) return;
    if (command->getArgCount() < 2) {
        showLog("error: motion needs two params. ex) motion(file[#timeline],tag)");
        return;
    }
    engine::RefVector<engine::Node> targets;
    PlioUtil::findAllChildsByTag(command->getNode(), command->getArg(1), targets);
    if (targets.empty()) return;

    const std::string& motionArg = command->getArg(0);
    const size_t hash = motionArg.find('#');
    // Without a '#', find gives npos, and substr(0, npos) is the whole argument. "walk#run" splits
    // at 4 into file "walk" and timeline "run"; "walk#" leaves the name empty, the same as giving
    // none.
    const std::string file = motionArg.substr(0, hash);
    const std::string timelineName = hash == std::string::npos ? "" : motionArg.substr(hash + 1);

    for (engine::Node* target : targets) {
        // Loaded again for each target, so every one gets a manager of its own.
        engine::RefPtr<engine::Node> root = loadSceneFile(file);
        if (!root) {
            showLog(motionArg + " : not exist");
            continue;
        }
        // Stops whatever the loaded tree has started and drops its children, leaving the root as
        // the holder of the manager.
        root->cleanup();
        root->removeAllChildren();
        engine::RefPtr<engine::TimelineManager> manager = timelineManagerOf(root.get());
        // An id of 0 or more is success. -1 is logged as an absent timeline only when a name was
        // asked for; anything lower is a failed mapping, and -2 also stands in when the file has
        // no manager.
        const int id = manager ? manager->retarget(target, timelineName) : -2;
        if (id == -1 && !timelineName.empty()) {
            showLog(file + " has no \"" + timelineName + "\" timeline");
        } else if (id < -1) {
            showLog(file + " motion map failed");
        }
    }
}

void PlioScene::_pliocmd_removeself(PlioCommand* command) {
    engine::RefPtr<engine::Node> node = command ? command->getNode() : nullptr;
    if (!node) return;
    engine::Node* parent = node->getParent();
    // A node directly under a SceneFileNode is removed by taking that parent out, so no wrapper
    // stays in the tree; other children of the wrapper go with it.
    if (parent && dynamic_cast<engine::SceneFileNode*>(parent)) {
        parent->removeFromParent();
    } else {
        node->removeFromParent();
    }
}
