#pragma once

// VST2 hosting builds against Debian's fst headers. fst declares the speaker list of a speaker
// arrangement as an open array, while JUCE's host code allocates and fills the arrangement as if it
// held room for eight speakers, and writes past the end of the smaller block. This header gives JUCE
// the fixed-size layout it expects; everything else comes from fst unchanged.
#define VstSpeakerArrangement VstSpeakerArrangementWithOpenSpeakerList
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement

typedef struct
{
    int type;
    int numChannels;
    t_fstSpeakerProperties speakers[8];
} VstSpeakerArrangement;
