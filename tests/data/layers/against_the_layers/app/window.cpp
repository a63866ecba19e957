#include "app/window.h"

#include "cli/commands.h"
#include "run/run_job.h"

#include <QWidget>
