// The home screen: the page and its panels (built once in init), the panels' download display,
// and everything a touch, the host or the app's lifecycle asks of the screen.
#include "Classes/menu/MainScene.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>

#include "Classes/app/GameApplication.h"
#include "Classes/app/LocalUtil.h"
#include "Classes/app/MoxGameMsgBoxCustom.h"
#include "Classes/app/R.h"
#include "Classes/bridge/MoxGameAppLaunch.h"
#include "Classes/bridge/MoxGamePatcher.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/camera/CameraAlbumScene.h"
#include "Classes/content/ContentData.h"
#include "Classes/framework/PlioClipLayer.h"
#include "Classes/framework/PlioMaskSprite.h"
#include "Classes/framework/PlioOnlyInScreenDrawNode.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioTransition.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "Classes/games/GameBase.h"
#include "Classes/moreapps/MoreAppsDelegate.h"
#include "Classes/moreapps/MoreAppsMgr.h"
#include "Classes/moreapps/MoreAppsScene.h"
#include "Classes/movie/MoviePlayerScene.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/TimelineManager.h"

namespace {

const char* const kComeToForeground = "come_to_foreground";
const char* const kComeToBackground = "come_to_background";
const char* const kDisplayLanguageKey = "custom_locale";

const char* const kSheets[] = {
    "main/img_panel/main_panel_common.plist",   "main/img_gameicon/main_gameicon_01.plist",
    "main/img_gameicon/main_gameicon_02.plist", "main/img_gameicon/main_gameicon_03.plist",
    "main/img_panel/main_panel_1.plist",        "main/img_panel/main_panel_4.plist",
};

const char* const kTouchEffectWhite = "main/img_ui/main_touch_effect_white.png";
const char* const kTouchEffectBlack = "main/img_ui/main_touch_effect_black.png";

bool is(const std::string& a, const char* b) {
    return strutil::equalsIgnoreCase(a, b);
}

bool configIsTrue(const char* key) {
    return is(DataManager::shareInstance()->getConfigDataAsString(key, "true"), "true");
}

std::string setting(const char* key) {
    const GameApplication* app = GameApplication::getInstance();
    const char* value = app ? app->getKey2Str(key, "") : "";
    return value ? value : "";
}

bool isOrbeo() {
    const GameApplication* app = GameApplication::getInstance();
    return app && app->isForOrbeo();
}

bool isPlayden() {
    const GameApplication* app = GameApplication::getInstance();
    return app && app->isForPlayden();
}

void log(const std::string& event) {
    MoxGameWebLog::sharedInstance()->log(event.c_str(), nullptr);
}

void hostMessage(const char* name) {
    HostClientProxy::sharedInstance()->sendMessageToHost(name, "");
}

// Scaled to: the content size becomes the target through the scale, when there is one.
void scaleTo(engine::Node* node, float width, float height) {
    const engine::Size size = node->getContentSize();
    if (size.width > 0.f) node->setScaleX(width / size.width);
    if (size.height > 0.f) node->setScaleY(height / size.height);
}

engine::Sprite* frameSprite(const std::string& name) {
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(name);
    // A missing frame gives an empty picture; the layout stays the same.
    return sprite ? sprite : engine::Sprite::create();
}

void placeAt(engine::Node* node, float x, float y, float ax = 0.f, float ay = 0.f) {
    node->setIgnoreAnchorPointForPosition(false);
    node->setAnchorPoint(engine::Vec2(ax, ay));
    node->setPosition(engine::Vec2(x, y));
}

// The standard shuffle, drawn from the C library generator so a seeded run repeats.
struct CRandom {
    using result_type = unsigned;
    static constexpr unsigned min() { return 0; }
    static constexpr unsigned max() { return RAND_MAX; }
    unsigned operator()() { return static_cast<unsigned>(std::rand()); }
};

void setFrame(engine::Node* root, const char* tag, const std::string& frame) {
    auto* sprite = dynamic_cast<engine::Sprite*>(PlioUtil::findFirstChildByTag(root, tag));
    engine::SpriteFrame* found =
        engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    if (sprite && found) sprite->setSpriteFrame(found);
}

void setSelected(engine::Node* item, bool selected) {
    auto* menuItem = dynamic_cast<engine::MenuItem*>(item);
    if (!menuItem) return;
    if (selected) {
        menuItem->selected();
    } else {
        menuItem->unselected();
    }
}

// The display language as the settings popup keeps it: the languages with their own art, and
// "en" for every other (only "zh" has its own in a Chinese-store build).
std::string normalisedLanguage(const std::string& language, bool chineseStore) {
    if (chineseStore) return is(language, "zh") ? "zh" : "en";
    for (const char* own : {"ko", "zh", "ja"}) {
        if (is(language, own)) return own;
    }
    return "en";
}

// The title sheets by the language-change rule: the undivided ones for "en".
std::vector<std::string> sheetsOfLanguage(const std::string& language) {
    if (is(language, "en")) {
        return {"main/img_panel/main_panel_1_title.plist",
                "main/img_panel/main_panel_4_title.plist"};
    }
    return {strutil::format("main/img_panel/%s/main_panel_1_title.plist", language.c_str()),
            strutil::format("main/img_panel/%s/main_panel_4_title.plist", language.c_str())};
}

}  // namespace

float MainScene::s_lastScrollPos = 10.f;
bool MainScene::firstForegroundCheck = true;
bool MainScene::exitRequested = false;

MainScene* MainScene::create() {
    return engine::createObject<MainScene>();
}

MainScene::MainScene()
    // Far in the past: a host that cannot be asked answers 0 for the time, and one back press
    // must still only show the toast.
    : lastBackKeyTime(-std::numeric_limits<double>::infinity()) {
    loadSheets();
}

MainScene::~MainScene() {
    MoxGameMsgBoxCustom::sharedInstance()->removeHandler(this);
    HostClientProxy::sharedInstance()->removeHandler(this);
    if (observing) {
        engine::NotificationCenter::getInstance()->removeObserver(this, kComeToForeground);
        engine::NotificationCenter::getInstance()->removeObserver(this, kComeToBackground);
    }
}

// ---- Rules ------------------------------------------------------------------------------------

std::string MainScene::getDisplayLanguage() {
    return MoxGameProperty::sharedInstance()->getString(kDisplayLanguageKey,
                                                        PlioUtil::getCurrentLanguageCode());
}

std::vector<std::string> MainScene::titleSheetsFor(const std::string& language, bool chineseStore) {
    const std::string own = normalisedLanguage(language, chineseStore);
    return sheetsOfLanguage(own);
}

std::string MainScene::titlePictureFor(const std::string& language, bool chineseStore) {
    const std::string own = normalisedLanguage(language, chineseStore);
    if (own == "en") return "main/img_ui/main_title.png";
    return strutil::format("main/img_ui/%s/main_title.png", own.c_str());
}

std::vector<int32_t> MainScene::buildPlayList(int panelIndex, int* startIndex) {
    DataManager* data = DataManager::shareInstance();
    const AlbumData* clicked = data->getAlbumData(panelIndex + 1);
    std::vector<int32_t> list;
    if (!clicked || !clicked->downloaded) return list;
    for (int32_t id = 1; id <= kPanelCount; ++id) {
        const AlbumData* album = data->getAlbumData(id);
        if (!album || !album->downloaded) continue;
        if (id == panelIndex + 1 && startIndex) *startIndex = static_cast<int>(list.size());
        list.push_back(id);
    }
    return list;
}

float MainScene::restoredScrollOffset(float minOffset, float maxOffset, float topOffset) {
    if (s_lastScrollPos > 0.f) return topOffset;
    if (s_lastScrollPos < minOffset) s_lastScrollPos = minOffset;
    if (s_lastScrollPos > maxOffset) s_lastScrollPos = maxOffset;
    return s_lastScrollPos;
}

bool MainScene::isVantel() const {
    // Compared exactly: the partner's builds spell it so.
    return setting("publishstore") == "vantel";
}

// ---- Construction and layout -----------------------------------------------------------------

void MainScene::loadSheets() {
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    for (const char* sheet : kSheets)
        cache->addSpriteFramesWithFile(sheet);
    for (const std::string& sheet :
         titleSheetsFor(getDisplayLanguage(), LocalUtil::isChineseStore())) {
        cache->addSpriteFramesWithFile(sheet);
    }
}

bool MainScene::init() {
    if (!ScrollSceneBase::init()) return false;
    const engine::Size window = engine::Director::getInstance()->getWinSize();

    topBand = loadSceneFile(isOrbeo() ? "main/main_top_orbeo.ccbi" : "main/main_top.ccbi");
    if (!topBand) topBand = engine::Node::create();
    titleSprite =
        dynamic_cast<engine::Sprite*>(PlioUtil::findFirstChildByTag(topBand, "main_title"));
    rowCount = kPanelCount / 2;

    engine::Layer* page = engine::Layer::create();
    page->setContentSize(engine::Size(kPageWidth, kPageHeight));
    page->setScale(window.width / kPageWidth);

    if (engine::Sprite* background = engine::Sprite::create("main/img_ui/main_bg_color.png")) {
        placeAt(background, 0.f, 0.f);
        scaleTo(background, getContentSize().width, getContentSize().height);
        addChild(background);
    }

    PlioOnlyInScreenDrawNode* top = PlioOnlyInScreenDrawNode::create();
    top->setContentSize(topBand->getContentSize());
    placeAt(top, 0.f, kPageHeight, 0.f, 1.f);
    top->addChild(topBand);
    page->addChild(top);

    refreshTitle();

    itemPanels.clear();
    for (int i = 0; i < kPanelCount; ++i) {
        const int row = i / 2;
        const float x = i % 2 == 0 ? 38.f : 522.f;
        const float y = 2471.f - static_cast<float>(row) * 307.f;
        itemPanels.push_back(makeItemPanel(i));
        refreshItemPanel(i, MoxGameContentProxyHandler::DownloadState(0));
        engine::Node* root = itemPanels.back().panel;
        placeAt(root, 0.f, 0.f);
        PlioOnlyInScreenDrawNode* wrapper = PlioOnlyInScreenDrawNode::create();
        wrapper->setContentSize(root->getContentSize());
        placeAt(wrapper, x, y, 0.f, 1.f);
        wrapper->addChild(root);
        page->addChild(wrapper);
    }

    pageScrollView = PlioScrollView::create(window, page);
    addChild(pageScrollView);
    setScrollView(pageScrollView,
                  {"main/img_ui/main_bounce_1.png", "main/img_ui/main_bounce_2.png",
                   "main/img_ui/main_bounce_3.png"},
                  {"main/img_ui/main_bounce_bottom.png"});
    if (s_lastScrollPos <= 0.f) {
        const float y = restoredScrollOffset(pageScrollView->minContainerOffset().y,
                                             pageScrollView->maxContainerOffset().y, 0.f);
        pageScrollView->setContentOffset(engine::Vec2(0.f, y), false);
    }

    const std::string cameraEnable = [] {
        const GameApplication* app = GameApplication::getInstance();
        const char* value = app ? app->getKey2Str("camera_enable", "true") : "true";
        return std::string(value ? value : "true");
    }();
    cameraButton = PlioUtil::findFirstChildByTag(topBand, "btnCamera");
    if (cameraButton) {
        cameraButton->setVisible(!is(cameraEnable, "false"));
        engine::RefVector<PlioMaskSprite> masks;
        PlioUtil::findAllChildsByClass<PlioMaskSprite>(cameraButton, masks);
        for (PlioMaskSprite* mask : masks)
            mask->setClearStart(true);
        _pliocmd_onclick(PlioUtil::findFirstChildByTag(cameraButton, "clickArea"), "@camera();");
    }

    const std::string version =
        strutil::format("%s v%s", LocalUtil::getStoreName().c_str(),
                        MoxGameUtils::sharedInstance()->getAppVersion().c_str());
    if (engine::Label* label =
            engine::Label::create(version, "system", 15.f, engine::Size(),
                                  engine::TextHAlignment::Left, engine::TextVAlignment::Top)) {
        placeAt(label, kPageWidth - 10.f, 0.f, 1.f, 0.f);
        label->setColor(engine::Color3B(4, 122, 190));
        page->addChild(label);
    }

    placeNoticeIcon();
    if (isPlayden()) {
        if (engine::Node* icon = PlioUtil::findFirstChildByTag(topBand, "spMoreapps")) {
            icon->setVisible(false);
        }
        if (engine::Node* button = PlioUtil::findFirstChildByTag(this, "btnMoreapps")) {
            button->setVisible(false);
        }
    }
    if (isVantel()) {
        if (engine::Node* home = PlioUtil::findFirstChildByTag(this, "btnHome")) {
            home->setVisible(true);
        }
    }
    return true;
}

void MainScene::placeNoticeIcon() {
    // The band's placeholder gives the place and size; the manager picks the picture.
    engine::Node* placeholder = PlioUtil::findFirstChildByTag(topBand, "spMoreapps");
    if (!placeholder || !placeholder->getParent()) return;
    const std::string path = MoreApps::MoreAppsMgr::sharedInstance()->getDisplableNoticeIconPath();
    engine::Sprite* icon = engine::Sprite::create(path);
    if (!icon || icon->getContentSize().width <= 0.f) {
        // A cached picture that does not decode: the default one instead.
        ENGINE_LOGW("main", "notice icon %s cannot be shown; the default is used", path.c_str());
        icon = engine::Sprite::create(MoreApps::MoreAppsMgr::kDefaultNoticeIcon);
    }
    if (!icon || icon->getContentSize().width <= 0.f) return;
    const float scale = placeholder->getContentSize().width / icon->getContentSize().width *
                        placeholder->getScaleX();
    icon->setScale(scale);
    icon->setPosition(placeholder->getPosition());
    icon->setAnchorPoint(placeholder->getAnchorPoint());
    // Into the placeholder's parent (the band's root), where its position was meant.
    engine::Node* parent = placeholder->getParent();
    placeholder->removeStringTag("spMoreapps");
    placeholder->removeFromParent();
    icon->addStringTag("spMoreapps");
    parent->addChild(icon);
}

void MainScene::addBackgroundDrift(engine::Node* background) {
    const engine::Vec2 start = background->getPosition();
    const float dx = 330.f - 316.f;
    const float dy = 319.f - 282.f;
    std::vector<engine::FiniteTimeAction*> moves = {
        engine::MoveTo::create(3.f, start),
        engine::MoveTo::create(3.f, start + engine::Vec2(0.f, -dy)),
        engine::MoveTo::create(3.f, start + engine::Vec2(-dx, -dy)),
        engine::MoveTo::create(3.f, start + engine::Vec2(-dx, 0.f)),
    };
    // Each panel wanders its own way round the four corners: first to a random other corner,
    // then back to the start.
    std::shuffle(moves.begin() + 1, moves.end(), CRandom());
    std::swap(moves[0], moves[1]);
    background->runAction(engine::RepeatForever::create(engine::Sequence::create(moves)));
}

MainScene::ItemPanel MainScene::makeItemPanel(int index) {
    const int row = index / 2;
    const int side = index % 2;
    const int table = row + 2;
    ItemPanel item;

    engine::Node* root = engine::Node::create();
    root->setContentSize(engine::Size(464.f, 288.f));
    item.panel = root;

    PlioClipLayer* clip = PlioClipLayer::create(engine::Color4B(0, 0, 0, 0), 462.f, 282.f);
    placeAt(clip, 1.f, 287.f, 0.f, 1.f);
    root->addChild(clip);

    auto area = [&](engine::Node* node, float x, float y, int z, int areaNumber,
                    const char* command) {
        placeAt(node, x, y);
        node->addStringTag(strutil::format("layer%d%d", row, areaNumber));
        clip->addChild(node, z);
        _pliocmd_onclick(node, strutil::format("@%s(%d);", command, index));
    };
    auto stretched = [&](const std::string& frame, float w, float h) {
        engine::Sprite* sprite = frameSprite(frame);
        adjustColorTextureToSize(sprite, engine::Size(w, h));
        return sprite;
    };
    auto divider = [&](float ax, float ay, float x, float y, float w, float h) {
        engine::Sprite* line = stretched("main_item_white_line.png", w, h);
        placeAt(line, x, y, ax, ay);
        clip->addChild(line, 2);
    };
    auto icon = [&](const char* file, float x, float y) {
        engine::Node* node = loadSceneFile(file);
        if (!node) node = engine::Node::create();
        node->setPosition(engine::Vec2(x, y));
        clip->addChild(node, 2);
        return node;
    };

    const int bgSheet = side == 0 ? 1 : 4;
    engine::Sprite* background =
        frameSprite(strutil::format("main_panel_%d_%d_bg.png", bgSheet, table));
    placeAt(background, 0.f, 0.f);
    scaleTo(background, 330.f, 319.f);
    clip->addChild(background, 0);
    addBackgroundDrift(background);

    engine::Sprite* title = frameSprite(strutil::format("main_panel_%d_%d.png", bgSheet, table));
    placeAt(title, 0.f, 268.f, 0.f, 1.f);
    scaleTo(title, 280.f, 131.f);
    title->addStringTag("panel_title");
    clip->addChild(title, 0);

    engine::Node* song = engine::Node::create();
    song->setContentSize(engine::Size(316.f, 282.f));
    area(song, 0.f, 0.f, 0, side == 0 ? 1 : 4, "playmovie");

    struct Effect {
        float x, y, w, h;
        int z, areaNumber;
    };
    std::vector<Effect> effects;
    effects.reserve(3);
    if (side == 0) {
        engine::Node* bubble = icon("main/main_icon_bubble.ccbi", 390.f, 211.f);
        for (int n = 1; n <= 3; ++n) {
            setFrame(bubble, strutil::format("times%d", n).c_str(),
                     strutil::format("main_icon_bubble_%d_%02d.png", table, n));
        }
        area(stretched(strutil::format("main_panel_2_%d_bg.png", table), 149.f, 142.f), 315.f,
             140.f, 1, 2, "playbubble");
        engine::Node* draw = icon("main/main_icon_draw.ccbi", 390.f, 71.f);
        setFrame(draw, "times", strutil::format("main_panel_3_%d.png", table));
        area(stretched(strutil::format("main_panel_3_%d_bg.png", table), 149.f, 142.f), 315.f, 0.f,
             1, 3, "playdrawing");
        divider(0.5f, 0.f, 315.f, 0.f, 1.f, 282.f);
        divider(0.f, 0.5f, 315.f, 140.f, 147.f, 1.f);
        effects.push_back({0.f, 1.f, 316.f, 282.f, 0, 1});
        effects.push_back({315.f, 141.f, 149.f, 142.f, 3, 2});
        effects.push_back({315.f, 1.f, 149.f, 142.f, 3, 3});
    } else {
        engine::Node* training = icon("main/main_icon_trainning.ccbi", 389.f, 140.f);
        setFrame(training, "times", strutil::format("main_icon_trainning_card_%d.png", table));
        area(stretched(strutil::format("main_panel_5_%d_bg.png", table), 149.f, 282.f), 315.f, 0.f,
             1, 5, "playtrainning");
        divider(0.5f, 0.f, 315.f, 0.f, 1.f, 282.f);
        effects.push_back({0.f, 1.f, 316.f, 282.f, 0, 4});
        effects.push_back({315.f, 1.f, 149.f, 282.f, 3, 5});
    }

    // The badge squashes and springs back without a pause.
    engine::Sprite* badge = frameSprite("main_btn_play.png");
    placeAt(badge, 40.5f, 39.5f, 0.509f, 0.503f);
    const float beat = 11.f / 30.f;
    badge->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::ScaleTo::create(0.f, 1.f, 1.f),
         engine::EaseIn::create(engine::ScaleTo::create(beat, 0.795f, 0.958f), 1.f),
         engine::EaseOut::create(engine::ScaleTo::create(beat, 0.91f, 0.792f), 1.f),
         engine::ScaleTo::create(beat, 1.f, 1.f)})));
    clip->addChild(badge, 0);

    engine::Node* download = engine::Node::create();
    download->setContentSize(engine::Size(461.f, 280.f));
    placeAt(download, 0.f, 282.f, 0.f, 1.f);
    download->addStringTag(strutil::format("layerdownload%d%d", row, side));
    download->setVisible(false);
    engine::Sprite* black = frameSprite("main_item_black.png");
    scaleTo(black, 461.f, 280.f);
    placeAt(black, 0.f, 280.f, 0.f, 1.f);
    download->addChild(black);

    engine::Node* slider = engine::Node::create();
    slider->setContentSize(engine::Size(280.f, 22.f));
    placeAt(slider, 230.f, 136.f, 0.5f, 0.5f);
    slider->addStringTag("slider");
    if (engine::Scale9Sprite* empty =
            engine::Scale9Sprite::create("main/img_ui/main_d_slider_empty_9.png")) {
        empty->setInsets(13.f, 0.f, 13.f, 0.f);
        empty->setPreferredSize(engine::Size(280.f, 22.f));
        placeAt(empty, 0.f, 22.f, 0.f, 1.f);
        empty->addStringTag("sliderEmpty");
        slider->addChild(empty);
    }
    PlioClipLayer* gauge = PlioClipLayer::create(engine::Color4B(0, 0, 0, 0), 140.f, 22.f);
    placeAt(gauge, 0.f, 0.f);
    gauge->addStringTag("sliderGauge");
    if (engine::Scale9Sprite* fill =
            engine::Scale9Sprite::create("main/img_ui/main_d_slider_gauge_9.png")) {
        fill->setInsets(13.f, 0.f, 13.f, 0.f);
        fill->setPreferredSize(engine::Size(280.f, 22.f));
        placeAt(fill, 0.f, 0.f);
        fill->addStringTag("sliderFill");
        gauge->addChild(fill);
    }
    slider->addChild(gauge);
    download->addChild(slider);
    item.slider = slider;

    engine::Node* indicator = loadSceneFile("main/main_indicator.ccbi");
    if (!indicator) indicator = engine::Node::create();
    indicator->setPosition(engine::Vec2(357.f, 170.f));
    indicator->setScale(0.5f);
    indicator->addStringTag("indiDownload");
    download->addChild(indicator);
    item.downloadIndicator = indicator;
    clip->addChild(download, 3);
    item.downloadLayer = download;

    engine::Sprite* mask = engine::Sprite::create("main/img_ui/main_panel_mask.png");
    if (mask) {
        placeAt(mask, 0.f, 288.f, 0.f, 1.f);
        root->addChild(mask);
    }

    for (const Effect& e : effects) {
        engine::Sprite* white = engine::Sprite::create(kTouchEffectWhite);
        if (!white) white = engine::Sprite::create();
        placeAt(white, e.x, e.y);
        scaleTo(white, e.w, e.h);
        white->setVisible(false);
        white->addStringTag(strutil::format("layereffect%d%d", row, e.areaNumber));
        clip->addChild(white, e.z);
    }
    engine::Sprite* dark = engine::Sprite::create(kTouchEffectBlack);
    if (!dark) dark = engine::Sprite::create();
    placeAt(dark, 0.f, 2.f);
    scaleTo(dark, 461.f, 280.f);
    dark->setVisible(false);
    dark->addStringTag(strutil::format("layereffectdownload%d%d", row, side));
    clip->addChild(dark, 3);

    _pliocmd_onclick(download, strutil::format("@download(%d);", index));
    return item;
}

void MainScene::adjustColorTextureToSize(engine::Sprite* sprite, const engine::Size& size) {
    if (!sprite) return;
    const engine::Rect rect = sprite->getTextureRect();
    if (rect.size.width <= 4.f || rect.size.height <= 4.f) {
        // Too small to lose its edges: stretched as it is.
        scaleTo(sprite, size.width, size.height);
        return;
    }
    sprite->setTextureRect(engine::Rect(rect.origin.x + 2.f, rect.origin.y + 2.f,
                                        rect.size.width - 4.f, rect.size.height - 4.f));
    scaleTo(sprite, size.width, size.height);
}

void MainScene::refreshItemPanel(int index, MoxGameContentProxyHandler::DownloadState state) {
    if (index < 0 || index >= static_cast<int>(itemPanels.size())) return;
    const ItemPanel& item = itemPanels[static_cast<size_t>(index)];
    const AlbumData* album = DataManager::shareInstance()->getAlbumData(index + 1);
    if (album && !album->downloaded) {
        item.downloadLayer->setVisible(true);
        if (engine::Node* gauge = PlioUtil::findFirstChildByTag(item.slider, "sliderGauge")) {
            // A report outside 0..1 must not draw a gauge past its bar or backwards.
            const float progress = std::min(1.f, std::max(0.f, album->progress));
            gauge->setContentSize(engine::Size(item.slider->getContentSize().width * progress,
                                               gauge->getContentSize().height));
        }
        item.downloadIndicator->setVisible(state == 1);
    } else {
        item.downloadLayer->setVisible(false);
    }
    const std::string frame =
        strutil::format("main_panel_%d_%d.png", index % 2 == 0 ? 1 : 4, index / 2 + 2);
    engine::SpriteFrame* found =
        engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    auto* title =
        dynamic_cast<engine::Sprite*>(PlioUtil::findFirstChildByTag(item.panel, "panel_title"));
    if (found && title) {
        const engine::Vec2 scale(title->getScaleX(), title->getScaleY());
        const engine::Size before = title->getContentSize();
        title->setSpriteFrame(found);
        // Another language's frame may have another size; the title keeps its box.
        if (before.width > 0.f && before.height > 0.f) {
            scaleTo(title, before.width * scale.x, before.height * scale.y);
        }
    }
}

void MainScene::refreshItemPanels() {
    for (int i = 0; i < static_cast<int>(itemPanels.size()); ++i) {
        refreshItemPanel(i, MoxGameContentProxyHandler::DownloadState(0));
    }
}

void MainScene::refreshTitle() {
    if (!titleSprite) return;
    const std::string file = titlePictureFor(getDisplayLanguage(), LocalUtil::isChineseStore());
    if (engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(file)) {
        titleSprite->setTexture(texture);
        titleSprite->setTextureRect(engine::Rect(engine::Vec2(), texture->getContentSize()));
    }
}

void MainScene::onAlbumDownloadState(int32_t albumItemId, uint64_t, uint64_t,
                                     MoxGameContentProxyHandler::DownloadState state) {
    refreshItemPanel(albumItemId - 1, state);
}

// ---- Enter, exit and the lifecycle --------------------------------------------------------------

void MainScene::onEnter() {
    ScrollSceneBase::onEnter();
    DataManager::shareInstance()->setOnAlbumDownloadStateListener(this);
    engine::NotificationCenter* center = engine::NotificationCenter::getInstance();
    center->addObserver(
        this, [this](engine::Ref* object) { onComeToForeground(object); }, kComeToForeground);
    center->addObserver(
        this, [this](engine::Ref* object) { onComeToBackground(object); }, kComeToBackground);
    observing = true;
    HostClientProxy::sharedInstance()->addHandler(this);
}

void MainScene::onEnterTransitionDidFinish() {
    ScrollSceneBase::onEnterTransitionDidFinish();
    PlioSoundManager::unloadAllEffects();
    PlioSoundManager::preloadEffect(kButtonSound);
    PlioSoundManager::preloadEffect(kShutterSound);
    PlioSoundManager::playBackgroundMusic(kMusic);
    showPatcherEvent();
    onComeToForeground(nullptr);
    DataManager::shareInstance()->registerLocalPush();
    showReviewDlg();
}

void MainScene::onExit() {
    ScrollSceneBase::onExit();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
    DataManager* data = DataManager::shareInstance();
    data->stopDownloadQueue(true);
    if (data->getOnAlbumDownloadStateListener() == this)
        data->setOnAlbumDownloadStateListener(nullptr);
    engine::NotificationCenter* center = engine::NotificationCenter::getInstance();
    center->removeObserver(this, kComeToForeground);
    center->removeObserver(this, kComeToBackground);
    observing = false;
    HostClientProxy::sharedInstance()->removeHandler(this);
}

void MainScene::onExitTransitionDidStart() {}

void MainScene::onComeToForeground(engine::Ref* /*object*/) {
    if (DataManager::shareInstance()->hasDownloadableItems()) {
        startDownload(false, true, firstForegroundCheck);
    }
    firstForegroundCheck = false;
}

void MainScene::onComeToBackground(engine::Ref* /*object*/) {
    DataManager::shareInstance()->stopDownloadQueue(true);
}

void MainScene::showPatcherEvent() {
    if (GameApplication* app = GameApplication::getInstance()) app->showPatcherEvent();
}

void MainScene::onMoxPatcherPatchComplete() {
    refreshItemPanels();
    showPatcherEvent();
    if (DataManager::shareInstance()->hasDownloadableItems()) startDownload(false, true, false);
}

// ---- Downloads ---------------------------------------------------------------------------------

void MainScene::startDownload(bool userRequest, bool wifiOnly, bool askOnMobile) {
    const int32_t network = MoxGameUtils::sharedInstance()->getNetworkState();
    MoxGameMsgBoxCustom* box = MoxGameMsgBoxCustom::sharedInstance();
    if ((network == MoxGameUtils::NETWORK_MOBILE && askOnMobile) || userRequest) {
        if (network == MoxGameUtils::NETWORK_MOBILE) {
            box->show(this, kBoxMobileData, R::alert_title_info(), R::text("threeg_download_alert"),
                      R::yes(), R::no());
            return;
        }
        if (network == MoxGameUtils::NETWORK_NONE) {
            box->show(this, kBoxNotConnected, R::alert_title_info(),
                      R::text("network_not_connected"), R::btn_ok());
            return;
        }
    } else if (wifiOnly && network != MoxGameUtils::NETWORK_WIFI) {
        return;
    }
    DataManager* data = DataManager::shareInstance();
    if (!data->isDownloadingNow()) data->startDownloadQueue(0);
}

// ---- Touches and commands ----------------------------------------------------------------------

void MainScene::rememberScrollPos() {
    if (pageScrollView) s_lastScrollPos = pageScrollView->getContentOffset().y;
}

void MainScene::onTouchEvent(engine::Node* node, engine::Touch* touch, int phase) {
    ScrollSceneBase::onTouchEvent(node, touch, phase);
    if (!node) return;
    const bool ends = phase == kTouchEnded || phase == kTouchCancelled;
    if (node->hasStringTag("clickArea")) {
        auto* timelines =
            cameraButton ? dynamic_cast<engine::TimelineManager*>(cameraButton->getUserObject())
                         : nullptr;
        if (timelines && phase == kTouchBegan) timelines->runTimeline("pressed");
        if (timelines && ends) timelines->runAutoPlayTimeline(0.f);
        return;
    }
    if (ends) {
        if (touchEffectShown) {
            touchEffectShown = false;
            if (shownTouchEffect) shownTouchEffect->setVisible(false);
            shownTouchEffect = nullptr;
        }
        return;
    }
    if (phase != kTouchBegan || touchEffectShown) return;
    touchEffectShown = true;
    for (int row = 0; row < rowCount; ++row) {
        const std::string areas[] = {
            strutil::format("layerdownload%d0", row), strutil::format("layerdownload%d1", row),
            strutil::format("layer%d1", row),         strutil::format("layer%d2", row),
            strutil::format("layer%d3", row),         strutil::format("layer%d4", row),
            strutil::format("layer%d5", row)};
        const std::string effects[] = {strutil::format("layereffectdownload%d0", row),
                                       strutil::format("layereffectdownload%d1", row),
                                       strutil::format("layereffect%d1", row),
                                       strutil::format("layereffect%d2", row),
                                       strutil::format("layereffect%d3", row),
                                       strutil::format("layereffect%d4", row),
                                       strutil::format("layereffect%d5", row)};
        for (size_t k = 0; k < 7; ++k) {
            if (!node->hasStringTag(areas[k])) continue;
            shownTouchEffect = PlioUtil::findFirstChildByTag(this, effects[k]);
            if (shownTouchEffect) shownTouchEffect->setVisible(true);
            return;
        }
    }
}

void MainScene::onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) {
    ScrollSceneBase::onClickEvent(node, command, touch);
    rememberScrollPos();
    if (!command) return;
    const std::string& name = command->getName();
    const int index =
        command->getArgCount() > 0 ? strutil::parseString<int>(command->getArg(0)) : 0;
    DataManager* data = DataManager::shareInstance();

    if (is(name, "playmovie")) {
        int start = 0;
        const std::vector<int32_t> list = buildPlayList(index, &start);
        if (list.empty()) return;
        if (isVantel()) {
            const int32_t network = MoxGameUtils::sharedInstance()->getNetworkState();
            if (network != MoxGameUtils::NETWORK_WIFI && network != MoxGameUtils::NETWORK_MOBILE) {
                hostMessage(HostClientProxy::MSG_VANTEL_MOVIE_PLAY_ERROR);
                return;
            }
        }
        if (MoviePlayerScene* player = MoviePlayerScene::create(list, start)) {
            LocalUtil::replaceScene(player);
        }
        return;
    }
    if (is(name, "playbubble") || is(name, "playdrawing") || is(name, "playtrainning")) {
        // Two panels per table; a game that cannot be made leaves the page as it is, silent.
        const int kind = is(name, "playbubble")    ? GameKind::Bubble
                         : is(name, "playdrawing") ? GameKind::Draw
                                                   : GameKind::Trainning;
        if (GameBase* game = GameBase::createGame(kind, index / 2 + 2)) {
            PlioSoundManager::playEffect(kButtonSound);
            LocalUtil::replaceSceneByDefaultTransition(0.3f, game);
        }
        return;
    }
    if (is(name, "download")) {
        const AlbumData* album = data->getAlbumData(index + 1);
        if (!album) return;
        PlioSoundManager::playEffect(kButtonSound);
        if (album->downloaded) return;
        if (data->isDownloadingNow()) {
            data->stopDownloadQueue(true);
        } else {
            startDownload(true, false, false);
        }
        return;
    }
    if (is(name, "camera")) {
        onClickCameraBtn(nullptr);
    } else if (is(name, "social")) {
        onClickFacebookBtn(nullptr);
    } else if (is(name, "rate")) {
        goToRate();
    } else if (is(name, "copydeviceid")) {
        hostMessage(HostClientProxy::MSG_COPY_DEVICE_ID);
    }
}

engine::MenuHandler MainScene::onResolveMenuSelector(engine::Ref* target,
                                                     const std::string& selectorName,
                                                     engine::Node* item) {
    using Operation = void (MainScene::*)(engine::Ref*);
    static const std::pair<const char*, Operation> kOperations[] = {
        {"onClickCameraBtn", &MainScene::onClickCameraBtn},
        {"onClickSettingsBtn", &MainScene::onClickSettingsBtn},
        {"onClickCloseBtn", &MainScene::onClickCloseBtn},
        {"onClickFacebook", &MainScene::onClickFacebookBtn},
        {"onClickLocaleBtn", &MainScene::onClickLocaleBtn},
        {"onClickMoreapps", &MainScene::onClickMoreapps},
        {"onClickHome", &MainScene::onClickHome},
        {"onClickOpenSource", &MainScene::onClickOpenSource},
    };
    if (engine::MenuHandler handler =
            menuHandlerFromTable(this, target, selectorName, kOperations)) {
        return handler;
    }
    return ScrollSceneBase::onResolveMenuSelector(target, selectorName, item);
}

// ---- The top band's buttons --------------------------------------------------------------------

void MainScene::onClickCameraBtn(engine::Ref* /*item*/) {
    PlioSoundManager::playEffect(kShutterSound);
    if (CameraAlbumScene* album = CameraAlbumScene::create()) {
        LocalUtil::replaceSceneByDefaultTransition(0.3f, album);
    }
    log("camera_album_btn");
}

void MainScene::onClickMoreapps(engine::Ref* /*item*/) {
    PlioSoundManager::playEffect(kButtonSound);
    rememberScrollPos();
    // The delegate deletes itself once the screen has gone home.
    auto* delegate = new MoreAppsDelegate();
    MoreApps::MoreAppsScene* screen = MoreApps::MoreAppsScene::create(delegate);
    if (!screen) {
        delete delegate;
        return;
    }
    LocalUtil::replaceScene(PlioTransition_CrossFade::create(0.3f, screen));
}

void MainScene::onClickHome(engine::Ref* /*item*/) {
    if (isOrbeo()) {
        hostMessage(HostClientProxy::MSG_NOTI_EXIT);
        return;
    }
    engine::Director::getInstance()->popScene();
}

void MainScene::onClickOpenSource(engine::Ref* /*item*/) {
    hostMessage(HostClientProxy::MSG_OPENSOURCE_LICENSE);
}

void MainScene::onClickCloseBtn(engine::Ref* /*item*/) {
    PlioSoundManager::playEffect(kButtonSound);
    LocalUtil::hidePopup();
}

void MainScene::onClickFreeDownload(engine::Ref* /*item*/) {
    // Every album is free to download: the same as asking for the queue by hand.
    startDownload(true, false, false);
}

// ---- Settings and the display language ---------------------------------------------------------

void MainScene::onClickSettingsBtn(engine::Ref* /*item*/) {
    log("setting_btn_click");
    PlioSoundManager::playEffect(kButtonSound);
    const bool chinese = LocalUtil::isChineseStore();
    const char* file = chinese       ? "main/main_popup_restore_for_china.ccbi"
                       : isPlayden() ? "main/main_popup_restore_for_playden.ccbi"
                                     : "main/main_popup_restore.ccbi";
    engine::Node* popup = PlioUtil::loadSceneFile(file, this);
    if (!popup) {
        ENGINE_LOGE("main", "the settings popup %s cannot be loaded", file);
        return;
    }
    settingsPopup = popup;
    if (!chinese && isPlayden() && !isOrbeo()) {
        if (engine::Node* openSource = PlioUtil::findFirstChildByTag(popup, "btnOpenSource")) {
            openSource->setVisible(false);
        }
    }
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    engine::Size panel;
    if (!popup->getChildren().empty()) panel = popup->getChildren().at(0)->getContentSize();
    popup->setPosition(engine::Vec2(window.width - (panel.width * 0.5f + 25.f),
                                    window.height - (panel.height * 0.5f + 45.f)));

    engine::Node* social = PlioUtil::findFirstChildByTag(popup, "social");
    engine::Node* rate = PlioUtil::findFirstChildByTag(popup, "rate");
    if (LocalUtil::getStoreType() == 1 && is(PlioUtil::getCurrentLanguageCode(), "zh")) {
        auto* sprite = dynamic_cast<engine::Sprite*>(social);
        engine::Texture2D* weibo =
            engine::TextureCache::getInstance()->addImage("main/img_ui/popup/btn_weibo.png");
        if (sprite && weibo) {
            sprite->setTexture(weibo);
            sprite->setTextureRect(engine::Rect(engine::Vec2(), weibo->getContentSize()));
        }
    }
    const std::string language = normalisedLanguage(getDisplayLanguage(), chinese);
    MoxGameProperty::sharedInstance()->setString(kDisplayLanguageKey, language);
    setSelected(PlioUtil::findFirstChildByTag(popup, "btn_" + language), true);

    LocalUtil::showPopup(this, popup, false);
    if (social) _pliocmd_onclick(social, "@social();");
    if (rate) _pliocmd_onclick(rate, "@rate();");
}

void MainScene::onClickLocaleBtn(engine::Ref* item) {
    auto* pressed = dynamic_cast<engine::Node*>(item);
    const std::string old = getDisplayLanguage();
    const bool chinese = LocalUtil::isChineseStore();
    std::string chosen = "en";
    if (pressed) {
        if (chinese) {
            chosen = pressed->hasStringTag("btn_zh") ? "zh" : "en";
        } else if (pressed->hasStringTag("btn_ko")) {
            chosen = "ko";
        } else if (pressed->hasStringTag("btn_ja")) {
            chosen = "ja";
        } else if (pressed->hasStringTag("btn_zh")) {
            chosen = "zh";
        }
    }
    if (is(chosen, old.c_str())) {
        setSelected(pressed, true);
        return;
    }
    log("btn_change_locale_" + chosen);
    DataManager* data = DataManager::shareInstance();
    if (data->isDownloadingNow()) data->stopDownloadQueue(true);
    if (settingsPopup)
        setSelected(PlioUtil::findFirstChildByTag(settingsPopup.get(), "btn_" + old), false);
    setSelected(pressed, true);
    MoxGameProperty::sharedInstance()->setString(kDisplayLanguageKey, chosen);

    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    for (const std::string& sheet : sheetsOfLanguage(old))
        cache->removeSpriteFramesFromFile(sheet);
    for (const std::string& sheet : sheetsOfLanguage(chosen))
        cache->addSpriteFramesWithFile(sheet);

    data->refreshContentLocale(MoxGamePatcher::sharedInstance()->getListConfig());
    data->refreshDatas();
    refreshTitle();
    refreshItemPanels();
    if (data->hasDownloadableItems()) startDownload(false, true, false);
    MoxGameMsgBoxCustom::sharedInstance()->show(this, kBoxLocaleChanged,
                                                R::text("change_locale_title"),
                                                R::text("change_locale"), R::btn_ok());
}

// ---- Review, rating and the social page
// ----------------------------------------------------------

void MainScene::showReviewDlg() {
    if (isPlayden()) return;
    MoxGameProperty* property = MoxGameProperty::sharedInstance();
    if (property->getBool("reviewed", false)) return;
    if (property->getInt("play_movie_count", 1) % kReviewEvery != 0) return;
    property->setInt("play_movie_count", 1);
    MoxGameMsgBoxCustom::sharedInstance()->show(
        this, kBoxReview, R::text("title_confirm"), R::text("review_dlg_msg"),
        R::text("review_dlg_rate"), R::text("review_dlg_later"));
}

void MainScene::goToRate() {
    if (configIsTrue("lock_review")) {
        if (PopupKidsLock* gate = PopupKidsLock::create("review", this)) {
            gate->showPopup(this, kGateZOrder);
        }
        return;
    }
    jumpToReview();
}

void MainScene::jumpToReview() {
    MoxGameAppLaunch::AppLaunchInfo info;
    info.storeName = setting("publishstore");
    info.storeId = setting("marketid");
    MoxGameAppLaunch::sharedInstance()->installApp(info);
    log("review_go");
    MoxGameProperty::sharedInstance()->setBool("reviewed", true);
}

void MainScene::onClickFacebookBtn(engine::Ref* /*item*/) {
    const std::string language = PlioUtil::getCurrentLanguageCode();
    if (LocalUtil::isChineseStore()) {
        log("setting_click_weibo");
    } else if (is(language, "ko")) {
        log("setting_click_kakaostory");
    } else if (LocalUtil::getStoreType() == 1 && is(language, "zh")) {
        log("setting_click_weibo");
    } else {
        log("setting_click_facebook");
    }
    PlioSoundManager::playEffect(kButtonSound);
    if (configIsTrue("lock_facebook")) {
        if (PopupKidsLock* gate = PopupKidsLock::create("facebook", this)) {
            gate->showPopup(this, kGateZOrder);
        }
        return;
    }
    jumpToFacebook();
}

void MainScene::jumpToFacebook() {
    DataManager* data = DataManager::shareInstance();
    MoxGameAppLaunch* launcher = MoxGameAppLaunch::sharedInstance();
    MoxGameAppLaunch::AppLaunchInfo info;
    info.url = data->getConfigDataAsString("facebook_link_url_1", "fb://page/numbaroo");
    if (!launcher->isInstalled(info)) {
        info.url =
            data->getConfigDataAsString("facebook_link_url_2", "https://www.facebook.com/numbaroo");
    }
    launcher->runApp(info);
}

void MainScene::onPopupKidsLockResult(std::string key, bool success, bool cancelled) {
    const char* outcome = success     ? "_kidslock_succ"
                          : cancelled ? "_kidslock_cancel"
                                      : "_kidslock_fail";
    if (key == "facebook") {
        if (success) jumpToFacebook();
        const bool korean = is(PlioUtil::getCurrentLanguageCode(), "ko");
        log(std::string(korean ? "setting_kakaostory" : "setting_facebook") + outcome);
    } else if (key == "review") {
        if (success) jumpToReview();
        log(std::string("review") + outcome);
    }
}

// ---- Boxes, host messages and the back key ---------------------------------------------------

void MainScene::onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) {
    if (buttonIndex != 0) return;
    if (userId == kBoxMobileData) {
        startDownload(false, false, false);
    } else if (userId == kBoxReview) {
        goToRate();
    }
}

void MainScene::onHostClientProxy_OnMessageFromHost(const std::string& name,
                                                    const std::string& /*data*/) {
    if (is(name, HostClientProxy::MSG_EXIT)) engine::Director::getInstance()->popScene();
}

void MainScene::keyBackClicked() {
    if (LocalUtil::hidePopup()) return;
    const double now = MoxGameUtils::sharedInstance()->timeFrom1970();
    if (now - lastBackKeyTime < kExitPressSeconds) {
        if (!exitRequested) {
            exitRequested = true;
            engine::Director::getInstance()->popScene();
        }
        return;
    }
    LocalUtil::showToast(R::text("exit_program"), 2.f);
    lastBackKeyTime = now;
}
