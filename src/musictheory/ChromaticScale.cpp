/*
 * Defines the chromatic scale by handing `Scale` a fixed name and twelve numerals in rising order,
 * one per semitone.
 */
#include "musictheory/ChromaticScale.h"

namespace velmora::MusicTheory
{
ChromaticScale::ChromaticScale()
    : Scale ("chromatic",
             { Numeral::I, Numeral::IIb, Numeral::II, Numeral::IIIb, Numeral::III, Numeral::IV, Numeral::IVSharp,
               Numeral::V, Numeral::VIb, Numeral::VI, Numeral::VIIb, Numeral::VII })
{
}
} // namespace velmora::MusicTheory
