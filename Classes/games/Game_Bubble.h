// The bubble game: the table's products rise as bubbles among character fillers, and a touch
// pops one and says its number. Bubbles and effects are pooled so launches never load files.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Classes/games/GameBase.h"
#include "engine/actions/Action.h"
#include "engine/base/RefPtr.h"

// One planned bubble.
struct BubbleItemData {
    int value = 0;       // the product shown; 0 for a filler
    int digitCount = 0;  // 1..3 for a number bubble; anything else (4..23) is a filler
    int charIndex = 0;   // a filler's character (1..20), chosen when it is launched

    bool isNumber() const { return digitCount >= 1 && digitCount <= 3; }
};

// The rise: straight up by `rise` over the duration while swinging sideways on a sine of the
// height, tilted with the swing. Each copy starts at a phase of its own.
class BubbleMoveAction : public engine::ActionInterval {
public:
    static BubbleMoveAction* create(float duration, float amplitude, float wavelength, float rise);
    bool init(float duration, float amplitude, float wavelength, float rise);
    BubbleMoveAction* clone() const override;
    BubbleMoveAction* reverse() const override;
    void startWithTarget(engine::Node* target) override;
    void update(float t) override;

    float getAmplitude() const { return amplitude; }
    float getWavelength() const { return wavelength; }
    float getRise() const { return rise; }
    float getPhase() const { return phase; }
    void setPhase(float value) { phase = value; }
    // The sideways swing at height y, -1..1.
    static float swing(float phase, float y, float wavelength);

private:
    engine::Vec2 startPosition;
    float amplitude = 0.f;
    float wavelength = 1.f;
    float rise = 0.f;
    float phase = 0.f;
};

class Game_Bubble : public GameBase {
public:
    static constexpr int kEffectPoolSize = 8;
    static constexpr int kCharacterCount = 20;
    static constexpr int kColourCount = 7;
    static constexpr float kFirstDelay = 1.f;
    static constexpr float kEndAfterLastSeconds = 2.f;
    static constexpr const char* kBubbleTag = "bubbleobj";
    static constexpr const char* kEffectTag = "effect";
    static constexpr const char* kInfoKey = "bubble_info_idx";
    static constexpr const char* kLauncherKey = "onBubbleCreate";

    // None when the table is out of range or the scene cannot be made.
    static Game_Bubble* create(int table);
    // 10 in Korean, Chinese and Japanese (nine numbers), 13 otherwise (twelve).
    static int multiplierLimitFor(const std::string& languageCode);
    // The play's plan for a table: each product followed by one or two fillers, and one or two
    // more before the first in the Vantel edition. Draws from PlioUtil's generator.
    static std::vector<BubbleItemData> makePlan(int table, int multiplierLimit, bool vantel);
    static int digitCountOf(int value) { return value < 10 ? 1 : value < 100 ? 2 : 3; }
    // The Vantel edition: its own launch pace and one more filler group.
    static bool isVantel();

    Game_Bubble() = default;
    ~Game_Bubble() override;
    const char* getClassName() const override { return "Game_Bubble"; }

    bool init() override;
    using GameBase::initWithConfigFile;
    virtual bool initWithConfigFile(int table);

    float getBubbleDelayTime();
    engine::Node* createBubble();
    engine::Node* createEffect();
    void onBubbleCreate(float dt);
    void preloadSound();
    void unloadSound();

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onTouchDownEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;
    void _pliocmd_removeself(PlioCommand* command) override;
    void sendLog(const std::string& lastAct) override;

    int getMultiplierLimit() const { return multiplierLimit; }
    const std::vector<BubbleItemData>& getBubbleInfos() const { return bubbleInfos; }
    int getCreatedCount() const { return createdCount; }
    float getSpawnElapsed() const { return spawnElapsed; }
    float getSpawnDelay() const { return spawnDelay; }
    engine::Node* getBubbleLayer() const { return bubbleLayer.get(); }
    engine::Node* getEffectLayer() const { return effectLayer.get(); }
    size_t getBubblePoolSize() const { return bubblePool.size(); }
    size_t getEffectPoolSize() const { return effectPool.size(); }
    bool isLauncherFinished() const { return launcherFinished; }

private:
    void launch(int entry);
    // The spoken sounds of the plan's numbers, through the sound-locale folders.
    std::vector<std::string> numberSounds() const;

    int multiplierLimit = 13;
    std::vector<BubbleItemData> bubbleInfos;
    int createdCount = 0;
    float spawnElapsed = 0.f;
    float spawnDelay = kFirstDelay;
    bool launcherFinished = false;
    // Children of the main root; held too, since leaving the stage empties the scene.
    engine::RefPtr<engine::Node> bubbleLayer;
    engine::RefPtr<engine::Node> effectLayer;
    // Idle nodes, which stay children of their layer, hidden.
    std::deque<engine::RefPtr<engine::Node>> bubblePool;
    std::vector<engine::RefPtr<engine::Node>> effectPool;
};
