// An object shared with a thread nobody waits for: wherever its last share goes, it is destroyed on its owner's
// thread, or, past the owner's bound, never.
#include "core/returned_to_owner.h"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "core/threads.h"
#include "support/release_witness.h"

namespace velmora::core {
namespace returned_to_owner_test {

using velmora::testing::Released;
using velmora::testing::ReleaseWitness;

// The object: it only reports where it goes.
struct Shared {
    explicit Shared(std::shared_ptr<Released> released) : witness(ReleaseWitness::reporting_to(std::move(released))) { }
    std::shared_ptr<const ReleaseWitness> witness;
};

TEST(ReturnedToOwner, TheObjectGoesOnTheOwnersThreadWhicheverShareGoesLastOrIsLeftPastTheBound)
{
    enum class Holder { none, lets_go_first, still_holding };
    struct Case {
        const char* name;
        Holder holder;
        double bound_seconds;
        bool destroyed;
    };
    const Case cases[] = {
        {"the owner's share last", Holder::none, 0.0, true},
        {"a thread's share last, after the owner's", Holder::lets_go_first, 30.0, true},
        {"a thread's share held past the bound", Holder::still_holding, 0.0, false},
    };
    for (const Case& test : cases) {
        const auto released = std::make_shared<Released>();
        ReturnedToOwner<Shared> owner;
        std::shared_ptr<Shared> owners = owner.share(std::make_unique<Shared>(released));
        const auto let_go = std::make_shared<Event>();
        if (test.holder != Holder::none) {
            // Nobody waits for it; once its owner has given up, it keeps the object it lets go of last.
            run_detached("holder", [share = owners, let_go] { let_go->wait(); });
        }

        owners.reset();
        if (test.holder == Holder::lets_go_first) {
            let_go->set();
        }
        EXPECT_EQ(owner.destroy_within(test.bound_seconds), test.destroyed) << test.name;
        EXPECT_EQ(released->event.is_set(), test.destroyed) << test.name;
        if (test.destroyed) {
            EXPECT_EQ(released->on, std::this_thread::get_id()) << test.name;
        }
        let_go->set();
    }
}

} // namespace returned_to_owner_test
} // namespace velmora::core
