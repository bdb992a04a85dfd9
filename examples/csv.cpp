/*
 * Reads a CSV text whole and cuts it up by offsets: RecordScanner finds each record's bounds,
 * splitRecord turns them into trimmed field bounds, and fieldValue gives the value behind one
 * field. Records and fields mean something only beside the text they were cut from, so that text
 * must not change while they are in use. The scanning loops flip a flag at each quote character,
 * so a doubled quote flips it twice and leaves it as it was.
 */
#include "csv.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "host.h"

namespace host {

std::string readFile(const std::string &path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(
        std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) fail(path + ": cannot open file");
    std::string text;
    // Sized from the file when it says its size, so the text is held once;
    // what cannot (a pipe) is read in growing steps.
    std::size_t used = 0;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
#if defined(_WIN32)
        long long size = _ftelli64(f.get());
#else
        long long size = ftello(f.get());
#endif
        // The spare byte lets the end show without growing the buffer: for 100 bytes the text
        // holds 101, the first read gets 100, and the second asks for one more and gets 0.
        if (size > 0) text.resize(static_cast<std::size_t>(size) + 1);
        std::rewind(f.get());
    }
    for (;;) {
        // A full buffer must grow before the read, since asking fread for 0 bytes returns 0 and
        // would pass for the end of the file.
        if (used == text.size()) text.resize(text.size() < (1u << 22) ? (1u << 22)
                                                                     : text.size() * 2);
        std::size_t got = std::fread(&text[used], 1, text.size() - used, f.get());
        used += got;
        if (got == 0) break;
    }
    // fread returns 0 at the end and on an error alike; only ferror tells them apart.
    if (std::ferror(f.get())) fail(path + ": read error");
    text.resize(used);
    // Spreadsheets often start their CSV files with a byte order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

RecordScanner::RecordScanner(const std::string &text, const std::string &path)
    : text_(text), path_(path) {}

bool RecordScanner::next(Record &record) {
    const char *data = text_.data();
    const std::size_t size = text_.size();
    while (pos_ < size) {
        const std::size_t begin = pos_;
        const long startLine = line_;
        const void *nl = std::memchr(data + begin, '\n', size - begin);
        std::size_t end = nl ? static_cast<const char *>(nl) - data : size;
        // Only the first physical line needs the test: without a quote in it, its line break must
        // end the record.
        const bool quoted = std::memchr(data + begin, '"', end - begin) != nullptr;
        if (quoted) {
            // A line break inside quotes belongs to the field.
            bool inQuotes = false;
            std::size_t k = begin;
            for (; k < size; ++k) {
                char c = data[k];
                if (c == '"') inQuotes = !inQuotes;
                else if (c == '\n') {
                    if (!inQuotes) break;
                    ++line_;
                }
            }
            if (inQuotes)
                fail(path_ + ":" + std::to_string(startLine) +
                     ": a quoted field is not closed");
            end = k;
        }
        // Moved on before the blank test, so that skipping a blank line still advances.
        pos_ = end < size ? end + 1 : size;
        ++line_;
        std::size_t stop = end;
        if (stop > begin && data[stop - 1] == '\r') --stop;
        std::size_t first = begin;
        while (first < stop && (data[first] == ' ' || data[first] == '\t' ||
                                data[first] == '\r'))
            ++first;
        if (first == stop) continue;  // blank line
        record.begin = begin;
        record.end = stop;
        record.line = startLine;
        record.quoted = quoted;
        return true;
    }
    return false;
}

namespace {

bool blank(char c, char separator) {
    return (c == ' ' || c == '\r' || c == '\t') && c != separator;
}

Field trimmed(const char *data, std::size_t b, std::size_t e, char separator) {
    while (b < e && blank(data[b], separator)) ++b;
    while (e > b && blank(data[e - 1], separator)) --e;
    return {b, e};
}

}  // namespace

void splitRecord(const std::string &text, const Record &record, char separator,
                 std::vector<Field> &fields) {
    fields.clear();
    const char *data = text.data();
    std::size_t start = record.begin;
    if (!record.quoted) {
        for (;;) {
            // A trailing separator leaves an empty range, where memchr finds nothing, so "a,b,"
            // gives three fields, the last one empty.
            const void *at = std::memchr(data + start, separator, record.end - start);
            std::size_t stop = at ? static_cast<const char *>(at) - data : record.end;
            fields.push_back(trimmed(data, start, stop, separator));
            if (!at) return;
            start = stop + 1;
        }
    }
    bool inQuotes = false;
    for (std::size_t k = record.begin; k < record.end; ++k) {
        if (data[k] == '"') inQuotes = !inQuotes;
        else if (data[k] == separator && !inQuotes) {
            fields.push_back(trimmed(data, start, k, separator));
            start = k + 1;
        }
    }
    fields.push_back(trimmed(data, start, record.end, separator));
}

// The result points into the text or into scratch, so it lasts only until that one changes; a
// later call with the same scratch may overwrite it.
std::string_view fieldValue(const std::string &text, const Field &field,
                            std::string &scratch) {
    std::string_view raw(text.data() + field.begin, field.end - field.begin);
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return raw;
    raw = raw.substr(1, raw.size() - 2);
    if (raw.find('"') == std::string_view::npos) return raw;
    scratch.clear();
    for (std::size_t k = 0; k < raw.size(); ++k) {
        scratch += raw[k];
        // Skips the second quote of a pair: a""b inside the outer quotes becomes a"b.
        if (raw[k] == '"' && k + 1 < raw.size() && raw[k + 1] == '"') ++k;
    }
    return scratch;
}

char detectSeparator(const std::string &text, const Record &header) {
    const char candidates[] = {',', ';', '\t'};
    std::size_t counts[3] = {0, 0, 0};
    bool inQuotes = false;
    for (std::size_t k = header.begin; k < header.end; ++k) {
        char c = text[k];
        if (c == '"') inQuotes = !inQuotes;
        for (int s = 0; s < 3 && !inQuotes; ++s)
            if (c == candidates[s]) ++counts[s];
    }
    int best = 0;
    for (int s = 1; s < 3; ++s)
        if (counts[s] > counts[best]) best = s;
    return candidates[best];
}

std::string separatorName(char separator) {
    if (separator == '\t') return "tab";
    return std::string("'") + separator + "'";
}

}  // namespace host
