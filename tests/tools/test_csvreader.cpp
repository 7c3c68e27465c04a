// The data tools' table reader gives the records that Python's csv module
// gives for the same text (the expected fields below are csv.reader's, in
// its default dialect), so that the C++ and the Python tools read the
// reference tables alike.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "csvreader.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

// One row of the table test: `text` read with `delimiter` must give exactly `records`, and `name`
// labels the row in a failure.
struct ReaderCase {
    const char* name;
    std::string text;
    char delimiter;
    Records records;
};

// Passes the same `fields` vector to every call and copies it after each, so a reader that left
// old fields in it would show. In "a\n\n\nb\n" the two empty lines must come back as {}, not as
// {"a"}.
Records lf_readAll(const std::string& text, char delimiter)
{
    std::istringstream in(text);
    csvreader::Reader reader(in, delimiter);
    Records records;
    for (std::vector<std::string> fields; reader.next(fields);)
        records.push_back(fields);
    return records;
}

TEST(CsvReader, GivesTheRecordsOfPythonsCsvModule)
{
    // A record without fields, {}, differs from one with a single empty field, {""}. Delimiters
    // separate rather than end fields: the three commas of ",a,,\n" make four fields, and "a,"
    // makes two. CR LF outside quotes is one line end, so "a,b\r\nc\rd\n" gives three records with
    // no empty one between them.
    const std::vector<ReaderCase> cases = {
        {"plain fields", "ident,name\nEHAM,Schiphol\n", ',', {{"ident", "name"}, {"EHAM", "Schiphol"}}},
        {"empty fields kept", ",a,,\n", ',', {{"", "a", "", ""}}},
        {"no line end at the end", "a,b", ',', {{"a", "b"}}},
        {"a delimiter last without a line end", "a,", ',', {{"a", ""}}},
        {"CR LF and CR end records", "a,b\r\nc\rd\n", ',', {{"a", "b"}, {"c"}, {"d"}}},
        {"empty lines are records without fields", "a\n\n\nb\n", ',', {{"a"}, {}, {}, {"b"}}},
        {"quoted delimiter", "\"Amsterdam, Schiphol\",EHAM\n", ',', {{"Amsterdam, Schiphol", "EHAM"}}},
        {"doubled quote inside quotes", "\"The \"\"Rock\"\"\",x\n", ',', {{"The \"Rock\"", "x"}}},
        {"empty quoted field", "\"\",a\n", ',', {{"", "a"}}},
        {"line breaks inside quotes", "\"one\r\ntwo\nthree\",z\n", ',', {{"one\r\ntwo\nthree", "z"}}},
        {"a quote inside an unquoted field is a character", "a\"b,c\"\n", ',', {{"a\"b", "c\""}}},
        {"text after the closing quote is kept", "\"ab\"c,d\n", ',', {{"abc", "d"}}},
        {"a blank before a quote makes no quoted field", " \"a\",b\n", ',', {{" \"a\"", "b"}}},
        {"the end cuts a quoted field", "a,\"b", ',', {{"a", "b"}}},
        {"tabs as the delimiter", "A20N\tL2J\tM\n\"x\ty\"\t,\n", '\t', {{"A20N", "L2J", "M"}, {"x\ty", ","}}},
    };
    for (const ReaderCase& c : cases)
        EXPECT_EQ(lf_readAll(c.text, c.delimiter), c.records) << c.name;
}

TEST(CsvReader, CountsTheLineEachRecordBeginsOn)
{
    std::istringstream in("h\n\"two\nlines\"\r\n\nlast\r");
    csvreader::Reader reader(in);
    std::vector<int> lines;
    // The line is asked for after the record has been read, when the reader is already past its
    // start: the quoted record must still report 2, not 3.
    for (std::vector<std::string> fields; reader.next(fields);)
        lines.push_back(reader.line());
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 4, 5}));
}

} // namespace
