#pragma once
// The system's exceptions: Exception holds a message; ko::ExtException adds
// the source file and line of the throwing site. what() is the message only.

#include <exception>

#include "ko/Allocator.h"

class Exception : public std::exception {
public:
    explicit Exception(const char* message) : m_message(message ? message : "") {}
    // Takes the text over; the caller's string is left empty.
    explicit Exception(ko::string&& message) noexcept : m_message(std::move(message)) { message.clear(); }
    Exception(const Exception&) = default;
    ~Exception() override = default;

    const char* what() const noexcept override { return m_message.c_str(); }
    const ko::string& message() const noexcept { return m_message; }

private:
    ko::string m_message;
};

namespace ko {

class ExtException : public Exception {
public:
    ExtException(const char* message, const char* file, int line)
        : Exception(message), m_file(file ? file : ""), m_line(line) {}
    ExtException(ko::string&& message, const char* file, int line)
        : Exception(std::move(message)), m_file(file ? file : ""), m_line(line) {}
    ExtException(const ExtException&) = default;
    ~ExtException() override = default;

    const ko::string& file() const noexcept { return m_file; }
    int line() const noexcept { return m_line; }

private:
    ko::string m_file;
    int m_line;
};

}  // namespace ko

// Throws ko::ExtException with the current source file and line.
#define KO_THROW(message) throw ::ko::ExtException((message), __FILE__, __LINE__)
