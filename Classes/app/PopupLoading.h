// The loading overlay: a dimmed screen with the loading animation, shown over a scene while it
// waits; the back key does nothing while it is up.
#pragma once

#include "Classes/framework/PlioPopupScene.h"

class PopupLoading : public PlioPopupScene {
public:
    static constexpr const char* kSceneFile = "main/main_loading.ccbi";

    static PopupLoading* create();
    const char* getClassName() const override { return "PopupLoading"; }

    void onEnter() override;
    void onExit() override;
    void keyBackClicked() override {}
};
