// The scene every mini-game derives from: creating a game by kind and table, the game menu and
// its arrows, the end overlay with its cheer, "pop" decorations and one analytics event per play.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Classes/framework/PlioScene.h"

// The kinds createGame takes (plain ints, as the main menu's commands pass them).
namespace GameKind {
constexpr int Bubble = 1;
constexpr int Draw = 2;
constexpr int Trainning = 3;
}  // namespace GameKind

class GameBase : public PlioScene {
public:
    static constexpr int kFirstTable = 2;
    static constexpr int kLastTable = 9;
    static constexpr float kDesignWidth = 1024.f;
    static constexpr float kSlideSeconds = 0.6f;
    static constexpr float kHomeFadeSeconds = 0.3f;
    static constexpr float kArrowFadeSeconds = 1.f;
    // After the last table's game the app goes home by itself this long after the end.
    static constexpr float kLastTableReturnSeconds = 5.f;
    static constexpr float kOrbeoShift = 30.f;
    static constexpr const char* kMenuFile = "game/gameui/game_menu.ccbi";
    static constexpr const char* kMenuTag = "game_menu";
    static constexpr const char* kButtonSound = "sound/main/main_sound_btn.wav";

    // The game of that kind for that table, or none for an unknown kind or a game that could
    // not be made (the caller then keeps its scene). Autoreleased.
    static GameBase* createGame(int kind, int table);

    // ---- Rules shared with the other screens -----------------------------------------------
    // The language folder spoken sounds come from for a display language: in a Chinese-store
    // build only "zh" has one, elsewhere "ko", "zh" and "ja" do; empty means the plain folder.
    static std::string soundLocaleFolder(const std::string& locale, bool chineseStore);
    // dir + "/" [+ folder + "/"] + file, the folder from the stored display language.
    static std::string soundLocalePath(const std::string& dir, const std::string& file);
    // The arrows' tables: 0 where the row of tables ends.
    static int prevTableOf(int table) { return table >= 3 ? table - 1 : 0; }
    static int nextTableOf(int table) { return table <= 8 ? table + 1 : 0; }
    // How many end cheers there are for the running language: three in Korean, four otherwise.
    static int endSoundCount(const std::string& languageCode);
    // The analytics counter's key for an event name; empty for a name that sends nothing.
    static std::string counterKeyOf(const std::string& gameName);

    GameBase() = default;
    ~GameBase() override;
    const char* getClassName() const override { return "GameBase"; }

    // Own operations, in this order; each game adds its initWithConfigFile(table) after them.
    virtual bool initWithConfigFile(int kind, int table);
    virtual void onClickHomeSceneBtn(engine::Ref* sender);
    virtual void onClickPrevGameBtn(engine::Ref* sender);
    virtual void onClickNextGameBtn(engine::Ref* sender);
    // The play's one event; the games set gameName and call this.
    virtual void sendLog(const std::string& lastAct);

    void addGameMenu(bool atEnd);
    // The part of the window the letterbox bars leave visible (the whole window without them).
    static engine::Rect visibleArea();
    void removeGameMenu();

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void keyBackClicked() override;
    engine::Node* loadSceneFile(const std::string& file) override;
    engine::MenuHandler onResolveMenuSelector(engine::Ref* target, const std::string& selectorName,
                                              engine::Node* item) override;
    void runPlioCommand(PlioCommand* command) override;
    void onTouchDownEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;

    int getGameKind() const { return gameKind; }
    int getTableNumber() const { return tableNumber; }
    int getPrevTable() const { return prevTable; }
    int getNextTable() const { return nextTable; }
    const std::string& getMainSceneFileName() const { return mainSceneFile; }
    const std::string& getBgmFile() const { return bgmFile; }
    const std::string& getGameEndSceneFile() const { return gameEndSceneFile; }
    const std::string& getGameName() const { return gameName; }
    bool isLogSent() const { return logSent; }
    bool isGameEnded() const { return gameEnded; }
    int getBubbleClickCount() const { return bubbleClickCount; }
    int getDrawLineCount() const { return drawLineCount; }
    int getCorrectAnswerCount() const { return correctAnswerCount; }
    double getStartTime() const { return startTime; }

protected:
    // The menu's named node, found once per build of the menu; none when the file lacks it.
    engine::Node* findMenuNode(const char* tag) const;

    int gameKind = 0;
    int tableNumber = 0;
    int prevTable = 0;
    int nextTable = 0;
    std::string mainSceneFile;
    std::string bgmFile;
    std::string gameEndSceneFile;
    double startTime = 0.0;
    int bubbleClickCount = 0;
    int drawLineCount = 0;
    int correctAnswerCount = 0;
    std::string gameName;
    bool logSent = false;

private:
    void gameEnd();
    // Replaces this scene by the same game of another table, sliding in from the left (-1) or
    // the right (+1); false, leaving the scene, when that game cannot be made.
    bool slideToTable(int table, int side);

    bool gameEnded = false;
    // Going home or to another table started: further navigation waits for the scene to go.
    bool leaving = false;
};
