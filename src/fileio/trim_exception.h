#pragma once

#include <stdexcept>
#include <string>

namespace vestrak {

// The program's one error type: a message for the user and nothing else.
// Every error the program detects is raised as one; the front ends show
// what() as it stands.
class trimException : public std::runtime_error {
 public:
  explicit trimException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vestrak
