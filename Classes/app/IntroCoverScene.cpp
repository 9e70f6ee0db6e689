// The intro: movie, cover, waiting for the patch run, permissions, then the tutorial scene.
#include "Classes/app/IntroCoverScene.h"

#include <cmath>
#include <limits>

#include "Classes/app/GameApplication.h"
#include "Classes/app/LocalUtil.h"
#include "Classes/app/R.h"
#include "Classes/app/TutorialScene.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"

// Plays the intro movie and moves to the cover when the movie completes, fails or is interrupted
// by a return to the foreground. The cover starts a patch run and checks every half second whether
// one has completed. It then asks the host for permissions, and only the host's success message
// brings in the tutorial scene. The moviePlaying flag separates the two phases for the foreground
// handler and the back key.
const IntroCoverScene::Cover IntroCoverScene::kCovers[3] = {
    {"intro_cover/960x640.ccbi", 960.f, 640.f},
    {"intro_cover/1024x768.ccbi", 1024.f, 768.f},
    {"intro_cover/1136x640.ccbi", 1136.f, 640.f},
};

// Static, so it outlives a single scene and limits the exit request to one across all of them.
bool IntroCoverScene::exitRequested = false;

namespace {

// Must match the text that GameApplication posts on its return to the foreground.
const char* const kComeToForeground = "come_to_foreground";
// Just above 16:9, so that every 16:9 design area keeps the 16:9 movie.
constexpr double kWideMovieAspect = 16.0 / 9.0 + 0.001;

}  // namespace

IntroCoverScene* IntroCoverScene::create() {
    return engine::createObject<IntroCoverScene>();
}

IntroCoverScene::~IntroCoverScene() {
    // The cover's art leaves memory with the scene.
    engine::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    // Follows the sprite frames, because a cached frame can keep its texture in use.
    engine::TextureCache::getInstance()->removeUnusedTextures();
}

// Compares width ÷ height only. The covers have the ratios 1.5, 1.333 and 1.775, so an aspect of
// 1.6 is 0.1, 0.267 and 0.175 away and gets the 960x640 cover, while 16:9 gets 1136x640. The
// strict comparison below keeps the earlier cover on a tie.
const IntroCoverScene::Cover& IntroCoverScene::chooseCover(float aspect) {
    const Cover* best = &kCovers[0];
    float bestDistance = std::fabs(aspect - kCovers[0].width / kCovers[0].height);
    for (const Cover& cover : kCovers) {
        const float distance = std::fabs(aspect - cover.width / cover.height);
        if (distance < bestDistance) {
            best = &cover;
            bestDistance = distance;
        }
    }
    return *best;
}

const char* IntroCoverScene::chooseMovie(float aspect) {
    // The limit is about 1.77878. The 1366x768 design area has 1.77865 and so still gets the 16:9
    // movie.
    return static_cast<double>(aspect) < kWideMovieAspect ? kMovie16x9 : kMovie19x9;
}

bool IntroCoverScene::init() {
    if (!PlioScene::init()) return false;
    lastBackKeyTime = -std::numeric_limits<double>::infinity();
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    const float aspect = window.width / window.height;
    const Cover& cover = chooseCover(aspect);
    // The cover's own size is kept beside its file because startCover needs it to scale the loaded
    // art.
    coverFile = cover.file;
    coverWidth = cover.width;
    coverHeight = cover.height;
    movieFile = chooseMovie(aspect);
    MoviePlayerProxy::sharedInstance()->setViewMode(3);
    PlioSoundManager::preloadEffect(kTitleSound);
    return true;
}

void IntroCoverScene::onEnter() {
    PlioScene::onEnter();
    // The callback captures this scene, so onExit must remove the observer before the scene is
    // gone.
    engine::NotificationCenter::getInstance()->addObserver(
        this, [this](engine::Ref* object) { onComeToForeground(object); }, kComeToForeground);
    HostClientProxy::sharedInstance()->addHandler(this);
}

void IntroCoverScene::onEnterTransitionDidFinish() {
    PlioScene::onEnterTransitionDidFinish();
    MoviePlayerProxy* player = MoviePlayerProxy::sharedInstance();
    // Registered before the player starts, so that an early failure still reaches
    // onMoviePlayerError and leads to the cover.
    player->setHandler(this);
    player->startMoviePlayer();
    // The host finds the movie by its name from "intro" on: the language or resolution folder
    // it was found in is dropped.
    const std::string full = engine::FileUtils::getInstance()->fullPathForFilename(movieFile);
    // A path ending in res-ko/intro_cover/intro_16_9.mp4 becomes intro_cover/intro_16_9.mp4. If
    // the lookup gives a path without "intro", the relative name is used unchanged.
    const size_t at = full.find("intro");
    const std::string address = at == std::string::npos ? movieFile : full.substr(at);
    // Set before loading, so that a callback arriving during loadMovie or play can clear it
    // without being overwritten.
    moviePlaying = true;
    player->loadMovie(address);
    player->play();
}

void IntroCoverScene::onExit() {
    PlioScene::onExit();
    MoviePlayerProxy* player = MoviePlayerProxy::sharedInstance();
    // Covers an exit while the movie is still playing, when startCover has not yet ended the
    // player.
    player->endMoviePlayer();
    player->removeHandler(this);
    engine::NotificationCenter::getInstance()->removeObserver(this, kComeToForeground);
    HostClientProxy::sharedInstance()->removeHandler(this);
}

// ---- The cover ---------------------------------------------------------------------------------

void IntroCoverScene::startCover() {
    MoviePlayerProxy* player = MoviePlayerProxy::sharedInstance();
    player->endMoviePlayer();
    // Stops further player callbacks from reaching this scene and building a second cover.
    player->removeHandler(this);

    const engine::Size window = engine::Director::getInstance()->getWinSize();
    // Goes in before the art, so a cover file that fails to load leaves a black screen while the
    // sequence below continues.
    addChild(
        engine::LayerColor::create(engine::Color4B(0, 0, 0, 255), window.width, window.height));
    if (engine::Node* root = PlioUtil::loadSceneFile(coverFile, this)) {
        // Each axis is scaled on its own, so the art fills the window without borders at the price
        // of a slight stretch. In a 1366x768 window the 1136x640 cover is scaled by about 1.202
        // and 1.2.
        root->setScaleX(window.width / coverWidth);
        root->setScaleY(window.height / coverHeight);
        root->setPosition(engine::Vec2(0.f, 0.f));
        addChild(root);
    }
    if (!strutil::equalsIgnoreCase(PlioUtil::getCurrentLanguageCode(), "zh")) {
        PlioSoundManager::playEffect(kTitleSound);
    }
    // Started together with the cover, so the run gets two seconds before the first check in
    // onCoverShowEnd.
    if (GameApplication* app = GameApplication::getInstance()) app->startPatch();
    runAction(engine::Sequence::create(
        {engine::DelayTime::create(2.f), engine::CallFunc::create([this] { onCoverShowEnd(); })}));
}

// Reschedules itself until a patch run has completed. If that happens 3.2 seconds after the cover
// appears, the checks at 2, 2.5 and 3 seconds fail, the one at 3.5 succeeds, and goNextScene
// follows at about 4.5. A run completed earlier in the process also counts.
void IntroCoverScene::onCoverShowEnd() {
    const GameApplication* app = GameApplication::getInstance();
    if (app && app->isPatchComplete()) {
        LocalUtil::hideLoading();
        runAction(engine::Sequence::create(
            {engine::DelayTime::create(1.f), engine::CallFunc::create([this] { goNextScene(); })}));
        return;
    }
    // Reached on every failed check; showLoading returns at once when this scene already has its
    // overlay.
    LocalUtil::showLoading();
    runAction(engine::Sequence::create(
        {engine::DelayTime::create(0.5f), engine::CallFunc::create([this] { onCoverShowEnd(); })}));
}

// Only sends the question. The scene change happens in onHostClientProxy_OnMessageFromHost when
// the host answers.
void IntroCoverScene::goNextScene() {
    checkPermission();
}

void IntroCoverScene::checkPermission() {
    HostClientProxy::sharedInstance()->sendMessageToHost(HostClientProxy::MSG_CHECK_PERMISSION, "");
}

void IntroCoverScene::onHostClientProxy_OnMessageFromHost(const std::string& name,
                                                          const std::string& data) {
    // Both the message name and its data must match, ignoring case. Any other answer leaves the
    // cover standing.
    if (!strutil::equalsIgnoreCase(name, HostClientProxy::MSG_CHECK_PERMISSION) ||
        !strutil::equalsIgnoreCase(data, HostClientProxy::DATA_PERMISSION_SUCCESS_ALL)) {
        return;
    }
    // Type 4 comes from LocalUtil's store table, matched against the id that launch stored.
    if (LocalUtil::getStoreType() == 4) {
        HostClientProxy::sharedInstance()->sendMessageToHost(HostClientProxy::MSG_INIT_STATS, "");
    }
    LocalUtil::replaceScene(TutorialScene::create());
}

// ---- Player callbacks and the foreground -------------------------------------------------------

void IntroCoverScene::onMoviePlayerComplete() {
    moviePlaying = false;
    startCover();
}

// A failed movie takes the same path as a finished one, so it cannot hold up the launch.
void IntroCoverScene::onMoviePlayerError() {
    moviePlaying = false;
    startCover();
}

void IntroCoverScene::onComeToForeground(engine::Ref* /*object*/) {
    // Once the cover is up, a return to the foreground must not build it again or start a second
    // chain of checks.
    if (!moviePlaying) return;
    moviePlaying = false;
    startCover();
}

void IntroCoverScene::onMoviePlayerPrepared(bool, int32_t, int32_t) {}
void IntroCoverScene::onMoviePlayerPlayingInfo(bool, int32_t, int32_t) {}
void IntroCoverScene::onScreenShotReceived(const uint8_t*, size_t) {}

// ---- Back key ----------------------------------------------------------------------------------

void IntroCoverScene::keyBackClicked() {
    if (moviePlaying) {
        PlioScene::keyBackClicked();
        return;
    }
    // A press that closes a popup is used up by it and does not count towards leaving the app.
    if (LocalUtil::hidePopup()) return;
    const double now = MoxGameUtils::sharedInstance()->timeFrom1970();
    // Presses at 10.0 and 11.5 seconds leave the app; presses at 10.0 and 12.0 show the toast
    // twice, since the gap must be under two seconds.
    if (now - lastBackKeyTime < kExitPressSeconds) {
        // Further quick presses before the scene is gone must not pop the director's scene stack
        // again.
        if (!exitRequested) {
            exitRequested = true;
            engine::Director::getInstance()->popScene();
        }
        return;
    }
    LocalUtil::showToast(R::text("exit_program"), 2.f);
    lastBackKeyTime = now;
}
