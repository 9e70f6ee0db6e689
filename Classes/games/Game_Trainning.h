// The card quiz of a table: each multiplier in turn, then five products shuffled; the child
// presses a card, may slide to another and answers by lifting the finger on it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Classes/games/GameBase.h"
#include "Classes/games/TrainningRules.h"
#include "engine/base/RefPtr.h"

class Game_Trainning : public GameBase {
public:
    static constexpr const char* kButtonSound = "sound/game_03/game_03_answer_button.wav";
    static constexpr const char* kCorrectSound = "sound/game_03/game_03_answer_correct.wav";
    static constexpr const char* kIncorrectSound = "sound/game_03/game_03_answer_incorrect.wav";
    static constexpr const char* kBgm = "sound/game_03/game_03_bgm.mp3";

    // None when the table is not 2 to 9 or the scene cannot be made. Autoreleased.
    static Game_Trainning* create(int table);

    Game_Trainning() = default;
    ~Game_Trainning() override;
    const char* getClassName() const override { return "Game_Trainning"; }

    using GameBase::initWithConfigFile;
    virtual bool initWithConfigFile(int table);

    void onEnter() override;
    void sendLog(const std::string& lastAct) override;

    // The quiz takes the touches itself: the scene's touchable nodes play no part here.
    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;

    void initData();
    void initQnA();
    void checkAnswer();
    void playQuestionSound();
    void playCorrectMotion();
    void playWrongMotion();
    void showOneMore();
    void hideOneMore();
    void preloadSound();
    void unloadSound();

    // ---- For tests and scripts ---------------------------------------------------------------
    int getMultiplierLimit() const { return progress.multiplierLimit(); }
    int getQuestionIndex() const { return progress.questionIndex(); }
    int getMultiplier() const { return progress.multiplier(); }
    bool isOneMoreStage() const { return progress.isOneMoreStage(); }
    const std::vector<int>& getProducts() const { return progress.products(); }
    const std::array<int, trainning::kCardCount>& getCardValues() const { return cardValues; }
    const std::array<int, trainning::kCardCount>& getCardSkins() const { return cardSkins; }
    int getCorrectCard() const { return correctCard; }
    int getChosenCard() const { return chosenCard; }
    engine::Node* getCardNode(int card) const;
    engine::Node* getSelectedCard() const { return selectedCard; }
    bool isInputOpen() const { return inputOpen; }
    bool isAnswerLocked() const { return answerLocked; }
    const std::string& getOneMoreSceneFile() const { return oneMoreSceneFile; }
    // The language folder of the quiz's spoken sounds and pictures ("" for the plain ones).
    static std::string localeFolder();
    // The spoken card number (Japanese from the quiz's own recordings) and question.
    static std::string numberVoicePath(int value);
    std::string questionVoicePath(int multiplier) const;

private:
    // 1..3 for the first card whose touch rectangle holds the point, 0 for none.
    int cardAt(const engine::Vec2& point) const;
    engine::Vec2 touchPoint(engine::Touch* touch) const;
    void selectCard(int card);
    void fillCard(int card);
    // Every effect the quiz of this table plays, for preloading and unloading together.
    std::vector<std::string> quizEffects() const;

    trainning::Progress progress{2, 13};
    std::array<engine::RefPtr<engine::Node>, trainning::kCardCount> cardNodes;
    std::array<engine::Rect, trainning::kCardCount> cardRects;
    std::array<engine::RefPtr<engine::Node>, trainning::kCardCount> effectNodes;
    std::array<int, trainning::kCardCount> cardValues{};
    std::array<int, trainning::kCardCount> cardSkins{};
    int correctCard = 1;
    int chosenCard = 0;
    engine::Node* selectedCard = nullptr;  // one of cardNodes
    bool inputOpen = false;
    bool answerLocked = false;
    std::string oneMoreSceneFile;
    engine::RefPtr<engine::Node> oneMoreNode;
    engine::RefPtr<engine::Node> shownEffect;
    std::string oneMoreVoice;
};
