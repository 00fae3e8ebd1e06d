// The editor window: the root view container, bound to a child window of the host's window
// through a back-end (PlatformWindow.h). Views live in window coordinates. Everything is drawn
// into a window-sized image that the back-end shows; events are handled when the host idles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CDrawContext.h"
#include "CView.h"
#include "PlatformWindow.h"

namespace trelmon {

class AEffGUIEditor;

class CFrame : public CViewContainer {
public:
    // Opens the window in `systemWindow` (the host's window) with the size of the rectangle's
    // right and bottom edges; isOpen() tells whether that worked.
    CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor);
    ~CFrame() override;

    bool isOpen() const { return window_ && window_->isValid(); }
    // Takes the window off the host's window at once; the views stay until the frame goes, but
    // nothing draws any more and every tracking loop ends.
    void closeWindow();
    AEffGUIEditor* getEditor() const { return editor_; }
    void* getSystemWindow() const { return systemWindow_; }

    // The host's idle: every event that has arrived (none while the editor's tracking loop gives
    // the host its idle time), then the views that are dirty, then the changed area on the
    // screen. Never waits.
    void idle();
    // Draws one view now and shows it.
    void drawView(CView* view);
    // Draws everything again.
    void redrawAll();

    // The pointer in window coordinates, as the events so far left it.
    bool getCurrentMouseLocation(CPoint& where) const;
    // For tracking loops: waits a few milliseconds for pointer events, then answers the buttons
    // held (0 once the window is gone, so every loop ends).
    long getCurrentButtons();
    // The window's top left in the host's window.
    bool getPosition(int& x, int& y) const;
    // The frame's window on the screen.
    bool getScreenPosition(int& x, int& y) const;
    // Resizes the window, the image and the editor's rectangle.
    bool setSize(int width, int height);
    // Gives the host its idle time while a tracking loop runs.
    void doIdleStuff();

    // Option menus and in-place text through the back-end. A menu answers the entry chosen in
    // each of its levels down to the chosen one, nothing when it was dismissed.
    std::vector<int> popupMenu(const gui::MenuTree& menu, CPoint where);
    bool editText(std::string& text, const CRect& where);

    CDrawContext* windowContext() { return context_.get(); }
    gui::PlatformWindow* platformWindow() { return window_.get(); }

    bool removeView(CView* view, bool withForget = true) override;

private:
    void handle(const gui::GuiEvent& event);
    void present(const CRect& area);

    AEffGUIEditor* editor_;
    void* systemWindow_;
    std::unique_ptr<gui::PlatformWindow> window_;
    std::unique_ptr<COffscreenContext> context_;
};

}  // namespace trelmon
