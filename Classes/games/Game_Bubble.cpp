// The bubble game's rules: the plan of products and fillers, the paced launcher, the pools that
// keep launches and pops free of file loads, popping with its voice, and the wobbling rise.
#include "Classes/games/Game_Bubble.h"

#include <cmath>

#include "Classes/app/GameApplication.h"
#include "Classes/framework/PlioCommand.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/TimelineManager.h"

namespace {

const char* const kTag = "games";
const char* const kBackgroundPattern = "game/game_01_bubble/game_01_bg_%02d.ccbi";
const char* const kBgm = "sound/game_01/game_01_bgm.mp3";
const char* const kBubbleFile = "game/game_01_bubble/game_01_bubble_normal.ccbi";
// Filled with the product's digit count. The largest product is 12 * 9 = 108, so types 1 to 3 are
// the ones needed.
const char* const kNumberFilePattern = "game/game_01_bubble/game_01_bubble_type%d.ccbi";
const char* const kDigitPattern = "game/game_01_bubble/img/%d.png";
const char* const kCharacterPattern = "game/game_01_bubble/img/bubble_char_%d.png";
const char* const kColourPattern = "game/game_01_bubble/bubble/bubble_basic%d.png";
const char* const kEffectFile = "game/effect/01/01_effect.ccbi";
const char* const kPopSoundPattern = "sound/game_01/game_01_effect_bubble_%d.wav";
const char* const kCharacterSoundPattern = "sound/game_01/game_01_effect_char_%d.wav";
// Sound files are numbered from 1, so playing picks random_int(3) + 1, while preloadSound and
// unloadSound walk 1 to 3. Raising this needs a matching file for each new number.
constexpr int kPopSoundCount = 3;
constexpr double kPi = 3.14159265358979323846;

// A filler carries no product. Its digitCount starts at 4, above the three digits of the largest
// product, 108, so it can't be mistaken for a number's count.
BubbleItemData filler() {
    BubbleItemData item;
    item.digitCount = PlioUtil::random_int(20) + 4;
    return item;
}

void appendFillers(std::vector<BubbleItemData>& plan) {
    // The loop bound is inclusive, so a draw of 0 still adds one filler and a draw of 1 adds two.
    const int k = PlioUtil::random_int(2);
    for (int i = 0; i <= k; ++i)
        plan.push_back(filler());
}

// The timeline manager is read from the node's unnamed user object. The plan index that launch
// attaches goes under kInfoKey instead, so the two don't overwrite each other.
engine::TimelineManager* timelinesOf(engine::Node* node) {
    return node ? dynamic_cast<engine::TimelineManager*>(node->getUserObject()) : nullptr;
}

// Shows the whole picture on the sprite; false (logged) when the picture is missing.
bool showPicture(engine::Sprite* sprite, const std::string& file) {
    engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(file);
    if (!sprite || !texture) {
        ENGINE_LOGE(kTag, "cannot show %s", file.c_str());
        return false;
    }
    // Pooled sprites get a new picture again and again. The texture alone would leave the old
    // rectangle in place, cropping or overrunning a picture of another size, so the rectangle is
    // reset to the full texture.
    sprite->setTexture(texture);
    const engine::Size size = texture->getContentSize();
    sprite->setTextureRect(engine::Rect(0.f, 0.f, size.width, size.height));
    return true;
}

// The resting state of a pooled node: hidden and without running actions, but still a child of its
// layer. Whoever takes it from the pool has to make it visible again.
void park(engine::Node* node) {
    node->setVisible(false);
    node->stopAllActions();
}

}  // namespace

// ---- BubbleMoveAction --------------------------------------------------------------------------

BubbleMoveAction* BubbleMoveAction::create(float duration, float amplitude, float wavelength,
                                           float rise) {
    return engine::createObject<BubbleMoveAction>(duration, amplitude, wavelength, rise);
}

bool BubbleMoveAction::init(float duration, float amplitudeValue, float wavelengthValue,
                            float riseValue) {
    amplitude = amplitudeValue;
    wavelength = wavelengthValue;
    rise = riseValue;
    // A random starting phase keeps bubbles launched close together from swaying in step.
    phase = PlioUtil::random(static_cast<float>(kPi));
    return initWithDuration(duration);
}

// The copy goes through create and so draws its own phase: it has the same duration and sizes but
// not the same sway.
BubbleMoveAction* BubbleMoveAction::clone() const {
    return create(duration_, amplitude, wavelength, rise);
}

BubbleMoveAction* BubbleMoveAction::reverse() const {
    return create(duration_, amplitude, wavelength, -rise);
}

void BubbleMoveAction::startWithTarget(engine::Node* target) {
    ActionInterval::startWithTarget(target);
    // The path is measured from where the target stands when the action starts, so the node must
    // be positioned before runAction, as launch does.
    if (target) startPosition = target->getPosition();
}

// Half a sine wave passes for each wavelength of height, so a full sway takes twice that. With
// phase 0, wavelength 500 and y 250 the argument is pi / 2 and the result 1, the furthest point to
// the right.
float BubbleMoveAction::swing(float phaseValue, float y, float wavelengthValue) {
    // The argument in double precision, the sine in single.
    const double argument =
        static_cast<double>(phaseValue) + static_cast<double>(y) * kPi / wavelengthValue;
    return std::sin(static_cast<float>(argument));
}

// The position is computed afresh from the start point and t, never added up, so uneven frames
// cause no drift. The sway depends on the height reached, and the tilt follows it, up to 9 degrees
// either way.
void BubbleMoveAction::update(float t) {
    if (!target_) return;
    const float y = t * rise;
    const float w = swing(phase, y, wavelength);
    target_->setPosition(startPosition.x + w * amplitude, startPosition.y + y);
    target_->setRotation(w * 90.f * 0.1f);
}

// ---- Plan --------------------------------------------------------------------------------------

Game_Bubble* Game_Bubble::create(int table) {
    return engine::createWith<Game_Bubble>(
        [table](Game_Bubble* game) { return game->initWithConfigFile(table); });
}

// The limit is exclusive: 10 gives the multipliers 1 to 9, and 13 gives 1 to 12. Both makePlan and
// numberSounds count up to it.
int Game_Bubble::multiplierLimitFor(const std::string& code) {
    for (const char* short9 : {"ko", "zh", "ja"}) {
        if (strutil::equalsIgnoreCase(code, short9)) return 10;
    }
    return 13;
}

bool Game_Bubble::isVantel() {
    const GameApplication* app = GameApplication::getInstance();
    const char* store = app ? app->getKey2Str("publishstore", "") : "";
    return store && std::string(store) == "vantel";
}

// Lists the products in rising order with one or two fillers after each. Table 7 with limit 10
// gives 7, 14 and so on to 63, nine numbers among at least nine fillers. For vantel the plan also
// opens with fillers, so the first bubble is not a number.
std::vector<BubbleItemData> Game_Bubble::makePlan(int table, int limit, bool vantel) {
    std::vector<BubbleItemData> plan;
    for (int i = 1; i < limit; ++i) {
        if (vantel && i == 1) appendFillers(plan);
        BubbleItemData number;
        number.value = i * table;
        number.digitCount = digitCountOf(number.value);
        plan.push_back(number);
        appendFillers(plan);
    }
    return plan;
}

Game_Bubble::~Game_Bubble() {
    // The launcher callback captures this, so it must not outlive the game.
    unscheduleAllCallbacks();
}

bool Game_Bubble::init() {
    return GameBase::init();
}

// The multiplier limit has to be set before the plan and the sounds, since both depend on it. The
// background alternates by parity: table 6 takes picture 01, table 7 takes picture 02.
bool Game_Bubble::initWithConfigFile(int table) {
    if (!GameBase::initWithConfigFile(GameKind::Bubble, table)) return false;
    createdCount = 0;
    multiplierLimit = multiplierLimitFor(PlioUtil::getCurrentLanguageCode());
    bubbleInfos = makePlan(table, multiplierLimit, isVantel());
    mainSceneFile = strutil::format(kBackgroundPattern, table % 2 + 1);
    bgmFile = kBgm;
    // Unloading comes first; the other way round it would drop the sounds just loaded.
    unloadSound();
    preloadSound();
    return true;
}

// ---- Entering ----------------------------------------------------------------------------------

void Game_Bubble::onEnter() {
    GameBase::onEnter();
    engine::Node* root = getMainRootNode();
    if (!root) return;  // the background is missing: logged, and nothing to play on
    bubbleLayer = engine::Node::create();
    effectLayer = engine::Node::create();
    root->addChild(bubbleLayer.get());
    root->addChild(effectLayer.get());

    // Built nodes are held here and pooled only after the loop. Put back at once, a node would be
    // handed out again by the next createBubble, and the pool would never grow past one. One
    // bubble per plan entry means that launching the whole plan needs no further load.
    std::vector<engine::RefPtr<engine::Node>> built;
    for (size_t i = 0; i < bubbleInfos.size(); ++i) {
        if (engine::Node* bubble = createBubble()) built.emplace_back(bubble);
    }
    for (auto& bubble : built)
        bubblePool.push_back(bubble);
    // Emptied before reuse, or the bubbles would end up in the effect pool as well.
    built.clear();
    for (int i = 0; i < kEffectPoolSize; ++i) {
        if (engine::Node* effect = createEffect()) built.emplace_back(effect);
    }
    for (auto& effect : built)
        effectPool.push_back(effect);
}

void Game_Bubble::onEnterTransitionDidFinish() {
    GameBase::onEnterTransitionDidFinish();
    // This is only how often the launcher looks at its clock. The gap between bubbles comes from
    // getBubbleDelayTime, drawn anew after each launch.
    const float interval = isVantel() ? 0.4f : 0.6f;
    schedule([this](float dt) { onBubbleCreate(dt); }, kLauncherKey, interval);
}

float Game_Bubble::getBubbleDelayTime() {
    return isVantel() ? PlioUtil::random(0.9f, 1.3f) : PlioUtil::random(0.5f, 1.2f);
}

// ---- Pools -------------------------------------------------------------------------------------

engine::Node* Game_Bubble::createBubble() {
    if (!bubbleLayer) return nullptr;
    // An empty pool grows by one node, which is then taken at once by the code below. The node is
    // added to the layer here once and stays there through later reuse.
    if (bubblePool.empty()) {
        engine::Node* bubble = loadSceneFile(kBubbleFile);
        if (!bubble) {
            ENGINE_LOGE(kTag, "cannot load %s", kBubbleFile);
            return nullptr;
        }
        bubble->addStringTag(kBubbleTag);
        park(bubble);
        bubbleLayer->addChild(bubble);
        bubblePool.emplace_back(bubble);
    }
    // Taken from the front and returned to the back, so the bubble that has rested longest goes
    // out next.
    engine::Node* bubble = bubblePool.front().get();
    bubblePool.pop_front();
    auto* skin = dynamic_cast<engine::Sprite*>(PlioUtil::findFirstChildByTag(bubble, "bubble"));
    if (skin) {
        showPicture(skin, strutil::format(kColourPattern, PlioUtil::random_int(kColourCount) + 1));
    } else {
        ENGINE_LOGE(kTag, "%s has no \"bubble\" sprite", kBubbleFile);
    }
    // The name "pop" and the bubble tag are what onTouchDownEvent tests for, so a change to either
    // must be made in both places.
    _pliocmd_ontouchdown(PlioCommand::create("pop", {}, bubble));
    return bubble;
}

engine::Node* Game_Bubble::createEffect() {
    if (!effectLayer) return nullptr;
    if (effectPool.empty()) {
        engine::Node* effect = loadSceneFile(kEffectFile);
        if (!effect) {
            ENGINE_LOGE(kTag, "cannot load %s", kEffectFile);
            return nullptr;
        }
        effect->addStringTag(kEffectTag);
        park(effect);
        effectLayer->addChild(effect);
        effectPool.emplace_back(effect);
    }
    engine::Node* effect = effectPool.back().get();
    effectPool.pop_back();
    return effect;
}

// ---- Launcher ----------------------------------------------------------------------------------

void Game_Bubble::onBubbleCreate(float dt) {
    // Launches at most one bubble per tick and carries the surplus time over. With ticks of 0.6 s
    // and a delay of 1.0 s, the second tick reaches 1.2, launches and leaves 0.2 for the next gap.
    if (launcherFinished) return;
    spawnElapsed += dt;
    if (createdCount < static_cast<int>(bubbleInfos.size())) {
        if (spawnElapsed > spawnDelay) {
            spawnElapsed -= spawnDelay;
            spawnDelay = getBubbleDelayTime();
            launch(createdCount);
            createdCount += 1;
        }
        return;
    }
    // Once the plan is used up the same clock keeps running from the remainder of the last launch,
    // which makes this the wait after the last bubble.
    if (spawnElapsed > kEndAfterLastSeconds) {
        launcherFinished = true;
        unschedule(kLauncherKey);
        // Bubbles still rising go on under the overlay.
        runAction(engine::Sequence::create(
            {engine::DelayTime::create(1.f), PlioCommandAction::create(this, "@gameend()", this)}));
    }
}

void Game_Bubble::launch(int entry) {
    const float x = PlioUtil::random(100.f, 824.f);
    engine::Node* bubble = createBubble();
    bubbleClickCount += 1;
    // With no bubble available the entry is skipped; the caller advances createdCount regardless,
    // so the plan still reaches its end.
    if (!bubble) return;
    BubbleItemData& item = bubbleInfos[entry];

    // The plan index travels with the bubble, so that a pop can find its entry. It replaces the
    // index left from the bubble's previous flight.
    bubble->setUserObject(kInfoKey, engine::Integer::create(entry));
    bubble->setVisible(true);
    if (engine::TimelineManager* timelines = timelinesOf(bubble)) timelines->runAutoPlayTimeline();

    engine::Node* placeholder = PlioUtil::findFirstChildByTag(bubble, "placeholder");
    if (!placeholder) {
        ENGINE_LOGE(kTag, "%s has no \"placeholder\"", kBubbleFile);
    } else {
        // A recycled bubble still holds the number or face of its last flight.
        placeholder->removeAllChildren();
        if (item.isNumber()) {
            const std::string file = strutil::format(kNumberFilePattern, item.digitCount);
            if (engine::Node* number = loadSceneFile(file)) {
                int rest = item.value;
                // Digits are filled from the ones upwards: for 63, value1 shows 3 and value2 shows
                // 6.
                for (int j = 1; j <= item.digitCount; ++j) {
                    auto* digit = dynamic_cast<engine::Sprite*>(
                        PlioUtil::findFirstChildByTag(number, strutil::format("value%d", j)));
                    showPicture(digit, strutil::format(kDigitPattern, rest % 10));
                    rest /= 10;
                }
                placeholder->addChild(number);
            } else {
                ENGINE_LOGE(kTag, "cannot load %s", file.c_str());
            }
            // Zero marks a number and a value from 1 up marks a character; the pop chooses its
            // voice by this. It is set even when the picture could not be loaded.
            item.charIndex = 0;
        } else {
            const int c = PlioUtil::random_int(kCharacterCount) + 1;
            if (engine::Sprite* face =
                    engine::Sprite::create(strutil::format(kCharacterPattern, c)))
                placeholder->addChild(face);
            item.charIndex = c;
        }
    }

    const float s = PlioUtil::random(0.6f, 1.f);
    engine::Node* root = getMainRootNode();
    const float y0 = root ? root->getPositionY() : 0.f;
    bubble->setScale(s);
    // The bubble starts 250 * s below the visible bottom and ends as far above the top. With s =
    // 0.8 and y0 = 0 it starts at -200, rises 1168 and stops at 968, which is 768 + 200.
    bubble->setPosition(x, -y0 - 250.f * s);
    // The time grows with the visible height, so bubbles keep about the same speed on taller
    // windows: y0 = 96 gives a factor of 1.25, or 5.5 to 5.6 seconds.
    const float duration = (768.f + 2.f * y0) / 768.f * PlioUtil::random(4.4f, 4.5f);
    const float amplitude = PlioUtil::random(20.f, 35.f);
    const float wavelength = PlioUtil::random(500.f, 800.f);
    const float rise = 500.f * s + 768.f + 2.f * y0;
    bubble->runAction(
        engine::Sequence::create({BubbleMoveAction::create(duration, amplitude, wavelength, rise),
                                  PlioCommandAction::create(this, "@removeself()", bubble)}));
}

// ---- Popping -----------------------------------------------------------------------------------

void Game_Bubble::onTouchDownEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) {
    if (node && command && command->isName("pop") && node->hasStringTag(kBubbleTag)) {
        // Stops the rise together with the recycling queued behind it. Otherwise the bubble could
        // be pooled twice, once by each sequence, and later be launched while still in use.
        node->stopAllActions();
        bubbleClickCount += 1;
        node->runAction(
            engine::Sequence::create({engine::DelayTime::create(2.f),
                                      PlioCommandAction::create(this, "@removeSelf()", node)}));

        if (engine::Node* effect = createEffect()) {
            // The bubble and the effect live in different layers, so the position goes through
            // world space. The effect stays where the bubble was popped.
            const engine::Vec2 world = node->convertToWorldSpace(engine::Vec2());
            effect->setPosition(effectLayer->convertToNodeSpace(world));
            effect->setVisible(true);
            engine::TimelineManager* timelines = timelinesOf(effect);
            float length = 0.f;
            if (timelines) {
                timelines->runAutoPlayTimeline();
                length = timelines->getAutoPlayTimelineDuration();
            }
            // The effect returns to the pool when its timeline ends; without a timeline the length
            // is 0 and it goes back almost at once.
            effect->runAction(engine::Sequence::create(
                {engine::DelayTime::create(std::max(length, 0.f)),
                 PlioCommandAction::create(this, "@removeSelf()", effect)}));
        }

        auto* index = dynamic_cast<engine::Integer*>(node->getUserObject(kInfoKey));
        if (index && index->value() >= 0 && index->value() < static_cast<int>(bubbleInfos.size())) {
            const BubbleItemData& item = bubbleInfos[index->value()];
            PlioSoundManager::playEffect(
                strutil::format(kPopSoundPattern, PlioUtil::random_int(kPopSoundCount) + 1));
            if (item.charIndex < 1) {
                PlioSoundManager::playEffect(
                    soundLocalePath("sound/game_number", strutil::format("%d.wav", item.value)));
            } else {
                PlioSoundManager::playEffect(
                    strutil::format(kCharacterSoundPattern, item.charIndex));
            }
        }
    }
    GameBase::onTouchDownEvent(node, command, touch);
}

// Bubbles and effects are recycled instead of removed: they remain children of their layers and
// only go back to their own pool. Any other node gets the base class's handling.
void Game_Bubble::_pliocmd_removeself(PlioCommand* command) {
    engine::Node* node = command ? command->getNode() : nullptr;
    if (node && node->hasStringTag(kBubbleTag)) {
        park(node);
        bubblePool.emplace_back(node);
        return;
    }
    if (node && node->hasStringTag(kEffectTag)) {
        park(node);
        effectPool.emplace_back(node);
        return;
    }
    GameBase::_pliocmd_removeself(command);
}

// ---- Sounds and analytics ----------------------------------------------------------------------

std::vector<std::string> Game_Bubble::numberSounds() const {
    std::vector<std::string> sounds;
    for (int k = 1; k < multiplierLimit; ++k)
        sounds.push_back(
            soundLocalePath("sound/game_number", strutil::format("%d.wav", k * tableNumber)));
    return sounds;
}

void Game_Bubble::preloadSound() {
    PlioSoundManager::preloadBackgroundMusic(kBgm);
    for (int i = 1; i <= kPopSoundCount; ++i)
        PlioSoundManager::preloadEffect(strutil::format(kPopSoundPattern, i));
    for (int i = 1; i <= kCharacterCount; ++i)
        PlioSoundManager::preloadEffect(strutil::format(kCharacterSoundPattern, i));
    for (const std::string& sound : numberSounds())
        PlioSoundManager::preloadEffect(sound);
}

void Game_Bubble::unloadSound() {
    for (int i = 1; i <= kPopSoundCount; ++i)
        PlioSoundManager::unloadEffect(strutil::format(kPopSoundPattern, i));
    for (int i = 1; i <= kCharacterCount; ++i)
        PlioSoundManager::unloadEffect(strutil::format(kCharacterSoundPattern, i));
    for (const std::string& sound : numberSounds())
        PlioSoundManager::unloadEffect(sound);
}

void Game_Bubble::sendLog(const std::string& lastAct) {
    // Set before the base call, which needs the name for the event.
    gameName = "game_bubble";
    GameBase::sendLog(lastAct);
}
