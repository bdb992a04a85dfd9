// Sample host: reads price bars from a CSV file, loads the Morvalen library
// by name at run time the way a charting host does, and writes the bars back
// with a zigzag column appended. It can also list the pivots alone or draw an
// SVG chart of bars and line. A reversal given as a percent goes to the C
// API library instead, which has that way of setting it.

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "api.h"
#include "bars.h"
#include "chart.h"
#include "csv.h"
#include "dates.h"
#include "follow.h"
#include "host.h"
#include "morvalen.h"
#include "number_format.h"
#include "pivots.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace host {

namespace {

#if defined(_WIN32)
const char kLibraryName[] = "Morvalen.dll";
#else
const char kLibraryName[] = "libMorvalen.so";
#endif

using MorvalenFn = void(MORVALEN_CALL *)(const float *, const float *,
                                         const void *, float, float, int32_t,
                                         float *);

// Without --ticks, the reversal is this many median bar ranges: a bar's
// range is how far the market moves within one bar, in its own units, so the
// line steps over a few bars' noise on daily shares and on minute bars of a
// currency alike.
const int kDefaultReversalRanges = 3;

// ---------------------------------------------------------------- options

struct Options {
    std::string input;  // empty: the bundled sample next to the executable
    float ticks = 0, tickValue = 0;
    bool haveTicks = false, haveTickValue = false;
    double percent = 0;
    bool havePercent = false;
    std::string percentText;  // as typed, for the chart's title
    TableOptions table;
    std::string svgPath;
    bool pivots = false;
    bool follow = false;
    std::string tickValueText;  // as typed, for its decimals
    std::string library;  // empty: the library next to the executable
};

const char kHelp[] =
    "Usage: zigzag_host [options] [FILE]\n"
    "\n"
    "Reads price bars from the CSV file FILE (default: sample.csv next to this\n"
    "program), draws their zigzag with the Morvalen library and writes the\n"
    "rows to standard output with a zigzag column appended. The column is\n"
    "empty where no line is drawn. The reversal amount is ticks times tick\n"
    "value, or a percent of the swing's extreme.\n"
    "\n"
    "Options:\n"
    "  --ticks N        reversal amount in ticks (default: 3 times the median\n"
    "                   high-low range of a bar, in whole ticks)\n"
    "  --tick-value V   price value of one tick (default: one unit of the\n"
    "                   last decimal the prices are written with)\n"
    "  --percent P      reversal amount as P percent of the swing's extreme,\n"
    "                   in place of --ticks and --tick-value (through the C\n"
    "                   API library)\n"
    "  --high NAME      header name of the high column (default high)\n"
    "  --low NAME       header name of the low column (default low)\n"
    "  --date NAME      header name of the date column (default: the first\n"
    "                   named datetime, timestamp, date or time)\n"
    "  --separator S    field separator: , ; or tab (default: the one the\n"
    "                   header uses)\n"
    "  --reverse        the rows run newest first: draw them oldest first and\n"
    "                   write them back in the file's order\n"
    "  --svg FILE       also write an SVG chart of the bars and the zigzag\n"
    "  --pivots         print only the pivots, each with the bar that fixed\n"
    "                   it (-1 for the last, still running):\n"
    "                   bar,[date,]price,kind,confirmed[,confirmed_date]\n"
    "  --follow         follow a feed: read rows from standard input as they\n"
    "                   arrive (oldest first; a row of the same date as the\n"
    "                   one before is that bar still forming, and replaces\n"
    "                   it) and print each pivot once the bar that fixed it\n"
    "                   has closed, in the columns of --pivots; needs\n"
    "                   --ticks and --tick-value, or --percent\n"
    "  --library PATH   load the library from PATH instead of the one next\n"
    "                   to this program (with --percent or --follow: the C\n"
    "                   API library)\n"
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

// A percent: any finite number that is not negative, as a double.
double parsePercent(const std::string &text) {
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    // Underflow to a tiny or zero percent is still the number typed, rounded.
    if (end == begin || *end != '\0' || !std::isfinite(value))
        usageError("--percent needs a finite number, not '" + text + "'");
    if (value < 0) usageError("--percent must not be negative, got '" + text + "'");
    return value;
}

char parseSeparator(const std::string &text) {
    if (text == "," || text == "comma") return ',';
    if (text == ";" || text == "semicolon") return ';';
    if (text == "\t" || text == "tab" || text == "\\t") return '\t';
    usageError("--separator takes , ; or tab, not '" + text + "'");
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
            o.haveTicks = true;
        } else if (arg == "--tick-value") {
            o.tickValueText = takeValue();
            o.tickValue = parseFactor(arg, o.tickValueText);
            o.haveTickValue = true;
        } else if (arg == "--percent") {
            o.percentText = takeValue();
            o.percent = parsePercent(o.percentText);
            o.havePercent = true;
        } else if (arg == "--high") {
            o.table.highColumn = takeValue();
        } else if (arg == "--low") {
            o.table.lowColumn = takeValue();
        } else if (arg == "--date") {
            o.table.dateColumn = takeValue();
            if (o.table.dateColumn.empty()) usageError("--date needs a column name");
        } else if (arg == "--separator") {
            o.table.separator = parseSeparator(takeValue());
        } else if (arg == "--reverse") {
            noValue();
            o.table.reverse = true;
        } else if (arg == "--svg") {
            o.svgPath = takeValue();
            if (o.svgPath.empty()) usageError("--svg needs a file name");
        } else if (arg == "--pivots") {
            noValue();
            o.pivots = true;
        } else if (arg == "--follow") {
            noValue();
            o.follow = true;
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
    o.table.keepDates = o.pivots || !o.svgPath.empty();
    if (o.havePercent && (o.haveTicks || o.haveTickValue))
        usageError("--percent takes the place of --ticks and --tick-value: give one or the "
                   "other");
    if (o.follow) {
        if (!o.havePercent && (!o.haveTicks || !o.haveTickValue))
            usageError("--follow needs --ticks and --tick-value, or --percent: a feed cannot "
                       "be measured before it has come");
        if (haveInput) usageError("--follow reads standard input, not " + o.input);
        if (o.pivots || !o.svgPath.empty() || o.table.reverse)
            usageError("--follow takes neither --pivots, --svg nor --reverse");
    }
    return o;
}

// Decimals of a number as typed, such as 2 for 0.01 or 0.25; -1 for an
// exponent.
int decimalsOf(const std::string &text) {
    if (text.find_first_of("eE") != std::string::npos) return -1;
    const std::size_t dot = text.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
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

// ---------------------------------------------------------------- reversal

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// How far prices typically move in one bar: the median high-low range, or,
// where bars have no range (a file of closing prices in both columns), the
// median change of the midpoint from one bar to the next.
double typicalMove(const Bars &bars, const char **what) {
    const std::size_t n = bars.highs.size();
    std::vector<double> moves(n);
    for (std::size_t i = 0; i < n; ++i)
        moves[i] = static_cast<double>(bars.highs[i]) - bars.lows[i];
    *what = "bar range";
    double typical = median(moves);
    if (typical > 0 || n < 2) return typical;
    moves.resize(n - 1);
    auto mid = [&](std::size_t i) {
        return (static_cast<double>(bars.highs[i]) + bars.lows[i]) / 2;
    };
    for (std::size_t i = 0; i + 1 < n; ++i) moves[i] = std::fabs(mid(i + 1) - mid(i));
    *what = "change from bar to bar";
    return median(moves);
}

// Decimals of the file's prices, as far as a tick is taken from them.
int fileDecimals(const Bars &bars) { return std::min(bars.maxDecimals, 10); }

// One unit of the last decimal the prices are written with.
float fileTick(const Bars &bars) {
    const std::string step = "1e-" + std::to_string(fileDecimals(bars));
    float tick = 1;
    std::from_chars(step.data(), step.data() + step.size(), tick);
    return tick;
}

// Ticks and tick value the user left out, chosen from the file, and said so.
void chooseReversal(Options &o, const Bars &bars) {
    std::string told;
    if (!o.haveTickValue) o.tickValue = fileTick(bars);
    if (!o.haveTicks) {
        const char *what = nullptr;
        const double typical = typicalMove(bars, &what);
        const double moveTicks =
            o.tickValue > 0 ? std::round(typical / o.tickValue) : 0;
        o.ticks = static_cast<float>(std::max(1.0, kDefaultReversalRanges * moveTicks));
        if (!std::isfinite(o.ticks)) o.ticks = 1;
        told = "reversal " + formatFloat(o.ticks) + (o.ticks == 1 ? " tick of " : " ticks of ") +
               formatFloat(o.tickValue);
        if (moveTicks >= 1 && o.ticks > 1)
            told += ": " + std::to_string(kDefaultReversalRanges) + " times the median " +
                    what + " of " + formatFloat(static_cast<float>(moveTicks)) + " ticks";
        else
            told += std::string(": the least, the median ") + what + " being under half a tick";
    } else {
        told = "tick value " + formatFloat(o.tickValue);
    }
    if (!o.haveTickValue) told += ", the tick being the prices' last decimal";
    const char *set = o.haveTicks ? "--tick-value" : o.haveTickValue ? "--ticks"
                                                                     : "--ticks and --tick-value";
    if (!o.haveTicks || !o.haveTickValue) note(told + " (set with " + set + ")");
}

// ---------------------------------------------------------------- output

// Output goes out in large blocks; a row is the line as read, the
// separator and the zigzag value.
class Writer {
public:
    ~Writer() { flush(); }
    void add(const char *data, std::size_t size) {
        if (buffer_.size() + size > kBlock) flush();
        buffer_.append(data, size);
    }
    void add(const std::string &s) { add(s.data(), s.size()); }
    void addFloat(float v) {
        char buf[kFloatChars];
        add(buf, static_cast<std::size_t>(appendFloat(buf, v) - buf));
    }
    void flush() {
        if (!ok_ || buffer_.empty()) return;
        ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
        buffer_.clear();
    }
    bool finish() {
        flush();
        return ok_ && std::fflush(stdout) == 0;
    }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    std::string buffer_;
    bool ok_ = true;
};

// The pivots of the C API library, as the host's own tracker lists them.
std::vector<Pivot> pivotsOf(const Api &api, const Bars &bars, const MorvalenReversal &reversal) {
    const std::size_t n = bars.highs.size();
    std::vector<int32_t> bar(n), confirmed(n);
    std::vector<float> price(n);
    std::vector<int8_t> kind(n);
    MorvalenPivots found{bar.data(), price.data(), kind.data(), confirmed.data(),
                         static_cast<int32_t>(n), 0};
    api.check(api.pivotsOf(bars.highs.data(), bars.lows.data(), nullptr, static_cast<int32_t>(n),
                           &reversal, &found),
              "MorvalenPivotsOf");
    std::vector<Pivot> pivots(static_cast<std::size_t>(found.count));
    for (std::size_t k = 0; k < pivots.size(); ++k)
        pivots[k] = {bar[k], price[k], kind[k] > 0,
                     k == 0                ? PivotState::Start
                     : confirmed[k] < 0    ? PivotState::Running
                                           : PivotState::Confirmed,
                     confirmed[k]};
    return pivots;
}

std::string baseName(const std::string &path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run(int argc, char **argv) {
    bool help = false;
    Options o = parseOptions(argc, argv, &help);
    if (help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (o.follow) {
        FollowOptions f;
        f.table = o.table;
        if (o.havePercent) {
            f.reversal = {MORVALEN_PERCENT, 0, 0, o.percent};
            f.decimalsFromFeed = true;
        } else {
            f.reversal = {MORVALEN_TICKS, o.ticks, o.tickValue, 0};
            f.tickDecimals = decimalsOf(o.tickValueText);
        }
        f.library = o.library;
        return follow(f, executableDirectory());
    }
    const std::string input =
        o.input.empty() ? executableDirectory() + "sample.csv" : o.input;
    Bars bars = readBars(input, o.table);
    for (const std::string &w : bars.warnings) note("warning: " + w);
    // Prices of pivots are printed with the tick's decimals: those of the
    // tick value typed, else those of the file, from which the tick came.
    float tick = fileTick(bars);
    int priceDecimals = fileDecimals(bars);
    if (!o.havePercent) {
        chooseReversal(o, bars);
        tick = o.tickValue;
        if (o.haveTickValue) priceDecimals = decimalsOf(o.tickValueText);
    }
    if (tick > 0) {
        std::string coarse = firstCoarsePrice(bars, o.table, tick / 2.0);
        if (!coarse.empty())
            note("warning: " + input + ":" + coarse +
                 ", more than half a tick away: a float cannot hold prices this "
                 "large to the tick, and the line and pivots use the float");
    }

    // NaN marks the bars the library leaves alone; it never writes one
    // itself when every price is finite.
    const int32_t n = static_cast<int32_t>(bars.highs.size());
    std::vector<float> zigzag(bars.highs.size(), std::nanf(""));
    std::vector<Pivot> pivots;
    const bool wantPivots = o.pivots || !o.svgPath.empty();
    if (o.havePercent) {
        // Morvalen itself takes ticks and tick value only: the C API library
        // gives the line and the pivots for a percent.
        const Api api = loadApi(o.library, executableDirectory());
        const MorvalenReversal reversal{MORVALEN_PERCENT, 0, 0, o.percent};
        api.check(api.lineOf(bars.highs.data(), bars.lows.data(), nullptr, n, &reversal,
                             zigzag.data()),
                  "MorvalenLineOf");
        if (wantPivots) pivots = pivotsOf(api, bars, reversal);
    } else {
        MorvalenFn morvalen = loadLibrary(o.library);
        morvalen(bars.highs.data(), bars.lows.data(), nullptr, o.ticks, o.tickValue, n,
                 zigzag.data());
        if (wantPivots)
            pivots = trackPivots(bars.highs.data(), bars.lows.data(),
                                 static_cast<double>(o.tickValue) * static_cast<double>(o.ticks),
                                 n);
    }

    const bool dated = !bars.dates.empty();
    if (!o.svgPath.empty()) {
        const std::string reversal =
            o.havePercent ? o.percentText + "%"
                          : formatFloat(o.ticks) + " ticks of " + formatFloat(o.tickValue);
        ChartData chart{&bars.highs, &bars.lows, &zigzag, &pivots, &bars.dates,
                        baseName(input) + ": " + std::to_string(n) + " bars, reversal " +
                            reversal};
        std::ofstream svg(o.svgPath, std::ios::binary);
        if (svg) svg << svgChart(chart);
        if (!svg || !svg.flush()) fail(o.svgPath + ": cannot write the chart");
    }

    Writer out;
    if (o.pivots) {
        // As fine as the file's dates go, so that pivots of intraday bars
        // that happen to fall on midnight still show their time.
        DatePrecision precision = DatePrecision::Day;
        for (int64_t date : bars.dates) precision = std::max(precision, precisionOf(date));
        out.add(pivotHeader(dated));
        for (const Pivot &p : pivots) out.add(pivotRow(p, &bars.dates, precision, priceDecimals));
    } else {
        // Rows go out in the file's order, each with its own bar's value.
        const char sep[1] = {bars.separator};
        out.add(bars.text.data() + bars.headerBegin, bars.headerEnd - bars.headerBegin);
        out.add(sep, 1);
        out.add("zigzag\n");
        RecordScanner scanner(bars.text, input);
        Record record;
        scanner.next(record);
        for (int32_t row = 0; scanner.next(record); ++row) {
            out.add(bars.text.data() + record.begin, record.end - record.begin);
            out.add(sep, 1);
            const float v = zigzag[o.table.reverse ? n - 1 - row : row];
            if (!std::isnan(v)) out.addFloat(v);
            out.add("\n", 1);
        }
    }
    if (!out.finish()) fail("cannot write to standard output");
    return 0;
}

}  // namespace

}  // namespace host

int main(int argc, char **argv) {
    try {
        return host::run(argc, argv);
    } catch (const host::Failure &f) {
        std::fprintf(stderr, "zigzag_host: %s\n", f.message.c_str());
        return f.exitCode;
    }
}
