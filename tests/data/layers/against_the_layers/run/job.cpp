#include "run/job.h"

#include "base/worker_pool.h"
#include "pricedata/download/auto_fetch.h"
#include "report/save_excel.h"

#include <nlohmann/json.hpp>
