// PlioTableView: cumulative cell positions, the visible range found by binary search over them,
// cell recycling, insertion and removal, and cell touches on top of the scroll view's handling.
#include "Classes/framework/PlioTableView.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/input/Touch.h"

using engine::Node;
using engine::Size;
using engine::Touch;
using engine::Vec2;

namespace {
// Keeps only the cells in view as children of the container. A reload, insertion or removal
// rebuilds the cumulative positions from the data source, resizes the container and calls
// scrollViewDidScroll, which turns the offset into an index range, recycles cells outside it and
// requests the missing ones. The list of used cells, sorted by index, and the index set describe
// the same cells and must change together. While a reload is under way the fill is held back,
// because positions and size do not match yet. Scrolling itself is left to the base class; touches
// here only add the press on a cell.
const char* const kTag = "tableview";
}  // namespace

PlioTableView* PlioTableView::create(PlioTableViewDataSource* dataSource, const Size& size,
                                     Node* container) {
    return engine::createWith<PlioTableView>([&](PlioTableView* table) {
        return table->initWithDataSource(dataSource, size, container);
    });
}

PlioTableView::PlioTableView() = default;

PlioTableView::~PlioTableView() = default;

bool PlioTableView::initWithDataSource(PlioTableViewDataSource* dataSource, const Size& size,
                                       Node* container) {
    if (!PlioScrollView::initWithViewSize(size, container)) return false;
    dataSource_ = dataSource;
    // The table is its own scroll delegate, since that callback drives the filling of cells. The
    // user's delegate is held apart in tableDelegate_ and is told from the table's callbacks.
    PlioScrollView::setDelegate(this);
    PlioScrollView::setDirection(kDirectionVertical);
    fillOrder_ = kFillBottomUp;
    // Cells come with the first reloadData, once the caller has configured the table.
    inReload_ = true;
    updateCellPositions();
    updateContentSize();
    inReload_ = false;
    return true;
}

void PlioTableView::setVerticalFillOrder(int order) {
    if (order != kFillTopDown && order != kFillBottomUp) {
        ENGINE_LOGW(kTag, "setVerticalFillOrder: unknown order %d", order);
        return;
    }
    if (fillOrder_ == order) return;
    fillOrder_ = order;
    // The cumulative positions do not depend on the fill order, so with no cells shown there is
    // nothing to redo. Otherwise the cells have to be placed from the other end.
    if (!cellsUsed_.empty()) reloadData();
}

void PlioTableView::setDirection(int direction) {
    const int before = getDirection();
    PlioScrollView::setDirection(direction);
    // Comparing the resulting direction, not the argument, avoids a reload when nothing changed. A
    // real change makes every position stale, because they add up heights in one direction and
    // widths in the other.
    if (getDirection() != before && dataSource_) reloadData();
}

// ---- Layout ----------------------------------------------------------------------------------

void PlioTableView::updateCellPositions() {
    const size_t count = dataSource_ ? dataSource_->numberOfCellsInTableView(this) : 0;
    // Entry i is where cell i starts, and the extra last entry is the total length: heights 50, 80
    // and 30 give 0, 50, 130, 160. With no cells a single 0 remains, so size() - 1 is still the
    // cell count.
    cellsPositions_.assign(count + 1, 0.f);
    for (size_t i = 0; i < count; ++i) {
        const Size size = dataSource_->tableCellSizeForIndex(this, i);
        float length = isVertical() ? size.height : size.width;
        // Written as a negated comparison so that NaN is caught too. The positions must never
        // decrease, or the binary searches over them would fail.
        if (!(length >= 0.f)) {
            ENGINE_LOGW(kTag, "cell %zu has a negative or invalid size; taken as 0", i);
            length = 0.f;
        }
        cellsPositions_[i + 1] = cellsPositions_[i] + length;
    }
}

void PlioTableView::updateContentSize() {
    const Size& view = getViewSize();
    const float total = totalLength();
    setContentSize(isVertical() ? Size(view.width, total) : Size(total, view.height));
    if (laidOutDirection_ != getDirection()) {
        laidOutDirection_ = getDirection();
        if (isVertical()) {
            // The lowest y offset lines the container's top up with the view's top, so a new
            // vertical layout opens at its top; a horizontal one opens at its left edge.
            setContentOffset(Vec2(0.f, minContainerOffset().y));
        } else {
            setContentOffset(Vec2());
        }
    } else {
        // Fewer cells than before must not leave the view looking at nothing.
        relocateContainer(false);
    }
}

size_t PlioTableView::indexFromFillOffset(float offset) const {
    const size_t count = cellsPositions_.size() - 1;
    if (count == 0) return kInvalidIndex;
    const auto begin = cellsPositions_.begin();
    // Finds the first cell starting beyond the offset; the one before it holds the offset. With
    // starts 0, 50 and 130, offset 60 stops at index 2 and gives cell 1, and offset 50 also gives
    // cell 1. The total is left out of the search, and offsets outside the list are clamped to the
    // first or last cell.
    const auto it = std::upper_bound(begin, begin + static_cast<long>(count), offset);
    const long idx = static_cast<long>(it - begin) - 1;
    return static_cast<size_t>(
        std::min<long>(std::max<long>(idx, 0), static_cast<long>(count) - 1));
}

Vec2 PlioTableView::offsetFromIndex(size_t idx) const {
    if (idx + 1 >= cellsPositions_.size()) return Vec2();
    if (!isVertical()) return Vec2(cellsPositions_[idx], 0.f);
    // The result is the cell's lower left corner, so filling from the top measures from the cell's
    // end: with a total of 160, a first cell 50 high sits at y 110 and its top touches 160.
    if (fillOrder_ == kFillTopDown) return Vec2(0.f, totalLength() - cellsPositions_[idx + 1]);
    return Vec2(0.f, cellsPositions_[idx]);
}

size_t PlioTableView::indexFromPoint(const Vec2& point) const {
    const float total = totalLength();
    float s = point.x;
    if (isVertical()) s = fillOrder_ == kFillTopDown ? total - point.y : point.y;
    // Points outside the content are rejected here because indexFromFillOffset would clamp them to
    // a real cell. The negated test also turns NaN away.
    if (!(s >= 0.f) || s >= total) return kInvalidIndex;
    return indexFromFillOffset(s);
}

// ---- Cells -----------------------------------------------------------------------------------

PlioTableViewCell* PlioTableView::cellAtIndex(size_t idx) const {
    if (!indices_.count(idx)) return nullptr;
    for (PlioTableViewCell* cell : cellsUsed_) {
        if (cell->getIdx() == idx) return cell;
    }
    return nullptr;
}

PlioTableViewCell* PlioTableView::dequeueCell() {
    if (cellsFreed_.empty()) return nullptr;
    PlioTableViewCell* cell = cellsFreed_.front();
    // The caller gets it for this frame; the table adds it back when it is shown.
    cell->retain();
    cell->autorelease();
    cellsFreed_.erase(0);
    return cell;
}

void PlioTableView::setIndexForCell(size_t idx, PlioTableViewCell* cell) {
    cell->setIgnoreAnchorPointForPosition(false);
    // offsetFromIndex returns the lower left corner, so the cell must be anchored there whatever
    // settings it arrives with.
    cell->setAnchorPoint(Vec2(0.f, 0.f));
    cell->setPosition(offsetFromIndex(idx));
    cell->setIdx(idx);
}

void PlioTableView::addCellIfNecessary(PlioTableViewCell* cell) {
    Node* container = getContainer();
    if (cell->getParent() != container) {
        // Leaving the old parent may drop the last reference, so the cell is held until the
        // container has taken it.
        engine::RefPtr<PlioTableViewCell> keep(cell);
        if (cell->getParent()) cell->removeFromParentAndCleanup(false);
        container->addChild(cell);
    }
    // Inserts in ascending index order, so setIndexForCell must have run before this.
    size_t at = 0;
    while (at < cellsUsed_.size() && cellsUsed_[at]->getIdx() < cell->getIdx())
        ++at;
    cellsUsed_.insert(at, cell);
    indices_.insert(cell->getIdx());
}

void PlioTableView::moveCellOutOfSight(PlioTableViewCell* cell) {
    // Keeps the cell alive through the delegate call and the moves between lists.
    engine::RefPtr<PlioTableViewCell> keep(cell);
    if (tableDelegate_) tableDelegate_->tableCellWillRecycle(this, cell);
    // A press must not survive recycling, or the release would report a cell that may by then
    // stand for another index.
    if (touchedCell_.get() == cell) forgetTouchedCell();
    cellsFreed_.pushBack(cell);
    cellsUsed_.eraseObject(cell);
    indices_.erase(cell->getIdx());
    cell->reset();
    if (cell->getParent() == getContainer()) getContainer()->removeChild(cell, true);
}

void PlioTableView::rebuildIndices() {
    indices_.clear();
    for (PlioTableViewCell* cell : cellsUsed_)
        indices_.insert(cell->getIdx());
}

void PlioTableView::updateCellAtIndex(size_t idx) {
    if (!dataSource_ || idx + 1 >= cellsPositions_.size()) return;
    // The old cell is recycled before the data source is asked, so that dequeueCell can hand it
    // out again.
    if (PlioTableViewCell* shown = cellAtIndex(idx)) moveCellOutOfSight(shown);
    engine::RefPtr<PlioTableViewCell> cell(dataSource_->tableCellAtIndex(this, idx));
    if (!cell) {
        ENGINE_LOGW(kTag, "the data source gave no cell for index %zu", idx);
        return;
    }
    // A data source that hands out a cell still in use (or still queued) moves it here.
    if (cellsUsed_.contains(cell.get())) {
        // Dropping the old index marks that slot as empty, so the next scroll pass fills it again
        // if it is in view.
        indices_.erase(cell->getIdx());
        cellsUsed_.eraseObject(cell.get());
    }
    // A cell left in the free list while shown would be handed out a second time by dequeueCell.
    cellsFreed_.eraseObject(cell.get());
    setIndexForCell(idx, cell.get());
    addCellIfNecessary(cell.get());
}

void PlioTableView::reloadData() {
    // Ignores a reload requested from a data source or delegate callback while one is already
    // rebuilding the layout.
    if (inReload_) return;
    inReload_ = true;
    // Iterates over a copy because moveCellOutOfSight erases from cellsUsed_.
    engine::RefVector<PlioTableViewCell> used(cellsUsed_);
    for (PlioTableViewCell* cell : used)
        moveCellOutOfSight(cell);
    indices_.clear();
    cellsUsed_.clear();
    updateCellPositions();
    updateContentSize();
    // The flag has to fall before the call below, which skips filling while it is set.
    inReload_ = false;
    scrollViewDidScroll(this);
}

void PlioTableView::insertCellAtIndex(size_t idx) {
    if (!dataSource_) return;
    const size_t count = dataSource_->numberOfCellsInTableView(this);
    // The data source must already include the new cell, as the index is checked against its new
    // count.
    if (idx >= count) {
        ENGINE_LOGW(kTag, "insertCellAtIndex: index %zu is past the %zu cells", idx, count);
        return;
    }
    updateCellPositions();
    // Inserting at 2 turns shown cells 2 and 3 into 3 and 4, leaving slot 2 for the fill below.
    // Cells before the index are placed again too, since with top-down filling their y depends on
    // the total length.
    for (PlioTableViewCell* cell : cellsUsed_) {
        if (cell->getIdx() >= idx) cell->setIdx(cell->getIdx() + 1);
        setIndexForCell(cell->getIdx(), cell);
    }
    rebuildIndices();
    updateContentSize();
    scrollViewDidScroll(this);
}

void PlioTableView::removeCellAtIndex(size_t idx) {
    if (!dataSource_) return;
    const size_t before = cellsPositions_.size() - 1;
    // Checked against the count from the last layout, while updateCellPositions below reads the
    // new one; the data source should have dropped the cell before this call.
    if (idx >= before) {
        ENGINE_LOGW(kTag, "removeCellAtIndex: index %zu is past the %zu cells", idx, before);
        return;
    }
    if (PlioTableViewCell* cell = cellAtIndex(idx)) moveCellOutOfSight(cell);
    updateCellPositions();
    const size_t count = cellsPositions_.size() - 1;
    engine::RefVector<PlioTableViewCell> used(cellsUsed_);
    for (PlioTableViewCell* cell : used) {
        if (cell->getIdx() > idx) cell->setIdx(cell->getIdx() - 1);
        // Applies when the data source shrank by more than the one cell. The index set is rebuilt
        // afterwards, because renumbering leaves it out of date.
        if (cell->getIdx() >= count) {
            moveCellOutOfSight(cell);
        } else {
            setIndexForCell(cell->getIdx(), cell);
        }
    }
    rebuildIndices();
    updateContentSize();
    scrollViewDidScroll(this);
}

void PlioTableView::scrollToIndex(size_t idx, bool animated) {
    if (idx + 1 >= cellsPositions_.size()) return;
    const Node* container = getContainer();
    const Vec2 origin = offsetFromIndex(idx);
    const float length = cellsPositions_[idx + 1] - cellsPositions_[idx];
    Vec2 target = getContentOffset();
    if (isVertical()) {
        // Puts the cell's top at the view's top: in a view 200 high at scale 1, a cell at y 300
        // with length 50 gives 200 - 350 = -150.
        target.y = getViewSize().height - (origin.y + length) * container->getScaleY();
    } else {
        target.x = -origin.x * container->getScaleX();
    }
    // Limited here: an animated scroll would go past the bounds (the last cells cannot reach
    // the view's start).
    const Vec2 lower = minContainerOffset();
    const Vec2 upper = maxContainerOffset();
    target.x = std::min(std::max(target.x, lower.x), upper.x);
    target.y = std::min(std::max(target.y, lower.y), upper.y);
    setContentOffset(target, animated);
}

// ---- Scrolling -------------------------------------------------------------------------------

void PlioTableView::scrollViewDidScroll(PlioScrollView* view) {
    (void)view;
    const size_t count = cellsPositions_.size() - 1;
    if (dataSource_ && !inReload_ && count > 0) {
        // The visible span of the container, as distances from where filling starts.
        const Node* container = getContainer();
        const Vec2 offset = getContentOffset();
        const Size& viewSize = getViewSize();
        const float total = totalLength();
        float low = 0.f;
        float high = 0.f;
        if (isVertical()) {
            const float sy = container->getScaleY() != 0.f ? container->getScaleY() : 1.f;
            // A container point y appears in the view at offset.y + y * sy, and this solves for y.
            // With view height 200, offset -300, scale 1 and total 500, the span is 300 to 500,
            // which is 0 to 200 when filling from the top.
            const float bottom = -offset.y / sy;
            const float top = (viewSize.height - offset.y) / sy;
            low = fillOrder_ == kFillTopDown ? total - top : bottom;
            high = fillOrder_ == kFillTopDown ? total - bottom : top;
        } else {
            const float sx = container->getScaleX() != 0.f ? container->getScaleX() : 1.f;
            low = -offset.x / sx;
            high = (viewSize.width - offset.x) / sx;
        }
        const bool anyVisible = high > 0.f && low < total;
        // Start above end denotes an empty range, used when the content lies wholly outside the
        // view.
        size_t start = 1;
        size_t end = 0;
        if (anyVisible) {
            start = indexFromFillOffset(low);
            // The last cell that starts before the far edge.
            const auto begin = cellsPositions_.begin();
            // A cell starting exactly at the far edge is left out: with starts 0, 50 and 130 and
            // an edge at 130, the last cell is 1.
            const auto it = std::lower_bound(begin, begin + static_cast<long>(count), high);
            const long last = static_cast<long>(it - begin) - 1;
            end = static_cast<size_t>(std::max<long>(last, static_cast<long>(start)));
        }
        engine::RefVector<PlioTableViewCell> used(cellsUsed_);
        for (PlioTableViewCell* cell : used) {
            if (!anyVisible || cell->getIdx() < start || cell->getIdx() > end) {
                moveCellOutOfSight(cell);
            }
        }
        if (anyVisible) {
            // Cells out of range were recycled first, so dequeueCell can supply them for the
            // indices now coming into view.
            for (size_t i = start; i <= end; ++i) {
                if (!indices_.count(i)) updateCellAtIndex(i);
            }
        }
    }
    // The user's delegate hears of the scroll even when the fill was skipped, as for an empty
    // table.
    if (tableDelegate_) tableDelegate_->scrollViewDidScroll(this);
}

void PlioTableView::scrollViewDidZoom(PlioScrollView* view) {
    (void)view;
    if (tableDelegate_) tableDelegate_->scrollViewDidZoom(this);
}

// ---- Touches ---------------------------------------------------------------------------------

void PlioTableView::forgetTouchedCell() {
    if (!touchedCell_) return;
    engine::RefPtr<PlioTableViewCell> cell = touchedCell_;
    // Cleared before the callback, so that a delegate which recycles cells or reloads does not
    // cause a second unhighlight; the local reference keeps the cell alive meanwhile.
    touchedCell_ = nullptr;
    if (tableDelegate_) tableDelegate_->tableCellUnhighlight(this, cell.get());
}

bool PlioTableView::onTouchBegan(Touch* touch) {
    // Another finger ends the press on a cell, also one the view refuses (outside it): the
    // first finger's release must not report the cell touched.
    forgetTouchedCell();
    if (!PlioScrollView::onTouchBegan(touch)) return false;
    // Only a lone finger presses a cell; a second one is left to the scroll view's zooming.
    if (getTouchCount() == 1) {
        const size_t idx = indexFromPoint(getContainer()->convertTouchToNodeSpace(touch));
        PlioTableViewCell* cell = idx == kInvalidIndex ? nullptr : cellAtIndex(idx);
        if (cell) {
            touchedCell_ = cell;
            if (tableDelegate_) tableDelegate_->tableCellHighlight(this, cell);
        }
    }
    return true;
}

void PlioTableView::onTouchMoved(Touch* touch) {
    PlioScrollView::onTouchMoved(touch);
    // The base class runs first because it decides whether the finger has moved far enough to
    // drag. Once it has, the press is dropped, so releasing after a drag reports no touched cell.
    if (touchedCell_ && isTouchMoved()) forgetTouchedCell();
}

void PlioTableView::onTouchEnded(Touch* touch) {
    if (touchedCell_) {
        engine::RefPtr<PlioTableViewCell> cell = touchedCell_;
        touchedCell_ = nullptr;
        if (tableDelegate_) {
            tableDelegate_->tableCellUnhighlight(this, cell.get());
            // Lifting the finger outside the view ends the highlight without counting as a touch
            // on the cell.
            if (touch && getViewRect().containsPoint(touch->getLocation())) {
                tableDelegate_->tableCellTouched(this, cell.get());
            }
        }
    }
    PlioScrollView::onTouchEnded(touch);
}

void PlioTableView::onTouchCancelled(Touch* touch) {
    PlioScrollView::onTouchCancelled(touch);
    forgetTouchedCell();
}
