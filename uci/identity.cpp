/*
 * Builds its texts as plain strings and prints nothing itself, so the caller decides where they
 * go.
 */
#include "uci/identity.h"

#include "platform/system_info.h"

namespace {

constexpr const char* AuthorCredit = "the Tolmarin developers\n";

}  // namespace

std::string engine_identity(bool for_uci) {
  std::string text = std::string("Tolmarin ") + EditionName + "  ";
  text += for_uci ? "\nid author " : " by ";
  text += AuthorCredit;
  if (!for_uci) text += "\n";
  return text;
}

std::string system_report() {
  // Memory counts in units of 1000000 bytes, rounded down: 17179869184 bytes (16 GiB) shows as
  // 17179MB.
  return "\nCPU name : " + processor_name() +
         "\nLogical processor(s) found : " + std::to_string(logical_processor_count()) +
         "\nInstalled memory (RAM) : " + std::to_string(installed_memory_bytes() / 1000000) +
         "MB\n\n";
}

std::string processor_line() {
  return "\nNuma node processor : " + std::to_string(hardware_thread_count()) + "\n\n\n";
}
