// PlioTableView: which cells are in the tree for an offset, re-use through dequeueCell, fill
// orders, insertion and removal, and cell touches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/framework/PlioTableView.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Device.h"

namespace {

using engine::Director;
using engine::Size;
using engine::Vec2;
namespace input = engine::input;

int64_t g_now = 0;
int64_t fakeClock() {
    return g_now;
}

// Rows of 50 points (row 3 is 120 tall), re-using cells when it can.
class Rows : public PlioTableViewDataSource, public PlioTableViewDelegate {
public:
    size_t numberOfCellsInTableView(PlioTableView*) override { return count; }
    Size tableCellSizeForIndex(PlioTableView*, size_t idx) override {
        return Size(300.f, idx == 3 ? 120.f : 50.f);
    }
    PlioTableViewCell* tableCellAtIndex(PlioTableView* table, size_t idx) override {
        PlioTableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = PlioTableViewCell::create();
            ++created;
        }
        cell->setContentSize(tableCellSizeForIndex(table, idx));
        asked.push_back(idx);
        return cell;
    }
    void tableCellTouched(PlioTableView*, PlioTableViewCell* cell) override {
        events.push_back("touched " + std::to_string(cell->getIdx()));
    }
    void tableCellHighlight(PlioTableView*, PlioTableViewCell* cell) override {
        events.push_back("highlight " + std::to_string(cell->getIdx()));
    }
    void tableCellUnhighlight(PlioTableView*, PlioTableViewCell* cell) override {
        events.push_back("unhighlight " + std::to_string(cell->getIdx()));
    }
    void tableCellWillRecycle(PlioTableView*, PlioTableViewCell*) override { ++recycled; }
    void scrollViewDidScroll(PlioScrollView*) override { ++scrolls; }

    size_t count = 40;
    int created = 0;
    int recycled = 0;
    int scrolls = 0;
    std::vector<size_t> asked;
    std::vector<std::string> events;
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::getInstance()->reset();
        engine::Device::reset();
        g_now = 0;
        PlioScrollView::setClock(&fakeClock);
        scene_ = engine::Scene::create();
        Director::getInstance()->runWithScene(scene_);
        Director::getInstance()->mainLoop(1.f / 60.f);
        table_ = PlioTableView::create(&rows_, Size(300.f, 200.f));
        table_->setPosition(100.f, 100.f);
        table_->setDelegate(&rows_);
        scene_->addChild(table_);
    }
    void TearDown() override {
        PlioScrollView::setClock(nullptr);
        Director::getInstance()->reset();
        pool_.drain();
    }
    // The indices of the cells in the tree, in order.
    std::vector<size_t> shown() const {
        std::vector<size_t> out;
        for (size_t i = 0; i < rows_.count; ++i) {
            if (table_->cellAtIndex(i)) out.push_back(i);
        }
        EXPECT_EQ(out.size(), table_->getUsedCellCount());
        EXPECT_EQ(out.size(), table_->getContainer()->getChildrenCount());
        return out;
    }

    engine::AutoreleasePool pool_;
    engine::Scene* scene_ = nullptr;
    Rows rows_;
    PlioTableView* table_ = nullptr;
};

using Indices = std::vector<size_t>;

TEST_F(TableViewTest, ShowsOnlyTheCellsInTheVisibleRange) {
    EXPECT_TRUE(rows_.asked.empty());  // no cells before the first reload
    table_->reloadData();
    // 39 rows of 50 and one of 120: 2070 tall; bottom-up, the view starts at the top.
    EXPECT_EQ(table_->getContentSize(), Size(300.f, 2070.f));
    EXPECT_EQ(table_->getContentOffset(), Vec2(0.f, 200.f - 2070.f));
    EXPECT_EQ(shown(), (Indices{36, 37, 38, 39}));
    EXPECT_EQ(table_->offsetFromIndex(39), Vec2(0.f, 2020.f));
    EXPECT_EQ(table_->offsetFromIndex(4), Vec2(0.f, 270.f));

    // The bottom of the container: rows 0..3 start below 200 (row 3 spans 150..270).
    table_->setContentOffset(Vec2(0.f, 0.f));
    EXPECT_EQ(shown(), (Indices{0, 1, 2, 3}));
    table_->setContentOffset(Vec2(0.f, -160.f));  // container span 160..360
    EXPECT_EQ(shown(), (Indices{3, 4, 5}));
    EXPECT_EQ(table_->cellAtIndex(4)->getPosition(), Vec2(0.f, 270.f));
}

TEST_F(TableViewTest, TopDownFillPutsTheFirstCellAtTheTop) {
    table_->setVerticalFillOrder(PlioTableView::kFillTopDown);
    table_->reloadData();
    EXPECT_EQ(shown(), (Indices{0, 1, 2, 3}));
    EXPECT_EQ(table_->cellAtIndex(0)->getPosition(), Vec2(0.f, 2020.f));
    EXPECT_EQ(table_->cellAtIndex(3)->getPosition(), Vec2(0.f, 1800.f));  // the 120 row
    EXPECT_EQ(table_->indexFromPoint(Vec2(10.f, 2069.f)), 0u);
    EXPECT_EQ(table_->indexFromPoint(Vec2(10.f, 1900.f)), 3u);
    EXPECT_EQ(table_->indexFromPoint(Vec2(10.f, 2100.f)), PlioTableView::kInvalidIndex);
    table_->scrollToIndex(10);
    // Row 10's top meets the view's top.
    const Vec2 origin = table_->offsetFromIndex(10);
    EXPECT_EQ(table_->getContentOffset().y, 200.f - (origin.y + 50.f));
    EXPECT_EQ(shown().front(), 10u);
    // The last row cannot reach the top: the scroll, animated too, stops at the bound.
    table_->scrollToIndex(39, true);
    for (int i = 0; i < 20; ++i)
        Director::getInstance()->mainLoop(1.f / 60.f);
    EXPECT_EQ(table_->getContentOffset(), table_->maxContainerOffset());
}

TEST_F(TableViewTest, ScrollingReusesCellsInsteadOfCreatingThem) {
    table_->reloadData();
    const int createdAtStart = rows_.created;
    EXPECT_EQ(createdAtStart, 4);
    for (float y = -1870.f; y <= 0.f; y += 7.f)
        table_->setContentOffset(Vec2(0.f, y));
    table_->setContentOffset(Vec2(0.f, 0.f));
    EXPECT_EQ(shown(), (Indices{0, 1, 2, 3}));
    // Never more than five rows are on screen at once, so at most one extra cell was made.
    EXPECT_LE(rows_.created, 5);
    EXPECT_GT(rows_.recycled, 30);
    EXPECT_LE(table_->getUsedCellCount() + table_->getFreeCellCount(),
              static_cast<size_t>(rows_.created));
    // Every row was asked for on the way down.
    for (size_t i = 0; i < rows_.count; ++i) {
        EXPECT_NE(std::find(rows_.asked.begin(), rows_.asked.end(), i), rows_.asked.end()) << i;
    }
    EXPECT_GT(rows_.scrolls, 0);  // the table's own delegate still hears about scrolling
}

TEST_F(TableViewTest, InsertAndRemoveShiftTheLaterCells) {
    table_->setVerticalFillOrder(PlioTableView::kFillTopDown);
    table_->reloadData();
    PlioTableViewCell* second = table_->cellAtIndex(1);
    rows_.count = 41;
    table_->insertCellAtIndex(1);
    EXPECT_EQ(table_->cellAtIndex(2), second);
    EXPECT_EQ(second->getPosition(), table_->offsetFromIndex(2));
    EXPECT_NE(table_->cellAtIndex(1), nullptr);
    EXPECT_EQ(table_->getContentSize().height, 2120.f);
    // The offset stays, so the taller content shows from 50 below its top: rows 1 to 3.
    EXPECT_EQ(shown(), (Indices{1, 2, 3}));

    rows_.count = 40;
    table_->removeCellAtIndex(0);
    EXPECT_EQ(table_->cellAtIndex(1), second);
    EXPECT_EQ(second->getPosition(), table_->offsetFromIndex(1));
    EXPECT_EQ(table_->getContentSize().height, 2070.f);
    EXPECT_EQ(shown(), (Indices{0, 1, 2, 3}));
}

TEST_F(TableViewTest, TapOnACellHighlightsAndReportsIt) {
    table_->setVerticalFillOrder(PlioTableView::kFillTopDown);
    table_->reloadData();
    // The view spans 100..300 on screen; row 1 sits 50..100 below its top.
    input::tap(Vec2(200.f, 220.f));
    EXPECT_EQ(rows_.events,
              (std::vector<std::string>{"highlight 1", "unhighlight 1", "touched 1"}));

    rows_.events.clear();
    engine::Device::setDPI(160.f);
    input::pressAt(Vec2(200.f, 220.f));
    input::moveTo(Vec2(200.f, 240.f));  // a drag: no touch on release
    input::releaseAt(Vec2(200.f, 240.f));
    EXPECT_EQ(rows_.events, (std::vector<std::string>{"highlight 1", "unhighlight 1"}));

    // A second finger forgets the cell, also one the view does not follow (outside it).
    for (const Vec2 second : {Vec2(200.f, 180.f), Vec2(50.f, 50.f)}) {
        SCOPED_TRACE(second.x);
        rows_.events.clear();
        input::pressAt(Vec2(200.f, 220.f), 0);
        input::pressAt(second, 1);
        input::releaseAt(second, 1);
        input::releaseAt(Vec2(200.f, 220.f), 0);
        EXPECT_EQ(rows_.events, (std::vector<std::string>{"highlight 1", "unhighlight 1"}));
    }
}

TEST_F(TableViewTest, EmptyDataAndHorizontalDirection) {
    rows_.count = 0;
    table_->reloadData();
    EXPECT_EQ(table_->getUsedCellCount(), 0u);
    EXPECT_EQ(table_->getContentSize(), Size(300.f, 0.f));
    table_->updateCellAtIndex(3);  // nothing to update
    EXPECT_EQ(table_->getUsedCellCount(), 0u);

    rows_.count = 10;
    table_->setDirection(PlioScrollView::kDirectionHorizontal);
    EXPECT_EQ(table_->getContentOffset(), Vec2());
    EXPECT_EQ(table_->getContentSize(), Size(3000.f, 200.f));  // every cell is 300 wide
    EXPECT_EQ(shown(), (Indices{0}));
    table_->setContentOffset(Vec2(-450.f, 0.f));
    EXPECT_EQ(shown(), (Indices{1, 2}));
    EXPECT_EQ(table_->cellAtIndex(2)->getPosition(), Vec2(600.f, 0.f));
}

}  // namespace
