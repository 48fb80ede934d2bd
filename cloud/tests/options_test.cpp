/*
 * Runs parseOptions on argument lists built by hand. It checks the defaults when only --data is
 * given, the effect of every flag, and a set of command lines that must throw
 * std::invalid_argument.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace {

pelor::Options parse(std::vector<std::string> args) {
  // parseOptions expects argv[0] to be the program name, so one is put in front of the test's
  // arguments.
  args.insert(args.begin(), "pelor-cloud");
  std::vector<char*> argv;
  // argv points into the strings of `args`, which stay alive until parseOptions has returned.
  for (auto& a : args) argv.push_back(a.data());
  return pelor::parseOptions(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(Options, DefaultsAndEveryFlag) {
  auto defaults = parse({"--data", "d"});
  EXPECT_EQ(defaults.site.host, "127.0.0.1");
  EXPECT_EQ(defaults.site.port, 5180);
  EXPECT_FALSE(defaults.smsTestCode);
  EXPECT_FALSE(defaults.site.dev);
  EXPECT_EQ(defaults.demoPassword, "vendalo2026");
  // The size flags are in MiB, so --storage-quota-mb 5 becomes 5 × 1024 × 1024 = 5242880 bytes.
  EXPECT_EQ(defaults.storage.quotaBytes, 1024u * 1024 * 1024);
  EXPECT_EQ(defaults.storage.bytesPerMinute, 100u * 1024 * 1024);

  auto all = parse({"--data",
                    "d",
                    "--listen",
                    "0.0.0.0:8080",
                    "--web",
                    "w",
                    "--demo",
                    "--dev",
                    "--cors-origin",
                    "http://a",
                    "--cors-origin",
                    "http://b",
                    "--sms-test-code",
                    "123456",
                    "--demo-password",
                    "Other1",
                    "--storage-quota-mb",
                    "5",
                    "--upload-mb-per-minute",
                    "2"});
  EXPECT_EQ(all.site.host, "0.0.0.0");
  EXPECT_EQ(all.site.port, 8080);
  EXPECT_EQ(all.site.webDir, std::filesystem::path("w"));
  EXPECT_TRUE(all.demo && all.site.dev);
  // A repeated --cors-origin adds to the list in the order given.
  EXPECT_EQ(all.site.corsOrigins, (std::vector<std::string>{"http://a", "http://b"}));
  EXPECT_EQ(all.smsTestCode, "123456");
  EXPECT_EQ(all.demoPassword, "Other1");
  EXPECT_EQ(all.storage.quotaBytes, 5u * 1024 * 1024);
  EXPECT_EQ(all.storage.bytesPerMinute, 2u * 1024 * 1024);
}

TEST(Options, BadCommandLinesAreRefused) {
  // Refused here: an empty line, a missing --data or its value, a listen address with no port, a
  // port above 65535 or with trailing characters, an unknown flag, zero hash ops, a zero or
  // fractional quota, and an upload rate that is negative or too large.
  std::vector<std::vector<std::string>> bad = {
      {},
      {"--listen", "127.0.0.1:1"},
      {"--data"},
      {"--data", "d", "--listen", "nohost"},
      {"--data", "d", "--listen", "h:99999"},
      {"--data", "d", "--listen", "h:80x"},
      {"--data", "d", "--frobnicate"},
      {"--data", "d", "--pwhash-ops", "0"},
      {"--data", "d", "--storage-quota-mb", "0"},
      {"--data", "d", "--storage-quota-mb", "1.5"},
      {"--data", "d", "--upload-mb-per-minute", "-1"},
      {"--data", "d", "--upload-mb-per-minute", "99999999999"},
  };
  // Printing the argument count helps tell which case failed.
  for (const auto& args : bad) EXPECT_THROW(parse(args), std::invalid_argument) << args.size();
}
