// The card quiz scene: asks each question aloud, deals three cards, follows one finger across
// them, judges the card it lifts on and walks the quiz's two stages to the game end.
#include "Classes/games/Game_Trainning.h"

#include "Classes/app/LocalUtil.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/framework/PlioCommand.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/SceneFileNode.h"
#include "engine/scene/TimelineManager.h"

namespace {

// Runs the quiz as a chain of scheduled callbacks over the rules held in Progress.
// initWithConfigFile settles the rules, asset names and sounds; onEnter then calls initData, which
// finds the cards and hands over to initQnA for the first question. A lifted finger locks the
// answer and schedules checkAnswer. A wrong card leads to playWrongMotion, which reopens the same
// question, while a right one advances Progress and schedules initQnA, showOneMore or the game
// end. Two flags gate the touches: inputOpen admits a new press, and answerLocked shuts out all
// touch handling from the lift until the question reopens or the next one is dealt.
const char* const kTag = "games";
const char* const kMainScenePattern = "game/game_03_trainning/game_03_bg_%02d.ccbi";
const char* const kNumberScenePattern = "game/game_03_trainning/game_03_type%d.ccbi";
const char* const kDigitPattern = "game/game_03_trainning/minigame_number/%d.png";
const char* const kSkinPattern = "game/game_03_trainning/minigame_card/%d.png";
const char* const kQuestionDir = "sound/game_03/question";
const char* const kNumberDir = "sound/game_number";
const char* const kRightCardTag = "answer_right";
const char* const kWrongCardTag = "answer_wrong";
// Seconds a card waits after a release or a wrong answer when its file gives no timeline.
constexpr float kFallbackCardWait = 0.5f;

// The node that carries a card's or an effect's timelines: the node itself, or the root of the
// file it embeds.
engine::Node* timelineNodeOf(engine::Node* node) {
    // The node's own timeline manager wins over an embedded file, so a SceneFileNode that carries
    // one is returned as it is. A node with neither comes back unchanged, and null stays null.
    if (!node) return nullptr;
    if (dynamic_cast<engine::TimelineManager*>(node->getUserObject())) return node;
    if (auto* file = dynamic_cast<engine::SceneFileNode*>(node)) return file->getFileRoot();
    return node;
}

// Gives the wait before the callback that follows an animation. A null node, a missing manager or
// a zero-length timeline yields kFallbackCardWait, so the result is above zero and the quiz still
// moves on when an animation is absent.
float autoPlayLength(engine::Node* node) {
    engine::Node* owner = timelineNodeOf(node);
    auto* manager =
        owner ? dynamic_cast<engine::TimelineManager*>(owner->getUserObject()) : nullptr;
    const float length = manager ? manager->getAutoPlayTimelineDuration() : 0.f;
    return length > 0.f ? length : kFallbackCardWait;
}

void play(engine::Node* card, const std::string& timeline) {
    if (card) PlioUtil::runAnimationForSequenceName(timelineNodeOf(card), timeline);
}

void setPicture(engine::Sprite* sprite, const std::string& file) {
    if (!sprite) return;
    // The texture is checked before the sprite is touched, so a missing file leaves the old
    // picture in place. The rectangle is then set to the new texture's full size, because digits,
    // skins and titles may differ in size from what the sprite showed before.
    engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(file);
    if (!texture) {
        ENGINE_LOGE(kTag, "no picture %s", file.c_str());
        return;
    }
    sprite->setTexture(texture);
    sprite->setTextureRect(engine::Rect(engine::Vec2(), texture->getContentSize()));
}

// Adapts the app's generator to trainning::UniformDraw, which works in double while the scale is
// passed on here as a float.
double uniform(double x) {
    return PlioUtil::random_raw(static_cast<float>(x));
}

}  // namespace

// ---- Creation --------------------------------------------------------------------------------

Game_Trainning* Game_Trainning::create(int table) {
    auto* game = new Game_Trainning();
    // Autorelease comes before initialisation, so an instance that fails to initialise is freed by
    // the pool and needs no delete on the null path.
    game->autorelease();
    return game->initWithConfigFile(table) ? game : nullptr;
}

Game_Trainning::~Game_Trainning() {
    // The scheduled lambdas capture this without keeping the scene alive, so none may be left to
    // run after destruction.
    unscheduleAllCallbacks();
}

std::string Game_Trainning::localeFolder() {
    // This locale picks recordings and pictures but not the number of questions:
    // initWithConfigFile passes the current language code straight to multiplierLimitFor, so
    // custom_locale does not change the limit.
    const std::string locale = MoxGameProperty::sharedInstance()->getString(
        "custom_locale", PlioUtil::getCurrentLanguageCode());
    return GameBase::soundLocaleFolder(locale, LocalUtil::isChineseStore());
}

bool Game_Trainning::initWithConfigFile(int table) {
    if (!GameBase::initWithConfigFile(GameKind::Trainning, table)) return false;
    // Progress, and below it oneMoreVoice, must be set before the sound calls, because quizEffects
    // builds its list from both.
    progress = trainning::Progress(
        table, trainning::multiplierLimitFor(PlioUtil::getCurrentLanguageCode()));
    // Even tables use background 1 and odd ones background 2: table 4 gives 4 % 2 + 1 = 1, table 7
    // gives 2.
    mainSceneFile = strutil::format(kMainScenePattern, table % 2 + 1);
    bgmFile = kBgm;
    const std::string folder = localeFolder();
    oneMoreSceneFile = trainning::oneMoreSceneFileFor(folder);
    oneMoreVoice = trainning::oneMoreVoiceFor(folder);
    unloadSound();
    preloadSound();
    return true;
}

void Game_Trainning::onEnter() {
    GameBase::onEnter();
    initData();
}

// ---- Questions -------------------------------------------------------------------------------

void Game_Trainning::initData() {
    // A new entry starts the quiz again from its first question.
    progress = trainning::Progress(tableNumber, progress.multiplierLimit());
    // The rest of the method depends on this root. Returning here leaves inputOpen as it was, and
    // no question is scheduled.
    engine::Node* root = getMainRootNode();
    if (!root) {
        ENGINE_LOGE(kTag, "the quiz has no scene to play in");
        return;
    }
    // Even tables share one background scene, so its title picture has to be swapped for the
    // table's own.
    if (tableNumber % 2 == 0) {
        setPicture(dynamic_cast<engine::Sprite*>(PlioUtil::findFirstChildByTag(root, "title")),
                   trainning::titlePictureFor(localeFolder(), tableNumber));
    }
    if (auto* times =
            dynamic_cast<engine::Label*>(PlioUtil::findFirstChildByTag(root, "txtTimes"))) {
        times->setString(strutil::format("%d", tableNumber));
    }
    bool complete = true;
    for (int k = 0; k < trainning::kCardCount; ++k) {
        engine::Node* card = PlioUtil::findFirstChildByTag(root, strutil::format("card%d", k + 1));
        engine::Node* effect =
            PlioUtil::findFirstChildByTag(root, strutil::format("effect%d", k + 1));
        cardNodes[k] = card;
        effectNodes[k] = effect;
        // A missing card gets an empty rectangle and the loop carries on, so the arrays hold no
        // nodes or rectangles from an earlier entry.
        if (!card) {
            complete = false;
            cardRects[k] = engine::Rect();
            continue;
        }
        // The rectangle is centred on the card's position: a 100 by 150 card at (200, 300) gets
        // its origin at (150, 225). It is stored once per entry, so the area used for sliding and
        // lifting stays put while a card's animation moves or scales it.
        const engine::Size size = card->getContentSize();
        cardRects[k] =
            engine::Rect(card->getPosition() - engine::Vec2(size.width, size.height) * 0.5f, size);
        if (effect) effect->setVisible(false);
    }
    if (!complete) {
        // Without its three cards no question can be answered: the quiz stays closed.
        ENGINE_LOGE(kTag, "%s lacks a card; the quiz does not start", mainSceneFile.c_str());
        inputOpen = false;
        return;
    }
    initQnA();
}

void Game_Trainning::initQnA() {
    // Deals whatever question Progress currently points at and never advances it; checkAnswer has
    // already done that. Both stages therefore use this method unchanged.
    const int multiplier = progress.multiplier();
    scheduleOnce([this](float) { playQuestionSound(); }, "question_voice",
                 trainning::questionVoiceDelay(multiplier));
    if (auto* steps = dynamic_cast<engine::Label*>(
            PlioUtil::findFirstChildByTag(getMainRootNode(), "txtSteps"))) {
        steps->setString(strutil::format("%d", multiplier));
    }
    // Skins and values are drawn for all three cards before the first is filled, since fillCard
    // reads cardSkins and cardValues.
    cardSkins = trainning::drawSkins(uniform);
    const trainning::CardDeal deal = trainning::dealCards(
        trainning::drawValues(progress.product(), uniform), trainning::shuffleEngine());
    cardValues = deal.values;
    correctCard = deal.correctCard;
    for (int k = 0; k < trainning::kCardCount; ++k) {
        fillCard(k);
        play(cardNodes[k].get(), "default");
        // Each card says what it is, so scripts can answer without knowing the deal.
        if (engine::Node* card = cardNodes[k].get()) {
            // Both tags are removed first because the card nodes are reused between questions, and
            // a card that was right last time may be wrong now.
            card->removeStringTag(kRightCardTag);
            card->removeStringTag(kWrongCardTag);
            card->addStringTag(k + 1 == correctCard ? kRightCardTag : kWrongCardTag);
        }
    }
    // Touches are admitted last, once values, pictures and tags agree. Clearing answerLocked here
    // ends the lock that a right answer leaves in place through its effect and any one-more
    // prompt.
    inputOpen = true;
    selectedCard = nullptr;
    answerLocked = false;
}

void Game_Trainning::fillCard(int k) {
    engine::Node* card = cardNodes[k].get();
    if (!card) return;
    const int value = cardValues[k];
    // For 12 the digits are {2, 1}, so the two-digit scene is loaded, value1 shows 2.png and
    // value2 shows 1.png. The sprites are numbered from the units upwards, like the list.
    const std::vector<int> digits = trainning::digitsFromUnits(value);
    engine::Node* holder = PlioUtil::findFirstChildByTag(card, "card_value_type");
    engine::Node* number =
        loadSceneFile(strutil::format(kNumberScenePattern, static_cast<int>(digits.size())));
    if (holder) {
        // The previous question's number is a child of the same holder and would show behind the
        // new one if it stayed.
        holder->removeAllChildren();
        if (number) {
            for (size_t j = 0; j < digits.size(); ++j) {
                setPicture(dynamic_cast<engine::Sprite*>(PlioUtil::findFirstChildByTag(
                               number, strutil::format("value%d", static_cast<int>(j + 1)))),
                           strutil::format(kDigitPattern, digits[j]));
            }
            // The shift is added to the position the number scene comes with, which is a fresh
            // load for each fill, so shifts do not pile up from question to question.
            number->setPosition(number->getPositionX() + trainning::numberShiftOf(value),
                                number->getPositionY());
            holder->addChild(number);
        }
    } else {
        ENGINE_LOGE(kTag, "card %d has no place for its number", k + 1);
    }
    setPicture(dynamic_cast<engine::Sprite*>(PlioUtil::findFirstChildByTag(card, "card_skin_type")),
               strutil::format(kSkinPattern, cardSkins[k]));
}

engine::Node* Game_Trainning::getCardNode(int card) const {
    // Cards are numbered from 1 outside the arrays. Any other number, including the 0 that cardAt
    // returns and chosenCard starts with, gives null.
    return card >= 1 && card <= trainning::kCardCount ? cardNodes[card - 1].get() : nullptr;
}

// ---- Touches ---------------------------------------------------------------------------------

engine::Vec2 Game_Trainning::touchPoint(engine::Touch* touch) const {
    // Touches are compared with the cards in the main root's space. Without a root the raw
    // location is used.
    engine::Node* root = getMainRootNode();
    return root ? root->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
}

int Game_Trainning::cardAt(const engine::Vec2& point) const {
    for (int k = 0; k < trainning::kCardCount; ++k) {
        if (cardNodes[k] && cardRects[k].containsPoint(point)) return k + 1;
    }
    return 0;
}

void Game_Trainning::selectCard(int card) {
    engine::Node* node = getCardNode(card);
    // A finger resting on one card can report many moves; stopping here keeps them from restarting
    // the animation and the button sound.
    if (!node || node == selectedCard) return;
    selectedCard = node;
    for (int k = 1; k <= trainning::kCardCount; ++k) {
        play(getCardNode(k), k == card ? "touch_on" : "default");
    }
    PlioSoundManager::playEffect(kButtonSound);
}

bool Game_Trainning::onTouchBegan(engine::Touch* touch) {
    if (!inputOpen || answerLocked || !touch) return false;
    // Closing the input at once means a second finger is refused while the first is down. The
    // touch is claimed even when it lands beside the cards, so the finger can still slide onto
    // one.
    inputOpen = false;
    const engine::Vec2 point = touchPoint(touch);
    for (int k = 1; k <= trainning::kCardCount; ++k) {
        engine::Node* card = getCardNode(k);
        // The press is tested against the card's current bounding box, whereas moves and lifts go
        // through cardAt and the stored rectangles.
        if (card && card->getBoundingBox().containsPoint(point)) {
            selectedCard = card;
            PlioSoundManager::playEffect(kButtonSound);
            play(card, "touch_on");
            break;
        }
    }
    return true;
}

void Game_Trainning::onTouchMoved(engine::Touch* touch) {
    if (answerLocked || !touch) return;
    const int card = cardAt(touchPoint(touch));
    // Sliding into a gap changes nothing, so the last card stays lit until the finger reaches
    // another card or lifts.
    if (card != 0) selectCard(card);
}

void Game_Trainning::onTouchEnded(engine::Touch* touch) {
    if (answerLocked || !touch) return;
    const int card = cardAt(touchPoint(touch));
    // Lifting away from the cards withdraws the choice: the lit card goes back to its default look
    // and the same question takes another press.
    if (card == 0) {
        if (selectedCard) play(selectedCard, "default");
        selectedCard = nullptr;
        inputOpen = true;
        return;
    }
    engine::Node* node = getCardNode(card);
    // A slide the moves did not report still leaves one card lit: the one answered with.
    if (selectedCard && selectedCard != node) play(selectedCard, "default");
    chosenCard = card;
    selectedCard = node;
    // From here until checkAnswer has run its course no touch can alter chosenCard, which the
    // delayed callbacks read again.
    answerLocked = true;
    play(node, "touch_off");
    scheduleOnce([this](float) { checkAnswer(); }, "check_answer", autoPlayLength(node));
}

void Game_Trainning::onTouchCancelled(engine::Touch* touch) {
    // A touch the system took away answers nothing; the question waits for the next press.
    if (answerLocked || !touch) return;
    if (selectedCard) play(selectedCard, "default");
    selectedCard = nullptr;
    inputOpen = true;
}

// ---- Judging ---------------------------------------------------------------------------------

void Game_Trainning::checkAnswer() {
    // Runs after the release animation. chosenCard is 1 to 3 here, because onTouchEnded schedules
    // this only for a card it found.
    engine::Node* card = getCardNode(chosenCard);
    if (chosenCard != correctCard) {
        PlioSoundManager::playEffect(kIncorrectSound);
        play(card, strutil::format("end%d", PlioUtil::random_int(2) + 1));
        // Progress is left alone on a wrong answer, so the question, the values and the card order
        // stay the same for the next try.
        scheduleOnce([this](float) { playWrongMotion(); }, "wrong_motion", autoPlayLength(card));
        return;
    }
    ++correctAnswerCount;
    // A number is spoken only for the right card, whose value is the product. That is why
    // quizEffects can list the products alone and leave out the wrong numbers.
    PlioSoundManager::playEffect(numberVoicePath(cardValues[chosenCard - 1]));
    play(card, "default");
    shownEffect = effectNodes[chosenCard - 1];
    if (shownEffect) shownEffect->setVisible(true);
    // Two timers start on a right answer: this one ends the card's effect, and the one chosen
    // below brings on what follows. The first lasts as long as the effect's timeline, the second
    // is a fixed delay for the step.
    scheduleOnce([this](float) { playCorrectMotion(); }, "correct_motion",
                 autoPlayLength(shownEffect.get()));

    // This call moves the quiz on, so it must happen exactly once per right answer. Afterwards
    // progress already describes the next question, not the one just answered.
    const trainning::Step step = progress.answeredRight(trainning::shuffleEngine());
    const float delay = trainning::Progress::delayOf(step);
    switch (step) {
        case trainning::Step::NextQuestion:
        case trainning::Step::NextOneMoreQuestion:
            scheduleOnce([this](float) { initQnA(); }, "next_question", delay);
            break;
        case trainning::Step::OneMore:
            scheduleOnce([this](float) { showOneMore(); }, "one_more", delay);
            break;
        case trainning::Step::GameEnd:
            runAction(
                engine::Sequence::create({engine::DelayTime::create(delay),
                                          PlioCommandAction::create(this, "@gameend()", this)}));
            break;
    }
}

void Game_Trainning::playWrongMotion() {
    // Reopens the question without dealing again, which is why initQnA is not called here.
    play(getCardNode(chosenCard), "default");
    answerLocked = false;
    inputOpen = true;
}

void Game_Trainning::playCorrectMotion() {
    PlioSoundManager::playEffect(kCorrectSound);
    if (!shownEffect) return;
    // Hiding alone would leave the timeline running unseen. Actions are stopped on the effect node
    // and also on the embedded file's root, where its timeline may be playing.
    shownEffect->setVisible(false);
    shownEffect->stopAllActions();
    if (engine::Node* owner = timelineNodeOf(shownEffect.get())) owner->stopAllActions();
}

// ---- One more --------------------------------------------------------------------------------

void Game_Trainning::showOneMore() {
    // Progress entered the one-more stage before this was scheduled, and answerLocked is still
    // set, so touches on the cards behind the prompt are ignored.
    PlioSoundManager::playEffect(oneMoreVoice);
    oneMoreNode = addSceneFile(oneMoreSceneFile, 2);
    auto* manager = oneMoreNode
                        ? dynamic_cast<engine::TimelineManager*>(oneMoreNode->getUserObject())
                        : nullptr;
    if (!manager) {
        // No prompt to show: the child goes straight on to the five questions.
        ENGINE_LOGE(kTag, "no one-more prompt in %s", oneMoreSceneFile.c_str());
        scheduleOnce([this](float) { hideOneMore(); }, "hide_one_more", 0.f);
        return;
    }
    manager->runAutoPlayTimeline();
    // The prompt stays for four times its timeline's length; a timeline of 1.5 seconds keeps it up
    // for 6.
    scheduleOnce([this](float) { hideOneMore(); }, "hide_one_more",
                 4.f * manager->getAutoPlayTimelineDuration());
}

void Game_Trainning::hideOneMore() {
    // Also reached when the prompt could not be loaded, hence the null check. The reference is
    // dropped before the next question, which is the first of the shuffled products.
    if (oneMoreNode) PlioUtil::runAnimationForSequenceName(oneMoreNode.get(), "end", true);
    oneMoreNode = nullptr;
    scheduleOnce([this](float) { initQnA(); }, "next_question", 0.f);
}

// ---- Sounds ----------------------------------------------------------------------------------

std::string Game_Trainning::questionVoicePath(int multiplier) const {
    // Table 3 with multiplier 7 gives the file name 3x7.wav, which the base class places in a
    // language folder under kQuestionDir.
    return soundLocalePath(kQuestionDir, strutil::format("%dx%d.wav", tableNumber, multiplier));
}

std::string Game_Trainning::numberVoicePath(int value) {
    const std::string folder = trainning::numberVoiceFolder(localeFolder());
    const std::string file = strutil::format("%d.wav", value);
    // The value 21 gives sound/game_number/21.wav without a folder and
    // sound/game_number/ja_trainning/21.wav for the folder "ja".
    return folder.empty() ? std::string(kNumberDir) + "/" + file
                          : std::string(kNumberDir) + "/" + folder + "/" + file;
}

void Game_Trainning::playQuestionSound() {
    PlioSoundManager::playEffect(questionVoicePath(progress.multiplier()));
}

std::vector<std::string> Game_Trainning::quizEffects() const {
    std::vector<std::string> effects;
    // Lists a question and a product for each multiplier plus four fixed sounds: 28 paths for a
    // limit of 13, 22 for a limit of 10. The music is not included; preloadSound loads it
    // separately and unloadSound leaves it alone.
    for (int i = 1; i < progress.multiplierLimit(); ++i) {
        effects.push_back(questionVoicePath(i));
        effects.push_back(numberVoicePath(tableNumber * i));
    }
    effects.insert(effects.end(), {kButtonSound, kCorrectSound, kIncorrectSound, oneMoreVoice});
    return effects;
}

void Game_Trainning::preloadSound() {
    PlioSoundManager::preloadBackgroundMusic(kBgm);
    for (const std::string& effect : quizEffects())
        PlioSoundManager::preloadEffect(effect);
}

void Game_Trainning::unloadSound() {
    for (const std::string& effect : quizEffects())
        PlioSoundManager::unloadEffect(effect);
}

// ---- Analytics -------------------------------------------------------------------------------

void Game_Trainning::sendLog(const std::string& lastAct) {
    // The name is set first so that it is in place when the base method runs.
    gameName = "game_trainning";
    GameBase::sendLog(lastAct);
}
