// CSV as spreadsheets and brokers write it: a header line, then one record
// per bar; fields separated by commas, semicolons or tabs; fields may be
// quoted as RFC 4180 has it ("" for a quote inside, separators and line
// breaks allowed inside); Windows line ends and a UTF-8 byte order mark.
#ifndef ZIGZAG_HOST_CSV_H
#define ZIGZAG_HOST_CSV_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The whole file, read at once: one copy of the text is the only large
// allocation the rows need, and the output is cut from it again.
std::string readFile(const std::string &path);

struct Record {
    std::size_t begin = 0, end = 0;  // the text without its line end
    long line = 0;                   // the line the record starts on
    bool quoted = false;             // holds a quote character somewhere
};

// Walks the records of a text in order, skipping blank lines.
class RecordScanner {
public:
    RecordScanner(const std::string &text, const std::string &path);
    bool next(Record &record);
    long lastLine() const { return line_; }

private:
    const std::string &text_;
    const std::string &path_;
    std::size_t pos_ = 0;
    long line_ = 1;
};

struct Field {
    std::size_t begin, end;  // trimmed, quotes included
};

// Cuts a record into fields; `fields` is reused from record to record.
void splitRecord(const std::string &text, const Record &record, char separator,
                 std::vector<Field> &fields);

// The field's value: trimmed, and unquoted when it is quoted. `scratch`
// holds the value when unquoting had to rewrite it.
std::string_view fieldValue(const std::string &text, const Field &field,
                            std::string &scratch);

// The separator the header uses most outside quotes; a comma when it names
// only one column.
char detectSeparator(const std::string &text, const Record &header);

std::string separatorName(char separator);

}  // namespace host

#endif
