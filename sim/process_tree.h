#pragma once
// Whether a process is another's descendant, read from /proc: the simulation tells the counter's writes (its own and
// its children's) from those of the machine's other programs.
namespace velmora::sim {

// Whether `pid` is `ancestor` or one of its descendants, as /proc shows their parents now; false for a process that
// has ended.
bool descends_from(long pid, long ancestor);

} // namespace velmora::sim
