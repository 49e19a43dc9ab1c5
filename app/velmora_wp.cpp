// The counter program velmora_wp. Run with "--vitale-worker" anywhere on its command line, it is the Vitale card
// worker of another copy and does nothing else. Either way it ends through core::end_process: one-shot threads
// may still wait on a server when the program's objects are gone, and the exit handlers must not run under them.
#include "app/process_start.h"
#include "core/process_end.h"
#include "identity/vitale/worker.h"
#include "platform/library_search.h"

int main(int argc, char** argv)
{
    // Before anything loads a library: one planted in the current folder or on PATH is never loaded.
    static_cast<void>(velmora::platform::restrict_library_search());
    if (velmora::identity::vitale::is_worker_command_line(argc, argv)) {
        velmora::core::end_process(velmora::app::run_card_worker());
    }
    velmora::core::end_process(velmora::app::run_counter_program(argc, argv));
}
