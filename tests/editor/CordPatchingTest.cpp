// [CableConnectionManager, jacks] Patching by hand in a headless editor: scripted pointer drags
// and jack menus write the cable parameters, the plug-in patches its engine at once and the sound
// follows; the cords on screen follow the parameters whoever set them.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ACable.h"
#include "AMidiControlWindow.h"
#include "CableConnectionManager.h"
#include "CableSetView.h"
#include "EditorFixture.h"
#include "PanelLayout.h"
#include "ParameterTable.h"

namespace trelmon {

namespace {

using P = ParamId;

class CordFixture : public EditorFixture {
protected:
    void openWithJacks() {
        create();
        ASSERT_TRUE(open());
        idle();
    }
    CableConnectionManager& manager() { return *editor().connectionManager(); }
    CableSetView& cords() { return editor().rootPanel()->cords(); }
    ACable* jack(int id, bool output) {
        return output ? static_cast<ACable*>(manager().outputJack(id)) : static_cast<ACable*>(manager().inputJack(id));
    }
    // A root point in the window (below the toolbar, moved by the scroll).
    CPoint inWindow(CPoint root) { return {root.x, root.y - scroll() + 27}; }
    CPoint jackInWindow(int id, bool output) { return inWindow(jack(id, output)->centre()); }
    float value(int id) { return plugin().getParameter(id); }
    int engineSource(int parameterId) { return plugin().cableSourceOf(trelmon::parameterInfo(parameterId)->input); }

    void drag(CPoint from, CPoint to) {
        window().press(from);
        window().move({(from.x + to.x) / 2, (from.y + to.y) / 2});
        window().move(to);
        window().release(to);
        idle();
    }
    // Menus are opened near a jack's corner: a cord hanging straight down from its centre may
    // cover the centre, and a press on a cord selects the cord.
    CPoint jackCorner(int id, bool output) {
        const CPoint c = jackInWindow(id, output);
        return {c.x - 7, c.y - 7};
    }
    void menu(CPoint at, const std::vector<int>& choices) {
        for (int choice : choices) window().queueMenuChoice(choice);
        window().press(at, kRButton);
        window().release(at);
        idle();
    }
    // Where a jack sits in a Connect menu: the module among those with enabled jacks of that
    // direction (in name order), then the jack among its module's (in creation order).
    std::vector<int> connectPath(bool outputs, const std::string& module, const std::string& name, int occurrence) {
        std::set<std::string> modules;
        int index = -1;
        int seen = 0;
        for (const layout::JackPlace& place : layout::jacks) {
            if ((place.kind == layout::JackKind::Output) != outputs || !jack(place.id, outputs)->isEnabled()) continue;
            modules.insert(std::string(place.module));
            if (place.module != module) continue;
            ++seen;
            if (place.name == name && occurrence-- == 0) index = seen - 1;
        }
        return {0, static_cast<int>(std::distance(modules.begin(), modules.find(module))), index};
    }
    // Loudness of the held note, after the change has settled.
    double loudness() {
        constexpr int kFrames = 4096;
        std::vector<float> in(kFrames, 0.0f), left(kFrames), right(kFrames);
        float* inputs[] = {in.data(), in.data()};
        float* outputs[] = {left.data(), right.data()};
        host->processReplacing(inputs, outputs, kFrames);
        host->processReplacing(inputs, outputs, kFrames);
        double sum = 0.0;
        for (int i = 0; i < kFrames; ++i) sum += left[static_cast<std::size_t>(i)] * left[static_cast<std::size_t>(i)];
        return std::sqrt(sum / kFrames);
    }
};

enum class Gesture { DragFromOutput, DragFromInput, InputMenu, OutputMenu };
enum class Sound { Heard, Silent, Either };

struct Patching {
    const char* what;
    Gesture gesture;
    int jack;    // the jack pressed
    int target;  // drags: the jack dropped on (an input, or an output for drags from inputs); -1 beside every jack
    // Menus: the Connect entry (module, jack, which of equal names) or, without one, this entry.
    const char* module;
    const char* name;
    int occurrence;
    int entry;
    std::vector<std::pair<int, float>> before;
    std::vector<std::pair<int, float>> after;
    Sound sound;
};

const std::vector<Patching> kPatchings = {
    {"drag from an output onto an input", Gesture::DragFromOutput, 1, P::InAudio1Mixer, nullptr, nullptr, 0, 0,
     {}, {{P::InAudio1Mixer, 1}}, Sound::Heard},
    {"drag from an empty input onto an output", Gesture::DragFromInput, P::InAudio2Mixer, 6, nullptr, nullptr, 0, 0,
     {}, {{P::InAudio2Mixer, 6}}, Sound::Heard},
    {"a drop beside every jack changes nothing", Gesture::DragFromOutput, 1, -1, nullptr, nullptr, 0, 0,
     {}, {{P::InAudio1Mixer, -2}}, Sound::Silent},
    {"pulling a cord out of its input and into another", Gesture::DragFromInput, P::InAudio1Mixer, P::InAudio2Mixer,
     nullptr, nullptr, 0, 0, {{P::InAudio1Mixer, 11}}, {{P::InAudio1Mixer, -1}, {P::InAudio2Mixer, 11}}, Sound::Either},
    {"an input's Connect menu", Gesture::InputMenu, P::InAudio1Mixer, 0, "OSC3", "Saw", 0, 0,
     {}, {{P::InAudio1Mixer, 11}}, Sound::Heard},
    {"the first Mixer \"Out Left\"", Gesture::InputMenu, P::InAudioReverb, 0, "Mixer", "Out Left", 0, 0,
     {}, {{P::InAudioReverb, 19}}, Sound::Either},
    {"the first Mixer \"Out Right\"", Gesture::InputMenu, P::InAudioReverb, 0, "Mixer", "Out Right", 0, 0,
     {}, {{P::InAudioReverb, 20}}, Sound::Either},
    {"the second Mixer \"Out Left\"", Gesture::InputMenu, P::InAudioReverb, 0, "Mixer", "Out Left", 1, 0,
     {}, {{P::InAudioReverb, 22}}, Sound::Either},
    {"the second Mixer \"Out Right\"", Gesture::InputMenu, P::InAudioReverb, 0, "Mixer", "Out Right", 1, 0,
     {}, {{P::InAudioReverb, 21}}, Sound::Either},
    {"an output's Connect menu", Gesture::OutputMenu, 8, 0, "Mixer", "Audio2", 0, 0,
     {}, {{P::InAudio2Mixer, 8}}, Sound::Heard},
    {"\"Remove connection\" of an input", Gesture::InputMenu, P::InAudio1Mixer, 0, nullptr, nullptr, 0, 2,
     {{P::InAudio1Mixer, 11}}, {{P::InAudio1Mixer, -1}}, Sound::Either},
    {"\"Bypass default connection\"", Gesture::InputMenu, P::InAudio1Mixer, 0, nullptr, nullptr, 0, 3,
     {{P::InAudio1Mixer, -1}}, {{P::InAudio1Mixer, -2}}, Sound::Silent},
    {"\"Remove connection\" of an output", Gesture::OutputMenu, 1, 0, nullptr, nullptr, 0, 2,
     {{P::InAudio1Mixer, 1}, {P::InAudio2Mixer, 1}, {P::InAudioReverb, 3}},
     {{P::InAudio1Mixer, -1}, {P::InAudio2Mixer, -1}, {P::InAudioReverb, 3}}, Sound::Either},
};

}  // namespace

TEST_F(CordFixture, DragsAndJackMenusPatchTheEngineAndAreHeard) {
    openWithJacks();
    // The mixer's two audio inputs carry the sound; with both open the held note is silent.
    plugin().setParameter(P::AmountAudio1Mixer, 1.0f);
    plugin().setParameter(P::AmountAudio2Mixer, 1.0f);
    host->sendMidi({{0, 0x90, 60, 110}});
    for (const Patching& p : kPatchings) {
        SCOPED_TRACE(p.what);
        for (int id : {P::InAudio1Mixer, P::InAudio2Mixer, P::InAudioReverb}) plugin().setParameter(id, -2.0f);
        for (auto [id, v] : p.before) plugin().setParameter(id, v);
        idle(600);
        switch (p.gesture) {
        case Gesture::DragFromOutput:
        case Gesture::DragFromInput: {
            // Output ids (0 to 62) and input ids (178 and above) never meet.
            const bool fromOutput = p.gesture == Gesture::DragFromOutput;
            const CPoint to = p.target >= 0 ? jackInWindow(p.target, !manager().inputJack(p.target)) : CPoint{380, 220};
            drag(jackInWindow(p.jack, fromOutput), to);
            break;
        }
        case Gesture::InputMenu:
        case Gesture::OutputMenu: {
            const bool output = p.gesture == Gesture::OutputMenu;
            menu(jackCorner(p.jack, output), p.module ? connectPath(!output, p.module, p.name, p.occurrence) : std::vector<int>{p.entry});
            break;
        }
        }
        for (auto [id, v] : p.after) {
            EXPECT_EQ(value(id), v) << "input " << id;
            const int expectedSource = v >= 0 ? static_cast<int>(v) : v == -2 ? -1 : engineSource(id);
            if (v != -1) {
                EXPECT_EQ(engineSource(id), expectedSource) << "the engine is patched at once";
            }
        }
        if (p.sound == Sound::Heard) {
            EXPECT_GT(loudness(), 0.01);
        } else if (p.sound == Sound::Silent) {
            EXPECT_LT(loudness(), 1e-4);
        }
        EXPECT_FALSE(manager().isDragging());
    }
}

TEST_F(CordFixture, JackMenusSayWhatTheJackIsConnectedTo) {
    openWithJacks();
    plugin().setParameter(P::InAudio1Mixer, 19.0f);
    plugin().setParameter(P::InAudio2Mixer, 19.0f);
    plugin().setParameter(P::InLeftMixer, 0.0f);  // an output without a jack
    plugin().setParameter(P::InRightMixer, -1.0f);
    idle();
    const auto lastMenu = [&] { return window().menusShown().back(); };
    menu(jackCorner(P::InAudio1Mixer, false), {-1});
    EXPECT_EQ(lastMenu(), (std::vector<std::string>{"Connect", "-", "Remove connection", "Bypass default connection", "-",
                                                     "Connected to [ Mixer - Out Left ]"}));
    menu(jackCorner(P::InLeftMixer, false), {-1});
    EXPECT_EQ(lastMenu().back(), "Connected to [ 0 ]");
    menu(jackCorner(P::InRightMixer, false), {-1});
    EXPECT_EQ(lastMenu().back(), "[ Not Connected ]");
    menu(jackCorner(19, true), {-1});
    EXPECT_EQ(lastMenu(), (std::vector<std::string>{"Connect", "-", "Remove connection", "-", "Connected to [ Mixer - Audio1 ]",
                                                     "Connected to [ Mixer - Audio2 ]"}));
    menu(jackCorner(20, true), {-1});
    EXPECT_EQ(lastMenu().back(), "[ Not Connected ]");
    // The Connect menu lists both Mixer outputs of each name, each entry its own.
    const std::size_t shown = window().menusShown().size();
    menu(jackCorner(P::InAudio1Mixer, false), {0, 7, -1});
    ASSERT_EQ(window().menusShown().size(), shown + 3);
    const std::vector<std::string> modules = window().menusShown()[shown + 1];
    ASSERT_GT(modules.size(), 7u);
    EXPECT_EQ(modules[7], "Mixer");
    EXPECT_EQ(lastMenu(), (std::vector<std::string>{"Out Left", "Out Right", "Out Left", "Out Right"}));
}

TEST_F(CordFixture, CordsFollowTheParametersWhoeverSetsThem) {
    openWithJacks();
    for (int id : {P::InAudio1Mixer, P::InAudio2Mixer, P::InLeftMixer, P::InRightMixer, P::InAudioReverb})
        plugin().setParameter(id, -2.0f);
    idle(600);
    const int before = cords().count();

    // A host's change (on its own thread) and a chunk: the cords follow within one rebuild.
    std::thread([&] { plugin().setParameter(P::InAudio1Mixer, 15.0f); }).join();
    idle(600);
    ASSERT_EQ(cords().count(), before + 1);
    const CableCord* cord = cords().cord(cords().count() - 1);
    EXPECT_TRUE(cord->startsAt(jack(P::InAudio1Mixer, false)->centre().x, jack(P::InAudio1Mixer, false)->centre().y));
    EXPECT_EQ(cord->colourKind(), 1);
    idle(600);
    EXPECT_EQ(cords().cord(cords().count() - 1), cord) << "a cord found again keeps its shape";

    void* data = nullptr;
    const VstIntPtr size = host->dispatch(effGetChunk, 0, 0, &data);
    std::vector<unsigned char> chunk(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    plugin().setParameter(P::InAudio1Mixer, -2.0f);
    plugin().setParameter(P::InAudio2Mixer, 16.0f);
    idle(600);
    EXPECT_EQ(cords().count(), before + 1);
    host->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
    idle(600);
    ASSERT_EQ(cords().count(), before + 1);
    EXPECT_EQ(manager().connectionOf(P::InAudio1Mixer), 15);
    EXPECT_EQ(manager().connectionOf(P::InAudio2Mixer), -2);

    // A selected cord and Delete: its input falls back to its pre-wired source.
    cords().select(cords().cord(cords().count() - 1));
    VstKeyCode del{0, 22, 0};
    host->dispatch(effEditKeyDown, 0, del.virt, nullptr, 0.0f);
    idle(600);
    EXPECT_EQ(value(P::InAudio1Mixer), -1.0f);
    EXPECT_EQ(cords().count(), before);
    EXPECT_EQ(cords().selected(), nullptr) << "the selection goes with its cord";
}

TEST_F(CordFixture, ModulationInputsDragTheirLevelWithAPopupAndOpenTheMidiWindowOnControlClick) {
    openWithJacks();
    // The processors' first AM input and its level.
    auto* input = dynamic_cast<AModulationInput*>(manager().inputJack(P::InAm1VoltageProcessor));
    ASSERT_NE(input, nullptr);
    const CPoint centre = jackInWindow(P::InAm1VoltageProcessor, false);
    // The jack's lower right corner, outside its hole and away from the cord that will rise from it.
    const CPoint ring{centre.x + 8, centre.y + 8};
    plugin().setParameter(P::InAm1VoltageProcessor, -1.0f);
    idle();
    EXPECT_EQ(input->levelFrame(), 31) << "unpatched: the middle frame";
    drag(ring, jackInWindow(1, true));
    EXPECT_EQ(value(P::InAm1VoltageProcessor), 1.0f) << "the ring of an unpatched input starts a cord";
    struct LevelDrag {
        long buttons;
        int dy;
        float expected;
    };
    const LevelDrag drags[] = {{kLButton, 64, 0.25f}, {kLButton | kShift, 64, 0.718f}, {kLButton, -200, 1.0f}, {kLButton, 200, 0.0f}};
    for (const LevelDrag& d : drags) {
        plugin().setParameter(P::AmountAm1VoltageProcessor, 0.75f);
        const int edits = host->beginEdits();
        window().press(ring, d.buttons);
        window().move({ring.x, ring.y + d.dy / 2});
        window().move({ring.x, ring.y + d.dy});
        window().release({ring.x, ring.y + d.dy});
        idle();
        EXPECT_NEAR(value(P::AmountAm1VoltageProcessor), d.expected, 1e-3) << d.dy << " with buttons " << d.buttons;
        EXPECT_EQ(host->beginEdits(), edits + 1) << "the host hears of the level drag";
        EXPECT_EQ(input->levelPopup(), nullptr) << "the value popup goes with the drag";
        EXPECT_FALSE(manager().isDragging());
    }
    EXPECT_EQ(input->levelFrame(), 0);

    window().press(ring, kLButton | kControl);
    window().release(ring);
    idle();
    ASSERT_NE(input->midiWindow(), nullptr);
    EXPECT_EQ(editor().rootPanel()->currentPopup(), static_cast<AWindow*>(input->midiWindow()));
}

}  // namespace trelmon
