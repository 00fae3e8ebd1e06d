// The panel that carries the patch cords: its widgets are painted into an image of their own, and
// the cords are drawn over a copy of it, so moving cords never repaint a widget. It selects and
// deletes cords, swings them when the window or the scroll moves, and drops to plain strokes when
// drawing cannot keep up.
#pragma once

#include <cstdint>
#include <memory>

#include "APanel.h"
#include "CableSetView.h"

namespace trelmon {

class CableConnectionManager;
class COffscreenContext;

class ACablePanel : public APanel {
public:
    static constexpr int kVanishingX = 500;
    static constexpr int kVanishingY = 300;
    static constexpr double kProjectionFactor = 0.001;
    // A window or scroll movement swings the cords by a quarter of it, at most this far either way.
    static constexpr int kMaxSwing = 4;

    ACablePanel(InstrumentInterface* instrument, GuiInterface* gui, CableConnectionManager* connections);
    ~ACablePanel() override;

    void onIdle() override;
    bool onMouseMove(int x, int y) override;
    bool onMouseDrag(int x, int y) override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onKeyDown(const VstKeyCode& key) override;
    bool isPainted() const override;
    void onWindowPosition(int x, int y) override;
    void paint(CDrawContext* context, int x, int y) override;
    void paintClipped(CDrawContext* context, int x, int y, const CRect& clip) override;
    void paintIfDirty(CDrawContext* context, int x, int y, CRect& out) override;

    CableCord* cordAt(int x, int y) const { return cords_.cordAt(x, y); }
    // On: the cords give way to the pointer (the toolbar's magnet off).
    void setCordMagnet(bool pointerPush) { cords_.setPointerPush(pointerPush); }
    CableSetView& cords() { return cords_; }
    CableConnectionManager* connectionManager() const { return connections_; }
    bool drawsQuality() const { return cords_.params().quality; }

private:
    void ensureLayer();
    void drawCords(CDrawContext* context, int x, int y, const CRect& clip);
    void probeFrameRate();

    CableSetView cords_;
    CableConnectionManager* connections_;
    std::unique_ptr<COffscreenContext> layer_;
    CPoint lastWindowPosition_{-1, -1};
    bool windowPositionKnown_ = false;
    int probeFrames_ = -1;
    std::int64_t probeStart_ = 0;
};

}  // namespace trelmon
