// The program chunk through the project's VST 2 test host: what one instance saves, another
// restores, parameter for parameter and byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ProgramChunkBuilder.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace {

using P = trelmon::ParamId;

// Index 0 asks for the bank chunk and 1 for the program chunk. The bytes the plug-in points to are
// copied into a vector. A non-positive size or a null pointer gives an empty vector.
std::vector<unsigned char> saveChunk(trelmon::vsthost::HostedPlugin& plugin, bool bank) {
    void* data = nullptr;
    const VstIntPtr size = plugin.dispatch(effGetChunk, bank ? 0 : 1, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

// bytes is taken by value, so the call gets a writable buffer that lives until dispatch returns.
// The tests expect 0 as the result.
VstIntPtr loadChunk(trelmon::vsthost::HostedPlugin& plugin, std::vector<unsigned char> bytes, bool bank) {
    return plugin.dispatch(effSetChunk, bank ? 0 : 1, static_cast<VstIntPtr>(bytes.size()), bytes.data());
}

class ChunkHostRoundTrip : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp ends the test before any instance is created from an unloaded
    // library.
    void SetUp() override { ASSERT_TRUE(library_.load(testsupport::pluginPath("Trelmon V"))) << library_.error(); }
    std::unique_ptr<trelmon::vsthost::HostedPlugin> create() { return trelmon::vsthost::HostedPlugin::create(library_); }

    testsupport::ScopedRegistry registry_;
    trelmon::vsthost::PluginLibrary library_;
};

TEST_F(ChunkHostRoundTrip, RestoresEveryParameter) {
    auto source = create();
    ASSERT_NE(source, nullptr);
    // A patch with cords, voices, switches, a name and a channel, then the host's own parameters.
    const std::vector<unsigned char> patch = testsupport::ProgramChunkBuilder()
                                                 .set(P::InFm1Osc1, 39.0f)
                                                 .set(P::InAudio1Filter, -2.0f)
                                                 .set(P::InPanMixer, 27.0f)
                                                 .set(P::InASequenceur, 52.0f)
                                                 .set(P::MonoUniPoly, 0.0f)
                                                 .set(P::NbrVoices, 15.0f)
                                                 .set(P::ChoixTriggEnveloppes, 1.0f)
                                                 .set(P::TrappeEffets, 1.0f)
                                                 .set(P::MidiChannel, 9.0f)
                                                 .name("Host patch")
                                                 .bytes();
    // The patch goes in as a program chunk. The 118 setParameter calls after it then overwrite
    // every parameter, leaving the name in place.
    ASSERT_EQ(loadChunk(*source, patch, false), 0);
    // The value is (id × 53 mod 97) / 96. For example, id 1 gives 53/96 ≈ 0.552 and id 2 gives
    // 9/96. Every value lies between 0 and 1.
    for (VstInt32 id = 0; id < 118; ++id) source->setParameter(id, static_cast<float>((id * 53) % 97) / 96.0f);

    const std::vector<unsigned char> bank = saveChunk(*source, true);
    const std::vector<unsigned char> program = saveChunk(*source, false);
    // A bank chunk and a program chunk are the same 5272 bytes, so either one restores an
    // instance.
    ASSERT_EQ(bank.size(), 5272u);
    EXPECT_EQ(bank, program);

    auto target = create();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(loadChunk(*target, bank, true), 0);
    // Values are compared exactly: the chunk must carry each float unchanged.
    for (VstInt32 id = 0; id < 118; ++id) EXPECT_EQ(target->getParameter(id), source->getParameter(id)) << id;
    // Saving from the restored instance must reproduce the source's bytes exactly.
    EXPECT_EQ(saveChunk(*target, false), bank);
    EXPECT_EQ(target->text(effGetProgramName), "Host patch");
}

TEST_F(ChunkHostRoundTrip, ProgramNameThroughTheHost) {
    auto plugin = create();
    ASSERT_NE(plugin, nullptr);
    // A new instance starts with the program name "defaut".
    EXPECT_EQ(plugin->text(effGetProgramName), "defaut");
    char name[] = "A name longer than the host allows for a program";
    plugin->dispatch(effSetProgramName, 0, 0, name);
    // Only the first 24 characters of a longer name are kept.
    EXPECT_EQ(plugin->text(effGetProgramName), std::string(name, 24));
}

}  // namespace
