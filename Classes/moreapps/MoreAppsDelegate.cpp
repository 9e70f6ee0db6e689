// Going home from the more-apps screen: a new main scene by the default cross-fade; the
// delegate lives exactly as long as the screen it was made for.
#include "Classes/moreapps/MoreAppsDelegate.h"

#include "Classes/app/LocalUtil.h"
#include "Classes/menu/MainScene.h"

void MoreAppsDelegate::onMoreAppsSceneClose(const std::string& /*reason*/) {
    if (MainScene* home = MainScene::create()) {
        LocalUtil::replaceSceneByDefaultTransition(kTransitionSeconds, home);
    }
    delete this;
}
