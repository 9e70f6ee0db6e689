// Sharing the framed photo: the target each share button stands for, the parental gate before
// it, the installed check and the text built from the catalogue's settings.
#include "Classes/camera/CameraCaptureScene.h"

#include "Classes/app/LocalUtil.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/content/DataManager.h"
#include "Classes/framework/PlioLocalizedString.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"

namespace {

// Rows of kTargets are found by position: the index is the ShareTarget number, the same number the
// host receives. A new or moved row therefore needs the matching change in the enum, or a button
// would share with another target's link and analytics code.
struct TargetInfo {
    const char* code;        // analytics
    const char* linkPrefix;  // catalogue setting, + LANG
    const char* defaultLink;
    const char* notInstalled;  // string key; none: the host offers it without a check
};

// Our own neutral addresses: a deployment changes them through the catalogue's link settings.
const TargetInfo kTargets[] = {
    {"fb", "shareurl_facebook-", "https://example.org/numbaroo/share/facebook",
     "fb_notinstalled_for_aos"},
    {"tw", "shareurl_twitter-", "https://example.org/numbaroo/share/twitter",
     "tw_notinstalled_for_aos"},
    {"ig", "shareurl_instagram-", "https://example.org/numbaroo/share/instagram",
     "ig_notinstalled_for_aos"},
    {"ks", "shareurl_kakaostory-", "https://example.org/numbaroo/share/kakaostory",
     "ks_notinstalled_for_aos"},
    {"gp", "shareurl_googleplus-", "https://example.org/numbaroo/share/googleplus",
     "gp_notinstalled_for_aos"},
    {"sw", "shareurl_weibo-", "https://example.org/numbaroo/share/weibo",
     "sw_notinstalled_for_aos"},
    {"etc", "shareurl_etc-", "https://example.org/numbaroo/share", nullptr},
};
// Bound for each index check here: with seven rows, 0 to 6 pass, while the -1 that shareTargetFor
// gives for an unknown button is refused.
constexpr int kTargetCount = static_cast<int>(sizeof kTargets / sizeof kTargets[0]);

const char* const kDefaultMessage = "Time to have fun with Numbaroo";
const char* const kDefaultTags = "#TUMBO #NumbarooTag #KidsGame #KidsApp #KidsSongs";
// Weibo closes a hashtag with a second #, so the plain list above would not work as tags there.
const char* const kDefaultWeiboTags = "#TUMBO# #NumbarooTag# #KidsGame# #KidsApp# #KidsSongs#";

std::string config(const std::string& key, const std::string& fallback) {
    return DataManager::shareInstance()->getConfigDataAsString(key, fallback);
}

// The fallback is "true", so a switch without its own setting counts as on. Case is ignored, but
// "1" or "yes" count as off.
bool configIsTrue(const char* key) {
    return strutil::equalsIgnoreCase(config(key, "true"), "true");
}

// Setting keys end in the language in capitals: code "ko" gives "shareMsg-KO".
std::string upperLanguage() {
    return strutil::toUpper(PlioUtil::getCurrentLanguageCode());
}

}  // namespace

const char* CameraCaptureScene::defaultShareLink(int target) {
    return target >= 0 && target < kTargetCount ? kTargets[target].defaultLink : "";
}

// The store type outranks the language: store type 5 with "ko" is treated as Chinese, so buttons
// 2, 3 and 4 give Weibo, Facebook and Instagram. With store type 1, "ko" and Google+ off they give
// KakaoStory, Facebook and Instagram.
int CameraCaptureScene::shareTargetFor(int button, int storeType, const std::string& language,
                                       bool googlePlus) {
    const bool chinese = storeType >= 4 && storeType <= 6;
    const bool korean = !chinese && strutil::equalsIgnoreCase(language, "ko");
    const bool zh = chinese || strutil::equalsIgnoreCase(language, "zh");
    switch (button) {
        case 1:
            return kShareOther;
        case 2:
            return korean ? kShareKakaoStory : zh ? kShareWeibo : kShareFacebook;
        case 3:
            return korean || zh ? kShareFacebook : kShareInstagram;
        case 4:
            // Tested before the Google+ setting, which therefore has no effect for Chinese.
            if (zh) return kShareInstagram;
            if (googlePlus) return kShareGooglePlus;
            return korean ? kShareInstagram : kShareTwitter;
        default:
            return -1;
    }
}

std::string CameraCaptureScene::shareTextFor(int target) {
    if (target < 0 || target >= kTargetCount) return std::string();
    const std::string lang = upperLanguage();
    // The KakaoStory message has one key for all languages; its link below still depends on the
    // language.
    const std::string message = target == kShareKakaoStory
                                    ? config("kakaostorymsg", kDefaultMessage)
                                    : config("shareMsg-" + lang, kDefaultMessage);
    const std::string link =
        config(kTargets[target].linkPrefix + lang, kTargets[target].defaultLink);
    switch (target) {
        case kShareTwitter:
            return message + " " + config("twitterTag-" + lang, kDefaultTags) + " " + link;
        case kShareInstagram:
            return message + " " + config("instaTag-" + lang, kDefaultTags) + " " + link;
        case kShareWeibo:
            return message + " " + config("weiboTag-" + lang, kDefaultWeiboTags) + " " + link;
        default:
            return message + " " + link;
    }
}

// The target is stored before the gate opens because the gate's answer arrives later in
// onPopupKidsLockResult, which carries no target. While lock_share is on, a tap never shares
// directly, even when the popup cannot be created.
void CameraCaptureScene::chooseShareTarget(int button) {
    shareTarget =
        shareTargetFor(button, LocalUtil::getStoreType(), PlioUtil::getCurrentLanguageCode(),
                       configIsTrue("share_googleplus"));
    if (configIsTrue("lock_share")) {
        if (PopupKidsLock* gate = PopupKidsLock::create("share", this)) {
            gate->showPopup(this, kGateZOrder);
        }
        return;
    }
    processShare();
}

void CameraCaptureScene::onClickShareMore1Btn(engine::Ref* /*sender*/) {
    chooseShareTarget(1);
}

void CameraCaptureScene::onClickShareMore2Btn(engine::Ref* /*sender*/) {
    chooseShareTarget(2);
}

void CameraCaptureScene::onClickShareMore3Btn(engine::Ref* /*sender*/) {
    chooseShareTarget(3);
}

void CameraCaptureScene::onClickShareMore4Btn(engine::Ref* /*sender*/) {
    chooseShareTarget(4);
}

// Answers for other keys are ignored. Success is looked at before cancelled, so an answer with
// both set shares and is logged as "share_kidslock_succ".
void CameraCaptureScene::onPopupKidsLockResult(std::string key, bool success, bool cancelled) {
    if (key != "share") return;
    if (success) processShare();
    const char* outcome = success     ? "_kidslock_succ"
                          : cancelled ? "_kidslock_cancel"
                                      : "_kidslock_fail";
    MoxGameWebLog::sharedInstance()->log(strutil::format("share%s", outcome).c_str(), nullptr);
}

void CameraCaptureScene::processShare() {
    if (shareTarget < 0 || shareTarget >= kTargetCount) return;
    const TargetInfo& info = kTargets[shareTarget];
    // Logged ahead of the installed check, so attempts that end in the toast are counted too.
    MoxGameWebLog::sharedInstance()->log("shareTryCount", "ShareType", info.code, nullptr);
    ShareHelper* share = ShareHelper::sharedInstance();
    // kShareOther has no notInstalled key, so the test stops there and the host is not asked.
    if (info.notInstalled && !share->checkShareTarget(shareTarget)) {
        const char* text = PlioLocalizedString::sharedInstance()->getString(info.notInstalled);
        LocalUtil::showToast(text ? text : "", kToastSeconds);
        return;
    }
    share->shareImage(shareTarget, savedPhotoPath, shareTextFor(shareTarget), this);
}

// The result changes nothing: shareTarget and savedPhotoPath stay as they were, so the same photo
// can be shared again.
void CameraCaptureScene::onShareImageResult(int32_t /*result*/) {}
