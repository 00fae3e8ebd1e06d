/*
 * Turns parameter ids and stored program values into the texts a host or editor shows: short and
 * long names, a fixed label, a plain number, and value texts chosen by each parameter's ValueText
 * entry. TextOut writes every text into a caller's buffer, cut at its end and always terminated.
 * writeValueText reads the parameter's own value and, when the entry names a partner, that
 * partner's value too, then maps them through the tapers and adds units or marks. The two
 * functions that return a const char* share one buffer per thread, so each call overwrites the
 * text the previous call on that thread returned.
 */
#include "ParameterTexts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "Numeric.h"
#include "ParameterTable.h"
#include "ParameterTapers.h"
#include "ProgramRecord.h"

namespace trelmon {

namespace {

// A text written into a caller's buffer, never past its end and always terminated. Numbers go
// through to_chars, which knows no locale.
class TextOut {
public:
    // Clearing the first byte at once means an output that appends nothing, such as an empty name
    // or a failed conversion, still reads as an empty text; with a null buffer or size 0 nothing
    // is touched and put drops every character.
    TextOut(char* out, std::size_t size) noexcept : out_(out), size_(size) {
        if (out_ && size_ > 0) out_[0] = '\0';
    }

    TextOut& text(std::string_view s) noexcept {
        for (char c : s) put(c);
        return *this;
    }
    // Fixed notation with the given number of decimals, as "%.<n>f" writes it.
    TextOut& fixed(double value, int decimals) noexcept {
        char digits[400];  // the widest double in fixed notation, with its decimals
        const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
        if (result.ec == std::errc()) text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
        return *this;
    }
    // A whole number; with withSign a "+" before values from 0 up, as "%+d" writes it.
    TextOut& integer(long long value, bool withSign = false) noexcept {
        // The sign comes before the digits, so 0 shows as "+0" and 5 as "+5", while negatives
        // carry their own "-".
        if (withSign && value >= 0) put('+');
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        if (result.ec == std::errc()) text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
        return *this;
    }

private:
    void put(char c) noexcept {
        // One byte is always kept for the terminator: with size 4 at most three characters are
        // stored, and the rest are dropped without any error.
        if (!out_ || length_ + 1 >= size_) return;
        out_[length_++] = c;
        // Terminating after each character keeps the buffer a valid text wherever the writing
        // stops.
        out_[length_] = '\0';
    }

    char* out_;
    std::size_t size_;
    std::size_t length_ = 0;
};

// Splits 0 to 1 into equal bands: two positions at 0.5, three at the thirds, any other count into
// five bands of 0.2; for example three positions and v 0.5 give 1. A value that is not a number
// fails every test and takes the last band.
int choicePosition(int positions, float v) {
    switch (positions) {
    case 2:
        return v < 0.5f ? 0 : 1;
    case 3:
        return v < 1.0f / 3.0f ? 0 : v < 2.0f / 3.0f ? 1 : 2;
    default:
        return v < 0.2f ? 0 : v < 0.4f ? 1 : v < 0.6f ? 2 : v < 0.8f ? 3 : 4;
    }
}

// The windows into which the sequencer's FM amount snaps when it follows its own rate: below the
// first bound of each pair the amount is approaching the musical ratio, up to the second it is on it.
struct FmWindow {
    float bound;
    bool inclusive;  // "up to" (<=) rather than "below" (<)
    const char* suffix;
};
// clang-format off
constexpr FmWindow kFreeFmWindows[] = {
    {0.1616667f, true, " ( --> Frequency * 2 )"}, {0.1716667f, false, " ( ==  Frequency * 2)"},
    {0.25916f, true, " ( -->  Frequency * 3)"},   {0.26916f, false, " ( ==  Frequency * 3)"},
    {0.3283333f, true, " ( --> Frequency * 4)"},  {0.3383333f, false, " ( ==  Frequency * 4)"},
    {0.425827f, true, " ( -->  Frequency * 6)"},  {0.435827f, false, " ( ==  Frequency * 6)"},
    {0.495f, true, " ( --> Frequency * 8)"},      {0.505f, false, " ( ==  Frequency * 8)"},
    {0.6616667f, true, " ( --> Frequency * 16)"}, {0.6716667f, false, " ( ==  Frequency * 16)"},
};
// In tempo-synced mode the amount is one of the ratios: the first window below whose bound it lies.
struct SyncedFmStep {
    float below;
    const char* text;
};
// Amounts at or above the last bound, 0.583, fall through to kSyncedFmTop.
constexpr SyncedFmStep kSyncedFmSteps[] = {
    {0.0833f, "No Modulation"}, {0.215f, "Frequency * 2"}, {0.2987f, "Frequency * 3"},
    {0.3804f, "Frequency * 4"}, {0.4654f, "Frequency * 6"}, {0.583f, "Frequency * 8"},
};
// clang-format on
constexpr const char* kSyncedFmTop = "Frequency * 16";

void rateText(TextOut& out, float v) {
    // For example v 0.5 lands on the middle rate point, 5, and shows "5.00 Hz".
    out.fixed(applyTaper(RateTaper, v), 2).text(" Hz");
}

void tempoText(TextOut& out, float v) {
    // Negative steps are dividers and 1 is the plain tempo: v 0.1 gives step 1, -7, "Tempo/7.0"; v
    // 0.45 gives step 7, "Tempo"; v 1 gives "Tempo*9.0".
    const float r = ratioStep(v);
    if (r < 0.0f)
        out.text("Tempo/").fixed(-r, 1);
    else if (r == 1.0f)
        out.text("Tempo");
    else
        out.text("Tempo*").fixed(r, 1);
}

void sequencerFmText(TextOut& out, float v, bool synced) {
    const float a = applyTaper(AmountTaper, v);
    if (synced) {
        for (const SyncedFmStep& step : kSyncedFmSteps)
            if (a < step.below) {
                out.text(step.text);
                return;
            }
        out.text(kSyncedFmTop);
        return;
    }
    // The free amount is always shown with four decimals; the suffix below is added only when a
    // window holds it, so amounts above 0.6716667 show the number alone.
    out.fixed(a, 4);
    // Tested in this order: the first window that holds the amount names it.
    for (const FmWindow& window : kFreeFmWindows)
        if (window.inclusive ? a <= window.bound : a < window.bound) {
            out.text(window.suffix);
            return;
        }
}

// Whole numbers from stored floats: truncated (or rounded, halves away from zero) with
// saturation, so no stored value, however large or not a number, is undefined to convert.
long long truncated(float x) {
    return saturatingTrunc<int>(x);
}
long long rounded(float x) {
    return saturatingTrunc<int>(std::round(x));
}

void writeValueText(TextOut& out, const ValueText& run, int id, const ProgramRecord& record) {
    const float v = record.parameter(id);
    // Without a partner the partner value is 0, which every partner test below treats as a fixed
    // case.
    const float partner = run.partner >= 0 ? record.parameter(run.partner) : 0.0f;
    switch (run.kind) {
    case ValueTextKind::None:
        break;
    case ValueTextKind::Width:
        out.fixed(applyTaper(WidthTaper, v), 2);
        break;
    case ValueTextKind::FineTune:
        out.fixed(applyTaper(FineTuneTaper, v), 4);
        break;
    case ValueTextKind::CoarseTune:
        // Below 1/6 the knob is a low frequency in Hz; otherwise it is semitones: 48 * v
        // truncated, minus 24, so v 0.5 gives "+0 semi-tones" and v 1 gives "+24 semi-tones".
        if (partner < 1.0f / 6.0f)
            out.fixed(applyTaper(LowFrequencyTaper, v), 4).text(" Hz");
        else
            out.integer(truncated(48.0f * v) - 24, true).text(" semi-tones");
        break;
    case ValueTextKind::Amount:
        out.fixed(applyTaper(AmountTaper, v), 4);
        break;
    case ValueTextKind::Cutoff: {
        // Reads the filter's coarse and fine tune by their fixed ids, whatever id is asked for:
        // coarse 0.5 gives the fourth cutoff point, 300, and fine 0.5 gives 1.0, so "300.0000 Hz".
        const float cutoff = applyTaper(CutoffTaper, record.parameter(ParamId::CoarseTuneFilter)) *
                             applyTaper(FineTuneTaper, record.parameter(ParamId::FineTuneFilter));
        out.fixed(cutoff, 4).text(" Hz");
        break;
    }
    case ValueTextKind::Resonance: {
        // A partner at or above 0.8 picks the steep table; scaling by 0.05 shows the top point,
        // 20, as 1.00.
        const float resonance = partner < 0.8f ? applyTaper(ResonanceTaper, v) : applyTaper(SteepResonanceTaper, v);
        out.fixed(resonance * 0.05f, 2);
        break;
    }
    case ValueTextKind::Notch:
        out.fixed(applyTaper(NotchTaper, v), 4);
        // The mark covers knob values around the middle point 1.0, whose shown ratios run from
        // about 0.985 to 1.03.
        if (v > 0.495f && v < 0.505f) out.text(" (Notch)");
        break;
    case ValueTextKind::FilterFm1: {
        const float a = applyTaper(AmountTaper, v);
        out.fixed(a, 4);
        // Only while the input takes its pre-wired source do the marks mean the key tracking.
        if (partner == -1.0f) {
            // The first test catches 0.11 < a < 0.112; of the rest, a up to 0.11 passes a < 0.111
            // and shows "-->", while a from 0.112 up shows "<--". With no partner the partner
            // value is 0, so no mark is added.
            if (a > 0.11f && a < 0.112f)
                out.text(" (** Tuned **)");
            else if (a < 0.111f)
                out.text(" ( --> Tuned )");
            else
                out.text(" ( <-- Tuned )");
        }
        break;
    }
    case ValueTextKind::Attack:
        out.fixed(applyTaper(AttackTaper, v), 2).text(" mS");
        break;
    case ValueTextKind::Decay:
        out.fixed(applyTaper(DecayTaper, v), 2).text(" mS");
        break;
    case ValueTextKind::Release:
        out.fixed(applyTaper(ReleaseTaper, v), 2).text(" mS");
        break;
    case ValueTextKind::Lag:
        out.fixed(applyTaper(LagTaper, v), 2).text(" mS");
        break;
    case ValueTextKind::Plain:
        out.fixed(v, 4);
        break;
    case ValueTextKind::Pan: {
        const float p = applyTaper(PanTaper, v);
        out.text("Left:").fixed(1.0f - p, 2).text(" Right:").fixed(p, 2);
        break;
    }
    case ValueTextKind::Noise:
        // Exactly 0.25 is neither below it nor strictly above it: it shows the white noise.
        if (v < 0.25f)
            out.text("Low Freq.Noise: ");
        else if (v > 0.25f && v < 0.5f)
            out.text("    Pink Noise: ");
        else
            out.text("   White Noise: ");
        // The raw stored value is shown, not a tapered one.
        out.fixed(v, 2);
        break;
    case ValueTextKind::TempoWhenOff:
        // TempoWhenOff shows the tempo ratio while the partner is below 0.5, and TempoWhenOn does
        // so from 0.5 up.
        if (partner < 0.5f)
            tempoText(out, v);
        else
            rateText(out, v);
        break;
    case ValueTextKind::TempoWhenOn:
        if (partner >= 0.5f)
            tempoText(out, v);
        else
            rateText(out, v);
        break;
    case ValueTextKind::VoltageMix: {
        // The input pair is counted from the first mixer's id: that id gives inputs 1 and 2, the
        // next id 3 and 4.
        const int first = 2 * (id - ParamId::Mixe1_2VoltageProcessor) + 1;
        out.text("In ").integer(first).text(":").fixed(1.0f - v, 4);
        out.text(" , In ").integer(first + 1).text(":").fixed(v, 4);
        break;
    }
    case ValueTextKind::Bipolar:
        out.fixed(applyTaper(BipolarTaper, v), 4);
        break;
    case ValueTextKind::VibratoDelay:
        out.fixed(applyTaper(TimeTaper, v), 2).text(" ms");
        break;
    case ValueTextKind::ChorusRate:
        out.fixed(applyTaper(LowFrequencyTaper, v), 2).text(" Hz");
        break;
    case ValueTextKind::DryWet:
        out.fixed(applyTaper(DryWetTaper, v), 4);
        break;
    case ValueTextKind::SequencerStep:
        // Rounded, not truncated, so v 0.51 gives 24.48 - 24 = 0.48 and still shows "+0
        // semi-tone".
        out.fixed(v, 4).text(" : ").integer(rounded(48.0f * v - 24.0f), true).text(" semi-tone");
        break;
    case ValueTextKind::SequencerFm:
        sequencerFmText(out, v, partner >= 0.5f);
        break;
    case ValueTextKind::SequencerWidth:
        out.fixed(applyTaper(SequencerWidthTaper, v), 4);
        break;
    case ValueTextKind::PitchBend:
        // Maps the stored 0 to 1 onto -1 to 1, with 0.5 as the centre.
        out.fixed(2.0f * v - 1.0f, 4);
        break;
    case ValueTextKind::Volume:
        out.fixed(applyTaper(VolumeTaper, v), 2).text(" dB");
        break;
    case ValueTextKind::Choice:
        // The choice entry must be set for this kind, and its texts are read at the index
        // choicePosition returns: up to 1 for two positions, 2 for three, 4 otherwise.
        out.text(run.choice->texts[static_cast<std::size_t>(choicePosition(run.choice->positions, v))]);
        break;
    case ValueTextKind::DelayTime:
        if (partner >= 0.5f)
            tempoText(out, v);
        else
            out.fixed(applyTaper(TimeTaper, v), 2).text(" ms");
        break;
    case ValueTextKind::BenderRange: {
        // Gives 1 to 48 semitones: v 0.5 makes 47 * 0.5 = 23.5, truncated to 23, plus 1 is 24,
        // shown as "2 octaves".
        const long long n = truncated(47.0f * v) + 1;
        switch (n) {
        case 1: out.integer(n).text(" semi-tone"); break;
        case 12: out.text("1 octave"); break;
        case 24: out.text("2 octaves"); break;
        case 36: out.text("3 octaves"); break;
        case 48: out.text("4 octaves"); break;
        default: out.integer(n).text(" semi-tones"); break;
        }
        break;
    }
    case ValueTextKind::PlayMode:
        if (v < 1.0f / 3.0f)
            out.text("Polyphonic");
        else if (v < 2.0f / 3.0f)
            out.text("Unison ").integer(truncated(partner + 1.0f)).text(" Voices");
        else
            out.text("Monophonic");
        break;
    }
}

// The editor's text buffer of the calling thread.
thread_local char tTextBuffer[kParameterTextBufferSize];

}  // namespace

// Null when parameterInfo has no entry for the id, which formatParameterName turns into a numbered
// name.
const char* shortParameterName(int id) noexcept {
    const ParameterInfo* info = parameterInfo(id);
    return info ? info->hostName : nullptr;
}

const char* longParameterName(int id) noexcept {
    const ParameterInfo* info = parameterInfo(id);
    return info ? info->longName : nullptr;
}

void formatParameterName(int id, char* out, std::size_t size) noexcept {
    TextOut text(out, size);
    if (const char* name = shortParameterName(id)) {
        text.text(name);
        return;
    }
    char digits[24];
    // An int always fits the 24 digits, so the conversion result is not checked.
    const auto number = std::to_chars(digits, digits + sizeof digits, id);
    const std::string_view idText(digits, static_cast<std::size_t>(number.ptr - digits));
    // A cut number would name another parameter: the prefix gives way instead.
    for (std::string_view prefix : {"Param ", "Param", "P"}) {
        // Strictly less, so the terminator still has its byte.
        if (prefix.size() + idText.size() < size) {
            text.text(prefix).text(idText);
            return;
        }
    }
    text.text("Param");
}

void formatParameterLabel(char* out, std::size_t size) noexcept {
    // The label is the same for every parameter.
    TextOut(out, size).text(" %");
}

void formatParameterDisplay(float value, char* out, std::size_t size) noexcept {
    TextOut text(out, size);
    char digits[400];  // the widest float in fixed notation, with its decimals
    auto fits = [&](std::to_chars_result result) {
        // A result fits only when its length is below size, leaving room for the terminator.
        return result.ec == std::errc() && static_cast<std::size_t>(result.ptr - digits) < size;
    };
    auto write = [&](std::to_chars_result result) {
        text.text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    };
    // A cut number would show another value: fewer decimals first, then the exponent form.
    for (int decimals = 4; decimals >= 0; --decimals) {
        const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
        if (fits(result)) {
            write(result);
            return;
        }
    }
    for (int decimals = 2; decimals >= 0; --decimals) {
        const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, decimals);
        if (fits(result)) {
            write(result);
            return;
        }
    }
    // Reached when no form fits, size 0 included; the four-decimal text is then cut by TextOut.
    text.fixed(value, 4);
}

bool formatParameterValueText(int id, const ProgramRecord& record, char* out, std::size_t size) noexcept {
    // The buffer is cleared before the checks, so a false return still leaves it empty.
    TextOut text(out, size);
    const ParameterInfo* info = parameterInfo(id);
    if (!info || info->text.kind == ValueTextKind::None) return false;
    writeValueText(text, info->text, id, record);
    return true;
}

const char* parameterLongNameText(int id) noexcept {
    const char* name = longParameterName(id);
    // An unknown id gives an empty text rather than null.
    TextOut(tTextBuffer, sizeof tTextBuffer).text(name ? name : "");
    return tTextBuffer;
}

const char* parameterValueText(int id, const ProgramRecord& record) noexcept {
    // Null when the parameter has no value text; the buffer then holds an empty text.
    return formatParameterValueText(id, record, tTextBuffer, sizeof tTextBuffer) ? tTextBuffer : nullptr;
}

}  // namespace trelmon
