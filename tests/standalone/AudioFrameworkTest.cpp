// The host's audio framework: sample fifos, the process loop and driver selection, with the
// in-process fake device.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FakeAudioDevice.h"
#include "SampleFifo.h"

namespace trelmon {

namespace {

using standalone::SampleFifo;
using standalonetest::FakeAudio;
using standalonetest::FakeDeviceShape;

// Each case resizes a fifo to size frames with preFill frames already in it, reads readFrames,
// reserves writeFrames with writeSpan, then checks the fill and the two contiguous spans. A
// writeSpan call is enough to raise the fill, because the checks that follow count those frames.
struct FifoCase {
    const char* what;
    int size;
    int preFill;
    int readFrames;   // read before the check
    int writeFrames;  // written after the read
    int fill;
    int contiguousReadable;
    int contiguousWritable;
};

// In the second case, reading all 6 pre-filled frames leaves both positions at 6. The 4 written
// frames then wrap the write position, so the fill is 4 but only 2 can be read before the end.
constexpr FifoCase kFifoCases[] = {
    {"pre-filled", 8, 3, 0, 0, 3, 3, 5},
    {"write wrapped past the end", 8, 6, 6, 4, 4, 2, 4},
    {"empty after reading everything", 8, 5, 5, 0, 0, 0, 3},
};

TEST(SampleFifo, FillAndContiguousSpans) {
    for (const FifoCase& c : kFifoCases) {
        SCOPED_TRACE(c.what);
        SampleFifo fifo;
        fifo.resize(c.size, c.preFill);
        std::vector<float> sink(static_cast<std::size_t>(c.size));
        fifo.readInto(sink.data(), c.readFrames);
        float* first;
        float* second;
        int firstCount;
        int secondCount;
        fifo.writeSpan(c.writeFrames, first, firstCount, second, secondCount);
        EXPECT_EQ(fifo.getFill(), c.fill);
        EXPECT_EQ(fifo.getContiguousReadable(), c.contiguousReadable);
        EXPECT_EQ(fifo.getContiguousWritable(), c.contiguousWritable);
    }
}

// The sample values are written straight through the two spans that writeSpan hands out, with no
// separate commit.
TEST(SampleFifo, CompactingKeepsTheOrderAndReadsSixteenBitSamples) {
    SampleFifo fifo;
    fifo.resize(8, 0);
    float* first;
    float* second;
    int firstCount;
    int secondCount;
    fifo.writeSpan(6, first, firstCount, second, secondCount);
    std::vector<float> sink(8);
    fifo.readInto(sink.data(), 6);
    // Four frames written across the end: two at 6 and 7, two at 0 and 1.
    fifo.writeSpan(4, first, firstCount, second, secondCount);
    ASSERT_EQ(firstCount, 2);
    ASSERT_EQ(secondCount, 2);
    const float values[] = {-1.0f, 1.0f, 0.5f, 2.0f};
    first[0] = values[0];
    first[1] = values[1];
    second[0] = values[2];
    second[1] = values[3];
    // After compacting, all 4 frames read as one span, still in the order -1, 1, 0.5, 2.
    EXPECT_TRUE(fifo.makeReadableContiguous(4));
    EXPECT_EQ(fifo.getContiguousReadable(), 4);

    std::int16_t slots[8] = {};
    // Only every second slot from index 1 is filled, so slots 1, 3, 5 and 7 hold the four frames.
    // As a worked number, 0.5 × 32767 = 16383.5, and the expected 16383 shows the fraction is
    // dropped.
    fifo.readInterleaved16(slots, 1, 4);
    EXPECT_EQ(slots[1], -32767);
    EXPECT_EQ(slots[3], 32767);
    EXPECT_EQ(slots[5], 16383);
    EXPECT_EQ(slots[7], 32767);  // out of range saturates
    EXPECT_EQ(slots[0], 0);      // the other channel's slots stay as they were
    EXPECT_EQ(fifo.getFill(), 0);
}

// On an empty 8-frame ring, at most 7 frames are handed out, so one slot always stays free.
// commitWrite(100) is held to those same 7.
TEST(SampleFifo, WriteSpansNeverFillTheRingToEmpty) {
    SampleFifo fifo;
    fifo.resize(8, 0);
    float* span;
    EXPECT_EQ(fifo.peekWriteSpan(100, span), 7);
    fifo.commitWrite(100);
    EXPECT_EQ(fifo.getFill(), 7);
}

// The callback of the tests: copies input 0 (when there is one) plus 0.25 into every output, and
// records the frame counts and whether the output spans came zeroed.
struct Recorder {
    // Holds the frame count of each callback, in call order.
    std::vector<int> frames;
    // Stays true only if every output sample was 0 before the callback added to it.
    bool outputsCameZeroed = true;
    static void callback(float** inputs, int inputCount, float** outputs, int outputCount, int frames, void* user) {
        auto& self = *static_cast<Recorder*>(user);
        self.frames.push_back(frames);
        for (int j = 0; j < outputCount; ++j)
            for (int i = 0; i < frames; ++i) {
                if (outputs[j][i] != 0.0f) self.outputsCameZeroed = false;
                // The sample is added with += rather than assigned, so anything left over in an
                // output span would show up in what was played.
                outputs[j][i] += 0.25f + (inputCount > 0 ? inputs[0][i] : 0.0f);
            }
    }
};

// With 64-frame blocks, two periods play 128 frames per output. Output sample i is 0.25 + i/1000,
// so i = 10 gives 0.26.
TEST(ProcessLoop, FillsEveryOutputFromTheInputs) {
    FakeAudio fake({.outputs = 2, .inputs = 1, .blockFrames = 64});
    Recorder recorder;
    fake.audio->setProcessCallback(&Recorder::callback, &recorder);
    for (int i = 0; i < 128; ++i) fake.device->in(0).signal.push_back(static_cast<float>(i) / 1000.0f);

    fake.device->runPeriod();
    fake.device->runPeriod();

    EXPECT_TRUE(recorder.outputsCameZeroed);
    for (int j = 0; j < 2; ++j) {
        const std::vector<float>& played = fake.device->out(j).played;
        ASSERT_EQ(played.size(), 128u);
        for (int i = 0; i < 128; ++i) ASSERT_FLOAT_EQ(played[static_cast<std::size_t>(i)], 0.25f + static_cast<float>(i) / 1000.0f);
    }
}

// With no outputs, no frames are wanted and a period never calls the callback.
TEST(ProcessLoop, NeverRunsWithoutOutputs) {
    FakeAudio fake({.outputs = 0, .inputs = 2, .blockFrames = 64});
    Recorder recorder;
    fake.audio->setProcessCallback(&Recorder::callback, &recorder);
    EXPECT_EQ(fake.device->getAvailableFrames(), 0);
    fake.device->runPeriod();
    EXPECT_TRUE(recorder.frames.empty());
}

// An output channel that hands out at most 10 frames per span, as a driver with a short ring does.
class ShortSpanOut : public standalonetest::FakeAudioOut {
public:
    using FakeAudioOut::FakeAudioOut;
    // Takes the base span and then cuts its count to 10. With a 64-frame block, one period
    // therefore needs at least 7 passes for this channel.
    int writeSpan(int frames, float*& span, int& got) override {
        FakeAudioOut::writeSpan(frames, span, got);
        got = std::min(got, 10);
        return 0;
    }
};

class ShortSpanManager : public standalonetest::FakeAudioManager {
public:
    using FakeAudioManager::FakeAudioManager;
    // Opens the base driver first and then replaces output 1, so the device keeps 2 outputs and
    // only the second hands out short spans.
    int openDriver(int index) override {
        FakeAudioManager::openDriver(index);
        outputs_[1] = std::make_unique<ShortSpanOut>(1, 64);
        return 0;
    }
};

TEST(ProcessLoop, AChannelThatHandsOutLessKeepsEveryChannelInStep) {
    standalone::Audio audio;
    // Built by hand rather than through FakeAudio, which would create a plain FakeAudioManager.
    auto owned = std::make_unique<ShortSpanManager>(audio, FakeDeviceShape{.outputs = 2, .inputs = 1, .blockFrames = 64});
    // The raw pointer is taken before ownership moves into audio. It stays valid only while audio
    // holds the protocol.
    ShortSpanManager* device = owned.get();
    std::vector<std::unique_ptr<standalone::AudioManager>> protocols;
    protocols.push_back(std::move(owned));
    audio.openProtocols(std::move(protocols));
    ASSERT_EQ(audio.selectDriver(0), 0);
    Recorder recorder;
    audio.setProcessCallback(&Recorder::callback, &recorder);
    for (int i = 0; i < 64; ++i) device->in(0).signal.push_back(static_cast<float>(i) / 1000.0f);

    device->runPeriod();

    // Every pass is limited by the shortest span, so no callback sees more than 10 frames.
    for (int frames : recorder.frames) EXPECT_LE(frames, 10);
    ASSERT_EQ(device->out(0).played.size(), 64u);
    ASSERT_EQ(device->out(1).played.size(), 64u);
    // The input reached both outputs frame for frame: no channel skipped or repeated frames.
    for (int i = 0; i < 64; ++i) {
        EXPECT_FLOAT_EQ(device->out(0).played[static_cast<std::size_t>(i)], 0.25f + static_cast<float>(i) / 1000.0f);
        EXPECT_FLOAT_EQ(device->out(1).played[static_cast<std::size_t>(i)], 0.25f + static_cast<float>(i) / 1000.0f);
    }
}

// FakeAudio has already opened driver 0. Selecting it again keeps its buffers. Selecting -1
// releases them and leaves no driver. An index the protocol does not have fails with
// errNoAsioDriver and leaves none selected, so there are 0 outputs.
TEST(DriverSelection, CurrentDriverStaysAndMinusOneStopsIt) {
    FakeAudio fake;
    EXPECT_EQ(fake.audio->currentProtocolIndex(), 0);
    EXPECT_EQ(fake.audio->currentDriverIndex(), 0);
    EXPECT_TRUE(fake.device->out(0).fifo().hasBuffer());
    EXPECT_EQ(fake.audio->selectDriver(0), 0);
    EXPECT_TRUE(fake.device->out(0).fifo().hasBuffer());

    EXPECT_EQ(fake.audio->selectDriver(-1), 0);
    EXPECT_EQ(fake.audio->currentDriverIndex(), -1);
    EXPECT_FALSE(fake.device->out(0).fifo().hasBuffer());

    EXPECT_EQ(fake.audio->selectDriver(3), standalone::errNoAsioDriver);
    EXPECT_EQ(fake.audio->currentDriverIndex(), -1);
    EXPECT_EQ(fake.audio->getOutputCount(), 0);
    EXPECT_EQ(fake.audio->canSampleRate(44100.0f), 0);
}

}  // namespace

}  // namespace trelmon
