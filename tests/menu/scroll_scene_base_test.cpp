// The over-scroll pictures of a tall page: the advance-first order of the head pictures, the
// pull of more than 100 points that changes one only once the page is back, and lists that
// are empty or hold one picture.
#include "menu_fixture.h"

#include "engine/nodes/Sprite.h"

namespace {

using namespace menu_test;

const std::vector<std::string> kHeads = {"main/img_ui/main_bounce_1.png",
                                         "main/img_ui/main_bounce_2.png",
                                         "main/img_ui/main_bounce_3.png"};

class Page : public ScrollSceneBase {
public:
    static Page* create(const std::vector<std::string>& heads,
                        const std::vector<std::string>& tails) {
        auto* page = new Page();
        page->autorelease();
        page->init();
        engine::Node* content = engine::Node::create();
        content->setContentSize(engine::Size(100.f, 1000.f));
        PlioScrollView* view = PlioScrollView::create(engine::Size(100.f, 200.f), content);
        page->addChild(view);
        page->setScrollView(view, heads, tails);
        return page;
    }
    // The offset of the page's top edge (-800: the page is 1000 high in a 200 view).
    float top() const { return getScrollView()->minContainerOffset().y; }
    void scrollTo(float y) { getScrollView()->setContentOffset(engine::Vec2(0.f, y)); }
};

class ScrollBaseTest : public MenuTest {};

TEST_F(ScrollBaseTest, HeadPicturesAdvanceAfterEachLongPullOnceThePageIsBack) {
    Page* page = Page::create(kHeads, {"main/img_ui/main_bounce_bottom.png"});
    EXPECT_EQ(page->getHeadImageIndex(), 1);
    EXPECT_EQ(page->getTailImageIndex(), 0);
    struct Pull {
        float beyond;  // points past the top at the deepest
        int after;     // head index once the page is back
    };
    for (const Pull& p :
         {Pull{100.f, 1}, Pull{101.f, 2}, Pull{130.f, 0}, Pull{50.f, 0}, Pull{120.f, 1}}) {
        const int before = page->getHeadImageIndex();
        page->scrollTo(page->top() - p.beyond);
        // Nothing changes during the pull itself.
        EXPECT_EQ(page->getHeadImageIndex(), before);
        page->scrollTo(page->top() - 10.f);
        page->scrollTo(page->top());
        EXPECT_EQ(page->getHeadImageIndex(), p.after) << p.beyond;
        EXPECT_EQ(page->getOverScrollHeadNode()->getChildrenCount(), 1u);
    }
    // The tail picture never changes while scrolling.
    page->scrollTo(0.f);
    EXPECT_EQ(page->getTailImageIndex(), 0);
}

TEST_F(ScrollBaseTest, SeveralLongPullsWithoutReturningChangeThePictureOnce) {
    Page* page = Page::create(kHeads, {});
    page->scrollTo(page->top() - 120.f);
    page->scrollTo(page->top() - 60.f);
    page->scrollTo(page->top() - 130.f);
    EXPECT_EQ(page->getHeadImageIndex(), 1);
    page->scrollTo(page->top() + 50.f);
    EXPECT_EQ(page->getHeadImageIndex(), 2);
}

TEST_F(ScrollBaseTest, OnePictureIsReloadedAndNoPicturesLeaveTheEndsFlat) {
    Page* single = Page::create({kHeads[0]}, {});
    EXPECT_EQ(single->getHeadImageIndex(), 0);
    engine::Node* first = single->getOverScrollHeadNode()->getChildren().at(0);
    single->scrollTo(single->top() - 120.f);
    single->scrollTo(single->top());
    ASSERT_EQ(single->getOverScrollHeadNode()->getChildrenCount(), 1u);
    EXPECT_NE(single->getOverScrollHeadNode()->getChildren().at(0), first);
    EXPECT_EQ(single->getHeadImageIndex(), 0);

    Page* bare = Page::create({}, {});
    EXPECT_EQ(bare->getScrollView()->getHeadBounceHeight(), 0.f);
    EXPECT_EQ(bare->getScrollView()->getTailBounceHeight(), 0.f);
    EXPECT_EQ(bare->getOverScrollHeadNode()->getChildrenCount(), 0u);

    // A picture that cannot be loaded leaves its holder empty and the pull room as it was;
    // the index has moved on, so the next change tries the following picture.
    Page* broken = Page::create({kHeads[0], "main/img_ui/no_such.png", kHeads[2]}, {});
    EXPECT_EQ(broken->getOverScrollHeadNode()->getChildrenCount(), 0u);
    EXPECT_EQ(broken->getScrollView()->getHeadBounceHeight(), 0.f);
    broken->changeOverScrollHeadImage();
    EXPECT_EQ(broken->getHeadImageIndex(), 2);
    EXPECT_EQ(broken->getOverScrollHeadNode()->getChildrenCount(), 1u);
    EXPECT_GT(broken->getScrollView()->getHeadBounceHeight(), 0.f);
}

}  // namespace
