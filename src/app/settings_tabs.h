#pragma once

#include "app/date_entry.h"
#include "app/source_choice.h"
#include "settings/config.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace orvex::app {

// Telegram's API-development site named in the API help text.
inline constexpr const char* TELEGRAM_API_URL = "https://my.telegram.org";

// The fields of the settings tabs, each named after its settings key (objectName).
struct SettingsFields {
    // The API ID and API Hash fields, by the keys "api_id" and "api_hash".
    std::map<std::string, QLineEdit*> _api_e;
    QLineEdit* grp_entry = nullptr;
    QPushButton* btn_groups = nullptr;
    ExportChoice message_source;
    DateEntry date_from;
    DateEntry date_to;
    std::function<std::optional<std::chrono::year_month_day>()> _get_date_from;
    std::function<std::optional<std::chrono::year_month_day>()> _get_date_to;
    SourceChoice price_source;
    QLineEdit* tz_entry = nullptr;
    // The Data tab's scroller, which the mouse wheel drives.
    QScrollArea* data_canvas = nullptr;
    QComboBox* tp_target_box = nullptr;
    // Leaves out the signals of posts forwarded from elsewhere ("skip_forwarded").
    QCheckBox* skip_forwarded_box = nullptr;
    // Trade management: the text fields by settings key, break-even TP ("off" or 1 to 10) and
    // the trailing stop.
    std::map<std::string, QLineEdit*> trade_e;
    QComboBox* be_after_box = nullptr;
    QCheckBox* trail_box = nullptr;
    // Instructions in replies manage the trades ("follow_ups").
    QCheckBox* follow_ups_box = nullptr;
    // Signal recognition: "standard" or "extended", and the pip size (empty: 1.0).
    QComboBox* recognition_box = nullptr;
    QLineEdit* pip_size_entry = nullptr;
};

// Adds the API, Group, Data and Strategy tabs to notebook, their fields showing cfg.
SettingsFields add_settings_tabs(QTabWidget* notebook, const settings::Config& cfg);

} // namespace orvex::app
