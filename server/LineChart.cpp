/*
 * Renders a TLineChart into in-memory PNG bytes with Cairo, and separately base64-encodes bytes.
 * DrawLineChart paints a white RGB24 surface, then the centred title, a six-line grid scaled by
 * NiceMax to the largest value, the category labels, and each series as a polyline with dots plus
 * a legend swatch and name. It then streams the PNG through AppendPng into a string. Base64 shares
 * no state with the drawing.
 */
#include "LineChart.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace norix::server {

namespace {

// A CJK-capable face first: category and series names are Chinese.
constexpr const char* kFont = "WenQuanYi Zen Hei";

struct TRgb {
    double r, g, b;
};
// Series colours, picked by series index modulo the ten entries, so an eleventh series reuses the
// first colour.
constexpr TRgb kPalette[] = {{0.20, 0.40, 0.75}, {0.85, 0.33, 0.10}, {0.30, 0.65, 0.25}, {0.60, 0.30, 0.70},
                             {0.90, 0.65, 0.10}, {0.15, 0.65, 0.70}, {0.55, 0.55, 0.55}, {0.80, 0.20, 0.45},
                             {0.45, 0.30, 0.15}, {0.10, 0.10, 0.10}};

// Cairo's PNG write callback: `closure` is the std::string passed to
// cairo_surface_write_to_png_stream, each chunk is appended to it, and it never reports failure.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

/// A round axis maximum at or above `value` that five grid steps divide into whole numbers.
double NiceMax(double value) {
    // A maximum of 0 (no series, or no positive value) yields 5, which keeps yOf from dividing by
    // zero.
    if (value <= 10) return value <= 5 ? 5 : 10;
    // `power` is the decade of `value`: 2300 gives 1000, and the steps are tried in order, so
    // 1000, 1500 and 2000 fail and 2500 is returned, with grid labels 0, 500, …, 2500.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
        if (step * power >= value) return step * power;
    return 10 * power;
}

std::string Number(double v) {
    char buf[32];
    // "%.0f" prints a whole number, rounding any fraction.
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// `alignX` shifts the text left by that share of its advance: 0 starts at x, 0.5 centres, 1 ends
// at x. `y` is the baseline.
void Text(cairo_t* cr, double x, double y, const std::string& text, double alignX) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_move_to(cr, x - ext.x_advance * alignX, y);
    cairo_show_text(cr, text.c_str());
}

} // namespace

std::string DrawLineChart(const TLineChart& chart) {
    // Both handles own a destroyer, so the surface and context are released on every return,
    // including the empty failure result.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, chart.width, chart.height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // Margins of the plot area: left room for value labels, bottom room for category labels and
    // the legend row, top room for the title.
    const double left = 60, right = chart.width - 20.0, top = 44, bottom = chart.height - 70.0;
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_font_size(cr, 16);
    Text(cr, chart.width / 2.0, 26, chart.title, 0.5);

    double maxValue = 0;
    for (const auto& s : chart.series)
        for (double v : s.values)
            maxValue = std::max(maxValue, v);
    // maxValue starts at 0, so the axis always runs from 0 upward.
    const double axisMax = NiceMax(maxValue);
    const size_t n = chart.categories.size();
    // A single category is centred. Otherwise categories are spread evenly: width 720 (right =
    // 700) and n = 5 give x = 60, 220, 380, 540, 700.
    const auto xOf = [&](size_t i) {
        return n <= 1 ? (left + right) / 2 : left + (right - left) * i / (n - 1.0);
    };
    // Maps 0 to `bottom` and axisMax to `top`.
    const auto yOf = [&](double v) { return bottom - (bottom - top) * v / axisMax; };

    // Grid and axis labels.
    cairo_set_font_size(cr, 11);
    cairo_set_line_width(cr, 1);
    for (int step = 0; step <= 5; ++step) {
        // Rounding and then adding 0.5 puts the 1-pixel grid line on a pixel centre, so it is not
        // smeared over two rows.
        const double v = axisMax * step / 5, y = std::round(yOf(v)) + 0.5;
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, left, y);
        cairo_line_to(cr, right, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        Text(cr, left - 6, y + 4, Number(v), 1.0);
    }
    for (size_t i = 0; i < n; ++i)
        Text(cr, xOf(i), bottom + 16, chart.categories[i], 0.5);

    // Series and legend.
    double legendX = left;
    for (size_t s = 0; s < chart.series.size(); ++s) {
        const TRgb c = kPalette[s % std::size(kPalette)];
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_set_line_width(cr, 2);
        const auto& values = chart.series[s].values;
        // Values past the category count are ignored; a shorter series simply stops early.
        for (size_t i = 0; i < std::min(n, values.size()); ++i) {
            if (i == 0)
                cairo_move_to(cr, xOf(i), yOf(values[i]));
            else
                cairo_line_to(cr, xOf(i), yOf(values[i]));
        }
        // The line is stroked before the dots are filled, both in the series colour still set as
        // source.
        cairo_stroke(cr);
        for (size_t i = 0; i < std::min(n, values.size()); ++i) {
            cairo_arc(cr, xOf(i), yOf(values[i]), 3, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        // Legend entries run in one row from left to right; each advances by its name's width plus
        // 30 px (a 14 px swatch, a 4 px gap and spacing).
        const double legendY = chart.height - 24.0;
        cairo_rectangle(cr, legendX, legendY - 9, 14, 10);
        cairo_fill(cr);
        // The grey set for the name is replaced by the next series' colour.
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, chart.series[s].name.c_str(), &ext);
        Text(cr, legendX + 18, legendY, chart.series[s].name, 0);
        legendX += 30 + ext.x_advance;
    }

    std::string png;
    // Cairo errors stick to the context, so this one check after drawing also catches any earlier
    // failure; the result is then empty.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_write_to_png_stream(surface.get(), AppendPng, &png) != CAIRO_STATUS_SUCCESS)
        return {};
    return png;
}

// Turns each three bytes into four digits; a trailing 1 or 2 bytes are padded with "==" or "=".
// For example, "Ma" (0x4D, 0x61) gives v = 0x4D6100, digits 19, 22, 4, so the output is "TWE=".
std::string Base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Testing `i + 2 < size` instead of `size - 2` avoids unsigned wrap-around for inputs of 0 or
    // 1 byte.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8;
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
    }
    return out;
}

} // namespace norix::server
