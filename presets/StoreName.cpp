#include "StoreName.h"

bool isValidStoreWord(std::string_view word) {
    if (word.empty() || word.size() > kMaxNameLength) return false;
    for (unsigned char c : word)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool isValidStoreName(std::string_view name) {
    if (!isValidStoreWord(name)) return false;
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}
