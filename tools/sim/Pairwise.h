// A pairwise covering array: rows of factor values such that every pair of values of any two
// factors stands together in some row, so a few walks see every two-way interaction.
#pragma once

#include <vector>

namespace sim {

// One row per walk: row[f] is the index of factor f's value.
using CoverRow = std::vector<int>;

// Greedy: each row is a combination that covers the most pairs not yet covered; of a fixed set of
// greedy runs with different tie-breaks the smallest cover is kept, so the result is the same
// every run. sizes[f] is the number of values of factor f (each at least 1). With one factor,
// one row per value.
std::vector<CoverRow> pairwiseCover(const std::vector<int>& sizes);

// Rows in which every value of every factor appears at least once (as many rows as the largest
// factor has values): the small matrix.
std::vector<CoverRow> eachValueCover(const std::vector<int>& sizes);

// The pairs (f1, v1, f2, v2) that no row covers; empty when the rows are a pairwise cover.
struct MissingPair {
    int factorA, valueA, factorB, valueB;
};
std::vector<MissingPair> uncoveredPairs(const std::vector<CoverRow>& rows,
                                        const std::vector<int>& sizes);

}  // namespace sim
