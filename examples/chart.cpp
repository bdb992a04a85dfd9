#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "dates.h"

namespace host {

namespace {

const double kWidth = 1200, kHeight = 600;
const double kLeft = 80, kRight = 24, kTop = 48, kBottom = 64;
const double kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;
// Markers closer than this to a neighbouring pivot would merge into a smear.
const double kMarkerSpacing = 12;

std::string xmlEscape(const std::string &s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A round step (1, 2 or 5 times a power of ten) giving about `count` ticks.
double niceStep(double span, int count) {
    double raw = span / count;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0})
        if (f * magnitude >= raw) return f * magnitude;
    return 10 * magnitude;
}

std::string fixed(double v, int decimals = 2) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

struct Tick {
    std::size_t bar;
    std::string label;
};

// Calendar steps for the date axis, the finest that gives at most about ten
// ticks over the file's span. Months and years follow the calendar.
struct DateStep {
    int64_t ms;  // length of a fixed step; 0 for months, -1 for years
    int64_t count;
};

const int64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute,
              kDayMs = 24 * kHour;

DateStep chooseDateStep(int64_t span) {
    const DateStep steps[] = {
        {kSecond, 1},  {kSecond, 5},  {kSecond, 15}, {kSecond, 30},
        {kMinute, 1},  {kMinute, 5},  {kMinute, 15}, {kMinute, 30},
        {kHour, 1},    {kHour, 3},    {kHour, 6},    {kHour, 12},
        {kDayMs, 1},   {kDayMs, 2},   {kDayMs, 7},   {0, 1},
        {0, 3},        {0, 6},        {-1, 1},       {-1, 2},
        {-1, 5},       {-1, 10},      {-1, 20},      {-1, 50},
        {-1, 100},
    };
    for (const DateStep &s : steps) {
        double length = s.ms > 0 ? static_cast<double>(s.ms) * s.count
                        : s.ms == 0 ? 30.44 * kDayMs * s.count
                                    : 365.25 * kDayMs * s.count;
        if (span / length <= 10) return s;
    }
    return steps[sizeof steps / sizeof steps[0] - 1];
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

int64_t bucketOf(int64_t ms, const DateStep &step) {
    if (step.ms > 0) {
        // Weeks start on Monday; 1970-01-01 was a Thursday.
        int64_t shift = step.ms == kDayMs && step.count == 7 ? 3 * kDayMs : 0;
        return floorDiv(ms + shift, step.ms * step.count);
    }
    Civil c = civilFromMs(ms);
    if (step.ms == 0) return floorDiv(c.year * 12 + c.month - 1, step.count);
    return floorDiv(c.year, step.count);
}

std::string dateLabel(int64_t ms, const DateStep &step, int64_t span) {
    Civil c = civilFromMs(ms);
    char buf[48];
    if (step.ms < 0) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(c.year));
    } else if (step.ms == 0) {
        std::snprintf(buf, sizeof buf, "%lld-%02d", static_cast<long long>(c.year),
                      c.month);
    } else if (step.ms >= kDayMs) {
        return formatDate(ms, DatePrecision::Day);
    } else {
        int64_t inDay = ((ms % kDayMs) + kDayMs) % kDayMs;
        int n = 0;
        if (span > kDayMs) n = std::snprintf(buf, sizeof buf, "%02d-%02d ", c.month, c.day);
        n += std::snprintf(buf + n, sizeof buf - n, "%02d:%02d",
                           static_cast<int>(inDay / kHour),
                           static_cast<int>(inDay / kMinute % 60));
        if (step.ms < kMinute)
            std::snprintf(buf + n, sizeof buf - n, ":%02d",
                          static_cast<int>(inDay / kSecond % 60));
    }
    return buf;
}

// A tick on the first bar of every calendar step, thinned where bars are
// too dense in time for the labels to fit.
std::vector<Tick> dateTicks(const std::vector<int64_t> &dates, double barWidth) {
    std::vector<Tick> ticks;
    const int64_t span = dates.back() - dates.front();
    if (span <= 0) return ticks;
    const DateStep step = chooseDateStep(span);
    double lastX = -1e9;
    int64_t previous = bucketOf(dates[0], step);
    for (std::size_t b = 1; b < dates.size(); ++b) {
        int64_t bucket = bucketOf(dates[b], step);
        if (bucket == previous) continue;
        previous = bucket;
        std::string label = dateLabel(dates[b], step, span);
        double x = b * barWidth;
        if (x - lastX < 7.0 * label.size() + 12) continue;
        ticks.push_back({b, label});
        lastX = x;
    }
    return ticks;
}

std::vector<Tick> barTicks(std::size_t n) {
    std::vector<Tick> ticks;
    const double step = std::max(1.0, niceStep(static_cast<double>(n), 10));
    for (double b = 0; b < n; b += step)
        ticks.push_back({static_cast<std::size_t>(b), fixed(b, 0)});
    return ticks;
}

}  // namespace

std::string svgChart(const ChartData &data) {
    const std::vector<float> &highs = *data.highs, &lows = *data.lows,
                             &zigzag = *data.zigzag;
    const std::vector<Pivot> &pivots = *data.pivots;
    const bool dated = data.dates && !data.dates->empty();
    const std::size_t n = highs.size();

    double lo = *std::min_element(lows.begin(), lows.end());
    double hi = *std::max_element(highs.begin(), highs.end());
    if (!(hi > lo)) {
        lo -= 1;
        hi += 1;
    }
    const double pad = (hi - lo) * 0.04;
    lo -= pad;
    hi += pad;
    auto x = [&](double bar) { return kLeft + (bar + 0.5) * kPlotW / n; };
    auto y = [&](double price) { return kTop + (hi - price) * kPlotH / (hi - lo); };

    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth
      << "\" height=\"" << kHeight << "\" viewBox=\"0 0 " << kWidth << ' '
      << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << kLeft << "\" y=\"28\" font-size=\"15\">"
      << xmlEscape(data.title) << "</text>\n";

    // Axes: round prices on the left, dates or bar numbers below.
    const double priceStep = niceStep(hi - lo, 8);
    const int priceDecimals =
        std::max(0, static_cast<int>(-std::floor(std::log10(priceStep))));
    s << "<g class=\"price-axis\" stroke=\"#e4e4e4\" text-anchor=\"end\">\n";
    for (double p = std::ceil(lo / priceStep) * priceStep; p <= hi;
         p += priceStep) {
        s << "<line x1=\"" << kLeft << "\" x2=\"" << kWidth - kRight << "\" y1=\""
          << fixed(y(p)) << "\" y2=\"" << fixed(y(p)) << "\"/>"
          << "<text x=\"" << kLeft - 8 << "\" y=\"" << fixed(y(p) + 4)
          << "\" stroke=\"none\" fill=\"#333\">" << fixed(p, priceDecimals)
          << "</text>\n";
    }
    s << "</g>\n";
    const std::vector<Tick> ticks =
        dated ? dateTicks(*data.dates, kPlotW / n) : barTicks(n);
    s << "<g class=\"" << (dated ? "date-axis" : "bar-axis")
      << "\" stroke=\"#333\" text-anchor=\"middle\">\n";
    for (const Tick &t : ticks) {
        const double tx = x(static_cast<double>(t.bar));
        s << "<line x1=\"" << fixed(tx) << "\" x2=\"" << fixed(tx) << "\" y1=\""
          << kTop + kPlotH << "\" y2=\"" << kTop + kPlotH + 5 << "\"/><text x=\""
          << fixed(tx) << "\" y=\"" << kTop + kPlotH + 19
          << "\" stroke=\"none\" fill=\"#333\">" << xmlEscape(t.label) << "</text>\n";
    }
    s << "</g>\n"
      << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kPlotW
      << "\" height=\"" << kPlotH << "\" fill=\"none\" stroke=\"#333\"/>\n"
      << "<text x=\"" << kLeft + kPlotW / 2 << "\" y=\"" << kHeight - 14
      << "\" text-anchor=\"middle\">" << (dated ? "date" : "bar") << "</text>\n"
      << "<text transform=\"translate(20 " << kTop + kPlotH / 2
      << ") rotate(-90)\" text-anchor=\"middle\">price</text>\n";

    // Bars: one high-low segment each, or, with more bars than fit, one
    // segment per group spanning the group's lowest low to highest high, so
    // no extreme disappears.
    const std::size_t columns = static_cast<std::size_t>(kPlotW / 2);
    const std::size_t perSegment = (n + columns - 1) / columns;
    const double stroke =
        std::min(3.0, std::max(1.0, 0.6 * kPlotW * perSegment / n));
    s << "<path class=\"bars\" stroke=\"#8a9bb0\" stroke-width=\""
      << fixed(stroke, 1) << "\" fill=\"none\" d=\"";
    for (std::size_t b = 0; b < n; b += perSegment) {
        std::size_t e = std::min(n, b + perSegment);
        float h = *std::max_element(highs.begin() + b, highs.begin() + e);
        float l = *std::min_element(lows.begin() + b, lows.begin() + e);
        s << 'M' << fixed(x((b + e - 1) / 2.0)) << ' ' << fixed(y(h)) << 'V'
          << fixed(y(l));
    }
    s << "\"/>\n";

    // The line through bars a to b: a point per bar while bars are wider
    // than a pixel; beyond that, per pixel column its first value, its
    // lowest and highest in the order they come, and its last, so the line
    // keeps every extreme and its joins.
    const bool merged = static_cast<double>(n) > kPlotW;
    auto polyline = [&](std::size_t a, std::size_t b) {
        std::string out;
        auto add = [&](double px, double value) {
            if (!out.empty()) out += ' ';
            out += fixed(px) + "," + fixed(y(value));
        };
        if (!merged) {
            for (std::size_t k = a; k <= b; ++k) add(x(static_cast<double>(k)), zigzag[k]);
            return out;
        }
        auto column = [&](std::size_t k) {
            return static_cast<long>(std::floor((k + 0.5) * kPlotW / n));
        };
        for (std::size_t k = a; k <= b;) {
            const long c = column(k);
            std::size_t e = k, lowAt = k, highAt = k;
            while (e <= b && column(e) == c) {
                if (zigzag[e] < zigzag[lowAt]) lowAt = e;
                if (zigzag[e] > zigzag[highAt]) highAt = e;
                ++e;
            }
            std::size_t picks[4] = {k, std::min(lowAt, highAt), std::max(lowAt, highAt),
                                    e - 1};
            const double px = kLeft + c + 0.5;
            for (int p = 0; p < 4; ++p)
                if (p == 0 || zigzag[picks[p]] != zigzag[picks[p - 1]])
                    add(px, zigzag[picks[p]]);
            k = e;
        }
        return out;
    };

    // Solid up to the last confirmed pivot, dashed over the running leg,
    // which can still move. A merged line is drawn thinner and lets the bars
    // show through.
    const char *lineStyle = merged ? "stroke-width=\"1\" stroke-opacity=\"0.85\""
                                   : "stroke-width=\"1.6\"";
    if (pivots.size() >= 2) {
        const std::size_t joint = static_cast<std::size_t>(pivots[pivots.size() - 2].bar);
        const std::size_t last = static_cast<std::size_t>(pivots.back().bar);
        if (joint > 0)
            s << "<polyline class=\"zigzag confirmed\" fill=\"none\" "
                 "stroke=\"#c0392b\" "
              << lineStyle << " stroke-linejoin=\"round\" points=\""
              << polyline(0, joint) << "\"/>\n";
        s << "<polyline class=\"zigzag running\" fill=\"none\" "
             "stroke=\"#c0392b\" "
          << lineStyle << " stroke-dasharray=\"6 4\" points=\""
          << polyline(joint, last) << "\"/>\n";
    }

    // A marker for each pivot that stands apart from the pivots on either
    // side; where turns crowd together the line alone shows them. The
    // line's start is not a pivot and gets none; the running end always
    // has one.
    s << "<g class=\"pivots\" stroke=\"#c0392b\" stroke-width=\"1.5\">\n";
    auto apart = [&](const Pivot &a, const Pivot &b) {
        return std::hypot(x(a.bar) - x(b.bar), y(a.price) - y(b.price)) >= kMarkerSpacing;
    };
    for (std::size_t k = 1; k < pivots.size(); ++k) {
        const Pivot &p = pivots[k];
        const bool running = p.state == PivotState::Running;
        if (!running && !(apart(p, pivots[k - 1]) && apart(p, pivots[k + 1]))) continue;
        s << "<circle class=\"" << stateName(p.state) << "\" cx=\"" << fixed(x(p.bar))
          << "\" cy=\"" << fixed(y(p.price)) << "\" r=\"3.5\" fill=\""
          << (running ? "white" : "#c0392b") << "\"/>\n";
    }
    s << "</g>\n";

    // Legend.
    const double lx = kWidth - kRight - 330, ly = 28;
    s << "<g class=\"legend\">"
      << "<line x1=\"" << lx << "\" x2=\"" << lx + 24 << "\" y1=\"" << ly - 4
      << "\" y2=\"" << ly - 4 << "\" stroke=\"#c0392b\" stroke-width=\"1.6\"/>"
      << "<circle cx=\"" << lx + 12 << "\" cy=\"" << ly - 4
      << "\" r=\"3.5\" fill=\"#c0392b\"/>"
      << "<text x=\"" << lx + 30 << "\" y=\"" << ly << "\">confirmed</text>"
      << "<line x1=\"" << lx + 110 << "\" x2=\"" << lx + 134 << "\" y1=\""
      << ly - 4 << "\" y2=\"" << ly - 4
      << "\" stroke=\"#c0392b\" stroke-width=\"1.6\" stroke-dasharray=\"6 4\"/>"
      << "<circle cx=\"" << lx + 134 << "\" cy=\"" << ly - 4
      << "\" r=\"3.5\" fill=\"white\" stroke=\"#c0392b\" stroke-width=\"1.5\"/>"
      << "<text x=\"" << lx + 142 << "\" y=\"" << ly << "\">running leg</text>"
      << "<line x1=\"" << lx + 240 << "\" x2=\"" << lx + 240 << "\" y1=\""
      << ly - 12 << "\" y2=\"" << ly + 2
      << "\" stroke=\"#8a9bb0\" stroke-width=\"2\"/>"
      << "<text x=\"" << lx + 248 << "\" y=\"" << ly << "\">high-low</text>"
      << "</g>\n</svg>\n";
    return s.str();
}

}  // namespace host
