// Every cable parameter patches and unpatches its engine input: -1 gives the input's pre-wired
// source, -2 no connection, an output id that output.
#include <gtest/gtest.h>

#include "CablePatching.h"
#include "InProcessPlugin.h"
#include "ParameterTable.h"

namespace {

using namespace trelmon;

TEST(CablePatching, EveryCableParameterPatchesItsInput) {
    plugintest::InProcess<> plugin;
    // Every knob up to the external input's gain, so no cord is left out for an amount of 0.
    for (int id = 0; id <= ParamId::AmountExternalAudio; ++id) plugin->setParameter(id, 1.0f);
    int cables = 0;
    for (const ParameterInfo& row : kParameterTable) {
        if (row.kind != ParameterKind::Cable) continue;
        // The envelope triggers and the switch's clock follow routing switches of their own.
        if (row.id == ParamId::InTriggEnveloppeAdsr || row.id == ParamId::InTriggEnveloppeAll ||
            row.id == ParamId::InClkElectSwitch)
            continue;
        const std::int32_t input = row.input;
        ++cables;
        plugin->setParameter(row.id, -2.0f);
        EXPECT_EQ(plugin->engine().connectedOutput(input), kNoCable) << row.key;
        plugin->setParameter(row.id, -1.0f);
        EXPECT_EQ(plugin->engine().connectedOutput(input), DefaultCableTable[static_cast<std::size_t>(input)]) << row.key;
        plugin->setParameter(row.id, static_cast<float>(OUTPUT_NOISE));
        EXPECT_EQ(plugin->engine().connectedOutput(input), OUTPUT_NOISE) << row.key;
        plugin->setParameter(row.id, -1.0f);
    }
    EXPECT_EQ(cables, 73 - 3);
}

}  // namespace
