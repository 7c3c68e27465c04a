#pragma once
// The program's own exception classes. Each builds its whole text once,
// when it is constructed.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace twk {

// A failure the user must see and can act on. Code 99 (the new-version
// notice) shows the message alone; every other code shows "code: message".
class UserErrorException : public std::runtime_error {
public:
    UserErrorException(std::int32_t code, const std::string& message)
        : std::runtime_error(code == 99 ? message : std::to_string(code) + ": " + message)
    {
    }
};

// A failure of sockets, files or parsing: "sys error code: message".
class SysErrorException : public std::runtime_error {
public:
    SysErrorException(std::int32_t code, const std::string& message)
        : std::runtime_error("sys error " + std::to_string(code) + ": " + message)
    {
    }
};

} // namespace twk

namespace win32 {

enum class ConversionKind : int { utf8ToUtf16 = 0, utf16ToUtf8 = 1 };

// Thrown by the strict UTF-8 / UTF-16 conversions.
class Utf8ConversionException : public std::runtime_error {
public:
    Utf8ConversionException(const char* message, std::uint32_t errorCode, ConversionKind kind)
        : std::runtime_error(message), errorCode(errorCode), kind(kind)
    {
    }
    std::uint32_t errorCode;
    ConversionKind kind;
};

} // namespace win32
