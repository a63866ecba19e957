#pragma once

#include "signal/signal.h"

#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::cli {

// The message text of one input line of `orvex-cli parse`, or nothing when the line is not a
// JSON string or an object with a string member "text" (the last one, when it repeats). Common
// lines are read without building a document; the rest go through the JSON library.
std::optional<std::string> message_text(std::string_view line);

// Appends the signal as one compact JSON object, or "null", as the JSON library writes it.
void append_signal_json(std::string& out, const std::optional<signal::Signal>& s);

// The lines of a stream without their line feeds, read in large blocks.
class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in) {}

    // The next line, valid until the next call; false at the end of the stream.
    bool next(std::string_view& line);

private:
    std::istream& in_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = false;
};

} // namespace orvex::cli
