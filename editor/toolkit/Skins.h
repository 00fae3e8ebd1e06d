// The look records of the bitmap widgets: which bitmaps a widget draws and how large it is. The
// editor's GuiInterface builds tables of them once and every widget keeps a pointer to its record;
// no widget owns a record or its bitmaps (the bitmaps belong to the process-wide cache).
#pragma once

namespace trelmon {

class CBitmap;

struct SliderSkin {
    SliderSkin() = default;
    // Sets green as the transparent colour of the handle and shadow bitmaps.
    SliderSkin(CBitmap* track, CBitmap* handle, int width, int height, int handleWidth, int handleHeight, int reservedA,
               int reservedB, int travel, int steps, CBitmap* shadow);

    CBitmap* track = nullptr;
    CBitmap* handle = nullptr;
    CBitmap* shadow = nullptr;  // drawn half-transparent under the handle
    int steps = 0;              // below 1: continuous
    int width = 0;
    int height = 0;
    int handleWidth = 0;
    int handleHeight = 0;
    int reservedA = 0;
    int reservedB = 0;
    int travel = 0;  // the handle's range of movement in pixels
    bool horizontal = false;
    int trackOffsetX = 0;
    bool clickStep = false;  // a click without drag moves one step

    bool isStepped() const { return steps >= 1; }
};

struct KnobSkin {
    KnobSkin() = default;
    // Sets green as the transparent colour of the filmstrip (when transparent) and the shadow.
    KnobSkin(CBitmap* filmstrip, int width, int height, int frames, bool transparent, CBitmap* shadow);

    CBitmap* filmstrip = nullptr;  // frames stacked vertically
    CBitmap* shadow = nullptr;
    int frameWidth = 0;
    int frameHeight = 0;
    int frames = 0;
    bool transparent = false;
    bool wrap = false;  // an angle drag may cross the gap at the bottom
    // Radians, clockwise on screen from straight below the centre.
    float angleMinimum = 0.5233333f;
    float angleMaximum = 5.7566667f;
    int centreX = 0;
    int centreY = 0;
    bool circularAllowed = true;
    bool reverse = false;
    bool clickStep = false;
    float defaultValue = 0.5f;
    int doubleClickMillis = 0;  // 0: no double-click reset
    bool springBack = false;
};

// Switches, kick buttons and lamps.
struct SwitchSkin {
    SwitchSkin() = default;
    // Sets green as the transparent colour of the filmstrip and the shadow.
    SwitchSkin(CBitmap* filmstrip, int width, int height, int frames, bool transparent, CBitmap* shadow);

    CBitmap* filmstrip = nullptr;
    CBitmap* shadow = nullptr;
    int frameWidth = 0;
    int frameHeight = 0;
    int frames = 0;
    bool transparent = false;
    bool reverse = false;
    int pickMode = 0;  // 0: a click moves to the next position; 1: the click's place chooses it
    bool extraFrame = false;  // a frame beyond the positions, shown while disabled
};

struct JackSkin {
    JackSkin() = default;
    JackSkin(CBitmap* bitmap, int width, int height, bool transparent);
    JackSkin(CBitmap* bitmap, int width, int height, bool transparent, int levelFrames);

    CBitmap* bitmap = nullptr;
    CBitmap* overlay = nullptr;
    int width = 0;
    int height = 0;
    bool transparent = false;
    int levelFrames = 0;
    bool flag = false;
};

struct ButtonSkin {
    ButtonSkin() = default;
    // Width -1: the bitmap's width; frame height -1: half the bitmap's height.
    ButtonSkin(CBitmap* states, int width, int frameHeight, CBitmap* shadow, CBitmap* disabled);

    CBitmap* states = nullptr;  // two frames, off above on
    CBitmap* shadow = nullptr;
    CBitmap* disabled = nullptr;
    int width = 0;
    int frameHeight = 0;
};

}  // namespace trelmon
