// The app's answer to the more-apps screen closing: home to a new main scene. The main scene
// makes one each time it opens the screen.
#pragma once

#include <string>

#include "Classes/moreapps/MoreAppsScene.h"

class MoreAppsDelegate : public MoreApps::MoreAppsScene::Delegate {
public:
    static constexpr float kTransitionSeconds = 0.3f;

    // Replaces the running scene by a new main scene, then deletes itself.
    void onMoreAppsSceneClose(const std::string& reason) override;
};
