// The device API that the system's code is written against: include this.
#pragma once
#include "windef.h"
#include "winerror.h"
#if __has_include("winbase.h")
#include "winbase.h"
#endif
#if __has_include("winreg.h")
#include "winreg.h"
#endif
#if __has_include("winuser.h")
#include "winuser.h"
#endif
#if __has_include("shellapi.h")
#include "shellapi.h"
#endif
#if __has_include("resourceapi.h")
#include "resourceapi.h"
#endif
