/*
 * Splits argument text in one pass, toggling a quote state; e.g. a"b c"d gives one argument, ab
 * cd.
 */
#include "platform/os/process.h"

namespace platform {

std::vector<std::string> splitArguments(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  bool inQuotes = false, any = false;
  for (char c : text) {
    if (c == '"') {
      inQuotes = !inQuotes;
      // Setting any here is what makes "" yield an empty argument, while runs of blanks yield
      // none.
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cur);
  return out;
}

}  // namespace platform
