#include "follow.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "api.h"
#include "csv.h"
#include "dates.h"
#include "host.h"
#include "pivots.h"

namespace host {

namespace {

class Follower {
public:
    Follower(const FollowOptions &o, const Api &api)
        : o_(o), api_(api), decimals_(o.decimalsFromFeed ? 0 : o.tickDecimals) {
        api_.check(api_.start(&tracker_, &o.reversal), "MorvalenTrackerStart");
    }

    void header(const std::string &line) {
        text_ = line;
        Record record{0, text_.size(), 1, text_.find('"') != std::string::npos};
        columns_ = readColumns(text_, record, o_.table, "<stdin>:1");
        emit(pivotHeader(columns_.dateAt >= 0));
    }

    void row(const std::string &line, long number) {
        text_ = line;
        Record record{0, text_.size(), number, text_.find('"') != std::string::npos};
        const std::string where = "<stdin>:" + std::to_string(number);
        std::vector<std::string> warnings;
        const Row r = readRow(text_, record, columns_, o_.table, where, fields_, scratch_, warnings);
        for (const std::string &w : warnings) note("warning: " + w);
        // As many as a tick taken from a file's decimals would have.
        if (o_.decimalsFromFeed) decimals_ = std::max(decimals_, std::min(r.decimals, 10));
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
    void push(float high, float low, bool replace) {
        int32_t bar, confirmed, goneBar, goneConfirmed;
        float price, gonePrice;
        int8_t kind, goneKind;
        MorvalenUpdate u{};
        u.fixed = {&bar, &price, &kind, &confirmed, 1, 0};
        u.withdrawn = {&goneBar, &gonePrice, &goneKind, &goneConfirmed, 1, 0};
        api_.check(api_.push(&tracker_, &high, &low, nullptr, 1, replace ? 1 : 0, nullptr, &u),
                   "MorvalenTrackerPush");
        // Only pivots of the forming bar can be withdrawn, and they have not
        // been printed.
        if (u.withdrawn.count > 0 && !pending_.empty()) pending_.pop_back();
        if (u.fixed.count > 0)
            pending_.push_back({bar, price, kind > 0, PivotState::Confirmed, confirmed});
    }

    void printClosed() {
        const std::vector<int64_t> *dates = columns_.dateAt >= 0 ? &dates_ : nullptr;
        for (const Pivot &p : pending_) emit(pivotRow(p, dates, precision_, decimals_));
        pending_.clear();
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
    // Pivots the forming bar fixed: printed once that bar has closed.
    std::vector<Pivot> pending_;
    DatePrecision precision_ = DatePrecision::Day;
    int decimals_;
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
