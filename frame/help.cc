// SPDX-License-Identifier: MIT
#include "frame/help.h"

#include "platform/console.h"

void HELP() {
  for (const std::string_view line : HELPTEXT) {
    WRITELINE(line);
  }
  ENDPROGRAM(1);
}
