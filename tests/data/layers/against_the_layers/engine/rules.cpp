#include "engine/rules.h"

#include "report/save_excel.h"
#include "run/run_job.h"
#include "signal/signal.h"

#include <vector>
