// Texts of the compiler's 8-bit interfaces as the window shows them.
//
// File names travel as UTF-8 (the file system's bytes); the other 8-bit texts of the compiler
// and the settings files of earlier builds are Latin-1. A text that is valid UTF-8 is read as
// UTF-8, any other as Latin-1: pure ASCII is the same either way, and Latin-1 letters beyond
// ASCII almost never form valid UTF-8 sequences.
#pragma once

#include <QString>

#include <string_view>

namespace gui {

QString DecodeText(std::string_view bytes);

} // namespace gui
