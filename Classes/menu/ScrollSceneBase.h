// The base of the scenes whose content is one tall page in a vertical scroll view: it binds the
// view to the scene and decorates the page's two ends with over-scroll pictures.
#pragma once

#include <string>
#include <vector>

#include "Classes/framework/PlioScene.h"
#include "Classes/framework/PlioScrollView.h"

class PlioOnlyInScreenDrawNode;

class ScrollSceneBase : public PlioScene, public PlioScrollViewDelegate {
public:
    // A pull past the top by more than this many points changes the head picture once the page
    // is back within its top edge.
    static constexpr float kHeadPullDistance = 100.f;

    const char* getClassName() const override { return "ScrollSceneBase"; }

    virtual PlioScrollView* getScrollView() const { return scrollView; }
    // Called once by a subclass after it has made the view with its page as the container.
    virtual void setScrollView(PlioScrollView* view, std::vector<std::string> headPaths,
                               std::vector<std::string> tailPaths);
    void scrollViewDidScroll(PlioScrollView* view) override;
    // Re-creates the two empty holders at the container's top and bottom edges.
    virtual void invalidateScrollView();
    // Advance first, then show: the first picture shown is the list's second entry.
    virtual void changeOverScrollHeadImage();
    virtual void changeOverScrollTailImage();

    int getHeadImageIndex() const { return headImageIndex; }
    int getTailImageIndex() const { return tailImageIndex; }
    bool isHeadOverScrolled() const { return headOverScrolled; }
    engine::Node* getOverScrollHeadNode() const;
    engine::Node* getOverScrollTailNode() const;

protected:
    ScrollSceneBase() = default;

private:
    // One end: the holder gets the next picture of the list and the view's bounce follows it.
    void changeImage(PlioOnlyInScreenDrawNode* holder, const std::vector<std::string>& paths,
                     int& index, bool head);

    PlioScrollView* scrollView = nullptr;
    bool headOverScrolled = false;
    PlioOnlyInScreenDrawNode* overScrollHeadNode = nullptr;
    PlioOnlyInScreenDrawNode* overScrollTailNode = nullptr;
    int headImageIndex = 0;
    int tailImageIndex = 0;
    std::vector<std::string> headImagePaths;
    std::vector<std::string> tailImagePaths;
};
