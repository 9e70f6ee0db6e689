// What the three games share: the kind-to-scene factory, the game menu by table, letterboxing,
// the end overlay and cheer, navigation with slides, the sound-locale folders and the analytics.
#include "Classes/games/GameBase.h"

#include "Classes/app/GameApplication.h"
#include "Classes/app/LocalUtil.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "Classes/games/Game_Bubble.h"
#include "Classes/games/Game_Draw.h"
#include "Classes/games/Game_Trainning.h"
#include "Classes/menu/MainScene.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/nodes/LayerColor.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/TimelineManager.h"

namespace {

// Carries one play of a game from loading to leaving. Entering loads the main scene file and fits
// it between the letterbox bars; once the transition is over the counters restart, the music
// begins and the menu goes up. A "gameend" command adds the end overlay and rebuilds the menu in
// its end form, and the menu's buttons replace the scene with the home scene or a neighbouring
// table. Three flags hold this together: gameEnded allows one ending, logSent one analytics event
// per play, and leaving one scene change.
const char* const kTag = "games";
const char* const kEndOverlayPattern = "game/gameend/%02d/%02d_2.ccbi";

bool is(const std::string& a, const char* b) {
    return strutil::equalsIgnoreCase(a, b);
}

void fadeInFromClear(engine::Node* node, float seconds) {
    if (!node) return;
    // Starts fully transparent, so the node does not flash at full opacity before the fade begins.
    node->setOpacity(0);
    node->runAction(engine::FadeTo::create(seconds, 255));
}

void shift(engine::Node* node, float dx, float dy) {
    if (node) node->setPosition(node->getPositionX() + dx, node->getPositionY() + dy);
}

// Moves a button that lies partly outside the visible area (window coordinates) back inside it;
// one larger than the area is aligned to its left or bottom edge.
void keepInside(engine::Node* node, const engine::Rect& visible) {
    // Without a parent there is no space to convert the box from or the move back into.
    if (!node || !node->getParent()) return;
    engine::Node* parent = node->getParent();
    const engine::Rect box = node->getBoundingBox();
    const engine::Vec2 low = parent->convertToWorldSpace(box.origin);
    const engine::Vec2 high =
        parent->convertToWorldSpace(box.origin + engine::Vec2(box.size.width, box.size.height));
    engine::Vec2 move;
    // The right edge is corrected first and the left edge is tested with that move included, so
    // the left wins when both cannot fit. With a visible range of 0 to 100 and a box from 20 to
    // 140, the move is first -40, which would put the left edge at -20; it then becomes -20 and
    // the box ends at 0 to 120. The vertical pair works the same way with the bottom winning.
    if (high.x > visible.maxX()) move.x = visible.maxX() - high.x;
    if (low.x + move.x < visible.minX()) move.x = visible.minX() - low.x;
    if (high.y > visible.maxY()) move.y = visible.maxY() - high.y;
    if (low.y + move.y < visible.minY()) move.y = visible.minY() - low.y;
    if (move.x == 0.f && move.y == 0.f) return;
    // Converts two points and uses only their difference, so the parent's own offset cancels out
    // and its scale is accounted for. Adding the difference to the position also makes the node's
    // anchor irrelevant.
    const engine::Vec2 from = parent->convertToNodeSpace(low);
    const engine::Vec2 to = parent->convertToNodeSpace(low + move);
    node->setPosition(node->getPosition() + (to - from));
}

}  // namespace

// ---- Factory and rules -------------------------------------------------------------------------

GameBase* GameBase::createGame(int kind, int table) {
    switch (kind) {
        case GameKind::Bubble:
            return Game_Bubble::create(table);
        case GameKind::Draw:
            return Game_Draw::create(table);
        case GameKind::Trainning:
            return Game_Trainning::create(table);
        default:
            // Callers must expect null; slideToTable answers it by putting the menu back.
            ENGINE_LOGE(kTag, "no game of kind %d", kind);
            return nullptr;
    }
}

std::string GameBase::soundLocaleFolder(const std::string& locale, bool chineseStore) {
    // An empty result means no language folder. Under the Chinese store only "zh" has one, so "ko"
    // gives the empty text there.
    if (chineseStore) return is(locale, "zh") ? "zh" : "";
    for (const char* folder : {"ko", "zh", "ja"}) {
        // Case is ignored but the whole code must match: "KO" gives "ko", while "zh_CN" gives the
        // empty text. The lower-case folder name is returned, not the caller's spelling.
        if (is(locale, folder)) return folder;
    }
    return "";
}

std::string GameBase::soundLocalePath(const std::string& dir, const std::string& file) {
    // Read on every call: the settings popup may have changed the display language.
    const std::string locale = MoxGameProperty::sharedInstance()->getString(
        "custom_locale", PlioUtil::getCurrentLanguageCode());
    const std::string folder = soundLocaleFolder(locale, LocalUtil::isChineseStore());
    // With "sound/game_end" and "a.wav", the folder "ja" gives "sound/game_end/ja/a.wav", and an
    // empty folder gives "sound/game_end/a.wav".
    return folder.empty() ? dir + "/" + file : dir + "/" + folder + "/" + file;
}

int GameBase::endSoundCount(const std::string& languageCode) {
    // The highest number gameEnd may draw for its cheer: 1 to 3 for "ko", 1 to 4 for other
    // languages.
    return is(languageCode, "ko") ? 3 : 4;
}

// Names the analytics parameter that carries a game's counter. The match is exact, and an empty
// result makes sendLog send nothing for that game.
std::string GameBase::counterKeyOf(const std::string& name) {
    if (name == "game_bubble") return "click_bubble";
    if (name == "game_draw") return "draw_line";
    if (name == "game_trainning") return "correct_answer";
    return "";
}

// ---- Life cycle --------------------------------------------------------------------------------

GameBase::~GameBase() {
    // A callback still scheduled here would otherwise run on a destroyed object.
    unscheduleAllCallbacks();
}

bool GameBase::initWithConfigFile(int kind, int table) {
    if (!PlioScene::init()) return false;
    if (table < kFirstTable || table > kLastTable) {
        ENGINE_LOGE(kTag, "no game for table %d", table);
        return false;
    }
    gameKind = kind;
    tableNumber = table;
    // random_int(2) gives 0 or 1, so n is 1 or 2 and the pattern becomes
    // "game/gameend/01/01_2.ccbi" or "game/gameend/02/02_2.ccbi". The overlay is thus settled
    // before play starts.
    const int n = PlioUtil::random_int(2) + 1;
    gameEndSceneFile = strutil::format(kEndOverlayPattern, n, n);
    return true;
}

void GameBase::onEnter() {
    PlioScene::onEnter();
    // With no main scene file there is no root to scale either, so the letterbox step is left out
    // too.
    if (mainSceneFile.empty()) return;
    if (!setMainSceneFile(mainSceneFile, 2)) {
        ENGINE_LOGE(kTag, "cannot load %s", mainSceneFile.c_str());
        return;
    }
    MoxGameProperty* property = MoxGameProperty::sharedInstance();
    engine::Node* root = getMainRootNode();
    if (!root || !property->getBool("isShowLetterBox", false)) return;
    const int widthOrigin = property->getInt("widthOrigin", -1);
    const int widthLetterBox = property->getInt("widthLetterBox", -1);
    // The -1 defaults fail these tests when a width was not stored. The last test keeps the space
    // between the bars above zero, and with it the scale.
    if (widthOrigin <= 0 || widthLetterBox < 0 || widthOrigin <= 2 * widthLetterBox) {
        ENGINE_LOGE(kTag, "letterbox widths %d and %d ignored", widthOrigin, widthLetterBox);
        return;
    }
    // The bars stand on both sides: an origin width of 2048 with bars of 256 leaves 1536, which is
    // divided by the design width.
    const float s = static_cast<float>(widthOrigin - 2 * widthLetterBox) / kDesignWidth;
    const float frameHeight = engine::Director::getInstance()->getFrameSize().height;
    root->setScale(s);
    // Half of the height left over after scaling goes below the root: a frame height of 1000 and a
    // content height of 800 at scale 0.5 give (1000 - 400) / 2 = 300.
    root->setPosition(root->getPositionX(),
                      (frameHeight - root->getContentSize().height * s) / 2.f);
}

void GameBase::onEnterTransitionDidFinish() {
    PlioScene::onEnterTransitionDidFinish();
    bubbleClickCount = 0;
    drawLineCount = 0;
    correctAnswerCount = 0;
    logSent = false;
    // The clock starts after the transition, so sendLog's play time leaves out the slide or fade
    // into the scene.
    startTime = MoxGameUtils::sharedInstance()->timeFrom1970();
    if (!bgmFile.empty()) PlioSoundManager::playBackgroundMusic(bgmFile, true, false, false);
    addGameMenu(false);
}

void GameBase::onExit() {
    PlioScene::onExit();
    PlioSoundManager::stopBackgroundMusic();
    // The children go first, since textures they still hold would count as used in the clean-up
    // that follows.
    removeAllChildren();
    engine::TextureCache::getInstance()->removeUnusedTextures();
}

// ---- Game menu ---------------------------------------------------------------------------------

engine::Node* GameBase::findMenuNode(const char* tag) const {
    // Searches in two steps, the menu and then the tag inside it, so a node elsewhere in the game
    // with the same tag is not taken for a button. The cast is needed because the tree search
    // takes a non-const node; the game itself is left out of the search.
    engine::Node* menu =
        PlioUtil::findFirstChildByTag(const_cast<GameBase*>(this), kMenuTag, false);
    return menu ? PlioUtil::findFirstChildByTag(menu, tag) : nullptr;
}

engine::Rect GameBase::visibleArea() {
    // The window less the letterbox bars, whose width the launch stored in frame pixels.
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const engine::Size frame = engine::Director::getInstance()->getFrameSize();
    MoxGameProperty* property = MoxGameProperty::sharedInstance();
    const int widthOrigin = property->getInt("widthOrigin", -1);
    const int widthLetterBox = property->getInt("widthLetterBox", -1);
    // Unusable widths mean no bars, so the whole window counts as visible. A frame width of zero
    // must be caught here because it is the divisor below.
    if (frame.width <= 0.f || widthOrigin <= 0 || widthLetterBox < 0 ||
        widthOrigin <= 2 * widthLetterBox) {
        return engine::Rect(0.f, 0.f, win.width, win.height);
    }
    // Converts frame pixels to window units: a bar of 256 in a frame 2048 wide is 128 in a window
    // 1024 wide, which leaves an area 768 wide starting at x 128.
    const float bar = static_cast<float>(widthLetterBox) * win.width / frame.width;
    return engine::Rect(bar, 0.f, win.width - 2.f * bar, win.height);
}

void GameBase::addGameMenu(bool atEnd) {
    // The menu is rebuilt at play start, at the end and after a failed slide; removing the old one
    // first keeps two from lying over each other and the lookups below from finding the wrong one.
    removeGameMenu();
    // A neighbour of 0 means there is none: its arrow is hidden and its click handler does
    // nothing.
    prevTable = prevTableOf(tableNumber);
    nextTable = nextTableOf(tableNumber);
    // The game is passed as owner so that the file's button selectors are resolved through
    // onResolveMenuSelector.
    engine::Node* menu = PlioUtil::loadSceneFile(kMenuFile, this);
    if (!menu) {
        ENGINE_LOGE(kTag, "cannot load %s", kMenuFile);
        return;
    }
    // Tagging and adding must both come before the lookups below, because findMenuNode starts at
    // the game and looks for this tag.
    menu->addStringTag(kMenuTag);
    addChild(menu);

    engine::Node* home = findMenuNode("homeBtn");
    engine::Node* left = findMenuNode("leftArrow");
    engine::Node* right = findMenuNode("rightArrow");
    engine::Node* bigRight = findMenuNode("bigRightArrow");
    engine::Node* onPlay = findMenuNode("next_prev_menu_on_play");
    engine::Node* onEnd = findMenuNode("next_prev_menu_on_end");
    if (!home || !left || !right || !bigRight || !onPlay || !onEnd) {
        // A broken menu file still gets what it has; the missing parts are skipped.
        ENGINE_LOGE(kTag, "%s lacks a button or a menu", kMenuFile);
    }

    if (left) left->setVisible(prevTable != 0);
    if (right) right->setVisible(nextTable != 0);
    if (bigRight) bigRight->setVisible(nextTable != 0);
    if (onPlay) onPlay->setVisible(!atEnd);
    if (onEnd) onEnd->setVisible(atEnd);

    if (MoxGameProperty::sharedInstance()->getBool("isShowLetterBox", false)) {
        const engine::Size win = engine::Director::getInstance()->getWinSize();
        const float g = win.width / kDesignWidth;
        // The inset of the arrows from the window's sides, which can be negative: 1200 by 500
        // gives 100, 1000 by 600 gives -100. The left arrow is placed from the left side and the
        // right arrow mirrors it from the other, each a further two scaled widths of its own
        // inwards.
        const float o = win.width / 2.f - win.height;
        // Taken outside the block for the left arrow because the home button's x needs it too; 0
        // when that arrow is missing.
        const float leftWidth = left ? left->getContentSize().width : 0.f;
        if (left) {
            left->setScale(g);
            left->setPosition(o + 2.f * g * leftWidth, left->getPositionY());
        }
        if (right) {
            right->setScale(g);
            right->setPosition((win.width - o) - 2.f * g * right->getContentSize().width,
                               right->getPositionY());
        }
        if (home) {
            home->setScale(g);
            const engine::Size size = home->getContentSize();
            home->setPosition(o + 2.f * g * size.width - g * leftWidth,
                              win.height - 0.7f * g * size.height);
        }
        // Only the position follows the window here; unlike the other three, this button's scale
        // is not set.
        if (bigRight) {
            const engine::Size size = bigRight->getContentSize();
            bigRight->setPosition(-o - 0.5f * g * size.width, 0.4f * g * size.height);
        }
        // On the widest screens the placement above can leave a button partly under a bar or
        // over the window's edge; a child must always see and reach all of it.
        const engine::Rect visible = visibleArea();
        // Runs after all four are placed and scaled, since it measures their final boxes; missing
        // buttons are skipped.
        for (engine::Node* button : {home, left, right, bigRight})
            keepInside(button, visible);
    }

    if (atEnd) {
        if (bigRight) {
            fadeInFromClear(bigRight, kArrowFadeSeconds);
            // The button runs the wait, so the pending return goes when the menu is removed and
            // cleaned up. If home was pressed meanwhile, the leaving flag makes the late call do
            // nothing.
            if (tableNumber == kLastTable) {
                // The last table has nowhere to go on: home by itself, without a click sound.
                bigRight->runAction(engine::Sequence::create(
                    {engine::DelayTime::create(kLastTableReturnSeconds),
                     engine::CallFunc::create([this]() { onClickHomeSceneBtn(nullptr); })}));
            }
        } else if (tableNumber == kLastTable) {
            // Without the big arrow the game runs the wait itself, so the last table still returns
            // home.
            runAction(engine::Sequence::create(
                {engine::DelayTime::create(kLastTableReturnSeconds),
                 engine::CallFunc::create([this]() { onClickHomeSceneBtn(nullptr); })}));
        }
    } else {
        fadeInFromClear(left, kArrowFadeSeconds);
        fadeInFromClear(right, kArrowFadeSeconds);
    }

    const GameApplication* app = GameApplication::getInstance();
    if (app && app->isForOrbeo()) {
        // Added last and relative to where the buttons now stand, because the letterbox placement
        // sets absolute positions and would overwrite an earlier shift.
        shift(home, kOrbeoShift, -kOrbeoShift);
        shift(bigRight, -kOrbeoShift, 0.f);
        shift(left, kOrbeoShift, 0.f);
        shift(right, -kOrbeoShift, 0.f);
    }
}

void GameBase::removeGameMenu() {
    if (engine::Node* menu = PlioUtil::findFirstChildByTag(this, kMenuTag, false)) {
        menu->removeFromParent();
    }
}

// ---- Navigation --------------------------------------------------------------------------------

void GameBase::onClickHomeSceneBtn(engine::Ref* sender) {
    // A second press during the running transition would otherwise make another scene and replace
    // again.
    if (leaving) return;
    // Does nothing when an event for this play was already sent, as after the back key or a
    // finished game.
    sendLog("home");
    MainScene* home = MainScene::create();
    if (!home) {
        ENGINE_LOGE(kTag, "cannot make the main scene");
        return;
    }
    // Set only once the new scene exists, so after a failure the buttons keep working.
    leaving = true;
    LocalUtil::replaceSceneByDefaultTransition(kHomeFadeSeconds, home);
    if (sender) PlioSoundManager::playEffect(kButtonSound);
}

void GameBase::keyBackClicked() {
    // Sent first so that the last act reads "backbtn"; the "home" event of the call below is then
    // stopped by logSent.
    sendLog("backbtn");
    onClickHomeSceneBtn(nullptr);
}

void GameBase::onClickPrevGameBtn(engine::Ref* sender) {
    if (leaving || prevTable == 0) return;
    sendLog("prev");
    // The menu is taken off before the slide so it does not move out with the old scene;
    // slideToTable restores it on failure.
    removeGameMenu();
    // The slide is tried first, so the click sounds only when it succeeded and a sender was given.
    if (slideToTable(prevTable, -1) && sender) PlioSoundManager::playEffect(kButtonSound);
}

void GameBase::onClickNextGameBtn(engine::Ref* sender) {
    if (leaving || nextTable == 0) return;
    sendLog("next");
    removeGameMenu();
    if (slideToTable(nextTable, +1) && sender) PlioSoundManager::playEffect(kButtonSound);
}

bool GameBase::slideToTable(int table, int side) {
    GameBase* game = createGame(gameKind, table);
    if (!game) {
        // Stay playable: the menu comes back in the form it had.
        ENGINE_LOGE(kTag, "cannot make game %d of table %d", gameKind, table);
        addGameMenu(gameEnded);
        return false;
    }
    leaving = true;
    // The new table comes in from the side its arrow points to: -1 for the previous table from the
    // left, +1 for the next from the right.
    if (side < 0) {
        LocalUtil::replaceScene(engine::TransitionSlideInL::create(kSlideSeconds, game));
    } else {
        LocalUtil::replaceScene(engine::TransitionSlideInR::create(kSlideSeconds, game));
    }
    return true;
}

engine::MenuHandler GameBase::onResolveMenuSelector(engine::Ref* target,
                                                    const std::string& selectorName,
                                                    engine::Node* item) {
    static const std::pair<const char*, void (GameBase::*)(engine::Ref*)> kSelectors[] = {
        {"onClickHomeSceneBtn", &GameBase::onClickHomeSceneBtn},
        {"onClickPrevGameBtn", &GameBase::onClickPrevGameBtn},
        {"onClickNextGameBtn", &GameBase::onClickNextGameBtn},
    };
    // A handler found in this table wins; other names go on to the base scene.
    if (engine::MenuHandler handler =
            menuHandlerFromTable(this, target, selectorName, kSelectors)) {
        return handler;
    }
    return PlioScene::onResolveMenuSelector(target, selectorName, item);
}

// ---- Game end ----------------------------------------------------------------------------------

void GameBase::runPlioCommand(PlioCommand* command) {
    // This command is used up here and not passed on; others, and a null command, go to the base
    // scene.
    if (command && command->isName("gameend")) {
        gameEnd();
        return;
    }
    PlioScene::runPlioCommand(command);
}

void GameBase::gameEnd() {
    if (gameEnded) return;  // one overlay and one cheer per play
    gameEnded = true;
    // Sent before the end menu appears, so a later press on home or next adds no second event for
    // a finished play.
    sendLog("normal");
    // Black at alpha 90 of 255, about 35 percent, so the finished game stays visible beneath.
    addChild(engine::LayerColor::create(engine::Color4B(0, 0, 0, 90)));
    if (!addSceneFile(gameEndSceneFile, 2)) {
        ENGINE_LOGE(kTag, "cannot load %s", gameEndSceneFile.c_str());
    }
    addGameMenu(true);
    engine::TextureCache::getInstance()->removeUnusedTextures();
    // The draw starts at 0, hence the + 1: a count of 3 gives "game_end_effect1.wav" to
    // "game_end_effect3.wav".
    const int n = PlioUtil::random_int(endSoundCount(PlioUtil::getCurrentLanguageCode())) + 1;
    const std::string sound =
        soundLocalePath("sound/game_end", strutil::format("game_end_effect%d.wav", n));
    PlioSoundManager::preloadEffect(sound);
    PlioSoundManager::playEffect(sound);
}

// ---- Analytics ---------------------------------------------------------------------------------

void GameBase::sendLog(const std::string& lastAct) {
    if (logSent) return;
    const std::string counterKey = counterKeyOf(gameName);
    // Leaves before logSent is set, as nothing has been sent.
    if (counterKey.empty()) return;
    logSent = true;
    // Follows the keys of counterKeyOf, with "correct_answer" as the fall-through. A key added
    // there needs a branch here, or it would report correctAnswerCount.
    const int counter = counterKey == "click_bubble" ? bubbleClickCount
                        : counterKey == "draw_line"  ? drawLineCount
                                                     : correctAnswerCount;
    const double seconds = MoxGameUtils::sharedInstance()->timeFrom1970() - startTime;
    // The "times" parameter carries the table number, and the counter goes under the game's own
    // key: table 3 of "game_draw" with 7 lines after 12.34 seconds sends times "3", play_time
    // "12.3" and draw_line "7".
    MoxGameWebLog::sharedInstance()->logEvent(gameName,
                                              {{"times", strutil::format("%d", tableNumber)},
                                               {"play_time", strutil::format("%.1f", seconds)},
                                               {counterKey, strutil::format("%d", counter)},
                                               {"last_act", lastAct}});
}

// ---- Pop decorations ---------------------------------------------------------------------------

engine::Node* GameBase::loadSceneFile(const std::string& file) {
    engine::Node* root = PlioScene::loadSceneFile(file);
    if (!root) return nullptr;
    engine::RefVector<engine::Node> pops;
    // Decorations are found by their tag at load time and given a touch-down command named "pop",
    // the name onTouchDownEvent checks for.
    PlioUtil::findAllChildsByTag(root, "pop", pops);
    for (engine::Node* node : pops) {
        _pliocmd_ontouchdown(PlioCommand::create("pop", {}, node));
    }
    return root;
}

void GameBase::onTouchDownEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) {
    PlioScene::onTouchDownEvent(node, command, touch);
    if (!node || !command || !command->isName("pop")) return;
    // removeFromParent may drop the last other reference, and the node is still used after it.
    engine::RefPtr<engine::Node> keep(node);
    if (auto* manager = dynamic_cast<engine::TimelineManager*>(node->getUserObject())) {
        // A node with a manager but no "pop" timeline stays as it is and merely stops answering
        // touches; one without a manager is removed outright.
        if (manager->findTimeline("pop")) manager->runTimeline("pop", 0.f);
    } else {
        node->removeFromParent();
    }
    // A decoration answers its first touch only.
    node->removeStringTag(kTouchableTag);
}
