// The first-run tutorial: full-width picture pages with a narration each, turned by a tap;
// after the last page, and on later launches at once, the app goes on to the main scene.
#pragma once

#include "Classes/framework/PlioScene.h"

class TutorialScene : public PlioScene {
public:
    static constexpr const char* kPagePicture = "tutorial/img/tutorial_%02d.png";
    static constexpr const char* kPageNarration = "sound/tutorial/tutorial_%02d.wav";
    static constexpr const char* kMenuFile = "tutorial/tutorial_menu.ccbi";
    static constexpr const char* kMusic = "sound/main/main_bgm.mp3";
    static constexpr const char* kButtonSound = "sound/main/main_sound_btn.wav";
    // The property that says whether the pages are still to be shown.
    static constexpr const char* kTutorialProperty = "tutorial";
    static constexpr int kNarratedPages = 4;

    static TutorialScene* create();
    const char* getClassName() const override { return "TutorialScene"; }

    void onEnter() override;
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;

    // Shows page n (from 1), or past the last picture ends the tutorial.
    virtual void loadTutorial(int page);
    virtual void goMainScene();

    // The page on show; 0 before the first and after the last.
    int getPage() const { return page_; }

private:
    int page_ = 0;
};
