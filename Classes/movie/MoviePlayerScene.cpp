// The song player's rules: the play list from the catalogue, the controls' slides and auto-hide,
// seeking by the handle, the player's callbacks and the one analytics event each song sends.
#include "Classes/movie/MoviePlayerScene.h"

#include <algorithm>

#include "Classes/app/GameApplication.h"
#include "Classes/app/LocalUtil.h"
#include "Classes/app/R.h"
#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/MoxGameContentProxy.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/content/ContentData.h"
#include "Classes/content/DataManager.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "Classes/menu/MainScene.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/image/Image.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace {

const char* const kTag = "movie";
// The same two names are used to add the observers in onEnter and to remove them in onExit and the
// destructor, so they have to stay in step.
const char* const kComeToForeground = "come_to_foreground";
const char* const kComeToBackground = "come_to_background";
const char* const kAutoHideKey = "autoHideControls";
const char* const kPlayCountKey = "play_movie_count";

// A text shorter than the prefix compares as different, so short and empty texts need no check of
// their own.
bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    // The size test must come first: with a text shorter than the suffix, the unsigned subtraction
    // would wrap to a huge position and compare would throw out_of_range.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The match is case-sensitive and looks at the scheme only. init uses it to decide how a path is
// stored and loadMovie uses it again to choose the loader, so both must agree on what counts as a
// web address.
bool isWebAddress(const std::string& text) {
    return startsWith(text, "http://") || startsWith(text, "https://");
}

// With no application object the setting counts as empty, and a null value from the lookup is
// tested before the string is built, because a std::string must not be made from a null pointer.
bool isVantel() {
    const GameApplication* app = GameApplication::getInstance();
    const char* store = app ? app->getKey2Str("publishstore", "") : "";
    return store && std::string(store) == "vantel";
}

// Keeps the height; only the width follows.
void setWidth(engine::Node* node, float width) {
    if (!node) return;
    node->setContentSize(engine::Size(width, node->getContentSize().height));
}

}  // namespace

MoviePlayerScene* MoviePlayerScene::create(const std::vector<int32_t>& albumIds, int startIndex) {
    return engine::createObject<MoviePlayerScene>(albumIds, startIndex);
}

MoviePlayerScene::~MoviePlayerScene() {
    // This matters when the scene is destroyed without a finished onExit. The observer callbacks
    // capture this, so they must be gone before the object is.
    if (observing) {
        engine::NotificationCenter::getInstance()->removeObserver(this, kComeToForeground);
        engine::NotificationCenter::getInstance()->removeObserver(this, kComeToBackground);
    }
}

// Two kinds of song alternate in the list and each pair shares a number: 0 gives count_2, 1 gives
// timestable_2, 2 gives count_3 and 3 gives timestable_3. Moving by two entries, as playPrev and
// playNext do, therefore keeps the kind and changes the number by one.
std::string MoviePlayerScene::titleForIndex(int index) {
    return strutil::format(index % 2 != 0 ? "timestable_%d" : "count_%d", index / 2 + 2);
}

// The share of the song that has been played, held between 0 and 1. A length of zero or less is
// taken as 1 to avoid dividing by zero, so position 5 of length 0 gives 5 / 1 and is cut to 1,
// while a negative position gives 0.
float MoviePlayerScene::seekRatio(int32_t position, int32_t length) {
    const float r = static_cast<float>(position) / static_cast<float>(std::max(length, 1));
    return std::min(1.f, std::max(0.f, r));
}

bool MoviePlayerScene::init(const std::vector<int32_t>& albumIds, int startIndex) {
    if (!PlioScene::init()) return false;
    const engine::Size size = getContentSize();
    const float W = size.width;
    const float H = size.height;
    // One factor fits the design width to the real width. It scales the three controls and,
    // through kBarHeight, the distance the bars slide.
    uiScale = W / kDesignWidth;

    stillLayer = engine::Layer::create();
    addChild(stillLayer);
    engine::Layer* touchLayer = engine::Layer::create();
    touchLayer->setContentSize(size);
    // Added before the controls, so it lies beneath them. onClickEvent looks for the name
    // registered here to turn the controls on and off.
    addChild(touchLayer);
    registerClickEvent(touchLayer, "touchLayer");

    topControls = loadSceneFile("video/video_control_top.ccbi");
    bottomControls = loadSceneFile("video/video_control_bottom.ccbi");
    homeControl = loadSceneFile("video/video_control_home.ccbi");
    // A missing file leaves an empty node, so the rules below never meet a null control.
    if (!topControls) topControls = engine::Node::create();
    if (!bottomControls) bottomControls = engine::Node::create();
    if (!homeControl) homeControl = engine::Node::create();
    for (engine::Node* control : {topControls, bottomControls, homeControl})
        control->setScale(uiScale);
    homeControl->setAnchorPoint(engine::Vec2(0.f, 1.f));
    homeControl->setPosition(engine::Vec2(0.f, H));
    // Both bars start one scaled bar height outside the screen, the top one above and the bottom
    // one below, so the first showControls slides them in over the full time. The home control
    // starts in its final place, the top left corner, and never moves.
    topControls->setPosition(engine::Vec2(W / 2.f, H + uiScale * kBarHeight));
    bottomControls->setPosition(engine::Vec2(W / 2.f, -uiScale * kBarHeight));
    addChild(topControls);
    addChild(bottomControls);
    addChild(homeControl);

    engine::Node* background = PlioUtil::findFirstChildByTag(bottomControls, "bottomControlBG");
    engine::Node* slider = PlioUtil::findFirstChildByTag(bottomControls, "slider");
    if (background && slider && background->getContentSize().width > 0.f) {
        // Both widths are read before anything is resized, because the slider must keep its share
        // of the original background. With a background of 1000 and a slider of 600, a new
        // background width of 1200 gives a slider of 1200 * 0.6 = 720.
        const float b = background->getContentSize().width;
        const float s = slider->getContentSize().width;
        // The width is set in the bar's own units. The bar is scaled by uiScale, so W / uiScale
        // covers exactly W on screen.
        setWidth(background, W / uiScale);
        const float sliderWidth = s / b * background->getContentSize().width;
        setWidth(slider, sliderWidth);
        setWidth(PlioUtil::findFirstChildByTag(bottomControls, "sliderEmpty"), sliderWidth);
        setWidth(PlioUtil::findFirstChildByTag(bottomControls, "sliderFill"), sliderWidth);
    }

    seekGauge = PlioUtil::findFirstChildByTag(this, "sliderGauge");
    seekThumb = PlioUtil::findFirstChildByTag(this, "sliderThumb");
    // Touches on the handle arrive in onTouchEvent. Both seek nodes may be missing from the
    // layout, which is why setSeekBar tests them each time.
    if (seekThumb) registerTouchableNode(seekThumb);
    setSeekBar(0);

    DataManager* data = DataManager::shareInstance();
    for (int32_t id : albumIds) {
        const AlbumData* album = data->getAlbumData(id);
        if (!album) continue;
        const std::string url = album->webData ? album->webData->url : std::string();
        PlayListItem item;
        item.albumId = id;
        if (isWebAddress(url) && !endsWith(url, ".npk")) {
            item.path = url;
        } else {
            item.path = MoxGameContentProxy::sharedInstance()->getFilePathFromUrl(url);
        }
        ENGINE_LOGD(kTag, "Path : %s", item.path.c_str());
        playList.push_back(item);
    }
    // Stored unchecked: loadMovie does nothing for an index outside playList, which also covers an
    // empty list.
    currentIndex = startIndex;
    return true;
}

// ---- Entering and leaving ---------------------------------------------------------------------

void MoviePlayerScene::onEnter() {
    PlioScene::onEnter();
    PlioSoundManager::stopBackgroundMusic();
    MoviePlayerProxy* player = MoviePlayerProxy::sharedInstance();
    // The handler is set before the player starts and the first song loads, so the callbacks for
    // that song already have a receiver.
    player->setHandler(this);
    player->startMoviePlayer();
    const bool letterBox = MoxGameProperty::sharedInstance()->getBool("isShowLetterBox", false);
    player->setViewMode(letterBox ? MoviePlayerProxy::VIEW_MODE_LETTERBOX
                                  : MoviePlayerProxy::VIEW_MODE_DEFAULT);
    // Runs on each entry, so a scene that is entered again loads the current song from its
    // beginning.
    loadMovie();
    engine::NotificationCenter* center = engine::NotificationCenter::getInstance();
    center->addObserver(
        this, [this](engine::Ref* object) { onComeToForeground(object); }, kComeToForeground);
    center->addObserver(
        this, [this](engine::Ref* object) { onComeToBackground(object); }, kComeToBackground);
    observing = true;
}

void MoviePlayerScene::onEnterTransitionDidFinish() {
    PlioScene::onEnterTransitionDidFinish();
    // The bars wait for the end of the transition, so their slide and the auto-hide countdown do
    // not run during it.
    showControls();
    // Set by onMoviePlayerError when playback failed, possibly while the transition was still
    // running.
    if (goHomeOnEnter) onClickHomeBtn(nullptr);
}

void MoviePlayerScene::onExit() {
    PlioScene::onExit();
    MoviePlayerProxy* player = MoviePlayerProxy::sharedInstance();
    // The player is ended before this scene is taken off as its handler.
    player->endMoviePlayer();
    player->removeHandler(this);
    engine::NotificationCenter* center = engine::NotificationCenter::getInstance();
    center->removeObserver(this, kComeToForeground);
    center->removeObserver(this, kComeToBackground);
    observing = false;
}

void MoviePlayerScene::onComeToForeground(engine::Ref* /*object*/) {}

void MoviePlayerScene::onComeToBackground(engine::Ref* /*object*/) {}

void MoviePlayerScene::onIntroAnimationFinish() {
    // Frames go first because a cached sprite frame holds on to its texture; the texture purge
    // after it can then free the textures that only those frames kept in use.
    engine::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    engine::TextureCache::getInstance()->removeUnusedTextures();
    MoviePlayerProxy::sharedInstance()->play();
}

// ---- The play list ------------------------------------------------------------------------------

void MoviePlayerScene::loadMovie() {
    // An index outside the list leaves the player and the counters of the current song untouched.
    if (currentIndex < 0 || currentIndex >= static_cast<int>(playList.size())) return;
    stillLayer->removeAllChildren();
    stillLayer->setVisible(false);
    const std::string& path = playList[static_cast<size_t>(currentIndex)].path;
    MoviePlayerProxy* player = MoviePlayerProxy::sharedInstance();
    if (isWebAddress(path)) {
        player->loadMovie(path);
    } else {
        // A packed song is opened by the path of the package and the names of the film and the
        // picture inside it.
        player->loadMovieNPK(path, "song.mp4", "s.jpg");
    }
    // From here on the values belong to the new song. They overwrite what sendLog reports, so the
    // event for the song being left has to be sent before this method is called, as the callbacks
    // and the buttons do.
    seekCount = 0;
    controlsShowCount = 0;
    logSent = false;
    movieTitle = titleForIndex(currentIndex);
    playStartTime = MoxGameUtils::sharedInstance()->timeFrom1970();
    player->play();
}

// Steps back two entries to the previous song of the same kind. From index 0 or 1 there is none:
// it returns false, leaves the index alone and loads nothing.
bool MoviePlayerScene::playPrev() {
    if (currentIndex - 2 < 0) return false;
    currentIndex -= 2;
    loadMovie();
    return true;
}

// Steps forward two entries within the same kind. In a list of five, index 3 is the last of its
// kind, since 3 + 2 = 5 is past the end, even though index 4 exists.
bool MoviePlayerScene::playNext() {
    if (currentIndex + 2 >= static_cast<int>(playList.size())) return false;
    currentIndex += 2;
    loadMovie();
    return true;
}

// ---- The player's callbacks --------------------------------------------------------------------

void MoviePlayerScene::onMoviePlayerPrepared(bool /*flag*/, int32_t position, int32_t length) {
    // The length is stored before the bar is set, because setSeekBar divides by duration.
    duration = length;
    setSeekBar(position);
}

void MoviePlayerScene::onMoviePlayerPlayingInfo(bool /*flag*/, int32_t position, int32_t length) {
    duration = length;
    // While the handle is held the finger decides where it stands; following the player here would
    // pull it away.
    if (!dragging) setSeekBar(position);
    // A position above zero means the film is running, so the still picture is dropped.
    if (position > 0) stillLayer->removeAllChildren();
}

void MoviePlayerScene::onMoviePlayerComplete() {
    // Logged before playNext, which resets the title, the start time and the counters. When no
    // song of this kind is left, the scene goes home.
    sendLog("normal");
    if (!playNext()) onClickHomeBtn(nullptr);
}

void MoviePlayerScene::onMoviePlayerError() {
    sendLog("error");
    if (isVantel()) {
        HostClientProxy::sharedInstance()->sendMessageToHost(
            HostClientProxy::MSG_VANTEL_MOVIE_PLAY_ERROR, "");
        // Before the enter transition has finished the replacement may not take; going home
        // is asked again then.
        goHomeOnEnter = true;
        onClickHomeBtn(nullptr);
        return;
    }
    if (!playNext()) onClickHomeBtn(nullptr);
}

void MoviePlayerScene::onScreenShotReceived(const uint8_t* bytes, size_t length) {
    // The old picture goes first, so empty or unreadable data leaves the layer without one.
    stillLayer->removeAllChildren();
    if (!bytes || length == 0) return;
    engine::Image image;
    if (!engine::Image::decode(bytes, length, image)) {
        ENGINE_LOGW(kTag, "still picture of %zu bytes could not be read", length);
        return;
    }
    engine::Texture2D* texture = engine::Texture2D::createWithImage(image);
    if (!texture) return;
    engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
    if (!sprite) return;
    const engine::Size layer = stillLayer->getContentSize();
    const engine::Size own = sprite->getContentSize();
    if (own.width > 0.f && own.height > 0.f) {
        // Width and height are scaled separately, so the picture fills the layer and its
        // proportions may change. The test above keeps a picture with an empty side from causing a
        // division by zero.
        sprite->setScaleX(layer.width / own.width);
        sprite->setScaleY(layer.height / own.height);
    }
    sprite->setPosition(stillLayer->getAnchorPointInPoints());
    stillLayer->addChild(sprite);
}

// ---- The seek bar and the controls -------------------------------------------------------------

void MoviePlayerScene::setSeekBar(int32_t position) {
    const float r = seekRatio(position, duration);
    if (!seekGauge || !seekThumb || !seekGauge->getParent()) return;
    const float w = seekGauge->getParent()->getContentSize().width;
    setWidth(seekGauge, r * w);
    seekThumb->setPosition(r * w, seekThumb->getPositionY());
}

void MoviePlayerScene::scheduleAutoHide() {
    // Dropping the pending timer first restarts the countdown at full length, so each button press
    // or finished drag keeps the controls up for another kAutoHideSeconds.
    unschedule(kAutoHideKey);
    scheduleOnce([this](float) { onAutoHideControls(); }, kAutoHideKey, kAutoHideSeconds);
}

void MoviePlayerScene::cancelAutoHide() {
    unschedule(kAutoHideKey);
}

// Slides both bars in from wherever they are now, fades everything in and starts the auto-hide
// countdown.
void MoviePlayerScene::showControls() {
    controlsShown = true;
    const engine::Size size = getContentSize();
    const float D = uiScale * kBarHeight;
    // A slide still under way would pull against the new one. Stopping it also removes the pending
    // Hide at the end of the home control's fade-out, which would otherwise make it vanish after
    // being shown.
    for (engine::Node* control : {topControls, bottomControls, homeControl})
        control->stopAllActions();
    // The time left follows the distance left, so a slide that turns back is no slower.
    const float top =
        std::max(0.f, (topControls->getPositionY() - size.height) / D * kSlideSeconds);
    // The bottom bar mirrors the top one: at -D the full kSlideSeconds is left, at -D / 2 half of
    // it, at 0 none. The lower limit of 0 keeps a bar already past its goal from getting a
    // negative time.
    const float bottom = std::max(0.f, (0.f - bottomControls->getPositionY()) / D * kSlideSeconds);
    topControls->runAction(
        engine::MoveTo::create(top, engine::Vec2(size.width / 2.f, size.height)));
    topControls->runAction(engine::FadeTo::create(top, 255));
    bottomControls->runAction(engine::MoveTo::create(bottom, engine::Vec2(size.width / 2.f, 0.f)));
    bottomControls->runAction(engine::FadeTo::create(bottom, 255));
    // hideControls ends by making this control invisible, and a fade alone would not bring it
    // back.
    homeControl->setVisible(true);
    homeControl->runAction(engine::FadeTo::create(top, 255));
    scheduleAutoHide();
}

// The reverse of showControls. The time is the part of the way still to go: a bar fully in place
// takes the whole kSlideSeconds, one already a quarter of the way out takes three quarters of it.
void MoviePlayerScene::hideControls() {
    controlsShown = false;
    const engine::Size size = getContentSize();
    const float D = uiScale * kBarHeight;
    for (engine::Node* control : {topControls, bottomControls, homeControl})
        control->stopAllActions();
    const float top =
        std::max(0.f, (1.f - (topControls->getPositionY() - size.height) / D) * kSlideSeconds);
    const float bottom =
        std::max(0.f, (1.f - (0.f - bottomControls->getPositionY()) / D) * kSlideSeconds);
    topControls->runAction(
        engine::MoveTo::create(top, engine::Vec2(size.width / 2.f, size.height + D)));
    topControls->runAction(engine::FadeTo::create(top, 0));
    bottomControls->runAction(engine::MoveTo::create(bottom, engine::Vec2(size.width / 2.f, -D)));
    bottomControls->runAction(engine::FadeTo::create(bottom, 0));
    // The home control stays where it is and only fades, in step with the top bar. It is made
    // invisible after the fade, so the order in the sequence matters.
    homeControl->runAction(
        engine::Sequence::create({engine::FadeTo::create(top, 0), engine::Hide::create()}));
    // Hidden controls need no countdown; one left running would call hideControls again.
    cancelAutoHide();
}

void MoviePlayerScene::onAutoHideControls() {
    // A button pressed during a drag can restart the countdown, so the drag is tested here as
    // well. The end of the drag starts a new countdown.
    if (!dragging) hideControls();
}

void MoviePlayerScene::onClickEvent(engine::Node* node, PlioCommand* command,
                                    engine::Touch* touch) {
    PlioScene::onClickEvent(node, command, touch);
    if (!command || command->getArgCount() == 0) return;
    // Only the background layer registered in init toggles the controls; other commands are left
    // to the base class call above.
    if (!strutil::equalsIgnoreCase(command->getArg(0), "touchLayer")) return;
    if (controlsShown) {
        hideControls();
    } else {
        showControls();
        // Counts only the times the viewer tapped the controls back, not the showing on entry.
        ++controlsShowCount;
    }
}

// The reverse of setSeekBar: with a parent 800 wide and a duration of 120000, a touch at x = 200
// gives 30000. The caller must make sure that the handle exists and has a parent.
int32_t MoviePlayerScene::positionOfTouch(engine::Touch* touch) const {
    engine::Node* parent = seekThumb->getParent();
    const float w = parent->getContentSize().width;
    if (w <= 0.f) return 0;
    const float x = parent->convertTouchToNodeSpace(touch).x;
    return static_cast<int32_t>(x * static_cast<float>(duration) / w);
}

void MoviePlayerScene::onTouchEvent(engine::Node* node, engine::Touch* touch, int phase) {
    PlioScene::onTouchEvent(node, touch, phase);
    // These tests are what positionOfTouch relies on, so they must stay ahead of the switch.
    if (!node || node != seekThumb || !seekThumb->getParent() || !touch) return;
    switch (phase) {
        case kTouchBegan:
            dragging = true;
            // The countdown stops while the handle is held, so the controls do not slide away
            // under the finger.
            cancelAutoHide();
            seekThumb->setScale(1.4f);
            break;
        case kTouchMoved:
            // Moves the bar only. The player is asked to seek once, on release, not for each step
            // of the drag.
            setSeekBar(positionOfTouch(touch));
            break;
        case kTouchEnded:
        case kTouchCancelled:
            dragging = false;
            // A cancelled touch does not seek. With dragging cleared, the next playing report puts
            // the handle back at the real position.
            if (phase == kTouchEnded)
                MoviePlayerProxy::sharedInstance()->seek(positionOfTouch(touch));
            scheduleAutoHide();
            seekThumb->setScale(1.2f);
            ++seekCount;
            break;
        default:
            break;
    }
}

// ---- Buttons -----------------------------------------------------------------------------------

engine::MenuHandler MoviePlayerScene::onResolveMenuSelector(engine::Ref* target,
                                                            const std::string& selectorName,
                                                            engine::Node* item) {
    using Operation = void (MoviePlayerScene::*)(engine::Ref*);
    // Maps the names used by the layouts to methods. The names need not match: onClickHomeSceneBtn
    // leads to onClickHomeBtn. A new button needs a row here, otherwise its name goes on to the
    // base class.
    static const std::pair<const char*, Operation> kOperations[] = {
        {"onClickHomeSceneBtn", &MoviePlayerScene::onClickHomeBtn},
        {"onClickPrevBtn", &MoviePlayerScene::onClickPrevBtn},
        {"onClickPauseBtn", &MoviePlayerScene::onClickPauseBtn},
        {"onClickPlayBtn", &MoviePlayerScene::onClickPlayBtn},
        {"onClickNextBtn", &MoviePlayerScene::onClickNextBtn},
    };
    if (engine::MenuHandler handler =
            menuHandlerFromTable(this, target, selectorName, kOperations)) {
        return handler;
    }
    return PlioScene::onResolveMenuSelector(target, selectorName, item);
}

void MoviePlayerScene::onClickPauseBtn(engine::Ref* /*item*/) {
    PlioSoundManager::playEffect(kButtonSound);
    // Using a button counts as activity, so the countdown starts over.
    scheduleAutoHide();
    MoviePlayerProxy::sharedInstance()->pause();
}

void MoviePlayerScene::onClickPlayBtn(engine::Ref* /*item*/) {
    PlioSoundManager::playEffect(kButtonSound);
    scheduleAutoHide();
    MoviePlayerProxy::sharedInstance()->play();
}

void MoviePlayerScene::onClickPrevBtn(engine::Ref* /*item*/) {
    PlioSoundManager::playEffect(kButtonSound);
    scheduleAutoHide();
    // Must come before playPrev, which loads the other song and clears the counts this event
    // reports.
    sendLog("prev");
    if (!playPrev()) LocalUtil::showToast(R::text("play_noti_first_song"), 1.f);
}

void MoviePlayerScene::onClickNextBtn(engine::Ref* /*item*/) {
    PlioSoundManager::playEffect(kButtonSound);
    scheduleAutoHide();
    // Sent first for the same reason as in onClickPrevBtn.
    sendLog("next");
    if (!playNext()) LocalUtil::showToast(R::text("play_noti_last_song"), 1.f);
}

// Serves both the button and the code. A null item means the scene leaves by itself or by the back
// key: then there is no click sound, and the caller has already logged its own reason.
void MoviePlayerScene::onClickHomeBtn(engine::Ref* item) {
    MoxGameProperty* property = MoxGameProperty::sharedInstance();
    property->setInt(kPlayCountKey, property->getInt(kPlayCountKey, 0) + 1);
    if (item) {
        PlioSoundManager::playEffect(kButtonSound);
        sendLog("home");
    }
    // If the main scene cannot be created, this scene simply stays.
    if (MainScene* home = MainScene::create()) {
        LocalUtil::replaceSceneByDefaultTransition(0.3f, home);
    }
}

void MoviePlayerScene::keyBackClicked() {
    // Logged first with its own reason; the null item keeps onClickHomeBtn from adding a home
    // entry or a click sound.
    sendLog("backbtn");
    onClickHomeBtn(nullptr);
}

// ---- Analytics ---------------------------------------------------------------------------------

void MoviePlayerScene::sendLog(const std::string& lastAction) {
    // The first reason given for a song wins and later calls do nothing until loadMovie clears the
    // flag. A song that ends normally and then leads home is thus reported once, as normal.
    if (logSent) return;
    logSent = true;
    // This is clock time since loadMovie, so pauses and loading count too. A start at 1000.0 and
    // an end at 1042.36 are sent as 42.4.
    const double seconds = MoxGameUtils::sharedInstance()->timeFrom1970() - playStartTime;
    const std::string playTime = strutil::format("%.1f", seconds);
    const std::string seeks = strutil::format("%d", seekCount);
    const std::string shows = strutil::format("%d", controlsShowCount);
    // The arguments after the event name are pairs of name and value, closed by nullptr. Additions
    // must keep the pairs whole and the nullptr last. The texts are held in local strings so that
    // their pointers stay valid during the call.
    MoxGameWebLog::sharedInstance()->log("movie_play_info", "movie_title", movieTitle.c_str(),
                                         "play_time", playTime.c_str(), "seeking_cnt",
                                         seeks.c_str(), "ctrl_show_cnt", shows.c_str(), "last_act",
                                         lastAction.c_str(), nullptr);
}
