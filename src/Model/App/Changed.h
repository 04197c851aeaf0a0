#pragma once

// Moved to Model/Common; kept until the last includes of the old path are switched.
#include "Model/Common/Changed.h"
