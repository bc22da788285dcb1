#pragma once
#include <windows.h>
#include <winsim/shell32.h>
