// setupapi functions that winsim implements.
#pragma once

#include <winsim/types.h>
