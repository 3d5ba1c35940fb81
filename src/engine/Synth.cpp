/*
 * Turns a block's MIDI into sound: processBlock() hands it to the juce::Synthesiser, which asks
 * Sound whether a channel is enabled and has Voice objects add their output to the buffer. A voice
 * fixes its pitch and level in startNote(), then renders a sine through arctangent(), scaled by
 * its Envelope and, after a release, by a fade factor. A phaseIncrement of 0 marks a silent voice.
 * The channel mask is atomic because one thread sets it while another reads it. prepareToPlay()
 * must supply a positive sample rate before anything sounds.
 */
#include "engine/Synth.h"

#include <cmath>
#include <limits>

namespace velmora::Lirado
{
namespace
{
constexpr double attackSeconds = 0.01;
constexpr double decaySeconds = 0.05;
constexpr float sustainLevel = 0.7f;
constexpr double releaseSeconds = 0.1;
constexpr double levelPerVelocity = 0.15;
// Counted in frames, not seconds, so the fade shortens as the sample rate rises: 528 frames are 12
// ms at 44100 Hz but 5.5 ms at 96000 Hz. Either way it ends the voice well before the 0.1 s
// release is over.
constexpr double tailOffFactorPerFrame = 0.99;
constexpr double tailOffEnd = 0.005;
constexpr double clipperScale = 1.57;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

/** Arctangent within about 1.2e-7 of std::atan over the whole float range, a third of its cost: reduced to
    |t| <= tan (pi / 8) by atan (a) = pi / 4 + atan ((a - 1) / (a + 1)) and atan (a) = pi / 2 - atan (1 / a),
    then an odd minimax polynomial of degree 9. */
float arctangent (float x) noexcept
{
    const float a = std::abs (x);
    float offset = 0.0f;
    float t = a;

    if (a > 2.414213562373095f) // tan (3 pi / 8)
    {
        offset = 1.5707963267948966f;
        // The minus sign does the subtraction in pi / 2 - atan (1 / a), since the polynomial is
        // odd. For a = 3, t is -1/3 and the result 1.5708 - 0.3218 = 1.2490. An infinite input
        // gives t = -0 and so pi / 2.
        t = -1.0f / a;
    }
    else if (a > 0.4142135623730950f) // tan (pi / 8)
    {
        offset = 0.7853981633974483f;
        t = (a - 1.0f) / (a + 1.0f);
    }

    const float z = t * t;
    const float polynomial = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z;
    // Everything above worked on |x|; the sign comes back here, which keeps the curve odd.
    return std::copysign (polynomial * t + t + offset, x);
}

// The share of a stage that one sample covers: 0.01 s at 44100 Hz is 441 samples, so the rate is
// 1/441.
float rateForTime (double timeInSeconds, float sampleRate) noexcept
{
    // A time of 0 gives an infinite rate: the stage ends at its first sample.
    return static_cast<float> (1.0 / (timeInSeconds * static_cast<double> (sampleRate)));
}
} // namespace

//==============================================================================
Synth::Envelope::Envelope() noexcept { setSampleRate (1.0); }

// Overwrites the rates of all stages, so the setters for attack, decay and release must be called
// after it. Stage, progress and value stay as they are.
void Synth::Envelope::setSampleRate (double sampleRateHz) noexcept
{
    sampleRate = static_cast<float> (sampleRateHz);
    rates = { 0.0f, rateForTime (0.0, sampleRate), rateForTime (0.0, sampleRate), 1.0f, rateForTime (0.0, sampleRate) };
}

void Synth::Envelope::setAttack (double timeInSeconds) noexcept { rates[1] = rateForTime (timeInSeconds, sampleRate); }

void Synth::Envelope::setDecay (double timeInSeconds) noexcept { rates[2] = rateForTime (timeInSeconds, sampleRate); }

void Synth::Envelope::setRelease (double timeInSeconds) noexcept { rates[4] = rateForTime (timeInSeconds, sampleRate); }

void Synth::Envelope::setSustain (float level) noexcept
{
    // The decay target and the sustain level must be equal, so that the step taken on entering
    // sustain is zero.
    levels[2] = level;
    levels[3] = level;
}

void Synth::Envelope::reset() noexcept
{
    stage = 0;
    progress = 0.0f;
    value = 0.0f;
}

void Synth::Envelope::noteOn() noexcept { stage = 1; }

void Synth::Envelope::noteOff() noexcept { stage = 4; }

// With an attack rate of 0.25, four calls return 0.25, 0.5, 0.75 and 1.0, as a progress of exactly
// 1 does not end the stage. The fifth call snaps to 1, enters the decay and already takes the
// first decay step.
float Synth::Envelope::getNextSample() noexcept
{
    // Sustain has no length: it lasts until noteOff(). Progress stays at the 0 set on entry, so a
    // release from here runs its full time.
    if (stage == 3)
        return value;

    const auto index = static_cast<std::size_t> (stage);
    progress += rates[index];

    if (progress > 1.0f)
    {
        // Snapping to the target discards the rounding error of the many small steps. After the
        // release the stage wraps from 4 to 0, which is idle.
        value = levels[index];
        progress = 0.0f;
        stage = (stage + 1) % 5;
    }

    const auto current = static_cast<std::size_t> (stage);
    // Idle has no stage before it; using index 0 twice makes its step zero.
    const auto previous = static_cast<std::size_t> (std::max (0, stage - 1));
    value += (levels[current] - levels[previous]) * rates[current];
    return value;
}

//==============================================================================
Synth::Sound::Sound (const Synth& owner) noexcept : synth (owner) {}

bool Synth::Sound::appliesToNote (int) noexcept { return true; }

bool Synth::Sound::appliesToChannel (int midiChannel) noexcept { return synth.isMidiChannelEnabled (midiChannel); }

//==============================================================================
Synth::Voice::Voice (const Synth* owner) noexcept : synth (owner) {}

bool Synth::Voice::canPlaySound (juce::SynthesiserSound* sound) noexcept { return dynamic_cast<Sound*> (sound) != nullptr; }

void Synth::Voice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int) noexcept
{
    const double sampleRate = getSampleRate();

    // Written as a negation so that NaN is caught too. The note is given back at once, since the
    // increment below would divide by this rate.
    if (! (sampleRate > 0.0))
    {
        clearCurrentNote();
        phaseIncrement = 0.0;
        return;
    }

    const double tuningHz = synth != nullptr ? static_cast<double> (synth->getTuningFrequency()) : 440.0;

    envelope.setSampleRate (sampleRate);
    envelope.setAttack (attackSeconds);
    envelope.setDecay (decaySeconds);
    envelope.setSustain (sustainLevel);
    envelope.setRelease (releaseSeconds);
    // A voice reused after a tail-off or a theft still holds the value and progress of its old release;
    // carrying them into the new attack would overshoot the attack's peak by up to half again.
    envelope.reset();
    envelope.noteOn();

    phase = 0.0;
    // Zero means "not fading"; a reused voice would otherwise go on with its old fade.
    tailOff = 0.0;
    level = static_cast<double> (velocity) * levelPerVelocity;
    // Note 69 sounds at the tuning itself and note 57 at half of it, 220 Hz for 440. The 12.0
    // matters: an integer division would lose the semitones.
    frequency = tuningHz * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
    phaseIncrement = frequency / sampleRate * twoPi;
}

void Synth::Voice::stopNote (float, bool allowTailOff) noexcept
{
    envelope.noteOff();

    if (allowTailOff)
    {
        // A second stop during the fade must not set the factor back to full level.
        if (tailOff == 0.0)
            tailOff = 1.0;
    }
    else
    {
        clearCurrentNote();
        phaseIncrement = 0.0;
    }
}

void Synth::Voice::pitchWheelMoved (int) noexcept {}

void Synth::Voice::controllerMoved (int, int) noexcept {}

double Synth::Voice::computeDrive (double frequencyHz, double harmonics) noexcept
{
    if (! (frequencyHz > 0.0))
        return 0.0;

    // At 440 Hz r is 0.2, so harmonics of 0.5 give a drive of about 5.53; at 50 Hz and below it is
    // 10. The upper limit of 0.9, reached at 1805 Hz, keeps the drive above zero, so high notes do
    // not fall silent.
    const double r = std::clamp ((frequencyHz - 50.0) / 1950.0, 0.0, 0.9);
    return harmonics * (1.0 - std::sqrt (r)) * 20.0;
}

void Synth::Voice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) noexcept
{
    if (phaseIncrement == 0.0)
        return;

    const double harmonics = synth != nullptr ? static_cast<double> (synth->getHarmonics()) : 0.5;
    const double drive = computeDrive (frequency, harmonics);
    const int numChannels = outputBuffer.getNumChannels();

    // The sine by rotation from the exact phase at the block start: two sines per block instead of one per
    // frame, the same tone to within rounding (the rotation drifts far less than 1e-12 over a block).
    double sine = std::sin (phase), cosine = std::cos (phase);
    const double stepSine = std::sin (phaseIncrement), stepCosine = std::cos (phaseIncrement);

    for (int frame = startSample; frame < startSample + numSamples; ++frame)
    {
        const float clipped = arctangent (static_cast<float> (sine * drive));
        // Held in a temporary because the cosine's update still needs the old sine.
        const double nextSine = sine * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - sine * stepSine;
        sine = nextSine;
        const double sample = static_cast<double> (clipped) / clipperScale * level;
        const double envelopeValue = envelope.getNextSample();
        const auto out = static_cast<float> (tailOff > 0.0 ? envelopeValue * sample * tailOff : envelopeValue * sample);

        for (int channel = 0; channel < numChannels; ++channel)
            outputBuffer.addSample (channel, frame, out);

        // Wrapping keeps sin() exact on long notes; the tone is the same.
        phase += phaseIncrement;
        // One subtraction is enough while the tone's frequency is below the sample rate. Inside
        // the loop the sine comes from the rotation; phase only seeds the next block.
        if (phase >= twoPi)
            phase -= twoPi;

        if (tailOff > 0.0)
        {
            // Applied after the frame is written, so the first frame of a fade still has the full
            // factor of 1.
            tailOff *= tailOffFactorPerFrame;

            if (tailOff <= tailOffEnd)
            {
                // Frees the voice for a new note, and the zero increment makes later blocks return
                // at once.
                clearCurrentNote();
                phaseIncrement = 0.0;
                break;
            }
        }
    }
}

//==============================================================================
Synth::Synth()
{
    auto tuningParameter = std::make_unique<juce::AudioParameterFloat> (
        "TuningFreq", "TuningFrequency", juce::NormalisableRange<float> (400.0f, 500.0f), 440.0f);
    auto harmonicsParameter = std::make_unique<juce::AudioParameterFloat> (
        "Harmonics", "Harmonics", juce::NormalisableRange<float> (0.1f, 1.0f), 0.5f);
    // The plain pointers are taken before release(), after which the processor owns the
    // parameters; they stay valid as long as it does.
    tuning = tuningParameter.get();
    harmonics = harmonicsParameter.get();
    addParameter (tuningParameter.release());
    addParameter (harmonicsParameter.release());

    synthesiser.addSound (new Sound (*this));

    for (int i = 0; i < numVoices; ++i)
        synthesiser.addVoice (new Voice (this));
}

Synth::~Synth() = default;

const juce::String Synth::getName() const { return "Synth"; }

bool Synth::acceptsMidi() const { return true; }

void Synth::prepareToPlay (double sampleRate, int)
{
    // A rate of 0 or less puts the synth back to unprepared, and processBlock() then leaves the
    // buffer alone.
    prepared = sampleRate > 0.0;

    if (prepared)
        synthesiser.setCurrentPlaybackSampleRate (sampleRate);
}

void Synth::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept
{
    if (! prepared)
        return;

    synthesiser.renderNextBlock (buffer, midiMessages, 0, buffer.getNumSamples());
}

void Synth::setMidiChannelMask (const juce::BigInteger& mask) noexcept
{
    // Relaxed order is enough, as no other data is published together with the mask.
    channelMask.store (static_cast<std::uint32_t> (mask.getBitRangeAsInt (0, 16)), std::memory_order_relaxed);
}

bool Synth::isMidiChannelEnabled (int midiChannel) const noexcept
{
    // Must precede the shift, which is undefined for a negative count. Channel 10 tests bit 9,
    // 0x200.
    if (midiChannel < 1 || midiChannel > 16)
        return false;

    return (channelMask.load (std::memory_order_relaxed) & (1u << (midiChannel - 1))) != 0;
}
} // namespace velmora::Lirado
