#pragma once

#include "app/run_window.h"
#include "run/run_services.h"
#include "run/session_hub.h"
#include "settings/run_settings.h"

#include <functional>
#include <memory>

namespace orvex::app {

// Makes the services of one backtest run with its settings (the price source among them).
using RunServicesFactory =
    std::function<std::unique_ptr<run::RunServices>(const settings::RunSettings&)>;

// Plugs the backtest run and the group listing into the window's Start and "Show all groups"
// buttons. hub and the factory must outlive the window's workers. A run on chat export files
// uses no Telegram client; several files are compared, channel by channel.
void install_run_handlers(RunWindow& window, run::SessionHub& hub, RunServicesFactory services);

} // namespace orvex::app
