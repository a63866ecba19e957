#pragma once

#include <xlsxwriter.h>

#include <stdexcept>
#include <string>

namespace orvex::report {

// A failure while building or writing a report; what() is the text the user sees.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns a workbook writer error into a ReportError.
inline void _check(lxw_error error) {
    if (error != LXW_NO_ERROR) {
        throw ReportError(std::string("Could not build the report workbook: ") +
                          lxw_strerror(error));
    }
}

} // namespace orvex::report
