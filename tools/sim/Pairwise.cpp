// The greedy pairwise cover behind the gallery's matrix. The factors are few and small (a
// handful of values each), so every candidate combination is scored in full for every row.
#include "tools/sim/Pairwise.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace sim {
namespace {

// Index of the pair (factor a, value va) with (factor b, value vb), a < b, in a flat table.
class PairTable {
public:
    explicit PairTable(const std::vector<int>& sizes) : sizes_(sizes) {
        const size_t n = sizes.size();
        offsets_.assign(n * n, 0);
        size_t next = 0;
        for (size_t a = 0; a < n; ++a) {
            for (size_t b = a + 1; b < n; ++b) {
                offsets_[a * n + b] = next;
                next += size_t(sizes[a]) * size_t(sizes[b]);
            }
        }
        covered_.assign(next, false);
        left_ = next;
    }
    size_t index(size_t a, int va, size_t b, int vb) const {
        return offsets_[a * sizes_.size() + b] + size_t(va) * size_t(sizes_[b]) + size_t(vb);
    }
    size_t gain(const CoverRow& row) const {
        size_t count = 0;
        for (size_t a = 0; a < row.size(); ++a) {
            for (size_t b = a + 1; b < row.size(); ++b)
                count += covered_[index(a, row[a], b, row[b])] ? 0 : 1;
        }
        return count;
    }
    void cover(const CoverRow& row) {
        for (size_t a = 0; a < row.size(); ++a) {
            for (size_t b = a + 1; b < row.size(); ++b) {
                const size_t i = index(a, row[a], b, row[b]);
                if (!covered_[i]) --left_;
                covered_[i] = true;
            }
        }
    }
    bool isCovered(size_t a, int va, size_t b, int vb) const {
        return covered_[index(a, va, b, vb)];
    }
    size_t left() const { return left_; }

private:
    std::vector<int> sizes_;
    std::vector<size_t> offsets_;
    std::vector<bool> covered_;
    size_t left_ = 0;
};

// Steps row to the next combination in lexicographic order; false after the last.
bool nextCombination(CoverRow& row, const std::vector<int>& sizes) {
    for (size_t f = row.size(); f-- > 0;) {
        if (++row[f] < sizes[f]) return true;
        row[f] = 0;
    }
    return false;
}

bool validSizes(const std::vector<int>& sizes) {
    return !sizes.empty() && std::all_of(sizes.begin(), sizes.end(), [](int s) { return s >= 1; });
}

// Greedy tries with other tie-breaks, beside the lexicographic one.
constexpr uint32_t kTries = 64;

// One greedy cover. Ties between equally good combinations go to the first in lexicographic
// order when seed is 0, else to one chosen by a small generator seeded with it.
std::vector<CoverRow> greedyCover(const std::vector<int>& sizes, uint32_t seed) {
    std::vector<CoverRow> rows;
    PairTable table(sizes);
    uint32_t state = seed * 2654435761u + 1u;
    while (table.left() > 0) {
        CoverRow candidate(sizes.size(), 0);
        std::vector<CoverRow> best;
        size_t bestGain = 0;
        do {
            const size_t gain = table.gain(candidate);
            if (gain > bestGain) {
                bestGain = gain;
                best.assign(1, candidate);
            } else if (gain == bestGain && gain > 0) {
                best.push_back(candidate);
            }
        } while (nextCombination(candidate, sizes));
        size_t pick = 0;
        if (seed != 0) {
            state = state * 1664525u + 1013904223u;
            pick = size_t(state >> 8) % best.size();
        }
        table.cover(best[pick]);
        rows.push_back(best[pick]);
    }
    return rows;
}

}  // namespace

std::vector<CoverRow> pairwiseCover(const std::vector<int>& sizes) {
    if (!validSizes(sizes)) return {};
    if (sizes.size() == 1) return eachValueCover(sizes);
    // Greedy covers differ with their ties; the smallest of a fixed set of tries is kept, so
    // the result is the same every run.
    std::vector<CoverRow> best = greedyCover(sizes, 0);
    for (uint32_t seed = 1; seed <= kTries; ++seed) {
        std::vector<CoverRow> rows = greedyCover(sizes, seed);
        if (rows.size() < best.size()) best = std::move(rows);
    }
    return best;
}

std::vector<CoverRow> eachValueCover(const std::vector<int>& sizes) {
    std::vector<CoverRow> rows;
    if (!validSizes(sizes)) return rows;
    const int count = *std::max_element(sizes.begin(), sizes.end());
    for (int r = 0; r < count; ++r) {
        CoverRow row;
        // Shifted per factor, so the rows do not all pair the first values with each other.
        for (size_t f = 0; f < sizes.size(); ++f)
            row.push_back((r + int(f)) % sizes[f]);
        rows.push_back(row);
    }
    return rows;
}

std::vector<MissingPair> uncoveredPairs(const std::vector<CoverRow>& rows,
                                        const std::vector<int>& sizes) {
    std::vector<MissingPair> missing;
    if (!validSizes(sizes)) return missing;
    PairTable table(sizes);
    for (const CoverRow& row : rows) {
        if (row.size() != sizes.size()) continue;
        bool inRange = true;
        for (size_t f = 0; f < row.size(); ++f)
            inRange = inRange && row[f] >= 0 && row[f] < sizes[f];
        if (inRange) table.cover(row);
    }
    for (size_t a = 0; a < sizes.size(); ++a) {
        for (size_t b = a + 1; b < sizes.size(); ++b) {
            for (int va = 0; va < sizes[a]; ++va) {
                for (int vb = 0; vb < sizes[b]; ++vb) {
                    if (!table.isCovered(a, va, b, vb)) missing.push_back({int(a), va, int(b), vb});
                }
            }
        }
    }
    return missing;
}

}  // namespace sim
