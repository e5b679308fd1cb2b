// Binding search and table-clearing threads to NUMA nodes on large machines
// ("Threads" above 8); best effort, nothing happens without topology data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cpu_topology.h"

// Whether a pool of count search threads (and the table's clearing workers,
// one per search thread) binds its threads: only on machines with many.
inline bool binds_threads(uint64_t count) { return count > 8; }

// Search threads, at the start of their idle loop; prints "Bind thread ...".
void bind_search_thread(uint64_t index);
// Table-clearing workers, before they zero their share; silent.
void bind_clear_thread(uint64_t index);

// Entry i is the node of the thread with index i; threads beyond the end
// stay unbound.
using NodeList = std::vector<uint32_t>;

// One thread per physical core, node by node, then the remaining hardware
// threads in turn over the nodes; empty without nodes.
NodeList build_node_list(int cores, int nodes, int logical);

// The lists of the two binders: search threads count every hardware thread
// of a core, clearing workers count two for a core with more than one.
NodeList search_node_list(const CpuLayout& layout);
NodeList clear_node_list(const CpuLayout& layout);

// The node of a clearing worker from the layout read now, or -1 for none.
int best_node(uint64_t index);
int best_node(uint64_t index, const std::string& topology_root);

// Binds the calling thread to the node of the list entry and prints the
// result line under the console lock; prints nothing when the index is beyond
// the list or the node has no processors.
void bind_listed_thread(uint64_t index, const NodeList& list, const CpuLayout& layout);
