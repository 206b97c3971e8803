#pragma once

#include <stdexcept>
#include <string>

namespace vestrak {

// An error the core detected: a message for the user and nothing else. The
// core raises nothing else on purpose (the settings file of the window has
// its own error type, shown the same way); the front ends show what() as it
// stands, through the text module's full-stop rule.
class trimException : public std::runtime_error {
 public:
  explicit trimException(const std::string& message) : std::runtime_error(message) {}
};

// The program's text for a failed step, a line feed, and the system's text
// for `error_number` (strerror).
std::string WithSystemText(const std::string& text, int error_number);

// Throws trimException(WithSystemText(text, error_number)).
[[noreturn]] void RaiseSystemError(const std::string& text, int error_number);

}  // namespace vestrak
