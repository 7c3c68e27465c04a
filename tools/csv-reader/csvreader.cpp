/*
 * Splits a stream into records with a state machine that takes one character at a time and peeks
 * only to pair "\r" with "\n". Each call of next leaves the stream at the start of the following
 * record, and the line count carries over between calls, so it holds only while nothing else reads
 * the stream.
 */
#include "csvreader.h"

namespace csvreader {

bool Reader::next(std::vector<std::string>& fields)
{
    fields.clear();
    std::istream::int_type c = in_.get();
    if (c == std::istream::traits_type::eof())
        return false;
    recordLine_ = nextLine_;
    const auto eof = std::istream::traits_type::eof();
    // Ends the record at "\n", "\r" or "\r\n".
    const auto endOfLine = [&](std::istream::int_type at) {
        if (at == '\r' && in_.peek() == '\n')
            in_.get();
        ++nextLine_;
    };
    if (c == '\n' || c == '\r') {
        endOfLine(c);
        return true;
    }
    enum class State { fieldStart, plain, quoted, quoteInQuoted } state = State::fieldStart;
    std::string field;
    for (;; c = in_.get()) {
        if (c == eof) {
            // Input ending in "a," gives "a" and an empty last field, since fields is no longer
            // empty.
            if (state != State::fieldStart || !fields.empty() || !field.empty())
                fields.push_back(std::move(field));
            return true;
        }
        const char ch = static_cast<char>(c);
        switch (state) {
        case State::quoted:
            if (ch == '"') {
                state = State::quoteInQuoted;
            } else {
                // In a quoted "\r\n" only the "\n" counts, so the pair is one line, though both
                // characters are kept.
                if (ch == '\n' || (ch == '\r' && in_.peek() != '\n'))
                    ++nextLine_;
                field += ch;
            }
            continue;
        case State::quoteInQuoted:
            if (ch == '"') {
                field += '"';
                state = State::quoted;
                continue;
            }
            // The closing quote is dropped and this character handled as unquoted: "a"b"c" gives
            // ab"c".
            break;
        case State::fieldStart:
            if (ch == '"') {
                state = State::quoted;
                continue;
            }
            break;
        case State::plain:
            break;
        }
        // Outside quotes.
        if (ch == delimiter_) {
            fields.push_back(std::move(field));
            // A moved-from string has no guaranteed content.
            field.clear();
            state = State::fieldStart;
        } else if (ch == '\n' || ch == '\r') {
            fields.push_back(std::move(field));
            endOfLine(c);
            return true;
        } else {
            field += ch;
            state = State::plain;
        }
    }
}

} // namespace csvreader
