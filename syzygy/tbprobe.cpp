#include "syzygy/tbprobe.h"

// Placeholder until the tablebase reader lands: no tables, every probe fails.
int tb_largest_table = 0;

void tb_init(const std::string&) {}

int tb_query_wdl(Position&, ProbeState* state) {
  *state = ProbeFailed;
  return 0;
}

int tb_query_dtz(Position&, ProbeState* state) {
  *state = ProbeFailed;
  return 0;
}
