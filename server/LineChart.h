#pragma once
// Line charts for the report chapters, drawn with Cairo into PNG bytes.

#include <string>
#include <vector>

namespace norix::server {

struct TChartSeries {
    std::string name;
    std::vector<double> values; ///< one per category
};

struct TLineChart {
    std::string title;
    std::vector<std::string> categories; ///< x axis labels (years)
    std::vector<TChartSeries> series;
    int width = 720, height = 380; ///< pixels
};

/// The chart as PNG bytes; empty when Cairo fails.
std::string DrawLineChart(const TLineChart& chart);

/// Standard base64 with padding, lines unbroken.
std::string Base64(const std::string& bytes);

} // namespace norix::server
