#pragma once

// Root of every signal-processing object in the plug-in.
//
// The protocol: setters store settings, calc() turns them into coefficients, resetBuffer() clears
// signal history, resetCoeffs() clears coefficients and smoothing, reset() does both. Fields are
// plain data: the owners configure their members directly and the per-sample code reads them
// without indirection.
class DspBase
{
public:
    DspBase() = default;
    virtual ~DspBase() = default;

    DspBase(const DspBase&) = delete;
    DspBase& operator=(const DspBase&) = delete;

    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual float getSampleRate() const { return sampleRate; }
    virtual const char* getName() const { return name != nullptr ? name : ""; }

    virtual void reset()
    {
        resetBuffer();
        resetCoeffs();
    }

    virtual void resetBuffer() {}
    virtual void resetBufferASync() { resetBuffer(); }
    virtual void resetCoeffs() {}
    virtual void calc() {}

    float sampleRate = 44100.0f; // Hz
    const char* name = "DspBase";
};
