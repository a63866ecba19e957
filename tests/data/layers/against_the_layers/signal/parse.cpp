#include "signal/parse.h"

#include "base/pool.h"
#include "engine/candle_series.h"
