#include "report/sheet.h"

#include "../run/run_job.h"

#include "settings/config.h"
