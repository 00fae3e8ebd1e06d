// An invisible clickable area that reports its id to a listener.
#pragma once

#include "AComponent.h"

namespace trelmon {

class AHitZoneListener {
public:
    virtual ~AHitZoneListener() = default;
    virtual void hitZoneClicked(int id) = 0;
};

class AHitZone : public AComponent {
public:
    AHitZone(int id, AHitZoneListener* listener) : zoneId_(id), listener_(listener) {}
    int zoneId() const { return zoneId_; }
    void paint(CDrawContext*, int, int) override {}
    bool onMouseDown(int /*x*/, int /*y*/, long /*buttons*/) override {
        if (listener_) listener_->hitZoneClicked(zoneId_);
        return true;
    }

private:
    int zoneId_;
    AHitZoneListener* listener_;
};

}  // namespace trelmon
