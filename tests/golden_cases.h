// Golden cases: inputs and the exact output each must give. They live in
// golden_cases.txt (its header describes the format), read once per test
// process, so that every runner and any port checks the same table.
#ifndef MORVALEN_TEST_GOLDEN_CASES_H
#define MORVALEN_TEST_GOLDEN_CASES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"

#ifndef MORVALEN_GOLDEN_TABLE
#error "MORVALEN_GOLDEN_TABLE must name the golden table file"
#endif

namespace golden {

// One expected output bar: a value, or "keeps what the caller had there".
struct Expect {
    // False for a bar the call must leave alone; value is then 0 and expectedOutput ignores it.
    bool written;
    float value;
};

struct Case {
    std::string name;
    cases::Call call;
    // One entry for each bar in the series, including bars past barCount; finish enforces the
    // equal lengths.
    std::vector<Expect> expected;
};

// A negative count stands for the whole series, so seven highs give barCount 7. A call with a
// negative barCount therefore needs the field set afterwards.
inline cases::Call call(std::vector<float> highs, std::vector<float> lows,
                        float f1, float f2, int count = -1,
                        cases::Alias alias = cases::Alias::None) {
    cases::Call c;
    // Taken before highs is moved from below, when its size would no longer be dependable.
    c.barCount = count < 0 ? static_cast<int>(highs.size()) : count;
    c.highs = std::move(highs);
    c.lows = std::move(lows);
    c.factor1 = f1;
    c.factor2 = f2;
    c.alias = alias;
    return c;
}

namespace detail {

// Ends the whole process, not just the running test, because no case can be relied on once the
// table is malformed. Callers count on it not returning and carry on without a check.
[[noreturn]] inline void fail(const std::string &where, const std::string &what) {
    ADD_FAILURE() << MORVALEN_GOLDEN_TABLE << ":" << where << ": " << what;
    std::abort();
}

// Eight hex digits, nothing else: a value written any other way would be a
// value the table's author did not mean.
inline float parseBits(const std::string &word, const std::string &where) {
    // std::stoul alone would also accept leading blanks, a sign or a 0x prefix. Eight digits also
    // always fit 32 bits: 3f800000, for instance, is the pattern of 1.0f.
    if (word.size() != 8 ||
        word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        fail(where, "'" + word + "' is not eight hex digits");
    return cases::floatFromBits(
        static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
}

// Takes what is left on the line after the key. A key with nothing behind it gives an empty list
// but still counts as present, which is how a series of no bars can be written.
inline std::vector<std::string> words(std::istringstream &in) {
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Turns the collected lines of one case into a Case. Errors found here carry the line of the
// case's heading, not that of the faulty field.
inline Case finish(std::map<std::string, std::vector<std::string>> &fields,
                   const std::string &name, const std::string &where) {
    // With all six keys known to exist, the fields[...] lookups below never insert an empty entry.
    for (const char *key : {"highs", "lows", "factors", "count", "output", "expect"})
        if (!fields.count(key)) fail(where, "case '" + name + "' has no " + key);
    Case c;
    c.name = name;
    for (const std::string &w : fields["highs"])
        c.call.highs.push_back(parseBits(w, where));
    for (const std::string &w : fields["lows"])
        c.call.lows.push_back(parseBits(w, where));
    const auto &factors = fields["factors"];
    const auto &count = fields["count"];
    const auto &output = fields["output"];
    const auto &expect = fields["expect"];
    if (factors.size() != 2) fail(where, "factors needs two values");
    c.call.factor1 = parseBits(factors[0], where);
    c.call.factor2 = parseBits(factors[1], where);
    if (count.size() != 1 ||
        count[0].find_first_not_of("-0123456789") != std::string::npos)
        fail(where, "count needs one integer");
    c.call.barCount = std::stoi(count[0]);
    if (output.size() != 1) fail(where, "output needs one word");
    if (output[0] == "separate") c.call.alias = cases::Alias::None;
    else if (output[0] == "highs") c.call.alias = cases::Alias::Highs;
    else if (output[0] == "lows") c.call.alias = cases::Alias::Lows;
    else fail(where, "output '" + output[0] + "' is not separate, highs or lows");
    const std::size_t bars = c.call.highs.size();
    if (c.call.lows.size() != bars || expect.size() != bars)
        fail(where, "case '" + name + "': highs, lows and expect differ in length");
    // A larger count would make the library read past the arrays. A smaller or negative one is
    // allowed: it tests that the remaining bars stay untouched.
    if (c.call.barCount > static_cast<std::int32_t>(bars))
        fail(where, "case '" + name + "': count exceeds the series");
    for (const std::string &w : expect)
        c.expected.push_back(w == "-" ? Expect{false, 0.0f}
                                      : Expect{true, parseBits(w, where)});
    return c;
}

inline std::vector<Case> read(const char *path) {
    std::ifstream file(path);
    if (!file) fail("", "cannot open the golden table");
    std::vector<Case> table;
    std::map<std::string, std::vector<std::string>> fields;
    std::string name, line, caseLine;
    int number = 0;
    // Finishes the case collected so far. Before the first case the name is still empty, so
    // nothing is added.
    auto close = [&] {
        if (!name.empty()) table.push_back(finish(fields, name, caseLine));
        fields.clear();
    };
    while (std::getline(file, line)) {
        ++number;
        // Drops the carriage return of a CRLF file. Word extraction would skip it as white space,
        // but the case name is the rest of its line and would keep it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::string key;
        // Only a line whose first word starts with # is a comment; a # after values is read as one
        // more word and rejected later.
        if (!(in >> key) || key[0] == '#') continue;
        const std::string where = std::to_string(number);
        if (key == "case") {
            // Must come before name and caseLine are overwritten, since the previous case still
            // needs both.
            close();
            std::getline(in >> std::ws, name);
            caseLine = where;
            if (name.empty()) fail(where, "a case needs a name");
            continue;
        }
        if (name.empty()) fail(where, "'" + key + "' before the first case");
        if (key != "highs" && key != "lows" && key != "factors" &&
            key != "count" && key != "output" && key != "expect")
            fail(where, "unknown key '" + key + "'");
        // Without this check the later line would silently replace the earlier one.
        if (fields.count(key)) fail(where, "a second '" + key + "' in one case");
        fields[key] = words(in);
    }
    // No further heading follows the last case to close it.
    close();
    // Tests that loop over an empty table would pass without checking anything.
    if (table.empty()) fail("", "no cases");
    return table;
}

}  // namespace detail

// The file is read on the first call, so a parse failure is reported from whichever test asks
// first. The returned reference stays valid until the process exits.
inline const std::vector<Case> &table() {
    static const std::vector<Case> t = detail::read(MORVALEN_GOLDEN_TABLE);
    return t;
}

// The output the case must leave, as a full array next to `before`.
inline std::vector<float> expectedOutput(const Case &c,
                                         const std::vector<float> &before) {
    // Starting from the caller's values is what makes a "-" bar expect no change. before must have
    // at least as many bars as c.expected, or the writes below would run past its end.
    std::vector<float> out = before;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        if (c.expected[i].written) out[i] = c.expected[i].value;
    return out;
}

}  // namespace golden

#endif
