/*
 * Detects the layout of one price file and prints it as JSON, with the keys in the order they are
 * added because ordered_json keeps insertion order. Nothing is printed when no layout is found;
 * that case throws instead.
 */
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "pricedata/csv/csv_layout.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <stdexcept>

namespace orvex::cli {

int cmd_detect(const std::vector<std::string>& args, const settings::Paths&) {
    Args parsed(args, {}, {});
    if (parsed.help()) {
        std::cout << "Usage: orvex-cli detect FILE\n\n"
                     "Prints the layout detected for a price file as JSON: enc, sep, has_header, "
                     "skip and col_map\n(column roles to zero-based column indices).\n";
        return 0;
    }
    parsed.expect_positionals(1, 1);
    const std::string& file = parsed.positionals()[0];
    const auto layout = pricedata::detect_csv_layout(file);
    if (!layout) {
        throw std::runtime_error("no layout: the first 80 lines of " + file + " are blank");
    }
    nlohmann::ordered_json out;
    out["enc"] = layout->enc == pricedata::Encoding::utf8 ? "utf-8" : "latin-1";
    // Wrapped in a string because a bare char would be stored as its numeric code: a comma would
    // print as 44.
    out["sep"] = std::string(1, layout->sep);
    out["has_header"] = layout->has_header;
    out["skip"] = layout->skip;
    // Set up before the loop so that a layout without any column roles still prints an empty
    // object.
    out["col_map"] = nlohmann::ordered_json::object();
    layout->col_map.for_each([&](pricedata::Column role, std::size_t index) {
        out["col_map"][std::string(pricedata::column_name(role))] = index;
    });
    std::cout << out.dump(2) << "\n";
    return 0;
}

} // namespace orvex::cli
