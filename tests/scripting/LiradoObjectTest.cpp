#include "ScriptingTestSupport.h"
