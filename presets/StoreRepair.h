// Recognising the folders of the store during the self-repair.
#pragma once

#include <string_view>

// The number of a folder prefix<integer> (an optional '-' and digits, within the int range), or
// of a bare-number folder left by an interrupted renumbering. False for every other name.
bool parseStoreFolderName(std::string_view name, char prefix, int& number, bool& bare);
