// Small numeric grids written as text in a test: one row per non-empty line,
// numbers separated by blanks, decimal or hexadecimal (0x...), may be negative.
#pragma once

#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testkit {

using Grid = std::vector<std::vector<long long>>;

inline Grid parseGrid(const std::string& text) {
    Grid grid;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<long long> row;
        std::string word;
        while (words >> word) {
            char* end = nullptr;
            const long long v = std::strtoll(word.c_str(), &end, 0);
            if (!end || *end) throw std::invalid_argument("not a number: " + word);
            row.push_back(v);
        }
        if (row.empty()) continue;
        if (!grid.empty() && row.size() != grid.front().size()) throw std::invalid_argument("ragged grid");
        grid.push_back(row);
    }
    return grid;
}

// A width x height grid of values drawn evenly from [low, high].
inline Grid randomGrid(int width, int height, unsigned seed, int low, int high) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(low, high);
    Grid g(height, std::vector<long long>(width));
    for (auto& row : g)
        for (auto& v : row) v = d(rng);
    return g;
}

// A width x height grid of one value.
inline Grid flatGrid(std::size_t width, std::size_t height, long long value) {
    return Grid(height, std::vector<long long>(width, value));
}

}  // namespace testkit
