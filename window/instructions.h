#pragma once

#include <string_view>

namespace fnu {

// What the editor shows at start-up; Save File right away writes it to the
// default file name, as its last lines say. The 13th line ends in a space.
inline constexpr std::string_view kInstructions =
    "CNC File Numeration Utility for unnumerated NC files\r\n"
    "\r\n"
    "Type the complete path and filename in the field.\r\n"
    "If you wish to change the line on which the numeration\r\n"
    "begins, use a \"0\" or a negative value.\r\n"
    "\r\n"
    "Once you accept the file numeration, that's it!\r\n"
    "\r\n"
    "There is no undo!\r\n"
    "\r\n"
    "You can use standard Windows keyboard shortcuts\r\n"
    "to edit the file on the fly. Click on the save button\r\n"
    "to save the edited file. \r\n"
    "\r\n"
    "Ctrl-C............Copy\r\n"
    "Ctrl-X............Cut\r\n"
    "Ctrl-V............Paste\r\n"
    "\r\n"
    "Click on the save button to save these\r\n"
    "instructions as CNC.TXT\r\n"
    "Not bad for a Freebie!!\r\n";

}  // namespace fnu
