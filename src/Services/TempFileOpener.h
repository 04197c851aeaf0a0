#pragma once

// Moved to Platform; kept until the last includes of the old path are switched.
#include "Platform/TempFileOpener.h"
