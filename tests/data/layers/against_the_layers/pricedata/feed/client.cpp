#include "pricedata/feed/client.h"

#include "engine/candle_series.h"
#include "pricedata/download/auto_fetch.h"
#include "pricedata/load_data.h"

#include <curl/curl.h>
