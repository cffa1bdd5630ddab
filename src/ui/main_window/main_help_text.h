#pragma once

#include <string>

namespace vesk::ui {

// The text behind the header's "疑点说明": what operators ask about most, as engine text
// (GBK, lines ended by CR LF).
std::string mainHelpText();

} // namespace vesk::ui
