// An indicator that polls the plug-in's lamp state on every idle pass. A lamp that lit stays lit
// for at least 100 ms after the last lit answer, so a short pulse is still seen.
#pragma once

#include <cstdint>

#include "AComponent.h"

namespace trelmon {

class InstrumentInterface;
struct SwitchSkin;

class ALamp : public AComponent {
public:
    static constexpr std::int64_t kMinimumLitMillis = 100;

    ALamp(SwitchSkin* skin, InstrumentInterface* instrument, int lampIndex);

    virtual void setSkin(SwitchSkin* skin);

    void paint(CDrawContext* context, int x, int y) override;
    void onIdle() override;

    int state() const { return state_; }
    int lampIndex() const { return lampIndex_; }

private:
    SwitchSkin* skin_;
    InstrumentInterface* instrument_;
    int lampIndex_;
    int state_ = 0;
    bool pendingDark_ = false;
    std::int64_t earliestDark_ = 0;
};

}  // namespace trelmon
