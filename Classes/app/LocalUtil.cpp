// Popups, toasts, the loading overlay, scene replacement, store and locale helpers.
#include "Classes/app/LocalUtil.h"

#include <json/json.h>

#include <memory>

#include "Classes/app/GameApplication.h"
#include "Classes/app/PopupLoading.h"
#include "Classes/bridge/HostClientProxy.h"
#include "Classes/framework/PlioLocalizedString.h"
#include "Classes/framework/PlioScene.h"
#include "Classes/framework/PlioTransition.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/image/FileIO.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"

// Keeps the popups as a stack of records, each with its parent, its dimming layer and the touch
// objects switched off beneath it, so that hiding one can switch them back on. The loading overlay
// has a separate single record. Both are checked against the current scene before their stored
// pointers are used, because scenes can go away while records remain. The remaining helpers
// replace scenes, derive the store from the app's CMS id and prepare the language, strings and
// JSON data.
std::string LocalUtil::g_strAppCMSId;
// 0 until a store word has been found; afterwards it holds the last match.
int LocalUtil::g_iStoreType = 0;
std::string LocalUtil::g_strStoreName;
// Newest last: hidePopup works from the back.
std::vector<LocalUtil::PopupItem> LocalUtil::g_vecPopups;
LocalUtil::PopupItem LocalUtil::g_LoadingPopupItem;

namespace {

struct StoreWord {
    int type;
    const char* word;
};
// Searched in order, and the first word contained in the id wins. The numbers matter to callers:
// isChineseStore tests a range of them and the intro tests for 4.
constexpr StoreWord kStoreWords[] = {{1, "appstore"}, {2, "google"}, {3, "amazon"},
                                     {4, "xiaomi"},   {5, "baidu"},  {6, "qihoo360"}};

}  // namespace

// During a transition the running scene is only the wrapper, which soon goes away. Popups and
// overlays belong on the incoming scene, so that one is returned. The result is null when nothing
// is running.
engine::Scene* LocalUtil::currentScene() {
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    if (auto* transition = dynamic_cast<engine::TransitionScene*>(running)) {
        return transition->getInScene();
    }
    return running;
}

// ---- Popups ------------------------------------------------------------------------------------

void LocalUtil::showPopup(engine::Node* parent, engine::Node* popup, bool center,
                          PopupAnimation animation) {
    if (!parent || !popup) return;
    // Collected before the layer is attached, so the popup's own controls are not in the list and
    // stay usable.
    std::vector<engine::TouchableObject*> disabled = PlioUtil::findAllTouchEnable(parent, false);
    PlioUtil::setAllTouchEnable(disabled, false);

    const engine::Size screen = engine::Director::getInstance()->getWinSize();
    engine::LayerColor* layer =
        engine::LayerColor::create(engine::Color4B(0, 0, 0, 0), screen.width, screen.height);
    if (center) popup->setPosition(engine::Vec2(screen.width * 0.5f, screen.height * 0.5f));

    engine::Node* holder = engine::Node::create();
    // The holder takes over the popup's position and the popup moves to the holder's origin. The
    // rise and scale animations then act on the holder and leave the popup's own position and
    // scale alone.
    holder->setPosition(popup->getPosition());
    popup->setPosition(engine::Vec2(0.f, 0.f));
    // A node can have only one parent. Passing false leaves the popup's running actions in place
    // while it changes parents.
    if (popup->getParent()) popup->removeFromParentAndCleanup(false);
    holder->addChild(popup);
    layer->addChild(holder);
    parent->addChild(layer, kPopupZOrder);
    layer->addStringTag(PlioScene::kTouchableTag);

    engine::FiniteTimeAction* entrance = nullptr;
    switch (animation) {
        case kPopupFadeIn:
            popup->setOpacity(0);
            // The sequence below runs on the dimming layer, so the entrance is wrapped in a call
            // that starts the real animation on the popup or holder.
            entrance = engine::CallFunc::create(
                [popup] { popup->runAction(engine::FadeTo::create(0.3f, 255)); });
            break;
        case kPopupRiseUp: {
            const engine::Vec2 home = holder->getPosition();
            // Starts one parent height below its place: with home at (683, 384) and a parent 768
            // high, it rises from (683, -384).
            holder->setPosition(home - engine::Vec2(0.f, parent->getContentSize().height));
            entrance = engine::CallFunc::create([holder, home] {
                holder->runAction(engine::EaseBackOut::create(engine::MoveTo::create(0.3f, home)));
            });
            break;
        }
        // Shares its code with the default, so an unknown animation value also scales up.
        case kPopupScaleUp:
        default:
            holder->setScale(0.f);
            entrance = engine::CallFunc::create([holder] {
                holder->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.3f, 1.f)));
            });
            break;
    }
    // The layer first darkens to about half opacity (128 of 255) in 0.1 seconds, and only then
    // does the popup enter.
    layer->runAction(engine::Sequence::create({engine::FadeTo::create(0.1f, 128), entrance}));

    // The list moves into the record, since hidePopup must switch on exactly the objects that were
    // switched off here.
    g_vecPopups.push_back(PopupItem{parent, layer, std::move(disabled)});
}

void LocalUtil::showPopup(engine::Node* parent, engine::Node* popup, bool center) {
    showPopup(parent, popup, center, kPopupScaleUp);
}

void LocalUtil::showPopup(engine::Node* popup, bool center) {
    // Without a running scene the parent is null, and the full version returns without doing
    // anything.
    showPopup(currentScene(), popup, center, kPopupScaleUp);
}

bool LocalUtil::hidePopup() {
    // Records are matched by parent, so only a popup whose parent is the current scene itself can
    // be hidden here.
    engine::Scene* running = currentScene();
    // Items of scenes that have gone are dropped without touching them.
    while (!g_vecPopups.empty() && g_vecPopups.back().parent != running)
        g_vecPopups.pop_back();
    // False means no popup was closed, which lets a back key handler go on to its own action.
    if (g_vecPopups.empty()) return false;
    // Copied out because pop_back destroys the stored record while its layer and touch list are
    // still needed.
    PopupItem item = g_vecPopups.back();
    g_vecPopups.pop_back();
    item.layer->removeFromParentAndCleanup(true);
    PlioUtil::setAllTouchEnable(item.disabled, true);
    return true;
}

bool LocalUtil::isShowingPopup() {
    // Counts records without looking at the scene, so those of departed scenes count until
    // hidePopup drops them.
    return !g_vecPopups.empty();
}

// ---- Toasts and the loading overlay ------------------------------------------------------------

void LocalUtil::showToast(engine::Scene* /*scene*/, const std::string& text, float /*duration*/) {
    // Only the text goes to the host; the scene and duration are not passed on.
    HostClientProxy::sharedInstance()->sendMessageToHost(HostClientProxy::MSG_TOAST, text);
}

void LocalUtil::showToast(const std::string& text, float duration) {
    showToast(currentScene(), text, duration);
}

void LocalUtil::showLoading() {
    engine::Scene* running = currentScene();
    // One overlay per scene: repeated calls, such as the intro's half-second checks, end here. A
    // record left by another scene does not match and is overwritten below.
    if (!running || g_LoadingPopupItem.parent == running) return;
    g_LoadingPopupItem.parent = running;
    PopupLoading* loading = PopupLoading::create();
    if (!loading) return;
    loading->showPopup(running, kPopupZOrder);
    g_LoadingPopupItem.layer = loading;
    // This overlay does not go through showPopup above, so there are no touch objects to restore
    // for it.
    g_LoadingPopupItem.disabled.clear();
}

void LocalUtil::hideLoading() {
    engine::Scene* running = currentScene();
    if (!running || g_LoadingPopupItem.parent != running) return;
    // The record does not own the overlay: close it only while the scene still holds it.
    for (engine::Node* child : running->getChildren()) {
        // Only the addresses are compared, so a stale record is not dereferenced. The loop stops
        // right after closing, since that may change the list being walked.
        if (child == g_LoadingPopupItem.layer) {
            static_cast<PopupLoading*>(child)->closePopup();
            break;
        }
    }
    // Cleared even when the overlay was already gone, so that showLoading can put up a new one in
    // the same scene.
    g_LoadingPopupItem = PopupItem{};
}

// ---- Scenes ------------------------------------------------------------------------------------

void LocalUtil::replaceScene(engine::Scene* scene) {
    engine::Director* director = engine::Director::getInstance();
    // The cast gives null when nothing runs or the scene is of another kind; then the scene is
    // simply replaced. Otherwise the old scene stops taking touches and keys, so late input cannot
    // start a second change.
    if (auto* plio = dynamic_cast<PlioScene*>(director->getRunningScene())) {
        plio->setTouchEnabled(false);
        plio->setKeypadEnabled(false);
    }
    director->replaceScene(scene);
}

void LocalUtil::replaceSceneByDefaultTransition(float duration, engine::Scene* scene) {
    // The transition is itself a scene, so it goes through replaceScene and the old scene's input
    // is switched off here too.
    replaceScene(PlioTransitionCrossFade::create(duration, scene));
}

// ---- Store and locale --------------------------------------------------------------------------

void LocalUtil::setAppCMSId(const std::string& id) {
    g_strAppCMSId = id;
}

// Searches the id anew on every call, with case mattering: an id containing "google" gives 2. When
// no word matches, the last type found is returned, or 0 if there was none.
int LocalUtil::getStoreType() {
    for (const StoreWord& store : kStoreWords) {
        if (g_strAppCMSId.find(store.word) != std::string::npos) {
            g_iStoreType = store.type;
            return g_iStoreType;
        }
    }
    return g_iStoreType;
}

// Follows the same rule as getStoreType: without a match it returns the last name found, at first
// an empty text.
std::string LocalUtil::getStoreName() {
    for (const StoreWord& store : kStoreWords) {
        if (g_strAppCMSId.find(store.word) != std::string::npos) {
            g_strStoreName = store.word;
            return g_strStoreName;
        }
    }
    return g_strStoreName;
}

bool LocalUtil::isChineseStore() {
    const int type = getStoreType();
    // Relies on the numbering in kStoreWords, where 4 to 6 are neighbours. The unknown type 0
    // falls outside.
    return type >= 4 && type <= 6;
}

// Uses only the first preferred entry and keeps the part before the first dash: "ko-KR" gives "ko"
// and "zh-CN" gives "zh". An entry starting with "zh-TW" gives "en" instead, and an empty list
// gives an empty text.
std::string LocalUtil::getDeviceLocale() {
    const std::vector<std::string> preferred = PlioUtil::getPreferredLanguageAndRegions();
    if (preferred.empty()) return std::string();
    const std::string& first = preferred.front();
    if (strutil::startsWith(first, "zh-TW")) return "en";
    const std::vector<std::string> pieces = strutil::split(first, "-");
    return pieces.empty() ? std::string() : pieces.front();
}

bool LocalUtil::parseJson(const std::string& path, Json::Value& value) {
    const std::string full = engine::FileUtils::getInstance()->fullPathForFilename(path);
    std::vector<uint8_t> bytes;
    // A file that is missing, unreadable or empty returns false without reaching the parser.
    if (full.empty() || !engine::readWholeFile(full, bytes, "app") || bytes.empty()) return false;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Parsed into a local value first, so the caller's value stays unchanged when parsing fails.
    Json::Value parsed;
    std::string errors;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    // The end is passed explicitly because the bytes read from the file carry no terminating zero.
    if (!reader->parse(text, text + bytes.size(), &parsed, &errors)) {
        ENGINE_LOGW("app", "%s is not valid JSON: %s", path.c_str(), errors.c_str());
        return false;
    }
    value = std::move(parsed);
    return true;
}

void LocalUtil::showEventPopupIfEnable() {
    // The main scene checks for its event popup here once it is part of the app.
}

void LocalUtil::updateDeviceSetting() {
    // Repeats launch's folder and string steps for the current language, so the new code must
    // already be set in PlioUtil. The high-resolution choice made at launch is reused, not
    // measured again.
    const std::string language = PlioUtil::getCurrentLanguageCode();
    GameApplication::applyResourceFolders(language);
    PlioLocalizedString::sharedInstance()->loadXml("strings/strings.xml", language.c_str());
}

void LocalUtil::resetState() {
    g_strAppCMSId.clear();
    g_iStoreType = 0;
    g_strStoreName.clear();
    // Only forgets the records: layers still on screen are not removed and their touch objects are
    // not switched back on.
    g_vecPopups.clear();
    g_LoadingPopupItem = PopupItem{};
}
