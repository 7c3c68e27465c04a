#pragma once
// The reader of delimited tables that every data tool written in C++ uses:
// record by record, by the rules of Python's csv module in its default
// dialect, so that a table gives the C++ tools the fields it gives the
// Python tools.
//
//   - Fields are separated by the delimiter (a comma unless told); a record
//     ends at "\n", "\r\n" or "\r".
//   - A field that begins with a double quote is quoted: it runs to the
//     closing quote and may hold delimiters and line breaks; "" inside it is
//     one quote. Text after the closing quote is kept as it stands.
//   - A quote elsewhere in a field is an ordinary character.
//   - An empty line is a record without fields; a record that the input's
//     end cuts inside a quoted field is the fields read so far.
#include <istream>
#include <string>
#include <vector>

namespace csvreader {

class Reader {
public:
    explicit Reader(std::istream& in, char delimiter = ',') : in_(in), delimiter_(delimiter) {}

    // The next record's fields; false at the end of the input.
    bool next(std::vector<std::string>& fields);
    // The line of the input the last record began on, from 1.
    int line() const { return recordLine_; }

private:
    std::istream& in_;
    char delimiter_;
    int nextLine_ = 1;
    int recordLine_ = 0;
};

} // namespace csvreader
