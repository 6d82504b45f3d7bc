// The game's sounds, synthesised sample by sample: two horns, a crash, two
// screams (a small formant voice), a pickup chime, the tally tick and the
// opening jingle.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "assetgen.h"
#include "raster.h"

namespace hb::assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Buf = std::vector<double>;

double midiHz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }

// Two-pole resonator (one formant, one ring), gain normalised near its peak.
struct Resonator {
    double y1 = 0, y2 = 0;
    double run(double x, double f, double bw, double sr) {
        const double r = std::exp(-kPi * bw / sr);
        const double c = 2.0 * r * std::cos(kTwoPi * f / sr);
        const double y = (1.0 - r) * x + c * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct OnePole {
    double y = 0;
    double lowpass(double x, double fc, double sr) {
        const double a = 1.0 - std::exp(-kTwoPi * fc / sr);
        y += a * (x - y);
        return y;
    }
};

// Band-limited sawtooth by summing harmonics below 0.45 of the rate.
double saw(double phase, double f0, double sr) {
    const int n = std::max(1, static_cast<int>(0.45 * sr / f0));
    double s = 0;
    for (int k = 1; k <= n; ++k) s += std::sin(phase * k) / k;
    return s * 0.55;
}

// PolyBLEP pulse wave, for the jingle's lead.
double blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}
double pulse(double t, double dt, double duty) {
    double v = t < duty ? 1.0 : -1.0;
    v += blep(t, dt);
    double t2 = t + (1.0 - duty);
    if (t2 >= 1.0) t2 -= 1.0;
    v -= blep(t2, dt);
    return v;
}

// Peak normalisation, edge fades and quantisation into the WAV bytes.
// The level is set by loudness (RMS) so that no sound drowns the others,
// but never above `peak`.
Wave finish(Buf b, const hb::assets::WaveSlot& want, double rms, double peak, double fadeInMs, double fadeOutMs) {
    const size_t n = b.size();
    // No DC offset: the mean is taken out first. An offset wastes headroom
    // when sounds pile up and thumps when a sound starts or stops.
    double mean = 0;
    for (double v : b) mean += v;
    mean /= static_cast<double>(std::max<size_t>(n, 1));
    for (double& v : b) v -= mean;
    double m = 0, e = 0;
    for (double v : b) {
        m = std::max(m, std::fabs(v));
        e += v * v;
    }
    e = std::sqrt(e / static_cast<double>(std::max<size_t>(n, 1)));
    if (m > 0) {
        const double g = std::min(peak / m, rms / e);
        for (double& v : b) v *= g;
    }
    const size_t fi = std::max<size_t>(2, static_cast<size_t>(fadeInMs * want.sampleRate / 1000.0));
    const size_t fo = std::max<size_t>(2, static_cast<size_t>(fadeOutMs * want.sampleRate / 1000.0));
    for (size_t i = 0; i < std::min(fi, n); ++i) b[i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / fi);
    for (size_t i = 0; i < std::min(fo, n); ++i)
        b[n - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / fo);
    Wave w;
    w.bitsPerSample = want.bitsPerSample;
    w.sampleRate = want.sampleRate;
    if (want.bitsPerSample == 8) {
        w.pcm.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const long v = std::lround(128.0 + b[i] * 127.0);
            w.pcm[i] = static_cast<uint8_t>(std::clamp(v, 1L, 254L));
        }
    } else {
        w.pcm.resize(n * 2);
        for (size_t i = 0; i < n; ++i) {
            const long v = std::clamp(std::lround(b[i] * 32767.0), -32000L, 32000L);
            const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
            w.pcm[2 * i] = static_cast<uint8_t>(u & 0xFF);
            w.pcm[2 * i + 1] = static_cast<uint8_t>(u >> 8);
        }
    }
    return w;
}

// A car horn: detuned reed tones shaped by a soft clipper and a body
// resonance. `notes` are the horn's pitches, `blasts` its on/off times.
Buf horn(int n, double sr, const std::vector<double>& notes, const std::vector<std::pair<double, double>>& blasts,
         double drive, double bodyHz) {
    Buf b(static_cast<size_t>(n), 0.0);
    std::vector<double> ph(notes.size(), 0.0);
    Resonator body;
    OnePole lp;
    for (int i = 0; i < n; ++i) {
        const double t = i / sr;
        double env = 0;
        for (auto [on, off] : blasts) {
            const double a = std::clamp((t - on) / 0.012, 0.0, 1.0);
            const double r = std::clamp((off - t) / 0.03, 0.0, 1.0);
            env = std::max(env, std::min(a, r));
        }
        double s = 0;
        for (size_t k = 0; k < notes.size(); ++k) {
            const double f = notes[k] * (1.0 + 0.004 * std::sin(kTwoPi * 5.5 * t + k));
            ph[k] += kTwoPi * f / sr;
            if (ph[k] > kTwoPi) ph[k] -= kTwoPi;
            s += std::tanh(drive * std::sin(ph[k]));
        }
        s /= static_cast<double>(notes.size());
        const double shaped = lp.lowpass(s, 4200.0, sr) * 0.7 + body.run(s, bodyHz, 380.0, sr) * 2.2;
        b[static_cast<size_t>(i)] = shaped * env;
    }
    return b;
}

// A second horn: two slightly detuned buzzy reeds (a pulse-like wave from a
// hard-driven sine plus some sawtooth), a quick attack, a small sag in pitch
// while the blast lasts, and a tail that dies away after the button is let go.
Buf buzzHorn(int n, double sr, double f0, double detune, double onEnd) {
    Buf b(static_cast<size_t>(n), 0.0);
    double ph[2] = {0.0, 0.7};
    Resonator body;
    OnePole lp;
    for (int i = 0; i < n; ++i) {
        const double t = i / sr;
        const double attack = std::min(t / 0.008, 1.0);
        const double release = t < onEnd ? 1.0 : std::exp(-(t - onEnd) / 0.035);
        const double env = attack * release;
        // the pitch settles from a touch sharp and sags as the blast goes
        // on, and drops a little more as the tail dies
        const double sag = 1.0 + 0.02 * std::exp(-t / 0.03) - 0.012 * std::min(t / onEnd, 1.0) -
                           (t > onEnd ? 0.02 * (1.0 - release) : 0.0);
        double s = 0;
        for (int k = 0; k < 2; ++k) {
            const double f = f0 * sag * (k == 0 ? 1.0 : 1.0 + detune);
            ph[k] += kTwoPi * f / sr;
            if (ph[k] > kTwoPi) ph[k] -= kTwoPi;
            s += std::tanh(4.0 * std::sin(ph[k])) * 0.8 + saw(ph[k], f, sr) * 0.3;
        }
        s *= 0.5;
        const double shaped = lp.lowpass(s, 3800.0, sr) * 0.8 + body.run(s, 1250.0, 420.0, sr) * 1.6;
        b[static_cast<size_t>(i)] = shaped * env;
    }
    return b;
}

// The crash: a short low thump, a saturated metal crunch that crackles as
// it decays, the ring of bent panels, a clatter of loose parts and the
// tinkle of glass falling on the road.
Buf crash(int n, double sr) {
    Buf b(static_cast<size_t>(n), 0.0);
    Rng rng(0xBA71DA);
    OnePole lpA, lpB, hpA;
    Resonator ring[4], crunch[3];
    const double ringHz[4] = {1253.0, 1871.0, 2547.0, 3329.0};
    const double crunchHz[3] = {820.0, 1540.0, 2680.0};
    double thudPh = 0;
    double grain = 1.0;  // the crunch's crackle: a level that jumps every few ms
    for (int i = 0; i < n; ++i) {
        const double t = i / sr;
        const double white = rng.range(-1.0, 1.0);
        if (i % 67 == 0) grain = 0.35 + 0.65 * rng.unit();
        // thump: a short falling low sine
        const double thudHz = 50.0 + 80.0 * std::exp(-t / 0.03);
        thudPh += kTwoPi * thudHz / sr;
        const double thud = std::sin(thudPh) * std::exp(-t / 0.045) * std::min(t / 0.002, 1.0);
        // crunch: bright noise through three wide body resonances, driven
        // into a soft clipper and crackling as it decays
        const double bright = white - hpA.lowpass(white, 400.0, sr);
        double cr = 0;
        for (int k = 0; k < 3; ++k) cr += crunch[k].run(bright, crunchHz[k], 600.0 + 300.0 * k, sr);
        const double crunchEnv = std::exp(-t / 0.09) * std::min(t / 0.0015, 1.0);
        const double metalCrunch = std::tanh(cr * 9.0 * crunchEnv) * grain;
        // the first hit's broadband burst, darkening quickly
        const double burst = lpA.lowpass(white, 7000.0 - 4500.0 * std::min(t / 0.08, 1.0), sr) * std::exp(-t / 0.05);
        // metallic ring: inharmonic partials excited by the noise
        const double exc = white * std::exp(-t / 0.02);
        double metal = 0;
        for (int k = 0; k < 4; ++k) metal += ring[k].run(exc, ringHz[k], 16.0 + 6.0 * k, sr);
        metal *= 9.0 * std::exp(-t / 0.28);
        // a second, smaller clatter of loose parts
        const double t2 = t - 0.15;
        const double clatter = t2 > 0 ? lpB.lowpass(white, 3500.0, sr) * std::exp(-t2 / 0.045) * 0.35 : 0.0;
        b[static_cast<size_t>(i)] = thud * 0.5 + metalCrunch * 0.55 + burst * 0.5 + metal * 0.8 + clatter;
    }
    // glass: many small high pings, thick at first and thinning out
    Rng glassRng(0x61A55);
    double at = 0.02;
    while (at < n / sr - 0.03) {
        const double f = glassRng.range(3200.0, 7400.0);
        const double level = glassRng.range(0.12, 0.3) * std::exp(-at / 0.35);
        const double decay = glassRng.range(0.006, 0.018);
        const int i0 = static_cast<int>(at * sr);
        for (int i = 0; i0 + i < n && i < static_cast<int>(0.12 * sr); ++i) {
            const double u = i / sr;
            const double e = std::exp(-u / decay) * std::min(u / 0.0004, 1.0);
            b[static_cast<size_t>(i0 + i)] +=
                level * e * (std::sin(kTwoPi * f * u) + 0.5 * std::sin(kTwoPi * f * 1.53 * u + 1.0));
        }
        at += glassRng.range(0.004, 0.012) + at * 0.08;
    }
    // A soft limiter rounds off the first instant's peaks: the crash can
    // then be loud over its whole length without its first milliseconds
    // taking all the headroom.
    double rms = 0;
    for (double v : b) rms += v * v;
    rms = std::sqrt(rms / static_cast<double>(std::max(n, 1)));
    if (rms > 0)
        for (double& v : b) v = std::tanh(v / (1.8 * rms));
    return b;
}

// A formant voice: band-limited glottal source (sawtooth plus breath) through
// three cascaded vowel resonances, with pitch contour and vibrato.
struct VoicePoint {
    double t, f0, f1, f2, f3;
};
Buf voice(int n, double sr, const std::vector<VoicePoint>& path, double vibHz, double vibDepth, double breath,
          uint64_t seed) {
    Buf b(static_cast<size_t>(n), 0.0);
    Rng rng(seed);
    Resonator r1, r2, r3, r4;
    double ph = 0, prev = 0;
    const double dur = n / sr;
    for (int i = 0; i < n; ++i) {
        const double t = i / sr;
        size_t k = 0;
        while (k + 1 < path.size() && path[k + 1].t <= t) ++k;
        const VoicePoint& a = path[k];
        const VoicePoint& c = path[std::min(k + 1, path.size() - 1)];
        const double u = c.t > a.t ? std::clamp((t - a.t) / (c.t - a.t), 0.0, 1.0) : 0.0;
        const double s = u * u * (3 - 2 * u);
        auto lerp = [s](double x, double y) { return x + (y - x) * s; };
        const double vib = 1.0 + vibDepth * std::sin(kTwoPi * vibHz * t) * std::min(t / 0.12, 1.0);
        const double jitter = 1.0 + 0.006 * rng.range(-1.0, 1.0);
        const double f0 = lerp(a.f0, c.f0) * vib * jitter;
        ph += kTwoPi * f0 / sr;
        if (ph > kTwoPi) ph -= kTwoPi;
        // pre-emphasis flattens the source's tilt so the upper formants ring
        const double raw = saw(ph, f0, sr) + breath * rng.range(-1.0, 1.0);
        const double src = raw - 0.85 * prev;
        prev = raw;
        const double f1 = lerp(a.f1, c.f1), f2 = lerp(a.f2, c.f2), f3 = lerp(a.f3, c.f3);
        // parallel formants, each gain scaled against its resonator's peak
        auto peakGain = [sr](double f) { return 2.0 * std::sin(kTwoPi * f / sr); };
        const double y = r1.run(src, f1, 110.0, sr) * peakGain(f1) * 1.0 +
                         r2.run(src, f2, 140.0, sr) * peakGain(f2) * 0.75 +
                         r3.run(src, f3, 200.0, sr) * peakGain(f3) * 0.5 +
                         r4.run(src, 3600.0, 300.0, sr) * peakGain(3600.0) * 0.25;
        // loudness: a quick attack, a swell, and a falling-off tail; the
        // first tenth of a second stays lower, under the crash that a
        // scream starts with
        const double env = std::min(t / 0.03, 1.0) * std::clamp((dur - t) / 0.18, 0.0, 1.0) *
                           (0.8 + 0.2 * std::sin(kPi * std::min(t / dur, 1.0))) *
                           (0.55 + 0.45 * std::min(t / 0.12, 1.0));
        b[static_cast<size_t>(i)] = y * env;
    }
    // round off the glottal pulses' sharpest peaks, as a strained voice
    // does: the same loudness takes less headroom
    double rms = 0;
    for (double v : b) rms += v * v;
    rms = std::sqrt(rms / static_cast<double>(std::max(n, 1)));
    if (rms > 0)
        for (double& v : b) v = std::tanh(v / (2.0 * rms));
    return b;
}

Buf chime(int n, double sr) {
    Buf b(static_cast<size_t>(n), 0.0);
    const double notes[4] = {88, 92, 95, 100};  // E6 G#6 B6 E7
    const double start[4] = {0.0, 0.055, 0.11, 0.165};
    for (int k = 0; k < 4; ++k) {
        const double f = midiHz(notes[k]);
        for (int i = 0; i < n; ++i) {
            const double t = i / sr - start[k];
            if (t < 0) continue;
            const double env = std::min(t / 0.002, 1.0) * std::exp(-t / (k == 3 ? 0.16 : 0.09));
            const double v = std::sin(kTwoPi * f * t) + 0.35 * std::sin(kTwoPi * f * 2.0 * t) * std::exp(-t / 0.04) +
                             0.18 * std::sin(kTwoPi * f * 3.01 * t) * std::exp(-t / 0.03);
            b[static_cast<size_t>(i)] += v * env * (k == 3 ? 1.0 : 0.8);
        }
    }
    // a soft shimmer on top
    Rng rng(0x0A0);
    for (int i = 0; i < n; ++i) {
        const double t = i / sr;
        b[static_cast<size_t>(i)] += 0.12 * std::sin(kTwoPi * midiHz(107) * t) * std::exp(-t / 0.12) *
                                     std::min(t / 0.17, 1.0) * (0.7 + 0.3 * rng.unit());
    }
    return b;
}

Buf tick(int n, double sr) {
    Buf b(static_cast<size_t>(n), 0.0);
    Rng rng(0x71C);
    OnePole hp;
    for (int i = 0; i < n; ++i) {
        const double t = i / sr;
        const double env = std::min(t / 0.0008, 1.0) * std::exp(-t / 0.022);
        const double white = rng.range(-1.0, 1.0);
        const double click = (white - hp.lowpass(white, 2500.0, sr)) * std::exp(-t / 0.003);
        b[static_cast<size_t>(i)] = (std::sin(kTwoPi * 2100.0 * t) * 0.8 + std::sin(kTwoPi * 3150.0 * t) * 0.3) * env +
                                    click * 0.4;
    }
    return b;
}

Buf jingle(int n, double sr) {
    Buf b(static_cast<size_t>(n), 0.0);
    const double beat = 0.375;  // 160 beats per minute
    struct Note {
        double at, len, midi;
    };
    const std::vector<Note> melody{
        {0, 0.5, 67},   {0.5, 0.5, 72}, {1, 0.5, 76},    {1.5, 1, 79},   {2.5, 0.5, 76}, {3, 1, 79},
        {4, 0.5, 81},   {4.5, 0.5, 79}, {5, 0.5, 77},    {5.5, 0.5, 76}, {6, 1, 74},     {7, 1, 67},
        {8, 0.5, 69},   {8.5, 0.5, 74}, {9, 0.5, 77},    {9.5, 1, 81},   {10.5, 0.5, 79}, {11, 1, 77},
        {12, 0.5, 76},  {12.5, 0.5, 79}, {13, 0.5, 74},  {13.5, 0.5, 71}, {14, 2.1, 72}};
    const std::vector<Note> bass{
        {0, 1, 48},  {1, 1, 43},  {2, 1, 48},  {3, 1, 43},  {4, 1, 41},  {5, 1, 48},  {6, 1, 43},  {7, 1, 50},
        {8, 1, 50},  {9, 1, 45},  {10, 1, 41}, {11, 1, 48}, {12, 1, 43}, {13, 1, 47}, {14, 2.1, 36}};
    // lead: a soft pulse with a little vibrato and a short echo
    for (const Note& nt : melody) {
        const double f = midiHz(nt.midi);
        const int i0 = static_cast<int>(nt.at * beat * sr);
        const int len = static_cast<int>((nt.len * beat + 0.12) * sr);
        double ph = 0;
        OnePole lp;
        for (int i = 0; i < len && i0 + i < n; ++i) {
            const double t = i / sr;
            const double gate = nt.len * beat * 0.92;
            const double env = std::min(t / 0.006, 1.0) * (t < gate ? 1.0 - 0.25 * std::min(t / 0.2, 1.0)
                                                                  : 0.75 * std::exp(-(t - gate) / 0.04));
            const double fv = f * (1.0 + 0.005 * std::sin(kTwoPi * 5.0 * t) * std::min(t / 0.15, 1.0));
            ph += fv / sr;
            if (ph >= 1.0) ph -= 1.0;
            const double v = lp.lowpass(pulse(ph, fv / sr, 0.3), 5200.0, sr) * env * 0.42;
            b[static_cast<size_t>(i0 + i)] += v;
            const int e = i0 + i + static_cast<int>(beat * 0.75 * sr);
            if (e < n) b[static_cast<size_t>(e)] += v * 0.22;
        }
    }
    // bass: a triangle with a plucked envelope
    for (const Note& nt : bass) {
        const double f = midiHz(nt.midi);
        const int i0 = static_cast<int>(nt.at * beat * sr);
        const int len = static_cast<int>((nt.len * beat) * sr);
        for (int i = 0; i < len && i0 + i < n; ++i) {
            const double t = i / sr;
            const double p = std::fmod(f * t, 1.0);
            const double tri = 4.0 * std::fabs(p - 0.5) - 1.0;
            const double env = std::min(t / 0.004, 1.0) * (0.35 + 0.65 * std::exp(-t / 0.12)) *
                               std::clamp((nt.len * beat - t) / 0.02, 0.0, 1.0);
            b[static_cast<size_t>(i0 + i)] += tri * env * 0.5;
        }
    }
    // percussion: kick, snare and closed hat in a light syncopated pattern
    Rng rng(0x1D7);
    auto hit = [&](double atBeat, int kind) {
        const int i0 = static_cast<int>(atBeat * beat * sr);
        const int len = static_cast<int>(0.2 * sr);
        OnePole lp;
        double ph = 0;
        for (int i = 0; i < len && i0 + i < n; ++i) {
            const double t = i / sr;
            double v = 0;
            const double white = rng.range(-1.0, 1.0);
            if (kind == 0) {
                ph += kTwoPi * (50.0 + 110.0 * std::exp(-t / 0.03)) / sr;
                v = std::sin(ph) * std::exp(-t / 0.09) * 0.75;
            } else if (kind == 1) {
                ph += kTwoPi * 190.0 / sr;
                v = (lp.lowpass(white, 5000.0, sr) * 0.5 + std::sin(ph) * 0.25) * std::exp(-t / 0.06);
            } else {
                v = (white - lp.lowpass(white, 6000.0, sr)) * std::exp(-t / 0.015) * 0.35;
            }
            b[static_cast<size_t>(i0 + i)] += v;
        }
    };
    for (int bar = 0; bar < 4; ++bar) {
        const double o = bar * 4.0;
        hit(o + 0, 0);
        hit(o + 1.5, 0);
        hit(o + 2.5, 0);
        if (o + 1 < 14) hit(o + 1, 1);
        if (o + 3 < 14) hit(o + 3, 1);
        for (int e = 0; e < 8; ++e)
            if (o + e * 0.5 < 14) hit(o + e * 0.5, 2);
    }
    return b;
}

}  // namespace

Wave synthWave(int index) {
    if (index < 0 || index >= static_cast<int>(hb::assets::kWaves.size())) throw std::out_of_range("wave index");
    const auto& want = hb::assets::kWaves[static_cast<size_t>(index)];
    const int n = want.samples;
    const double sr = want.sampleRate;
    switch (index) {
        case 0:  // two-tone town-car horn, honked twice
            return finish(horn(n, sr, {370.0, 466.0}, {{0.0, 0.36}, {0.46, 0.92}}, 2.6, 900.0), want, 0.105, 0.8, 3, 12);
        case 1:  // a small car's horn: one blast of two detuned reeds
            return finish(buzzHorn(n, sr, 415.0, 0.012, 0.33), want, 0.105, 0.8, 3, 12);
        case 2: return finish(crash(n, sr), want, 0.17, 0.9, 2.5, 20);
        case 3:
            return finish(voice(n, sr,
                                {{0.0, 420, 750, 1250, 2700},
                                 {0.07, 640, 950, 1450, 2900},
                                 {0.22, 680, 980, 1500, 2950},
                                 {0.38, 400, 700, 1150, 2700}},
                                6.5, 0.035, 0.08, 0x51),
                          want, 0.12, 0.85, 4, 20);
        case 4:
            return finish(voice(n, sr,
                                {{0.0, 520, 800, 1500, 2900},
                                 {0.1, 820, 1000, 1600, 3000},
                                 {0.35, 880, 950, 1900, 3100},
                                 {0.5, 800, 600, 2300, 3100},
                                 {0.64, 480, 500, 2200, 2950}},
                                5.5, 0.05, 0.08, 0x52),
                          want, 0.12, 0.85, 4, 20);
        case 5: return finish(chime(n, sr), want, 0.17, 0.8, 2.5, 20);
        // The tally's tick repeats every few ticks while the bonus counts
        // up, often under the chime: it sits well below the chime (some
        // 5 dB by RMS, 4 dB by peak) and below the horns.
        case 6: return finish(tick(n, sr), want, 0.09, 0.5, 2.0, 6);
        case 7: return finish(jingle(n, sr), want, 0.1, 0.7, 5, 120);
    }
    throw std::out_of_range("wave index");
}

}  // namespace hb::assetgen
