// A table of recycled cells on the scroll view: only the cells inside the visible range are in
// the tree; cells that scroll out wait in a queue for the data source to re-use.
#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include "Classes/framework/PlioScrollView.h"
#include "engine/base/RefPtr.h"
#include "engine/base/RefVector.h"

class PlioTableView;

// One row (or column). The table positions it; the data source fills it.
class PlioTableViewCell : public engine::Node {
public:
    static constexpr size_t kInvalidIndex = static_cast<size_t>(-1);
    static PlioTableViewCell* create() { return engine::createObject<PlioTableViewCell>(); }
    const char* getClassName() const override { return "PlioTableViewCell"; }

    size_t getIdx() const { return idx_; }
    void setIdx(size_t idx) { idx_ = idx; }
    // Called when the cell goes to the re-use queue.
    virtual void reset() { idx_ = kInvalidIndex; }

private:
    size_t idx_ = kInvalidIndex;
};

// Where the cells come from. Not retained by the table.
class PlioTableViewDataSource {
public:
    virtual ~PlioTableViewDataSource() = default;
    virtual size_t numberOfCellsInTableView(PlioTableView* table) = 0;
    // The size of one cell; by default every cell has cellSizeForTable.
    virtual engine::Size tableCellSizeForIndex(PlioTableView* table, size_t idx) {
        (void)idx;
        return cellSizeForTable(table);
    }
    virtual engine::Size cellSizeForTable(PlioTableView* table) {
        (void)table;
        return engine::Size();
    }
    // The cell to show at idx: one from dequeueCell() refilled, or a new one.
    virtual PlioTableViewCell* tableCellAtIndex(PlioTableView* table, size_t idx) = 0;
};

// Told about cell touches and recycling, and (as a scroll view delegate) about scrolling.
class PlioTableViewDelegate : public PlioScrollViewDelegate {
public:
    virtual void tableCellTouched(PlioTableView* table, PlioTableViewCell* cell) = 0;
    virtual void tableCellHighlight(PlioTableView* table, PlioTableViewCell* cell) {
        (void)table;
        (void)cell;
    }
    virtual void tableCellUnhighlight(PlioTableView* table, PlioTableViewCell* cell) {
        (void)table;
        (void)cell;
    }
    virtual void tableCellWillRecycle(PlioTableView* table, PlioTableViewCell* cell) {
        (void)table;
        (void)cell;
    }
    void scrollViewDidScroll(PlioScrollView* view) override { (void)view; }
};

class PlioTableView : public PlioScrollView, public PlioScrollViewDelegate {
public:
    enum FillOrder { kFillTopDown = 0, kFillBottomUp = 1 };
    static constexpr size_t kInvalidIndex = PlioTableViewCell::kInvalidIndex;

    static PlioTableView* create(PlioTableViewDataSource* dataSource, const engine::Size& size,
                                 engine::Node* container = nullptr);

    PlioTableView();
    ~PlioTableView() override;
    virtual bool initWithDataSource(PlioTableViewDataSource* dataSource, const engine::Size& size,
                                    engine::Node* container);
    const char* getClassName() const override { return "PlioTableView"; }

    PlioTableViewDataSource* getDataSource() const { return dataSource_; }
    void setDataSource(PlioTableViewDataSource* source) { dataSource_ = source; }
    // The table is its own scroll view delegate; this is the delegate it reports to.
    PlioTableViewDelegate* getDelegate() const { return tableDelegate_; }
    void setDelegate(PlioTableViewDelegate* delegate) { tableDelegate_ = delegate; }

    int getVerticalFillOrder() const { return fillOrder_; }
    void setVerticalFillOrder(int order);
    // Re-reads the count and sizes and shows the visible cells anew.
    void reloadData();
    // The cell shown at idx, or none when it is not in view.
    PlioTableViewCell* cellAtIndex(size_t idx) const;
    // Asks the data source for the cell at idx again.
    void updateCellAtIndex(size_t idx);
    // Call after the data source added (removed) the item at idx: later cells shift along.
    void insertCellAtIndex(size_t idx);
    void removeCellAtIndex(size_t idx);
    // Scrolls so the cell's start (its top, or its left) meets the view's, within the bounds.
    void scrollToIndex(size_t idx, bool animated = false);
    // A cell waiting for re-use, or none; retained by the table until the next frame ends.
    PlioTableViewCell* dequeueCell();

    // The cell's lower-left corner in the container.
    engine::Vec2 offsetFromIndex(size_t idx) const;
    // The index of the cell under a point in the container, or kInvalidIndex.
    size_t indexFromPoint(const engine::Vec2& point) const;
    size_t getUsedCellCount() const { return cellsUsed_.size(); }
    size_t getFreeCellCount() const { return cellsFreed_.size(); }

    void setDirection(int direction) override;
    void scrollViewDidScroll(PlioScrollView* view) override;
    void scrollViewDidZoom(PlioScrollView* view) override;

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;

private:
    bool isVertical() const { return getDirection() != kDirectionHorizontal; }
    void updateCellPositions();
    void updateContentSize();
    float totalLength() const { return cellsPositions_.empty() ? 0.f : cellsPositions_.back(); }
    // The index whose span holds a distance from where filling starts, clamped to the cells.
    size_t indexFromFillOffset(float offset) const;
    void setIndexForCell(size_t idx, PlioTableViewCell* cell);
    void addCellIfNecessary(PlioTableViewCell* cell);
    void moveCellOutOfSight(PlioTableViewCell* cell);
    void rebuildIndices();
    void forgetTouchedCell();

    PlioTableViewDataSource* dataSource_ = nullptr;   // not retained
    PlioTableViewDelegate* tableDelegate_ = nullptr;  // not retained
    int fillOrder_ = kFillBottomUp;
    // cellsPositions_[i] is where cell i starts; the last entry is the total length.
    std::vector<float> cellsPositions_;
    engine::RefVector<PlioTableViewCell> cellsUsed_;  // sorted by index
    engine::RefVector<PlioTableViewCell> cellsFreed_;
    std::set<size_t> indices_;
    engine::RefPtr<PlioTableViewCell> touchedCell_;
    int laidOutDirection_ = -1;
    bool inReload_ = false;
};
