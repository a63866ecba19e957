#pragma once

#include <stdexcept>

namespace orvex::report {

// A failure while building or writing a report; what() is the text the user sees.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace orvex::report
