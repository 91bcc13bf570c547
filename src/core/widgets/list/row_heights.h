#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

namespace tl::list {

// The heights of a list's rows and their running sums, kept in blocks so that finding the row at
// a y and changing one row's height cost a binary search and one block's sum (plus one pass over
// the block offsets), never a pass over every row.
class RowHeights {
public:
    static constexpr int kBlockSize = 64;

    int count() const { return count_; }
    qint64 total() const;
    int height(int row) const;
    qint64 top(int row) const; // y of the row's top edge; total() for row == count()
    // The row that holds `y`, clamped to the first and last rows; -1 when there are none.
    int rowAt(qint64 y) const;

    void insert(int row, std::span<const int> heights);
    void remove(int row, int count);
    void clear();
    // Returns the change of the row's height.
    int setHeight(int row, int height);

    // How many times one block has been summed: what a change of one row costs.
    int blockSums() const { return blockSums_; }

private:
    struct Block {
        std::vector<int> heights;
        std::vector<int> prefix; // prefix[i]: sum of heights before row i of the block
        int firstRow = 0;
        qint64 top = 0;
        int sum = 0;
    };
    int blockOf(int row) const;
    void resum(Block& block);
    void splitLarge(int blockIndex);
    void updateOffsets(int fromBlock);

    std::vector<Block> blocks_;
    int count_ = 0;
    int blockSums_ = 0;
};

} // namespace tl::list
