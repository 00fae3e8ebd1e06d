/*
 * Answers key-to-id and id-to-key lookups over the parameter table.
 */
#include "ParameterTable.h"

namespace trelmon {

int parameterIdForKey(std::string_view key) {
    // Linear scan in row order; rows with a null key never match.
    for (const ParameterInfo& info : kParameterTable)
        if (info.key && key == info.key) return info.id;
    return -1;
}

const char* parameterKey(int id) {
    const ParameterInfo* info = parameterInfo(id);
    return info ? info->key : nullptr;
}

}  // namespace trelmon
