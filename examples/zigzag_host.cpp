// Sample host: reads price bars from a CSV file, loads the Morvalen library
// by name at run time the way a charting host does, and writes the bars back
// with a zigzag column appended. It can also list the pivots alone or draw an
// SVG chart of bars and line.
//
// Everything about where the line turns comes from the library; the pivot
// list is read back from the line it draws.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "morvalen.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

const char kProgram[] = "zigzag_host";

#if defined(_WIN32)
const char kLibraryName[] = "Morvalen.dll";
#else
const char kLibraryName[] = "libMorvalen.so";
#endif

using MorvalenFn = void(MORVALEN_CALL *)(const float *, const float *,
                                         const void *, float, float, int32_t,
                                         float *);

// Every failure ends the program with one line on stderr; nothing has been
// written to stdout at that point.
struct Failure {
    std::string message;
    int exitCode;
};

[[noreturn]] void fail(const std::string &message, int exitCode = 1) {
    throw Failure{message, exitCode};
}

[[noreturn]] void usageError(const std::string &message) {
    fail(message + " (see --help)", 2);
}

// ---------------------------------------------------------------- options

struct Options {
    std::string input;  // empty: the bundled sample next to the executable
    float ticks = 700.0f;
    float tickValue = 0.01f;
    std::string highColumn = "high";
    std::string lowColumn = "low";
    std::string svgPath;
    bool pivots = false;
    std::string library;  // empty: kLibraryName next to the executable
};

const char kHelp[] =
    "Usage: zigzag_host [options] [FILE]\n"
    "\n"
    "Reads price bars from the CSV file FILE (default: sample.csv next to this\n"
    "program), draws their zigzag with the Morvalen library and writes the\n"
    "rows to standard output with a zigzag column appended. The column is\n"
    "empty where no line is drawn. The reversal amount is ticks times tick\n"
    "value.\n"
    "\n"
    "Options:\n"
    "  --ticks N        reversal amount in ticks (default 700)\n"
    "  --tick-value V   price value of one tick (default 0.01)\n"
    "  --high NAME      header name of the high column (default high)\n"
    "  --low NAME       header name of the low column (default low)\n"
    "  --svg FILE       also write an SVG chart of the bars and the zigzag\n"
    "  --pivots         print only the pivots: bar,price,kind,state\n"
    "  --library PATH   load the library from PATH instead of the one next\n"
    "                   to this program\n"
    "  -h, --help       print this help and exit\n"
    "\n"
    "Column names are matched without regard to case. Exit status: 0 on\n"
    "success, 1 for bad input, 2 for a bad command line.\n";

// A factor the library multiplies: any finite number that fits a float.
float parseFactor(const std::string &option, const std::string &text) {
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    double value = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || errno == ERANGE ||
        !std::isfinite(value) || !std::isfinite(static_cast<float>(value)))
        usageError(option + " needs a finite number, not '" + text + "'");
    if (value < 0)
        usageError(option + " must not be negative, got '" + text + "'");
    return static_cast<float>(value);
}

Options parseOptions(int argc, char **argv, bool *help) {
    Options o;
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.erase(eq);
                inlineValue = true;
            }
        }
        auto takeValue = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        auto noValue = [&] {
            if (inlineValue) usageError(arg + " takes no value");
        };
        if (arg == "-h" || arg == "--help") {
            noValue();
            *help = true;
            return o;
        } else if (arg == "--ticks") {
            o.ticks = parseFactor(arg, takeValue());
        } else if (arg == "--tick-value") {
            o.tickValue = parseFactor(arg, takeValue());
        } else if (arg == "--high") {
            o.highColumn = takeValue();
        } else if (arg == "--low") {
            o.lowColumn = takeValue();
        } else if (arg == "--svg") {
            o.svgPath = takeValue();
            if (o.svgPath.empty()) usageError("--svg needs a file name");
        } else if (arg == "--pivots") {
            noValue();
            o.pivots = true;
        } else if (arg == "--library") {
            o.library = takeValue();
            if (o.library.empty()) usageError("--library needs a path");
        } else if (arg.size() > 1 && arg[0] == '-') {
            usageError("unknown option " + arg);
        } else if (haveInput) {
            usageError("more than one input file: " + arg);
        } else {
            o.input = arg;
            haveInput = true;
        }
    }
    return o;
}

// ---------------------------------------------------------------- loading

std::string executableDirectory() {
#if defined(_WIN32)
    char path[MAX_PATH];
    DWORD len = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path, len < MAX_PATH ? len : 0);
    std::size_t slash = exe.find_last_of("\\/");
#else
    char path[4096];
    ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, len > 0 ? static_cast<std::size_t>(len) : 0);
    std::size_t slash = exe.rfind('/');
#endif
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

MorvalenFn loadLibrary(const std::string &requested) {
#if defined(_WIN32)
    // The Windows loader searches the executable's directory first.
    std::string name = requested.empty() ? kLibraryName : requested;
    HMODULE module = LoadLibraryA(name.c_str());
    if (!module) fail("cannot load " + name);
    FARPROC symbol = GetProcAddress(module, "Morvalen");
    if (!symbol) fail(name + " has no function Morvalen");
    return reinterpret_cast<MorvalenFn>(reinterpret_cast<void (*)()>(symbol));
#else
    // Look next to the executable first, as the Windows loader does. The
    // path is spelled out rather than left to the executable's run path,
    // which a sanitizer runtime intercepting dlopen does not see.
    std::string name = requested;
    if (name.empty()) {
        std::string dir = executableDirectory();
        name = dir + kLibraryName;
        if (dir.empty() || access(name.c_str(), F_OK) != 0) name = kLibraryName;
    }
    void *module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) fail(std::string("cannot load library: ") + dlerror());
    void *symbol = dlsym(module, "Morvalen");
    if (!symbol) fail(name + " has no function Morvalen");
    return reinterpret_cast<MorvalenFn>(symbol);
#endif
}

// ---------------------------------------------------------------- input

struct Bars {
    std::string header;            // the header line as read
    std::vector<std::string> rows;  // every data line as read
    std::vector<float> highs, lows;
};

std::string trim(const std::string &s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> splitFields(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = line.find(',', start);
        fields.push_back(trim(line.substr(start, comma - start)));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

bool sameName(const std::string &a, const std::string &b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::size_t findColumn(const std::vector<std::string> &names,
                       const std::string &wanted, const std::string &where) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sameName(names[i], wanted)) return i;
    fail(where + ":1: no column named '" + wanted + "' in the header");
}

Bars readBars(const std::string &path, const Options &o) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path + ": cannot open file");
    Bars bars;
    std::string line;
    long lineNo = 0;
    std::size_t highAt = 0, lowAt = 0, fieldCount = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Spreadsheets often start their CSV files with a byte order mark.
        if (lineNo == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (trim(line).empty()) continue;
        const std::string where = path + ":" + std::to_string(lineNo);
        std::vector<std::string> fields = splitFields(line);
        if (bars.header.empty()) {
            bars.header = line;
            fieldCount = fields.size();
            highAt = findColumn(fields, o.highColumn, path);
            lowAt = findColumn(fields, o.lowColumn, path);
            continue;
        }
        if (fields.size() != fieldCount)
            fail(where + ": expected " + std::to_string(fieldCount) +
                 " fields, found " + std::to_string(fields.size()));
        auto number = [&](std::size_t at, const std::string &column) {
            const std::string &text = fields[at];
            const char *begin = text.c_str();
            char *end = nullptr;
            float value = std::strtof(begin, &end);
            if (end == begin || *end != '\0' || !std::isfinite(value))
                fail(where + ": " + column + " '" + text +
                     "' is not a finite number");
            return value;
        };
        float high = number(highAt, o.highColumn);
        float low = number(lowAt, o.lowColumn);
        if (high < low)
            fail(where + ": high " + fields[highAt] + " is below low " +
                 fields[lowAt]);
        bars.rows.push_back(line);
        bars.highs.push_back(high);
        bars.lows.push_back(low);
        if (bars.rows.size() > static_cast<std::size_t>(INT32_MAX))
            fail(where + ": too many rows");
    }
    if (in.bad()) fail(path + ": read error");
    if (bars.header.empty()) fail(path + ":1: no header line");
    if (bars.rows.empty())
        fail(path + ":" + std::to_string(lineNo) + ": no rows after the header");
    return bars;
}

// ---------------------------------------------------------------- pivots

// The shortest decimal that reads back as the same float; plain notation
// for the magnitudes prices have.
std::string formatPrice(float v) {
    char buf[64];
    const double d = static_cast<double>(v);
    const bool plain = v == 0 || (std::fabs(d) >= 1e-4 && std::fabs(d) < 1e9);
    for (int digits = plain ? 0 : 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, plain ? "%.*f" : "%.*g", digits, d);
        if (std::strtof(buf, nullptr) == v) return buf;
    }
    // Nine decimals are too few for the smallest plain magnitudes; nine
    // significant digits always read back.
    std::snprintf(buf, sizeof buf, "%.9g", d);
    return buf;
}

struct Pivot {
    int32_t bar;
    float price;
    bool high;     // a high pivot, else a low one
    bool running;  // the far end of the last leg, not yet confirmed
};

// The library writes bars 0 to the last swing event and leaves the NaN the
// output was filled with everywhere else.
std::size_t drawnBars(const std::vector<float> &zigzag) {
    std::size_t n = 0;
    while (n < zigzag.size() && !std::isnan(zigzag[n])) ++n;
    return n;
}

// Reads the pivots back from the drawn line: it turns at every pivot, and
// bar 0 and the last drawn bar end it. Narrowing to float can make a few
// neighbouring bars equal; such a flat stretch keeps the direction it came
// with, so a turn is placed on the first bar of a flat top or bottom.
std::vector<Pivot> findPivots(const std::vector<float> &zigzag) {
    std::vector<Pivot> pivots;
    const std::size_t n = drawnBars(zigzag);
    if (n == 0) return pivots;
    auto step = [&](std::size_t k) {  // direction from bar k to bar k + 1
        return (zigzag[k + 1] > zigzag[k]) - (zigzag[k + 1] < zigzag[k]);
    };
    // next[k]: the first non-zero direction from bar k onwards.
    std::vector<int> next(n, 0);
    for (std::size_t k = n - 1; k-- > 0;)
        next[k] = step(k) != 0 ? step(k) : next[k + 1];
    int direction = n > 1 && next[0] != 0 ? next[0] : 1;  // flat: rising
    pivots.push_back({0, zigzag[0], direction < 0, n == 1});
    for (std::size_t k = 1; k + 1 < n; ++k) {
        if (step(k - 1) != 0) direction = step(k - 1);
        if (next[k] == -direction) {
            pivots.push_back({static_cast<int32_t>(k), zigzag[k], direction > 0,
                              false});
            direction = next[k];
        }
    }
    if (n > 1)
        pivots.push_back({static_cast<int32_t>(n - 1), zigzag[n - 1],
                          direction > 0, true});
    return pivots;
}

// ---------------------------------------------------------------- chart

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

std::string baseName(const std::string &path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

std::string svgChart(const Bars &bars, const std::vector<float> &zigzag,
                     const std::vector<Pivot> &pivots, const std::string &title) {
    const double width = 1200, height = 600;
    const double left = 80, right = 24, top = 48, bottom = 64;
    const double plotW = width - left - right, plotH = height - top - bottom;
    const std::size_t n = bars.highs.size();

    double lo = *std::min_element(bars.lows.begin(), bars.lows.end());
    double hi = *std::max_element(bars.highs.begin(), bars.highs.end());
    if (!(hi > lo)) {
        lo -= 1;
        hi += 1;
    }
    const double pad = (hi - lo) * 0.04;
    lo -= pad;
    hi += pad;
    auto x = [&](double bar) { return left + (bar + 0.5) * plotW / n; };
    auto y = [&](double price) { return top + (hi - price) * plotH / (hi - lo); };
    auto point = [&](std::size_t bar) {
        return fixed(x(static_cast<double>(bar))) + "," + fixed(y(zigzag[bar]));
    };

    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width
      << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' '
      << height << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << left << "\" y=\"28\" font-size=\"15\">"
      << xmlEscape(title) << "</text>\n";

    // Axes: round prices on the left, bar numbers below.
    const double priceStep = niceStep(hi - lo, 8);
    const int priceDecimals =
        std::max(0, static_cast<int>(-std::floor(std::log10(priceStep))));
    s << "<g class=\"price-axis\" stroke=\"#e4e4e4\" text-anchor=\"end\">\n";
    for (double p = std::ceil(lo / priceStep) * priceStep; p <= hi;
         p += priceStep) {
        s << "<line x1=\"" << left << "\" x2=\"" << width - right << "\" y1=\""
          << fixed(y(p)) << "\" y2=\"" << fixed(y(p)) << "\"/>"
          << "<text x=\"" << left - 8 << "\" y=\"" << fixed(y(p) + 4)
          << "\" stroke=\"none\" fill=\"#333\">" << fixed(p, priceDecimals)
          << "</text>\n";
    }
    s << "</g>\n";
    const double barStep = std::max(1.0, niceStep(static_cast<double>(n), 10));
    s << "<g class=\"bar-axis\" stroke=\"#333\" text-anchor=\"middle\">\n";
    for (double b = 0; b < n; b += barStep) {
        s << "<line x1=\"" << fixed(x(b)) << "\" x2=\"" << fixed(x(b))
          << "\" y1=\"" << top + plotH << "\" y2=\"" << top + plotH + 5
          << "\"/><text x=\"" << fixed(x(b)) << "\" y=\"" << top + plotH + 19
          << "\" stroke=\"none\" fill=\"#333\">" << fixed(b, 0) << "</text>\n";
    }
    s << "</g>\n"
      << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << plotW
      << "\" height=\"" << plotH << "\" fill=\"none\" stroke=\"#333\"/>\n"
      << "<text x=\"" << left + plotW / 2 << "\" y=\"" << height - 14
      << "\" text-anchor=\"middle\">bar</text>\n"
      << "<text transform=\"translate(20 " << top + plotH / 2
      << ") rotate(-90)\" text-anchor=\"middle\">price</text>\n";

    // Bars: one high-low segment each, or, with more bars than fit, one
    // segment per group spanning the group's lowest low to highest high, so
    // no extreme disappears.
    const std::size_t columns = static_cast<std::size_t>(plotW / 2);
    const std::size_t perSegment = (n + columns - 1) / columns;
    const double stroke =
        std::min(3.0, std::max(1.0, 0.6 * plotW * perSegment / n));
    s << "<path class=\"bars\" stroke=\"#8a9bb0\" stroke-width=\""
      << fixed(stroke, 1) << "\" fill=\"none\" d=\"";
    for (std::size_t b = 0; b < n; b += perSegment) {
        std::size_t e = std::min(n, b + perSegment);
        float h = *std::max_element(bars.highs.begin() + b, bars.highs.begin() + e);
        float l = *std::min_element(bars.lows.begin() + b, bars.lows.begin() + e);
        s << 'M' << fixed(x((b + e - 1) / 2.0)) << ' ' << fixed(y(h)) << 'V'
          << fixed(y(l));
    }
    s << "\"/>\n";

    // The line through every drawn bar: solid up to the last confirmed
    // pivot, dashed over the running leg, which can still move.
    if (pivots.size() >= 2) {
        const std::size_t joint = static_cast<std::size_t>(pivots[pivots.size() - 2].bar);
        const std::size_t last = static_cast<std::size_t>(pivots.back().bar);
        if (joint > 0) {
            s << "<polyline class=\"zigzag confirmed\" fill=\"none\" "
                 "stroke=\"#c0392b\" stroke-width=\"1.6\" "
                 "stroke-linejoin=\"round\" points=\"";
            for (std::size_t b = 0; b <= joint; ++b) s << (b ? " " : "") << point(b);
            s << "\"/>\n";
        }
        s << "<polyline class=\"zigzag running\" fill=\"none\" "
             "stroke=\"#c0392b\" stroke-width=\"1.6\" stroke-dasharray=\"6 4\" "
             "points=\"";
        for (std::size_t b = joint; b <= last; ++b)
            s << (b > joint ? " " : "") << point(b);
        s << "\"/>\n";
    }

    // Every pivot is marked, whatever the number of bars.
    s << "<g class=\"pivots\" stroke=\"#c0392b\" stroke-width=\"1.5\">\n";
    for (const Pivot &p : pivots)
        s << "<circle class=\"" << (p.running ? "running" : "confirmed")
          << "\" cx=\"" << fixed(x(p.bar)) << "\" cy=\"" << fixed(y(p.price))
          << "\" r=\"3.5\" fill=\"" << (p.running ? "white" : "#c0392b")
          << "\"/>\n";
    s << "</g>\n";

    // Legend.
    const double lx = width - right - 330, ly = 28;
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

// ---------------------------------------------------------------- main

int run(int argc, char **argv) {
    bool help = false;
    Options o = parseOptions(argc, argv, &help);
    if (help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const std::string input =
        o.input.empty() ? executableDirectory() + "sample.csv" : o.input;
    Bars bars = readBars(input, o);
    MorvalenFn morvalen = loadLibrary(o.library);

    // NaN marks the bars the library leaves alone; it never writes one
    // itself when every price is finite.
    std::vector<float> zigzag(bars.highs.size(), std::nanf(""));
    morvalen(bars.highs.data(), bars.lows.data(), nullptr, o.ticks, o.tickValue,
             static_cast<int32_t>(bars.highs.size()), zigzag.data());
    std::vector<Pivot> pivots = findPivots(zigzag);

    if (!o.svgPath.empty()) {
        std::string title = baseName(input) + ": " +
                            std::to_string(bars.highs.size()) +
                            " bars, reversal " + formatPrice(o.ticks) +
                            " ticks of " + formatPrice(o.tickValue);
        std::ofstream svg(o.svgPath, std::ios::binary);
        if (svg) svg << svgChart(bars, zigzag, pivots, title);
        if (!svg || !svg.flush())
            fail(o.svgPath + ": cannot write the chart");
    }

    std::string out;
    if (o.pivots) {
        out = "bar,price,kind,state\n";
        for (const Pivot &p : pivots)
            out += std::to_string(p.bar) + "," + formatPrice(p.price) + "," +
                   (p.high ? "high" : "low") + "," +
                   (p.running ? "running" : "confirmed") + "\n";
    } else {
        out = bars.header + ",zigzag\n";
        for (std::size_t i = 0; i < bars.rows.size(); ++i)
            out += bars.rows[i] + "," +
                   (std::isnan(zigzag[i]) ? "" : formatPrice(zigzag[i])) + "\n";
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() ||
        std::fflush(stdout) != 0)
        fail("cannot write to standard output");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const Failure &f) {
        std::fprintf(stderr, "%s: %s\n", kProgram, f.message.c_str());
        return f.exitCode;
    }
}
