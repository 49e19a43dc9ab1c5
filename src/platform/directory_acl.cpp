#include "platform/directory_acl.h"

#include <algorithm>

namespace velmora::platform {

std::vector<std::string> hardened_acl_sids(const std::string& current_account_sid)
{
    std::vector<std::string> sids;
    for (const std::string& sid : {std::string(LOCAL_SYSTEM_SID), std::string(ADMINISTRATORS_SID), current_account_sid}) {
        if (std::find(sids.begin(), sids.end(), sid) == sids.end()) {
            sids.push_back(sid);
        }
    }
    return sids;
}

} // namespace velmora::platform
