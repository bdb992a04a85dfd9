// The SVG chart: bars as high-low strokes, the zigzag over them, pivot
// markers, prices on the left and dates (or bar numbers) below. Its size
// depends on the picture's width, not on the number of bars.
#ifndef ZIGZAG_HOST_CHART_H
#define ZIGZAG_HOST_CHART_H

#include <cstdint>
#include <string>
#include <vector>

#include "pivots.h"

namespace host {

struct ChartData {
    const std::vector<float> *highs, *lows, *zigzag;
    const std::vector<Pivot> *pivots;
    const std::vector<int64_t> *dates;  // null or empty: label bar numbers
    std::string title;
};

std::string svgChart(const ChartData &data);

}  // namespace host

#endif
