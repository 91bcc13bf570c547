/*
 * Stores the heights of many rows in blocks: each block holds its rows' heights, their prefix
 * sums, its total, its first row and its top. A height change therefore re-sums one block and
 * shifts the tops of the later blocks, rather than touching every row. Lookups binary-search the
 * blocks by first row or by top, then search the block's prefix sums. Inserts and removals edit
 * one block or a run of blocks; a block that grew past twice kBlockSize is split and one that
 * shrank under half of it may merge, then updateOffsets rebuilds firstRow and top from the touched
 * block on.
 */
#include "src/core/widgets/list/row_heights.h"

#include <algorithm>

namespace tl::list {

qint64 RowHeights::total() const
{
    return blocks_.empty() ? 0 : blocks_.back().top + blocks_.back().sum;
}

int RowHeights::blockOf(int row) const
{
    // The last block whose first row is at or before row. With blocks present and row of 0 or more
    // this is never -1, since the first block starts at row 0.
    const auto it
        = std::upper_bound(blocks_.begin(), blocks_.end(), row, [](int r, const Block& b) { return r < b.firstRow; });
    return int(it - blocks_.begin()) - 1;
}

int RowHeights::height(int row) const
{
    const Block& b = blocks_[blockOf(row)];
    // row must be within 0 to count minus 1.
    return b.heights[row - b.firstRow];
}

qint64 RowHeights::top(int row) const
{
    // A row at or past the end answers the total, the y just below the last row.
    if (row >= count_)
        return total();
    const Block& b = blocks_[blockOf(row)];
    return b.top + b.prefix[row - b.firstRow];
}

int RowHeights::rowAt(qint64 y) const
{
    if (count_ == 0)
        return -1;
    // Finds the last block whose top is at or before y; a negative y falls back to the first
    // block.
    auto bit = std::upper_bound(blocks_.begin(), blocks_.end(), y, [](qint64 v, const Block& b) { return v < b.top; });
    if (bit != blocks_.begin())
        --bit;
    const Block& b = *bit;
    const int inBlock = int(y - b.top);
    const auto it = std::upper_bound(b.prefix.begin(), b.prefix.end(), inBlock);
    // Among rows that share a top because of zero heights, the last one is chosen. Example: prefix
    // sums 0, 10, 10, 30 and y 10 give the third row. A negative y gives row 0; a y past the total
    // gives the last row.
    const int i = std::max(0, int(it - b.prefix.begin()) - 1);
    return std::min(b.firstRow + i, count_ - 1);
}

void RowHeights::resum(Block& block)
{
    ++blockSums_;
    block.prefix.resize(block.heights.size());
    int sum = 0;
    for (size_t i = 0; i < block.heights.size(); ++i) {
        // prefix[i] is row i's top within the block, not counting its own height.
        block.prefix[i] = sum;
        sum += block.heights[i];
    }
    block.sum = sum;
}

void RowHeights::splitLarge(int blockIndex)
{
    // Blocks grow up to twice their size before splitting, so inserting a few rows at a time
    // does not split on every insertion.
    if (int(blocks_[blockIndex].heights.size()) <= 2 * kBlockSize)
        return;
    std::vector<int> all = std::move(blocks_[blockIndex].heights);
    std::vector<Block> pieces;
    // Example: a block of 2*kBlockSize+1 rows becomes pieces of kBlockSize, kBlockSize and 1 rows.
    // Their firstRow and top are left for updateOffsets.
    for (size_t at = 0; at < all.size(); at += kBlockSize) {
        Block piece;
        piece.heights.assign(all.begin() + at, all.begin() + std::min(all.size(), at + kBlockSize));
        resum(piece);
        pieces.push_back(std::move(piece));
    }
    blocks_.erase(blocks_.begin() + blockIndex);
    blocks_.insert(
        blocks_.begin() + blockIndex, std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

void RowHeights::updateOffsets(int fromBlock)
{
    // Each block's position comes from the block before it, so blocks before fromBlock must
    // already be right.
    for (int i = std::max(0, fromBlock); i < int(blocks_.size()); ++i) {
        if (i == 0) {
            blocks_[i].firstRow = 0;
            blocks_[i].top = 0;
        } else {
            const Block& prev = blocks_[i - 1];
            blocks_[i].firstRow = prev.firstRow + int(prev.heights.size());
            blocks_[i].top = prev.top + prev.sum;
        }
    }
}

void RowHeights::insert(int row, std::span<const int> heights)
{
    if (heights.empty())
        return;
    // An out-of-range row is clamped, so any row past the end appends.
    row = std::clamp(row, 0, count_);
    int bi;
    if (blocks_.empty()) {
        blocks_.emplace_back();
        bi = 0;
    } else {
        // Appending goes into the last block. Otherwise the rows go before row inside the block
        // that holds it, which is that block's front when row starts a block.
        bi = row == count_ ? int(blocks_.size()) - 1 : blockOf(row);
    }
    Block& b = blocks_[bi];
    b.heights.insert(b.heights.begin() + (row - b.firstRow), heights.begin(), heights.end());
    count_ += int(heights.size());
    const size_t before = blocks_.size();
    splitLarge(bi);
    // A split has already summed its pieces.
    if (blocks_.size() == before)
        resum(blocks_[bi]);
    // The firstRow and top of every later block have moved.
    updateOffsets(bi);
}

void RowHeights::remove(int row, int count)
{
    row = std::clamp(row, 0, count_);
    count = std::clamp(count, 0, count_ - row);
    if (count == 0)
        return;
    const int first = blockOf(row);
    int left = count;
    int bi = first;
    while (left > 0) {
        Block& b = blocks_[bi];
        // Only the first block can start mid-way. Later blocks still carry their old firstRow,
        // which lies past row, so erasing starts at their front. An emptied block is erased, and
        // bi then points at the next one.
        const int at = std::max(0, row - b.firstRow);
        const int n = std::min(left, int(b.heights.size()) - at);
        b.heights.erase(b.heights.begin() + at, b.heights.begin() + at + n);
        left -= n;
        if (b.heights.empty()) {
            blocks_.erase(blocks_.begin() + bi);
        } else {
            resum(b);
            ++bi;
        }
    }
    count_ -= count;
    // A block left small joins its neighbour, so that removals do not leave many tiny blocks.
    int b = std::min(first, int(blocks_.size()) - 1);
    if (b >= 0 && int(blocks_[b].heights.size()) < kBlockSize / 2 && blocks_.size() > 1) {
        const int into = b > 0 ? b - 1 : b;
        Block& keep = blocks_[into];
        Block& gone = blocks_[into + 1];
        if (keep.heights.size() + gone.heights.size() <= size_t(2 * kBlockSize)) {
            keep.heights.insert(keep.heights.end(), gone.heights.begin(), gone.heights.end());
            resum(keep);
            blocks_.erase(blocks_.begin() + into + 1);
            b = into;
        }
    }
    updateOffsets(std::max(0, b));
}

void RowHeights::clear()
{
    blocks_.clear();
    count_ = 0;
}

int RowHeights::setHeight(int row, int height)
{
    const int bi = blockOf(row);
    Block& b = blocks_[bi];
    int& h = b.heights[row - b.firstRow];
    const int delta = height - h;
    // Returns the change. Later blocks only shift their tops, since no row numbers change.
    if (delta == 0)
        return 0;
    h = height;
    resum(b);
    for (int i = bi + 1; i < int(blocks_.size()); ++i)
        blocks_[i].top += delta;
    return delta;
}

} // namespace tl::list
