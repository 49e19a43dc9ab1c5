#include "core/health_data_url.h"

#include <gtest/gtest.h>

namespace velmora::core {
namespace {

TEST(HdsUrlAllowed, HttpsOrLoopbackOnly)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : {Case{"https://hds.example.fr/api/v1/x/", true}, Case{"http://127.0.0.1:8443/x", true},
                          Case{"http://LOCALHOST:80/x", true}, Case{"http://[::1]:9000/x", true},
                          Case{"http://hds.example.fr/x", false}, Case{"http://127.0.0.2/x", false},
                          Case{"ftp://127.0.0.1/x", false}, Case{"hds.example.fr/x", false}, Case{"", false}}) {
        EXPECT_EQ(hds_url_allowed(c.url), c.allowed) << c.url;
    }
}

} // namespace
} // namespace velmora::core
