// Both plug-in libraries, loaded the way a host loads them, answer every identity request.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "VstHost.h"

namespace trelmon {

namespace {

// Expected answers for one build. library is the name handed to testsupport::pluginPath, and
// isSynth decides both the synth flag and the plug-in category checked below.
struct BuildIdentity {
    const char* library;
    const char* effectName;
    VstInt32 uniqueId;
    bool isSynth;
};

// Each test constructs registry_ before its body runs and destroys it afterwards, so every
// identity request is answered with that registry in place.
class PluginIdentity : public ::testing::TestWithParam<BuildIdentity> {
protected:
    // Loads the build's library and keeps it, as the program's own tool and most hosts do.
    ::testing::AssertionResult load(vsthost::PluginLibrary& library) {
        if (!library.load(testsupport::pluginPath(GetParam().library)))
            return ::testing::AssertionFailure() << library.error();
        library.keepUntilProcessEnds();
        return ::testing::AssertionSuccess();
    }

    testsupport::ScopedRegistry registry_;
};

TEST_P(PluginIdentity, AnswersAsAHostExpects) {
    const BuildIdentity& build = GetParam();
    vsthost::PluginLibrary library;
    ASSERT_TRUE(load(library));
    EXPECT_TRUE(library.exportsBothEntries());
    // create returns a unique_ptr that is null when no instance is made, so the ASSERT stops the
    // test before effect() is dereferenced.
    auto plugin = vsthost::HostedPlugin::create(library);
    ASSERT_NE(plugin, nullptr);
    AEffect* effect = plugin->effect();

    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->uniqueID, build.uniqueId);
    // These counts and the flag set are the same for both builds; only uniqueID and the synth flag
    // differ between them.
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->numParams, 118);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    const VstInt32 expectedFlags = effFlagsHasEditor | effFlagsCanMono | effFlagsCanReplacing |
                                   effFlagsProgramChunks | (build.isSynth ? effFlagsIsSynth : 0);
    EXPECT_EQ(effect->flags, expectedFlags);

    EXPECT_EQ(plugin->text(effGetEffectName), build.effectName);
    EXPECT_EQ(plugin->text(effGetProductString), "Trelmonv");
    EXPECT_EQ(plugin->text(effGetVendorString), "Mervane");
    EXPECT_EQ(plugin->dispatch(effGetVendorVersion), 1200);

    // Requests the plug-in leaves to the base class.
    EXPECT_EQ(plugin->dispatch(effGetVstVersion), 2400);
    // The instrument answers kPlugCategSynth and the effect build answers 0.
    EXPECT_EQ(plugin->dispatch(effGetPlugCategory), build.isSynth ? kPlugCategSynth : 0);
    // There are 118 parameters, so index 117 is the last one that can be automated and 118 is
    // already out of range.
    EXPECT_EQ(plugin->dispatch(effCanBeAutomated, 117), 1);
    EXPECT_EQ(plugin->dispatch(effCanBeAutomated, 118), 0);
    // The meter value 0.5 is scaled by 32767, giving 16383.5, and the conversion to VstIntPtr
    // truncates it to 16383.
    EXPECT_EQ(plugin->dispatch(effGetVu), static_cast<VstIntPtr>(0.5f * 32767.0f));
    EXPECT_EQ(plugin->dispatch(effGetProgram), 0);
    EXPECT_EQ(plugin->dispatch(effGetTailSize), 0);
    // pin and text are zero-filled so that the requests that answer 0 get clean buffers.
    VstPinProperties pin{};
    EXPECT_EQ(plugin->dispatch(effGetOutputProperties, 0, 0, &pin), 0);
    EXPECT_EQ(plugin->dispatch(effGetInputProperties, 0, 0, &pin), 0);
    char text[64] = {};
    EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, 0, 0, text), 0);
    EXPECT_EQ(plugin->dispatch(effEditOpen), 0);

    // resume asks the host for MIDI.
    plugin->dispatch(effMainsChanged, 0, 1);
    // A single resume must lead to exactly one MIDI request, not one per call or none.
    EXPECT_EQ(plugin->wantMidiRequests(), 1);
}

TEST_P(PluginIdentity, CanDoMatchesWholeTextsOnly) {
    vsthost::PluginLibrary library;
    ASSERT_TRUE(load(library));
    auto plugin = vsthost::HostedPlugin::create(library);
    ASSERT_NE(plugin, nullptr);
    const struct {
        const char* text;
        VstIntPtr answer;
    } cases[] = {
        {"receiveVstEvents", 1},  {"receiveVstMidiEvent", 1}, {"midiProgramNames", 1},
        {"1in2out", 1},           {"receiveVstEvents ", -1},  {"ReceiveVstEvents", -1},
        {"receiveVstEvent", -1},  {"", -1},                   {"sendVstMidiEvent", -1},
    };
    // Only exact, case-sensitive matches answer 1. A trailing space, a capital letter, a shorter
    // prefix, the empty text and an unknown request each answer -1.
    for (const auto& c : cases) EXPECT_EQ(plugin->canDo(c.text), c.answer) << '"' << c.text << '"';
}

TEST_P(PluginIdentity, HostWithoutVersionGetsNoEffect) {
    vsthost::PluginLibrary library;
    ASSERT_TRUE(load(library));
    vsthost::HostOptions options;
    options.versionAnswer = 0;
    // With versionAnswer set to 0, create yields null. The second create from the same library
    // with default options must still succeed, so this refusal is not kept for later instances.
    EXPECT_EQ(vsthost::HostedPlugin::create(library, options), nullptr);
    // The refusal of a silent host is not a failed construction: a proper host still gets one.
    EXPECT_NE(vsthost::HostedPlugin::create(library), nullptr);
}

// Both builds run every test. The name generator gives "Instrument" or "Effect" from isSynth,
// which keeps the two instantiations distinct.
INSTANTIATE_TEST_SUITE_P(Builds, PluginIdentity,
                         ::testing::Values(BuildIdentity{"Trelmon V", "Trelmonv", 0x005A4F4C, true},
                                           BuildIdentity{"Trelmonv Efx", "Trelmonv Efx", 0x005A4F46, false}),
                         [](const auto& info) { return std::string(info.param.isSynth ? "Instrument" : "Effect"); });

}  // namespace

}  // namespace trelmon
