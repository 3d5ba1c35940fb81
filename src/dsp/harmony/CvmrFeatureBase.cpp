/*
 * Supplies the default answers of a frame feature: the process entries refuse their input through
 * a status code rather than an exception, and the result entries succeed without touching the
 * output.
 */
#include "dsp/harmony/CvmrFeatureBase.h"

int CvmrFeatureBase::Process (const Vector<float>&, const Vector<float>&)
{
    return vmrFeatureStatusUnsupportedInput;
}

int CvmrFeatureBase::Process (const float*, const float*, int)
{
    return vmrFeatureStatusUnsupportedInput;
}

int CvmrFeatureBase::Process (const Vector<float>&)
{
    return vmrFeatureStatusUnsupportedInput;
}

int CvmrFeatureBase::Process (const float*, int)
{
    return vmrFeatureStatusUnsupportedInput;
}

int CvmrFeatureBase::GetNumOfResults()
{
    return 0;
}

int CvmrFeatureBase::GetResult (Vector<float>&)
{
    return vmrFeatureStatusOk;
}

int CvmrFeatureBase::GetResult (float*)
{
    return vmrFeatureStatusOk;
}
