#pragma once

// See aeffectx.h beside this file: both VST2 headers resolve to the fixed-layout declarations.
#include "aeffectx.h"
