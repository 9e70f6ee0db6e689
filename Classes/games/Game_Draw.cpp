// The tracing game: touches only queue points; each frame the queue is traced against the
// current segment's path, stamping the brush through the step picture's mask into the ink.
#include "Classes/games/Game_Draw.h"

#include <cmath>

#include "Classes/framework/PlioCommand.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/renderer/GL.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/TimelineManager.h"

namespace {

// Plays one round of tracing, segment by segment. Entering the stage loads the scene pieces, draws
// the first step picture into a mask and starts a per-frame queue callback; touches stay refused
// until the opening guide appears. Points then pass from the touch handlers through pendingPoints
// to drawLine, which eats the segment's path from its front and calls finishSegment once a short
// tail is left. That step announces the product, moves segmentIndex on and rebuilds the mask, or
// ends the game after the last segment. The flags drawEnabled, segmentStarted, touching and
// gameEnded tie the timers, touches and queue together.
const char* const kTag = "games";
const char* const kInstructionFile = "game_02_effect_%d.wav";

// Gives null both for a null node and for one whose user object is something else; playEffect then
// treats the effect as having no duration.
engine::TimelineManager* timelinesOf(engine::Node* node) {
    return node ? dynamic_cast<engine::TimelineManager*>(node->getUserObject()) : nullptr;
}

}  // namespace

Game_Draw* Game_Draw::create(int table) {
    return engine::createWith<Game_Draw>(
        [table](Game_Draw* game) { return game->initWithConfigFile(table); });
}

// The test is per axis, not a round distance: with a side of 40 and a centre of (100, 100), the
// corner (120, 80) counts and (121, 100) does not.
bool Game_Draw::isInSquare(const engine::Vec2& p, const engine::Vec2& centre) {
    const float half = kSquareSide * 0.5f;
    return std::fabs(p.x - centre.x) <= half && std::fabs(p.y - centre.y) <= half;
}

// The scheduled lambdas capture this, so none may outlive the object.
Game_Draw::~Game_Draw() {
    unscheduleAllCallbacks();
}

bool Game_Draw::init() {
    return GameBase::init();
}

bool Game_Draw::initWithConfigFile(int table) {
    if (!GameBase::initWithConfigFile(GameKind::Draw, table)) return false;
    maxSegments = kMaxSegments;
    // Two backgrounds alternate with the table: 7 gives 7 % 2 + 1 = 2, so game_02_bg_02, and 8
    // gives game_02_bg_01.
    mainSceneFile = strutil::format("game/game_02_draw/game_02_bg_%02d.ccbi", table % 2 + 1);
    bgmFile = kBgmFile;
    unloadSound();
    preloadSound();
    initDrawInfo();
    return true;
}

// Starts from a fresh DrawFigure so nothing of an earlier load stays. With no segments currentPath
// is empty, and drawLine's range check turns points away.
void Game_Draw::initDrawInfo() {
    figure = DrawFigure();
    DrawPathFile::load(strutil::format("config/draw_%d.txt", tableNumber), figure);
    std::vector<DrawInfo>& drawInfos = figure.drawInfos;
    // finishSegment finds the last segment from the size of this list, so cutting the list here
    // also moves the end of the game.
    if (drawInfos.size() > size_t(maxSegments)) drawInfos.resize(size_t(maxSegments));
    // Long moves are checked against the working copy before the first point is traced.
    currentPath = drawInfos.empty() ? std::deque<engine::Vec2>() : drawInfos.front().points;
}

// ---- Entering ----------------------------------------------------------------------------------

void Game_Draw::onEnter() {
    // The scene nodes are looked up anew on entering, since onExit forgets them.
    GameBase::onEnter();
    initDrawLayer();
}

void Game_Draw::onEnterTransitionDidFinish() {
    GameBase::onEnterTransitionDidFinish();
    // Half a second here and one more in playStartSound pass before showStartGuide sets
    // drawEnabled, so touches do not trace for about 1.5 seconds.
    scheduleOnce([this](float) { playStartSound(); }, "playStartSound", 0.5f);
}

void Game_Draw::onExit() {
    // A finger still down when the scene goes would leave the loop playing into the next one.
    stopDrawLoop();
    // The raw pointers below do not keep their nodes alive, unlike the RefPtr members, so they
    // must not be used once this call returns.
    GameBase::onExit();
    // The base empties the scene: the nodes found in the screen file may be gone now.
    drawNode = nullptr;
    characterNode = nullptr;
    timesSprite = nullptr;
    balloonNode = nullptr;
    balloonLabel = nullptr;
}

// Maps a segment to its 1-based picture. With lineTypeNum 3, segments 0, 1, 2, 3 give 1, 2, 3, 1.
// Adding lineTypeNum before the second remainder keeps negative input in range: -1 gives 3, which
// matters because finishSegment may ask for a segment before the first. Without repeating pictures
// the result is simply segment + 1.
int Game_Draw::pictureOf(int segment) const {
    if (figure.lineTypeNum <= 0) return segment + 1;
    return (segment % figure.lineTypeNum + figure.lineTypeNum) % figure.lineTypeNum + 1;
}

engine::Node* Game_Draw::numbersNode(engine::Node* numbers, const std::string& tag) const {
    return numbers ? PlioUtil::findFirstChildByTag(numbers, tag) : nullptr;
}

void Game_Draw::initDrawLayer() {
    engine::Node* root = getMainRootNode();
    drawNode = root ? PlioUtil::findFirstChildByTag(root, "draw") : nullptr;
    characterNode = root ? PlioUtil::findFirstChildByTag(root, "character") : nullptr;
    // A node of another type under this tag ends up as null, and the picture is then neither
    // retextured nor tappable.
    timesSprite = dynamic_cast<engine::Sprite*>(root ? PlioUtil::findFirstChildByTag(root, "times")
                                                     : nullptr);
    balloonNode = root ? PlioUtil::findFirstChildByTag(root, "balloon") : nullptr;
    balloonLabel = dynamic_cast<engine::Label*>(
        balloonNode ? PlioUtil::findFirstChildByTag(balloonNode, "txtValue") : nullptr);
    if (!drawNode) {
        ENGINE_LOGE(kTag, "%s has no draw node; nothing can be traced", mainSceneFile.c_str());
        return;
    }
    if (timesSprite) {
        const std::string file = strutil::format("game/game_02_draw/img/%dx.png", tableNumber);
        if (engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(file)) {
            timesSprite->setTexture(texture);
            // The rect is widened to the whole new image, whose size may differ from that of the
            // picture it replaces.
            const engine::Size size = texture->getContentSize();
            timesSprite->setTextureRect(engine::Rect(0.f, 0.f, size.width, size.height));
        }
    }

    drumSprite = loadSceneFile("game/game_02_draw/game_02_drum.ccbi");
    drawSheet = loadSceneFile("game/game_02_draw/game_02_draw.ccbi");
    const std::string numbersFile =
        strutil::format("game/game_02_draw/game_02_numbers_%d.ccbi", tableNumber);
    // Two copies of the same file: this one is added to the scene and shows guides and finished
    // lines, while numbersSource stays outside it and lends its step pictures to the mask. Showing
    // a picture for the mask therefore does not show it on the drum.
    numbersShown = loadSceneFile(numbersFile);
    numbersSource = loadSceneFile(numbersFile);
    effectsLayer = loadSceneFile("game/game_02_draw/game_02_numbers.ccbi");
    if (!drumSprite || !drawSheet || !numbersShown || !numbersSource || !effectsLayer) {
        ENGINE_LOGE(kTag, "the tracing game of table %d lacks a scene file", tableNumber);
        return;
    }

    const engine::Size drumSize = drumSprite->getContentSize();
    const int width = int(drumSize.width);
    const int height = int(drumSize.height);
    // Turns path coordinates into texture coordinates. Paths have their origin at the drum's
    // centre and textures at its corner, so on a 600 by 600 drum the path point (-100, 50) lands
    // on texture point (200, 350).
    drumCentre = engine::Vec2(drumSize.width * 0.5f, drumSize.height * 0.5f);
    // The three targets share the drum's size, so one position means the same pixel in each of
    // them.
    canvasTexture = engine::RenderTexture::create(width, height);
    scratchTexture = engine::RenderTexture::create(width, height);
    maskTexture = engine::RenderTexture::create(width, height);
    for (engine::RenderTexture* texture :
         {canvasTexture.get(), scratchTexture.get(), maskTexture.get()}) {
        if (!texture) continue;
        texture->getTexture()->setAntiAliasTexParameters();
        texture->getSprite()->setOpacityModifyRGB(true);
        texture->setPosition(drumCentre);
        texture->clear(0.f, 0.f, 0.f, 0.f);
    }
    if (canvasTexture) canvasTexture->setAnchorPoint(engine::Vec2(0.5f, 0.5f));

    // Moving drawNode does not disturb the tracing, because touches are converted into its own
    // space before they are compared with the path.
    drawNode->setPosition(drawNode->getPositionX() + kDrawNodeShiftX,
                          drawNode->getPositionY() + kDrawNodeShiftY);
    drawNode->addChild(drumSprite.get(), 0);
    if (canvasTexture) drawSheet->addChild(canvasTexture.get());
    drawNode->addChild(drawSheet.get(), 3);
    drawNode->addChild(numbersShown.get(), 1);
    drawNode->addChild(effectsLayer.get(), 4);

    brushSprite = engine::Sprite::create(kBrushFile);
    if (brushSprite) {
        brushSprite->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        // The result is brush + target * brush alpha. stampFront clears the scratch target first,
        // so the brush's own colour and alpha are what remain there for the mask pass.
        brushSprite->setBlendFunc(engine::BlendFunc{GL_ONE, GL_SRC_ALPHA});
    } else {
        ENGINE_LOGE(kTag, "no brush %s; strokes leave no ink", kBrushFile);
    }

    stepSprite = numbersNode(numbersSource.get(), strutil::format("step%d", pictureOf(0)));
    if (stepSprite) {
        stepSprite->setVisible(true);
        stepPosition = stepSprite->getPosition() + drumCentre;
    }
    renderMask();
    schedule([this](float dt) { onUpdatePendingDraws(dt); }, kQueueKey);
}

// Redraws the mask from stepSprite at stepPosition, so both must be set before the call. Without a
// step picture the mask stays transparent and stamps leave no ink.
void Game_Draw::renderMask() {
    if (!maskTexture) return;
    maskTexture->clear(0.f, 0.f, 0.f, 0.f);
    if (stepSprite) {
        // The picture keeps its place in the file, so a reused picture lands where it did.
        const engine::Vec2 filePosition = stepSprite->getPosition();
        maskTexture->begin();
        stepSprite->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        stepSprite->setPosition(stepPosition);
        maskTexture->renderNode(stepSprite.get());
        maskTexture->end();
        stepSprite->setPosition(filePosition);
    }
    maskSprite = engine::Sprite::createWithTexture(maskTexture->getTexture());
    if (!maskSprite) return;
    // Content drawn into a render texture is stored upside down compared with a loaded image, so
    // the sprite is flipped to line up with the drum.
    maskSprite->setFlippedY(true);
    // The result is mask * target alpha, and the brush's colour is dropped. Where the brush left
    // alpha 0.5, a mask value of 0.8 becomes 0.4; where either one is transparent, nothing
    // remains. The brush thus gives the shape and the step picture the colour.
    maskSprite->setBlendFunc(engine::BlendFunc{GL_DST_ALPHA, GL_ZERO});
    maskSprite->setPosition(drumCentre);
}

// ---- Start, balloon, end
// -------------------------------------------------------------------------

void Game_Draw::playStartSound() {
    PlioSoundManager::playEffect(
        soundLocalePath("sound/game_02", strutil::format(kInstructionFile, tableNumber)));
    scheduleOnce([this](float) { showStartGuide(); }, "showStartGuide", 1.f);
}

// Guides are named by picture and a number from 1 to guideNum; gaps in the file are skipped. The
// depth is applied only when showing, so it has no effect on a call that hides.
void Game_Draw::setGuidesVisible(int picture, bool visible, int zOrder) {
    for (int k = 1; k <= figure.guideNum; ++k) {
        engine::Node* guide =
            numbersNode(numbersShown.get(), strutil::format("guide%d_%d", picture, k));
        if (!guide) continue;
        guide->setVisible(visible);
        if (visible && guide->getParent()) guide->getParent()->reorderChild(guide, zOrder);
    }
}

// Opens the drum for touches. In the opening segment, index 0, segmentIndex + 1 equals
// pictureOf(0), which is 1.
void Game_Draw::showStartGuide() {
    drawEnabled = true;
    setGuidesVisible(segmentIndex + 1, true, 10 * segmentIndex);
}

void Game_Draw::showBalloon() {
    if (balloonLabel) balloonLabel->setString(strutil::format("%d", balloonValue));
    if (!balloonNode) return;
    balloonNode->setVisible(true);
    PlioUtil::runAnimationForSequenceName(balloonNode, "show");
}

void Game_Draw::playNumberSound() {
    PlioSoundManager::playEffect(
        soundLocalePath("sound/game_number", strutil::format("%d.wav", balloonValue)));
}

// Clearing segmentStarted lets the next point begin the new segment a little way in, as drawLine
// allows for a first point.
void Game_Draw::restartDraw() {
    segmentStarted = false;
    drawEnabled = true;
}

void Game_Draw::showEnd() {
    // The end command waits one second, by which time the balloon of the last segment, due after
    // 0.3 seconds, has been shown.
    runAction(engine::Sequence::create(
        {engine::DelayTime::create(1.f), PlioCommandAction::create(this, "@gameend()", this)}));
}

void Game_Draw::sendLog(const std::string& lastAct) {
    gameName = "game_draw";
    GameBase::sendLog(lastAct);
}

// ---- Sounds ------------------------------------------------------------------------------------

void Game_Draw::preloadSound() {
    PlioSoundManager::preloadBackgroundMusic(kBgmFile);
    PlioSoundManager::preloadEffect(kDrawSound);
    PlioSoundManager::preloadEffect(
        soundLocalePath("sound/game_02", strutil::format(kInstructionFile, tableNumber)));
    // These are the products finishSegment speaks for the first ten segments: for table 7 they run
    // from 7.wav to 70.wav.
    for (int k = 1; k <= 10; ++k) {
        PlioSoundManager::preloadEffect(
            soundLocalePath("sound/game_number", strutil::format("%d.wav", k * tableNumber)));
    }
}

// Must name the same effects as preloadSound; the background music is left out here.
void Game_Draw::unloadSound() {
    PlioSoundManager::unloadEffect(kDrawSound);
    PlioSoundManager::unloadEffect(
        soundLocalePath("sound/game_02", strutil::format(kInstructionFile, tableNumber)));
    for (int k = 1; k <= 10; ++k) {
        PlioSoundManager::unloadEffect(
            soundLocalePath("sound/game_number", strutil::format("%d.wav", k * tableNumber)));
    }
}

void Game_Draw::stopDrawLoop() {
    // drawSoundId means something only while the loop runs, so the flag guards it and a second
    // call does nothing.
    if (!drawSoundLooping) return;
    drawSoundLooping = false;
    PlioSoundManager::stopEffect(drawSoundId);
}

// ---- Touches -----------------------------------------------------------------------------------

bool Game_Draw::onTouchBegan(engine::Touch* touch) {
    if (!drawEnabled || gameEnded || !drawNode || !drumSprite) {
        touching = false;
        return false;
    }
    const engine::Vec2 p = drawNode->convertTouchToNodeSpace(touch);
    const engine::Size drum = drumSprite->getContentSize();
    // The drum's position is its centre, so half its size is taken off to reach the corner of the
    // hit area.
    const engine::Vec2 corner =
        drumSprite->getPosition() - engine::Vec2(drum.width * 0.5f, drum.height * 0.5f);
    if (engine::Rect(corner, drum).containsPoint(p)) {
        // Restarts the measuring point, so the first move is measured from this touch and not from
        // the end of the former stroke.
        lastPoint = p;
        pendingPoints.push_back(p);
        touching = true;
        return true;
    }
    touching = false;
    if (characterNode && timesSprite) {
        // The table's picture is tested in the character node's space, from its origin and with
        // the sprite's scale applied by hand.
        const engine::Vec2 c = characterNode->convertTouchToNodeSpace(touch);
        const engine::Size size = timesSprite->getContentSize();
        const engine::Rect picture(0.f, 0.f, size.width * timesSprite->getScaleX(),
                                   size.height * timesSprite->getScaleY());
        if (picture.containsPoint(c)) {
            PlioSoundManager::stopAllEffects();
            // The call above has silenced the drawing loop too. Leaving the flag set would keep
            // drawLine from starting a new loop.
            drawSoundLooping = false;
            PlioSoundManager::playEffect(
                soundLocalePath("sound/game_02", strutil::format(kInstructionFile, tableNumber)));
        }
    }
    return false;
}

// Only points still to be inked are looked at, since stampFront removes the others from
// currentPath.
bool Game_Draw::isNearPath(const engine::Vec2& p) const {
    for (const engine::Vec2& point : currentPath) {
        if (isInSquare(p, point)) return true;
    }
    return false;
}

// A short move is queued even off the path. A long one, at least kStepLength, gives n of 1 or
// more, so the division below is sound. For a distance of 23, n is 4 and the steps lie at 0, 5.75,
// 11.5 and 17.25 from the old point. The end itself is not queued; lastPoint stays at the last
// step kept, and the next move is measured from there.
void Game_Draw::queueTouchPoint(const engine::Vec2& p) {
    const float d = p.distance(lastPoint);
    if (d < kStepLength) {
        lastPoint = p;
        pendingPoints.push_back(p);
        return;
    }
    // The finger jumped: fill in steps, keeping only those near the path, so a stroke that
    // leaves the path does not drag the ink along with it.
    const int n = int(d / kStepLength);
    const engine::Vec2 from = lastPoint;
    const engine::Vec2 delta = (p - from) / float(n);
    for (int i = 0; i < n; ++i) {
        const engine::Vec2 q = from + delta * float(i);
        if (isNearPath(q)) {
            pendingPoints.push_back(q);
            lastPoint = q;
        }
    }
}

void Game_Draw::onTouchMoved(engine::Touch* touch) {
    if (!drawEnabled || gameEnded || !drawNode) {
        // While tracing is paused a moving finger counts as lifted, which lets the queue callback
        // end the loop sound.
        touching = false;
        return;
    }
    queueTouchPoint(drawNode->convertTouchToNodeSpace(touch));
    touching = true;
}

void Game_Draw::onTouchEnded(engine::Touch* touch) {
    if (gameEnded) {
        // The queue is no longer processed after the end: stop the loop of this stroke here.
        touching = false;
        stopDrawLoop();
        return;
    }
    if (!drawEnabled || !drawNode) {
        touching = false;
        return;
    }
    queueTouchPoint(drawNode->convertTouchToNodeSpace(touch));
    // Must be cleared before the call below: that call empties the queue at once, and finds the
    // loop due to stop only if touching is false.
    touching = false;
    onTouchCancelled(touch);
}

void Game_Draw::onTouchCancelled(engine::Touch* touch) {
    (void)touch;
    if (gameEnded) {
        touching = false;
        stopDrawLoop();
    }
    // Traces what is queued now instead of waiting for the next frame.
    onUpdatePendingDraws(0.f);
}

// ---- Tracing -----------------------------------------------------------------------------------

void Game_Draw::onUpdatePendingDraws(float dt) {
    (void)dt;
    if (gameEnded) {
        pendingPoints.clear();
        unschedule(kQueueKey);
        return;
    }
    while (!pendingPoints.empty()) {
        const engine::Vec2 p = pendingPoints.front();
        pendingPoints.pop_front();
        // Points met while tracing is off are dropped, not kept. finishSegment turns it off in the
        // middle of this loop, so the rest of the stroke does not run on into the next segment.
        if (drawEnabled) drawLine(p);
    }
    // The loop is cut and the sound played once more without looping, so the stroke closes with a
    // whole effect.
    if (!touching && drawSoundLooping) {
        stopDrawLoop();
        PlioSoundManager::playEffect(kDrawSound);
    }
}

void Game_Draw::stampFront() {
    if (currentPath.empty()) return;
    const engine::Vec2 point = currentPath.front();
    engine::Renderer* renderer = engine::Director::getInstance()->getRenderer();
    if (!renderer) renderer = engine::Renderer::active();
    // If a piece is missing only the ink is skipped. The point is still taken off below, so the
    // segment can be finished without it.
    if (renderer && brushSprite && maskSprite && scratchTexture && canvasTexture) {
        brushSprite->setPosition(point + drumCentre);
        // All three passes keep to the brush's square: nothing outside it changes, and a
        // software rasteriser then touches a few thousand pixels instead of the whole drum.
        const engine::Size brush = brushSprite->getContentSize();
        // The box has a margin of 1 on each side: a brush 64 wide centred at 200 gives 167 to 233.
        const engine::Rect box(point.x + drumCentre.x - brush.width * 0.5f - 1.f,
                               point.y + drumCentre.y - brush.height * 0.5f - 1.f,
                               brush.width + 2.f, brush.height + 2.f);
        scratchTexture->begin(*renderer);
        renderer->setScissorRect(box);
        // Wipes what the former stamp left inside the box. Remains elsewhere do no harm, because
        // the canvas pass below uses the same box.
        scratchTexture->clear(0.f, 0.f, 0.f, 0.f);
        scratchTexture->renderNode(brushSprite.get());
        scratchTexture->renderNode(maskSprite.get());
        scratchTexture->end();
        scratchTexture->setPosition(drumCentre);
        canvasTexture->begin(*renderer);
        renderer->setScissorRect(box);
        canvasTexture->renderNode(scratchTexture.get());
        canvasTexture->end();
    }
    currentPath.pop_front();
    // drawLine reloads currentPath from here for each point, so without this write the path would
    // not shrink.
    figure.drawInfos[size_t(segmentIndex)].points = currentPath;
}

// Handles one touch point, inking at most one path point once the segment has started. The tail is
// checked before inking: on a straight figure with 13 points left, a close touch brings it to 12,
// and the next point finishes the segment wherever it lies.
void Game_Draw::drawLine(const engine::Vec2& p) {
    // After the last segment segmentIndex equals the list's size, and further points end here.
    if (segmentIndex < 0 || size_t(segmentIndex) >= figure.drawInfos.size()) return;
    currentPath = figure.drawInfos[size_t(segmentIndex)].points;
    const int tail = tailLength();
    if (int(currentPath.size()) <= tail) {
        finishSegment(p);
        return;
    }
    // Copied because stampFront removes it, while the particle effect below still needs the place.
    const engine::Vec2 front = currentPath.front();
    if (!segmentStarted) {
        // A stroke may start a little way in: the points it skipped are inked at once.
        segmentStarted = true;
        int caughtUp = 0;
        // The path is longer than tail here, so the indexes are valid. The last match wins: if
        // points 4 and 6 are both close, 0 to 5 are inked and 6 becomes the front. With no match
        // nothing is inked, and later touches must reach the front itself.
        for (int i = 0; i < tail; ++i) {
            if (isInSquare(p, currentPath[size_t(i)])) caughtUp = i;
        }
        for (int i = 0; i < caughtUp; ++i)
            stampFront();
        if (caughtUp > 0) PlioSoundManager::playEffect(kDrawSound);
    } else if (isInSquare(p, front)) {
        stampFront();
        if (!drawSoundLooping) {
            drawSoundId = PlioSoundManager::playEffect(kDrawSound, true);
            drawSoundLooping = true;
        }
    }
    const size_t left = currentPath.size();
    // With 30 points left both the particles and the sound play; with 20 only the particles do.
    if (left % 10 == 0) playEffect(kParticleFile, front);
    if (left % 30 == 0) PlioSoundManager::playEffect(kDrawSound);
}

// Closes the current segment and sets up the next. Steps before the increment use the finished
// index and those after it the new one, so their order matters.
void Game_Draw::finishSegment(const engine::Vec2& p) {
    drawEnabled = false;
    // For table 7 the third segment, index 2, gives 21.
    balloonValue = tableNumber * (segmentIndex + 1);
    drawLineCount += 1;
    scheduleOnce([this](float) { showBalloon(); }, "showBalloon", 0.3f);
    scheduleOnce([this](float) { playNumberSound(); }, "playNumberSound", 0.2f);
    // Tracing returns after the sound at 0.2 and the balloon at 0.3 seconds, so queued touches
    // cannot change balloonValue before both have read it.
    scheduleOnce([this](float) { restartDraw(); }, "restartDraw", 0.5f);
    if (size_t(segmentIndex) + 1 == figure.drawInfos.size() && !gameEnded) {
        gameEnded = true;
        showEnd();
    }
    if (size_t(segmentIndex) + 1 < figure.positions.size()) {
        playEffect(kSpecialFile, figure.positions[size_t(segmentIndex) + 1]);
    }

    const int finished = pictureOf(segmentIndex);
    if (engine::Node* line = numbersNode(numbersShown.get(), strutil::format("step%d", finished))) {
        line->setVisible(true);
        // Using the segment's index as depth lays later lines over earlier ones.
        if (line->getParent()) line->getParent()->reorderChild(line, segmentIndex);
    }
    setGuidesVisible(finished, false, 0);
    // The finished line is now shown by its picture, so the ink is cleared for the next segment.
    if (canvasTexture) canvasTexture->clear(0.f, 0.f, 0.f, 0.f);
    segmentIndex += 1;
    if (size_t(segmentIndex) >= figure.drawInfos.size()) return;

    const int next = pictureOf(segmentIndex);
    setGuidesVisible(next, true, 10 * segmentIndex);
    // The line patternNum segments back goes, so at most patternNum − 1 finished lines stay.
    const int gone = segmentIndex - figure.patternNum;
    // With patternNum 3, starting segment 3 gives gone 0: the first line is hidden and two stay.
    // Early on gone is negative; pictureOf wraps it only when pictures repeat, so otherwise the
    // step is skipped.
    if (figure.lineTypeNum > 0 || gone >= 0) {
        engine::Node* old =
            numbersNode(numbersShown.get(), strutil::format("step%d", pictureOf(gone)));
        if (old && old->isVisible()) old->setVisible(false);
    }
    stepSprite = numbersNode(numbersSource.get(), strutil::format("step%d", next));
    if (stepSprite) {
        stepSprite->setVisible(true);
        stepPosition = stepSprite->getPosition() + drumCentre;
    }
    renderMask();
    // Offers the same point to the new segment, past the drawEnabled check, so a line that starts
    // where the last one ended is taken up at once. If the new path is no longer than the tail it
    // finishes too; segmentIndex grows each time, so this comes to an end.
    drawLine(p);
}

void Game_Draw::playEffect(const char* file, const engine::Vec2& at) {
    if (!effectsLayer) return;
    engine::Node* effect = loadSceneFile(file);
    if (!effect) return;
    effect->setPosition(at);
    effectsLayer->addChild(effect);
    // Without a timeline this stays 0 and the effect is removed without a wait.
    float seconds = 0.f;
    if (engine::TimelineManager* timelines = timelinesOf(effect)) {
        const int id = timelines->getAutoPlayTimelineId();
        if (id >= 0) timelines->runTimeline(id);
        seconds = timelines->getAutoPlayTimelineDuration();
    }
    // Hidden when it has played, and gone with it: a long stroke makes many of these.
    effect->runAction(
        engine::Sequence::create({engine::DelayTime::create(seconds), engine::Hide::create(),
                                  engine::RemoveSelf::create()}));
}
