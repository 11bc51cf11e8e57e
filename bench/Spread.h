#pragma once

#include <algorithm>
#include <vector>

// The median, minimum and maximum of a benchmark's figures.
struct Spread
{
    double median, low, high;
};

inline Spread spread (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return { values[values.size() / 2], values.front(), values.back() };
}
