#pragma once

#include "settings/config.h"
