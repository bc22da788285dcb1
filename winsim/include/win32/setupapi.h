#pragma once
#include <windows.h>
#include <winsim/setupapi.h>
