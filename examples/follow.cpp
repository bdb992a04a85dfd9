#include "follow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "csv.h"
#include "dates.h"
#include "host.h"
#include "morvalen_api.h"
#include "number_format.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace host {

namespace {

#if defined(_WIN32)
const char kApiLibraryName[] = "MorvalenApi.dll";
#else
const char kApiLibraryName[] = "libMorvalenApi.so";
#endif

struct Api {
    int32_t(MORVALEN_CALL *start)(MorvalenTracker *, const MorvalenReversal *);
    int32_t(MORVALEN_CALL *push)(MorvalenTracker *, const float *, const float *, const float *, int32_t,
                                 int32_t, float *, MorvalenUpdate *);
    const char *(MORVALEN_CALL *errorName)(int32_t);
};

// The C API library, found as the host finds Morvalen: next to the program
// first, or at the path given.
Api loadApi(const std::string &requested, const std::string &programDirectory) {
    std::string name = requested.empty() ? kApiLibraryName : requested;
#if defined(_WIN32)
    (void)programDirectory;
    HMODULE module = LoadLibraryA(name.c_str());
    if (!module) fail("cannot load " + name);
    const auto find = [&](const char *symbol) {
        FARPROC f = GetProcAddress(module, symbol);
        if (!f) fail(name + " has no function " + symbol);
        return reinterpret_cast<void (*)()>(f);
    };
#else
    if (requested.empty() && !programDirectory.empty() &&
        access((programDirectory + kApiLibraryName).c_str(), F_OK) == 0)
        name = programDirectory + kApiLibraryName;
    void *module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) fail(std::string("cannot load library: ") + dlerror());
    const auto find = [&](const char *symbol) {
        void *f = dlsym(module, symbol);
        if (!f) fail(name + " has no function " + symbol);
        return reinterpret_cast<void (*)()>(f);
    };
#endif
    Api api;
    api.start = reinterpret_cast<decltype(api.start)>(find("MorvalenTrackerStart"));
    api.push = reinterpret_cast<decltype(api.push)>(find("MorvalenTrackerPush"));
    api.errorName = reinterpret_cast<decltype(api.errorName)>(find("MorvalenErrorName"));
    return api;
}

// A pivot the forming bar fixed: printed once that bar has closed.
struct Pending {
    int32_t bar, confirmed;
    float price;
    int8_t kind;
};

class Follower {
public:
    Follower(const FollowOptions &o, const Api &api) : o_(o), api_(api) {
        const MorvalenReversal r{MORVALEN_TICKS, o.ticks, o.tickValue};
        check(api_.start(&tracker_, &r), "MorvalenTrackerStart");
    }

    void header(const std::string &line) {
        text_ = line;
        Record record{0, text_.size(), 1, text_.find('"') != std::string::npos};
        columns_ = readColumns(text_, record, o_.table, "<stdin>:1");
        const bool dated = columns_.dateAt >= 0;
        emit(dated ? "bar,date,price,kind,confirmed,confirmed_date\n"
                   : "bar,price,kind,confirmed\n");
    }

    void row(const std::string &line, long number) {
        text_ = line;
        Record record{0, text_.size(), number, text_.find('"') != std::string::npos};
        const std::string where = "<stdin>:" + std::to_string(number);
        std::vector<std::string> warnings;
        const Row r = readRow(text_, record, columns_, o_.table, where, fields_, scratch_, warnings);
        for (const std::string &w : warnings) note("warning: " + w);
        // A row of the same date as the last one is that bar still forming;
        // one of a later date closes it. Without dates every row is a bar.
        bool replace = false;
        if (r.dated && !dates_.empty()) {
            if (r.date < dates_.back())
                fail(where + ": '" + r.shown + "' comes before the row above it; " +
                     "--follow takes rows oldest first");
            replace = r.date == dates_.back();
        }
        if (!replace) {
            printClosed();
            if (dates_.size() >= static_cast<std::size_t>(INT32_MAX)) fail(where + ": too many rows");
            dates_.push_back(r.dated ? r.date : 0);
            // As fine as the dates go, so that intraday bars show their time.
            if (r.dated && precision_ < precisionOf(r.date)) precision_ = precisionOf(r.date);
        }
        push(r.high, r.low, replace);
    }

    // The input has ended: its last bar is closed too.
    void finish() { printClosed(); }

private:
    void check(int32_t status, const char *what) {
        if (status != MORVALEN_OK) fail(std::string(what) + " returned " + api_.errorName(status));
    }

    void push(float high, float low, bool replace) {
        int32_t bar, confirmed, goneBar, goneConfirmed;
        float price, gonePrice;
        int8_t kind, goneKind;
        MorvalenUpdate u{};
        u.fixed = {&bar, &price, &kind, &confirmed, 1, 0};
        u.withdrawn = {&goneBar, &gonePrice, &goneKind, &goneConfirmed, 1, 0};
        check(api_.push(&tracker_, &high, &low, nullptr, 1, replace ? 1 : 0, nullptr, &u),
              "MorvalenTrackerPush");
        // Only pivots of the forming bar can be withdrawn, and they have not
        // been printed.
        if (u.withdrawn.count > 0 && !pending_.empty()) pending_.pop_back();
        if (u.fixed.count > 0) pending_.push_back({bar, confirmed, price, kind});
    }

    void printClosed() {
        const bool dated = columns_.dateAt >= 0;
        for (const Pending &p : pending_) {
            std::string out = std::to_string(p.bar) + ",";
            if (dated) out += formatDate(dates_[p.bar], precision_) + ",";
            out += price(p.price) + "," + (p.kind > 0 ? "high" : "low") + "," +
                   std::to_string(p.confirmed);
            if (dated) out += "," + formatDate(dates_[p.confirmed], precision_);
            emit(out + "\n");
        }
        pending_.clear();
    }

    // A price with the tick's decimals when they give the same float back,
    // else the shortest decimal that does.
    std::string price(float v) const {
        if (o_.tickDecimals >= 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*f", o_.tickDecimals, static_cast<double>(v));
            if (std::strtof(buf, nullptr) == v) return buf;
        }
        return formatFloat(v);
    }

    void emit(const std::string &s) {
        if (std::fputs(s.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
            fail("cannot write to standard output");
    }

    const FollowOptions &o_;
    const Api &api_;
    MorvalenTracker tracker_;
    Columns columns_;
    std::string text_, scratch_;
    std::vector<Field> fields_;
    std::vector<int64_t> dates_;
    std::vector<Pending> pending_;
    DatePrecision precision_ = DatePrecision::Day;
};

}  // namespace

int follow(const FollowOptions &o, const std::string &programDirectory) {
    const Api api = loadApi(o.library, programDirectory);
    Follower follower(o, api);
    std::string line;
    long number = 0;
    bool haveHeader = false;
    while (std::getline(std::cin, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (!haveHeader) {
            follower.header(line);
            haveHeader = true;
        } else {
            follower.row(line, number);
        }
    }
    if (!haveHeader) fail("<stdin>: no header line");
    follower.finish();
    return 0;
}

}  // namespace host
