/*
 * Lets the start continue once the legal notices count as accepted: a stored acceptance skips the
 * dialog, and a fresh one is saved before returning true.
 */
#include "app/startup.h"

#include "app/disclaimer_dialog.h"

namespace orvex::app {

bool is_truthy(const Config& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    // On a JSON string, empty() is false even for "", so the text itself is checked as well.
    if (value.is_string() || value.is_array() || value.is_object()) {
        return !value.empty() &&
               !(value.is_string() && value.get_ref<const std::string&>().empty());
    }
    return false;
}

bool accept_notices(const settings::Paths& paths, Config& cfg) {
    // contains() comes first because operator[] on a non-const object would insert a missing key
    // as null.
    if (cfg.contains("disclaimer_accepted") && is_truthy(cfg["disclaimer_accepted"])) {
        return true;
    }
    DisclaimerDialog dialog;
    dialog.exec();
    if (!dialog.is_accepted()) {
        return false;
    }
    cfg["disclaimer_accepted"] = true;
    settings::save_config(paths, cfg);
    return true;
}

} // namespace orvex::app
