// The forms of her identity are matched in proportion to the text: a run of digits is judged by a look of bounded
// length around it, not by its whole hexadecimal word.
#include <string>

#include <gtest/gtest.h>

#include "sim/identity_forms.h"

namespace identity_forms_test {

TEST(IdentityForms, AHexadecimalWordOfMegabytesIsMatchedInProportionToItsSize)
{
    // Four megabytes of one hexadecimal word with a run of digits every other character: each run is judged at once,
    // where looking at the whole word for each would take hours. Her birth day's seconds since the epoch after it,
    // apart, are still her birth date.
    const velmora::sim::IdentityForms forms({.nom = "LEFEVRE", .prenom = "Marie", .dob = "23/09/1961"});
    std::string word;
    while (word.size() < (std::size_t {4} << 20U)) {
        word += "a1";
    }
    EXPECT_TRUE(forms.find(word).empty());
    EXPECT_FALSE(forms.find(word + " -261057600").empty());
}

} // namespace identity_forms_test
