// The counter program velmora_wp. Run with "--vitale-worker" anywhere on its command line, it is the Vitale card
// worker of another copy and does nothing else.
#include "app/process_start.h"
#include "identity/vitale/worker.h"

int main(int argc, char** argv)
{
    if (velmora::identity::vitale::is_worker_command_line(argc, argv)) {
        return velmora::app::run_card_worker();
    }
    return velmora::app::run_counter_program(argc, argv);
}
