/*
 * Checks that cloud_address_script turns an http or https origin into one statement assigning
 * window.VENDALO_CLOUD_URL, and yields nullopt for other schemes, for a path or query, for quotes
 * and blanks, for an out-of-range port and for over-long input.
 */
#include "app/cloud_address.h"

#include <gtest/gtest.h>

namespace ruvedoro {
namespace {

TEST(CloudAddressScript, SetsTheAddressOfAnHttpOrigin) {
  for (const char* address :
       {"http://127.0.0.1:5190", "https://cloud.example.com/", "http://localhost"})
    EXPECT_EQ(cloud_address_script(address),
              "window.VENDALO_CLOUD_URL = '" + std::string(address) + "';");
}

TEST(CloudAddressScript, RefusesWhatIsNoHttpOrigin) {
  for (const char* address :
       {"", "javascript:alert(1)", "file:///etc/passwd", "ftp://host", "http://host/path",
        "http://host?x=1", "http://a';alert(1);'", "http://host:5180 x", "http://host:123456",
        "http://ho\"st", "http://host\n"})
    EXPECT_EQ(cloud_address_script(address), std::nullopt) << address;
  // A plain host of 300 letters, 307 characters in all, is still refused, so the length limit lies
  // below that.
  EXPECT_EQ(cloud_address_script("http://" + std::string(300, 'a')), std::nullopt);
}

}  // namespace
}  // namespace ruvedoro
