// The tracing game: the table's figure lies on a drum, and a finger that follows a segment's
// path reveals that segment's coloured line under a brush; each finished segment says its product.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Classes/games/DrawPathFile.h"
#include "Classes/games/GameBase.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"

namespace engine {
class Label;
}  // namespace engine

class Game_Draw : public GameBase {
public:
    static constexpr int kMaxSegments = DrawPathFile::kMaxSegments;
    // A move shorter than this is queued as it is; a longer one is cut into steps of it.
    static constexpr float kStepLength = 5.f;
    // A touch point counts for a path point inside the square of this side round it.
    static constexpr float kSquareSide = 40.f;
    // A segment is finished once this many path points or fewer are left.
    static constexpr int kStraightTail = 12;
    static constexpr int kCurveTail = 5;
    static constexpr float kDrawNodeShiftX = 158.f;
    static constexpr float kDrawNodeShiftY = -20.f;
    static constexpr const char* kBgmFile = "sound/game_02/game_02_bgm.mp3";
    static constexpr const char* kDrawSound = "sound/game_02/game_02_effect_draw.wav";
    static constexpr const char* kParticleFile = "game/effect/01/01_writing_particle.ccbi";
    static constexpr const char* kSpecialFile = "game/effect/01/01_effect_special.ccbi";
    static constexpr const char* kBrushFile = "game/game_02_draw/img/brush.png";
    static constexpr const char* kQueueKey = "onUpdatePendingDraws";

    // None when the table is out of range or the scene cannot be made.
    static Game_Draw* create(int table);
    // Whether p lies in the kSquareSide square centred on centre (edges included).
    static bool isInSquare(const engine::Vec2& p, const engine::Vec2& centre);

    Game_Draw() = default;
    ~Game_Draw() override;
    const char* getClassName() const override { return "Game_Draw"; }

    bool init() override;
    using GameBase::initWithConfigFile;
    virtual bool initWithConfigFile(int table);

    void initDrawInfo();
    void initDrawLayer();
    // Traces one queued point against the current segment.
    void drawLine(const engine::Vec2& p);
    void onUpdatePendingDraws(float dt);
    void showBalloon();
    void showStartGuide();
    void showEnd();
    void restartDraw();
    void playStartSound();
    void playNumberSound();
    void preloadSound();
    void unloadSound();

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    // These replace the scene's touchable-node dispatch: every touch is a stroke on the drum
    // or a tap on the table's picture (the game menu's items take their own touches first).
    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;
    void sendLog(const std::string& lastAct) override;

    // ---- State, for tests and tools ----------------------------------------------------------
    bool isCurveMode() const { return figure.curveMode; }
    const std::vector<engine::Vec2>& getPositions() const { return figure.positions; }
    const std::vector<DrawInfo>& getDrawInfos() const { return figure.drawInfos; }
    int getLineTypeNum() const { return figure.lineTypeNum; }
    int getPatternNum() const { return figure.patternNum; }
    int getGuideNum() const { return figure.guideNum; }
    int getSegmentIndex() const { return segmentIndex; }
    bool isDrawEnabled() const { return drawEnabled; }
    bool isSegmentStarted() const { return segmentStarted; }
    bool isDrawEnded() const { return gameEnded; }
    bool isDrawSoundLooping() const { return drawSoundLooping; }
    bool isTouching() const { return touching; }
    int getBalloonValue() const { return balloonValue; }
    const std::deque<engine::Vec2>& getPendingPoints() const { return pendingPoints; }
    const std::deque<engine::Vec2>& getCurrentPath() const { return currentPath; }
    engine::Vec2 getDrumCentre() const { return drumCentre; }
    engine::Node* getDrawNode() const { return drawNode; }
    engine::Node* getNumbersShown() const { return numbersShown.get(); }
    engine::Node* getEffectsLayer() const { return effectsLayer.get(); }
    engine::RenderTexture* getCanvasTexture() const { return canvasTexture.get(); }
    engine::RenderTexture* getMaskTexture() const { return maskTexture.get(); }
    // The picture number of a segment: the step pictures repeat every lineTypeNum segments.
    int pictureOf(int segment) const;
    // Inks the front point of the current path and takes it off: the three render-target
    // passes of one stamp (the benchmark times this alone).
    void stampFront();

private:
    int tailLength() const { return figure.curveMode ? kCurveTail : kStraightTail; }
    // Puts a touch point into drawNode space and queues it (or the steps towards it).
    void queueTouchPoint(const engine::Vec2& p);
    bool isNearPath(const engine::Vec2& p) const;
    void finishSegment(const engine::Vec2& p);
    void renderMask();
    void setGuidesVisible(int picture, bool visible, int zOrder);
    engine::Node* numbersNode(engine::Node* numbers, const std::string& tag) const;
    // Loads an effect file at a place of the drum; it goes when its timeline has played.
    void playEffect(const char* file, const engine::Vec2& at);
    void stopDrawLoop();

    // From the path file.
    DrawFigure figure;
    int maxSegments = kMaxSegments;

    // Found in the main scene file (owned by it).
    engine::Node* drawNode = nullptr;
    engine::Node* characterNode = nullptr;
    engine::Sprite* timesSprite = nullptr;
    engine::Node* balloonNode = nullptr;
    engine::Label* balloonLabel = nullptr;
    // Loaded; held too, since leaving the stage empties the scene.
    engine::RefPtr<engine::Node> drumSprite;
    engine::RefPtr<engine::Node> drawSheet;
    engine::RefPtr<engine::Node> numbersShown;
    engine::RefPtr<engine::Node> numbersSource;
    engine::RefPtr<engine::Node> effectsLayer;
    engine::RefPtr<engine::RenderTexture> canvasTexture;
    engine::RefPtr<engine::RenderTexture> scratchTexture;
    engine::RefPtr<engine::RenderTexture> maskTexture;
    engine::RefPtr<engine::Sprite> brushSprite;
    engine::RefPtr<engine::Sprite> maskSprite;
    engine::RefPtr<engine::Node> stepSprite;
    engine::Vec2 drumCentre;
    engine::Vec2 stepPosition;

    engine::Vec2 lastPoint;
    std::deque<engine::Vec2> pendingPoints;
    std::deque<engine::Vec2> currentPath;
    int segmentIndex = 0;
    bool drawEnabled = false;
    bool segmentStarted = false;
    bool gameEnded = false;
    bool drawSoundLooping = false;
    bool touching = false;
    int balloonValue = 0;
    unsigned drawSoundId = 0;  // meaningful while drawSoundLooping
};
