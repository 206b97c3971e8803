/*
 * Builds the message for a failed system step, the program's text, a line feed and strerror's
 * text, and throws it as trimException.
 */
#include "core/base/error.h"

#include <cstring>

namespace vestrak {

std::string WithSystemText(const std::string& text, int error_number) {
  return text + "\n" + std::strerror(error_number);
}

void RaiseSystemError(const std::string& text, int error_number) {
  throw trimException(WithSystemText(text, error_number));
}

}  // namespace vestrak
