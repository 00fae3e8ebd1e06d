// The editor's model of the jacks and of the cords between them. A cord is nothing but the value
// of its input's cable parameter, so the manager stores no connection: it turns drags and menu
// choices into parameter writes and redraws the cords from the parameters, whoever changed them
// (the editor, a preset, a chunk or the host). GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AParameterReceptor.h"
#include "CControls.h"
#include "CView.h"
#include "GuiGeometry.h"

namespace trelmon {

class ACable;
class ACableInput;
class ACableOutput;
class CableCord;
class CableSetView;
class GuiInterface;
class InstrumentInterface;

// An option menu whose entries carry integer tags (the output or input an entry connects).
class CableMenu : public COptionMenu {
public:
    CableMenu(long tag, CControlListener* listener);
    // The tag goes to the entry just added, so entries with the same text keep their own tags.
    void addEntryWithTag(const std::string& text, int tag);
    int tagAt(int index) const;
    void clear();

private:
    std::vector<int> tags_;
};

class CableConnectionManager : public CControlListener, public AParameterReceptor {
public:
    // Menu tags.
    static constexpr long kOutputMenuTag = -1000;
    static constexpr long kInputMenuTag = -999;
    static constexpr long kOutputEntryTag = -997;  // an output in an input's Connect menu
    static constexpr long kInputEntryTag = -998;   // an input in an output's Connect menu
    static constexpr long kMenuJackInputMenuTag = -996;
    static constexpr long kMenuOnlyInputMenuTag = -994;
    static constexpr long kConnectMenuTag = -1;
    // Entries of the input and output menus after "Connect".
    static constexpr int kRemoveEntry = 2;
    static constexpr int kBypassEntry = 3;
    static constexpr std::int64_t kRebuildIntervalMs = 500;

    CableConnectionManager(InstrumentInterface* instrument, GuiInterface* gui);
    ~CableConnectionManager() override;
    CableConnectionManager(const CableConnectionManager&) = delete;
    CableConnectionManager& operator=(const CableConnectionManager&) = delete;

    // Jacks register while their panels are built; the registry only refers to them.
    void registerInput(ACableInput* input, std::string module);
    void registerOutput(ACableOutput* output, std::string module);

    // The enabled jack under a point of the root panel, or none.
    ACableInput* inputAt(int x, int y) const;
    ACableOutput* outputAt(int x, int y) const;
    ACableInput* inputJack(int parameterId) const;
    ACableOutput* outputJack(int outputId) const;
    // The input's cable value as a whole number: its output, -1 (pre-wired) or -2 (none); a value
    // that is not a number counts as -2, and any other saturates.
    int connectionOf(int inputId) const;
    // The first cord input, in id order, patched to the output; -1 when none.
    int findInputConnectedTo(int outputId) const;

    // Cord drags, with points in root coordinates.
    void beginDragFromOutput(ACableOutput* output, int x, int y);
    void beginDragFromInput(ACableInput* input, int x, int y);
    void moveDrag(int x, int y);
    void drop(int x, int y);
    bool isDragging() const { return dragging_; }
    CableCord* dragCord() const { return dragCord_; }

    // The jack menus: connect, remove, bypass, and what the jack is connected to.
    void openInputMenu(ACableInput* input);
    void openOutputMenu(ACableOutput* output);
    void valueChanged(CDrawContext* context, CControl* control) override;
    CableMenu* inputMenu() const { return inputMenus_[0].get(); }
    CableMenu* outputMenu() const { return outputMenu_.get(); }

    // Every editor idle pass: the cords follow the parameters, at most twice a second (and on the
    // next pass after a drag began or ended).
    void idle(std::int64_t now, CableSetView& view);
    void rebuildCables(CableSetView& view);

    void parameterChanged(int, float) override {}

private:
    struct Registry {
        std::map<int, ACableInput*> inputs;
        std::map<int, ACableOutput*> outputs;
        std::map<std::string, std::vector<ACableInput*>> inputsByModule;
        std::map<std::string, std::vector<ACableOutput*>> outputsByModule;
    };
    static int kindIndex(int bit);
    void setParameter(int id, float value);
    void highlightInputs(bool on);
    void highlightOutputs(bool on);
    void setAutoScroll(bool on);
    void endMenu();
    CableMenu* inputMenuFor(ACableInput* input);
    void buildInputConnectMenu();
    void buildOutputConnectMenu();
    void showMenu(CableMenu* menu, ACable* jack);
    std::string describeOutput(int outputId) const;
    std::string describeInput(const ACableInput* input) const;

    InstrumentInterface* instrument_;
    GuiInterface* gui_;
    // Kinds 1, 2 and 4 (bits of the jacks' connection kind).
    std::array<Registry, 3> registry_;

    bool dragging_ = false;
    ACableInput* dragInput_ = nullptr;
    ACableOutput* dragOutput_ = nullptr;
    CPoint dragStart_;
    CPoint dragPoint_;
    CableCord* dragCord_ = nullptr;

    std::int64_t lastRebuild_ = 0;
    bool rebuildSoon_ = false;
    // Inputs whose output has no jack, by the output last reported: each is reported once.
    std::map<int, int> reportedUnknown_;

    struct MenuRelease {
        void operator()(COptionMenu* menu) const;
    };
    using MenuPtr = std::unique_ptr<CableMenu, MenuRelease>;
    MenuPtr outputMenu_;
    std::array<MenuPtr, 3> inputMenus_;
    MenuPtr inputConnectMenu_;
    MenuPtr outputConnectMenu_;
    std::vector<MenuPtr> inputModuleMenus_;
    std::vector<MenuPtr> outputModuleMenus_;
    ACable* menuJack_ = nullptr;
    int menuInputId_ = -1;
    int menuOutputId_ = -1;
};

// The connection manager the editor makes at open.
class TrelmonConnectionManager : public CableConnectionManager {
public:
    using CableConnectionManager::CableConnectionManager;
};

}  // namespace trelmon
