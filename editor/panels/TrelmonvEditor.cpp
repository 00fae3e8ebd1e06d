#include "TrelmonvEditor.h"

#include <algorithm>
#include <cmath>

#include "AFrame.h"
#include "AudioEffectX.h"
#include "BitmapCache.h"
#include "CBitmap.h"
#include "CFrame.h"
#include "CableConnectionManager.h"
#include "EditorClock.h"
#include "EditorHost.h"
#include "SkinResources.h"
#include "TrelmonGuiInterface.h"
#include "TrelmonInterface.h"
#include "TrelmonPanel.h"

namespace trelmon {

namespace {
BitmapResource compiledSkin(int resourceId) {
    const std::span<const unsigned char> png = trelmon::skins::skinBitmapPng(resourceId);
    return {png.data(), png.size()};
}

// The editor origin a plug-in reports is kept within a window's reach, so every rectangle fits
// the host's 16-bit editor rectangle.
constexpr int kOriginLimit = 4096;
}  // namespace

TrelmonvEditor::TrelmonvEditor(AudioEffectX* effect, trelmon::EditorHost* host) : AEffGUIEditor(effect), host_(host) {
    if (effect) effect->setEditor(this);
    // Settings from outside are made safe here: a height outside 400 to 1093 or a page outside
    // 0 to 2 would give a window the panel cannot fill.
    std::uint32_t value = 0;
    if (host_ && host_->readEditorSetting(trelmon::EditorSetting::Height, value))
        customHeight_ = static_cast<int>(std::clamp<std::uint32_t>(value, kMinimumCustomHeight, kMaximumCustomHeight));
    if (host_ && host_->readEditorSetting(trelmon::EditorSetting::Page, value))
        viewMode_ = static_cast<int>(std::min<std::uint32_t>(value, kViewModeCount - 1));
    height_ = viewMode_ == 2 ? customHeight_ : kDefaultEditorHeight;
    if (host_ && host_->isHostFXpansion()) {
        savedHeight_ = height_;
        height_ = kFXpansionOpenHeight;
    }
    setEditorRect(height_);
    // The bitmaps come from the skins compiled into this library, unless a provider (a test's,
    // a tool's) is already in place.
    if (!bitmapResourceProvider()) setBitmapResourceProvider(&compiledSkin);
    BitmapCache::addUser();
}

TrelmonvEditor::~TrelmonvEditor() {
    // A host may destroy an open editor. The plug-in object is then being destroyed too, so the
    // window goes without a word to it (no settings are written).
    destroy(takeWindowObjects());
    for (const WindowObjects& objects : closedWindows_) destroy(objects);
    closedWindows_.clear();
    BitmapCache::removeUser();
}

void TrelmonvEditor::setEditorRect(int height) {
    rect.top = 0;
    rect.left = 0;
    rect.right = kEditorWidth;
    rect.bottom = static_cast<std::int16_t>(height + (host_ && host_->isHostImageLine() ? kImageLineOffset : 0));
}

bool TrelmonvEditor::onGuiThread() const {
    return guiThread_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool TrelmonvEditor::open(void* parentWindow) {
    if (frame || !parentWindow) return frame != nullptr;
    const HandlerScope scope(*this);
    guiThread_.store(std::this_thread::get_id(), std::memory_order_release);
    if (!interface_ && host_) interface_ = new TrelmonInterface(*host_);
    if (!gui_) gui_ = new TrelmonGuiInterface();
    if (!connections_) connections_ = new TrelmonConnectionManager(interface_, gui_);
    if (interface_) {
        interface_->setGuiInterface(gui_);
        interface_->setConnectionManager(connections_);
    }
    gui_->setInstrumentInterface(interface_);
    systemWindow_ = parentWindow;

    int x = 0, y = 0;
    if (host_) host_->getEditorOrigin(x, y);
    x = std::clamp(x, 0, kOriginLimit);
    y = std::clamp(y, 0, kOriginLimit);
    if (host_ && host_->isHostImageLine()) y = kImageLineOffset;
    height_ = viewMode_ == 2 ? customHeight_ : kDefaultEditorHeight;
    const bool fxpansion = host_ && host_->isHostFXpansion();
    if (fxpansion) {
        savedHeight_ = height_;
        height_ = kFXpansionOpenHeight;
    }
    setEditorRect(height_);

    frame = new CFrame(CRect(x, y, x + kEditorWidth, y + height_), parentWindow, this);
    if (!frame->isOpen()) {
        // An unusable parent: nothing opens and nothing is left behind.
        frame->forget();
        frame = nullptr;
        systemWindow_ = nullptr;
        releaseAdaptors();
        return false;
    }
    // A window opened in the host's answer to a call that closed the one before is this
    // editor's from now on, while the closed one waits to be taken down.
    closing_.store(false, std::memory_order_release);
    buildEditorViews(x, y);
    if (frameView_) frame->addView(frameView_);
    if (toolbar_) frame->addView(toolbar_);
    // Changes made before the window opened are what the preset already is: they reach the new
    // widgets now, and the toolbar opens without the modified mark.
    deliverPending();
    if (toolbar_) toolbar_->clearModifiedMark();

    std::uint32_t skin = 0;
    if (!host_ || !host_->readEditorSetting(trelmon::EditorSetting::Skin, skin) || skin >= kSkinCount) skin = 0;
    setParameter(kCommandSkin, static_cast<float>(skin));

    if (fxpansion) {
        height_ = savedHeight_;
        pendingResize_ = true;
    }
    frame->redrawAll();
    return true;
}

void TrelmonvEditor::buildEditorViews(int x, int y) {
    if (frameView_) return;
    frameView_ = new AFrame(CRect(x, y + kToolbarHeight, x + kEditorWidth, y + height_), this, 0, frame);
    rootPanel_ = new TrelmonPanel(frameView_, interface_, gui_, connections_, viewMode_, customHeight_);
    rootPanel_->setBounds(0, 0, kEditorWidth, kRootPanelHeight);
    // The toolbar's strip is the top of bitmap 1000, whatever the skin.
    toolbar_ = new trelmon::TrelmonToolbar(CRect(x, y, x + kEditorWidth, y + kToolbarHeight), frame,
                                           BitmapCache::getBitmap(backgroundBitmapId(0)), interface_, gui_,
                                           toolbarRequests_, interface_ ? interface_->skinSetting() : 0);
}

void TrelmonvEditor::releaseAdaptors() {
    delete gui_;
    gui_ = nullptr;
    delete interface_;
    interface_ = nullptr;
    delete connections_;
    connections_ = nullptr;
}

void TrelmonvEditor::close() {
    const HandlerScope scope(*this);
    closing_.store(true, std::memory_order_release);
    if (rootPanel_) {
        customHeight_ = rootPanel_->customHeight();
        viewMode_ = rootPanel_->viewMode();
        if (host_) {
            host_->writeEditorSetting(trelmon::EditorSetting::Height, static_cast<std::uint32_t>(customHeight_));
            host_->writeEditorSetting(trelmon::EditorSetting::Page, static_cast<std::uint32_t>(std::clamp(viewMode_, 0, 2)));
        }
    }
    // The host may have destroyed its window already: the editor's window goes now, which ends
    // every tracking loop, and nothing draws from here on. The objects go once no handler of
    // the editor is under way any more, at the latest as this close returns.
    const WindowObjects objects = takeWindowObjects();
    if (objects.frame) objects.frame->closeWindow();
    closedWindows_.push_back(objects);
    systemWindow_ = nullptr;
    shownNotes_.fill(0);
}

void TrelmonvEditor::leaveHandler() {
    if (handlerDepth_ == 1) {
        // Still counted as under way: a close that the teardown's own calls to the host bring
        // about waits for this loop too.
        while (!closedWindows_.empty()) {
            const WindowObjects objects = closedWindows_.back();
            closedWindows_.pop_back();
            destroy(objects);
        }
        if (!frame) closing_.store(false, std::memory_order_release);
    }
    --handlerDepth_;
}

TrelmonvEditor::WindowObjects TrelmonvEditor::takeWindowObjects() {
    const WindowObjects objects{frame, frameView_, rootPanel_, toolbar_, interface_, gui_, connections_};
    frame = nullptr;
    frameView_ = nullptr;
    rootPanel_ = nullptr;
    toolbar_ = nullptr;
    interface_ = nullptr;
    gui_ = nullptr;
    connections_ = nullptr;
    return objects;
}

void TrelmonvEditor::destroy(const WindowObjects& objects) {
    CFrame* window = objects.frame;
    // The toolbar goes first, while the interfaces it unregisters from are still there.
    if (objects.toolbar) {
        if (window && window->isChild(objects.toolbar))
            window->removeView(objects.toolbar, true);
        else
            objects.toolbar->forget();
    }
    if (objects.frameView) {
        objects.frameView->detach();
        if (window && window->isChild(objects.frameView))
            window->removeView(objects.frameView, true);  // deletes the frame view and the component tree
        else
            delete objects.frameView;
    }
    delete objects.gui;
    delete objects.interface;
    delete objects.connections;
    if (window) window->forget();
}

int TrelmonvEditor::viewMode() const {
    return rootPanel_ ? rootPanel_->viewMode() : viewMode_;
}

int TrelmonvEditor::customHeight() const {
    return rootPanel_ ? rootPanel_->customHeight() : customHeight_;
}

void TrelmonvEditor::idle() {
    if (closing_.load(std::memory_order_acquire)) return;
    const HandlerScope scope(*this);
    guiThread_.store(std::this_thread::get_id(), std::memory_order_release);
    // Taken before the changes are handed on: the parameter changes of a load that MIDI made mark
    // the preset as modified, and the load's notice, which comes after them, clears that again.
    const bool presetReloaded = toolbarRequests_.presetReloaded.exchange(false, std::memory_order_acq_rel);
    deliverPending();
    deliverNotes();
    if (presetReloaded && toolbar_) toolbar_->clearModifiedMark();
    if (pendingResize_) {
        if (rootPanel_) rootPanel_->resizeEditor(height_);
        if (frameView_) frameView_->scrollTo(viewMode() == 1 ? kViewModes[1].scroll : kViewModes[0].scroll);
        pendingResize_ = false;
    }
    const std::int64_t now = currentTimeMillis();
    if (now - lastIdleTime_ <= kIdleIntervalMs) return;
    if (frameView_ && frame) {
        CPoint pointer;
        frame->getCurrentMouseLocation(pointer);
        // The window's place on the screen, so the cords swing when the host's window moves.
        int fx = 0, fy = 0;
        frame->getScreenPosition(fx, fy);
        frameView_->onWindowPosition(fx, fy);
        frameView_->hover(pointer.x, pointer.y);
    }
    if (toolbar_) toolbar_->onIdle();
    AEffGUIEditor::idle();
    if (host_) host_->idle();
    if (reloadCountdown_-- < 0) {
        if (host_) host_->reloadPresetTreeIfModified();
        reloadCountdown_ = kReloadCheckInterval;
    }
    lastIdleTime_ = now;
}

bool TrelmonvEditor::onKeyDown(VstKeyCode& key) {
    if (closing_.load(std::memory_order_acquire) || !frameView_) return false;
    const HandlerScope scope(*this);
    return frameView_->keyDown(key);
}

bool TrelmonvEditor::onKeyUp(VstKeyCode& key) {
    if (closing_.load(std::memory_order_acquire)) return false;
    const HandlerScope scope(*this);
    return AEffGUIEditor::onKeyUp(key);
}

bool TrelmonvEditor::onWheel(float distance) {
    if (closing_.load(std::memory_order_acquire)) return false;
    const HandlerScope scope(*this);
    return AEffGUIEditor::onWheel(distance);
}

void TrelmonvEditor::setParameter(int id, float value) {
    lastParameterValue_.store(value, std::memory_order_relaxed);
    lastParameterId_.store(id, std::memory_order_relaxed);
    parameterChanges_.fetch_add(1, std::memory_order_relaxed);
    if (onGuiThread()) {
        // A value that waits from another thread is older than this one.
        if (id >= 0 && id < kDeferredIds) deferredFlags_[static_cast<std::size_t>(id)].store(false, std::memory_order_release);
        if (closing_.load(std::memory_order_acquire)) return;
        const HandlerScope scope(*this);
        deliver(id, value);
        return;
    }
    if (id >= 0 && id < kDeferredIds) {
        deferredValues_[static_cast<std::size_t>(id)].store(value, std::memory_order_relaxed);
        deferredFlags_[static_cast<std::size_t>(id)].store(true, std::memory_order_release);
        anyDeferred_.store(true, std::memory_order_release);
    }
    // Before any window opened there is no GUI thread yet: the skin setting is written at once.
    if (id == kCommandSkin && guiThread_.load(std::memory_order_acquire) == std::thread::id()) writeSkin(value);
}

void TrelmonvEditor::deliver(int id, float value) {
    if (gui_) {
        if (id < 100000)
            gui_->parameterChanged(id, value);
        else
            gui_->setHighlight(id - 100000, value);
    }
    if (id == kCommandSkin) writeSkin(value);
}

void TrelmonvEditor::writeSkin(float value) {
    // Truncated, and only a skin that exists is kept; anything else is stored as skin 0.
    const std::uint32_t skin = value >= 0.0f && value < static_cast<float>(kSkinCount) ? static_cast<std::uint32_t>(value) : 0;
    if (host_) host_->writeEditorSetting(trelmon::EditorSetting::Skin, skin);
}

void TrelmonvEditor::deliverPending() {
    if (!anyDeferred_.exchange(false, std::memory_order_acq_rel)) return;
    for (int id = 0; id < kDeferredIds; ++id) {
        const auto slot = static_cast<std::size_t>(id);
        if (!deferredFlags_[slot].exchange(false, std::memory_order_acq_rel)) continue;
        deliver(id, deferredValues_[slot].load(std::memory_order_relaxed));
    }
}

void TrelmonvEditor::deliverNotes() {
    if (!gui_) return;
    for (int note = 0; note < static_cast<int>(shownNotes_.size()); ++note) {
        const std::uint8_t lit = isNoteLit(note) ? 1 : 0;
        auto& shown = shownNotes_[static_cast<std::size_t>(note)];
        if (lit == shown) continue;
        shown = lit;
        if (lit)
            gui_->displayNoteOn(note);
        else
            gui_->displayNoteOff(note);
    }
}

void TrelmonvEditor::displayNoteOn(int note) {
    if (note >= 0 && note < 128) litNotes_[static_cast<std::size_t>(note)].store(1, std::memory_order_relaxed);
}

void TrelmonvEditor::displayNoteOff(int note) {
    if (note >= 0 && note < 128) {
        litNotes_[static_cast<std::size_t>(note)].store(0, std::memory_order_relaxed);
    } else if (note < 0) {
        for (auto& lit : litNotes_) lit.store(0, std::memory_order_relaxed);
    }
}

bool TrelmonvEditor::isNoteLit(int note) const {
    return note >= 0 && note < 128 && litNotes_[static_cast<std::size_t>(note)].load(std::memory_order_relaxed) != 0;
}

void TrelmonvEditor::refreshPresetDisplay() {
    presetRefreshes_.fetch_add(1, std::memory_order_relaxed);
    toolbarRequests_.presetReloaded.store(true, std::memory_order_release);
}

void TrelmonvEditor::setMidiChannel(int channel) {
    midiChannel_.store(channel, std::memory_order_relaxed);
}

}  // namespace trelmon
