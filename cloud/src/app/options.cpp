/*
 * Turns the command line into Options and fails with std::invalid_argument, whose text is either
 * the usage or a specific complaint. Flags are read left to right, and a flag that takes a value
 * consumes the argument after it. Repeating a flag overwrites the earlier value, except
 * --cors-origin, whose values accumulate. --data is the only required flag, and the password hash
 * cost is checked against libsodium's minimums only after every flag has been read.
 */
#include "app/options.h"

#include <sodium.h>

#include <stdexcept>

namespace pelor {
namespace {

const char* const kUsage =
    "usage: pelor-cloud --data DIR [--database postgresql://...] [--listen HOST:PORT] [--web DIR] "
    "[--demo [--demo-password "
    "PASSWORD]] "
    "[--cors-origin ORIGIN]... [--sms-test-code CODE] [--dev] "
    "[--pwhash-ops N --pwhash-mem BYTES] [--storage-quota-mb N] [--upload-mb-per-minute N]";

void parseListen(const std::string& text, Options& options) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw std::invalid_argument(kUsage);
  options.site.host = text.substr(0, colon);
  std::size_t used = 0;
  int port = std::stoi(text.substr(colon + 1), &used);
  // `used` must cover the whole port text: "8080x" parses 4 of its 5 characters and is refused
  // instead of being read as 8080.
  if (used != text.size() - colon - 1 || port < 0 || port > 65535)
    throw std::invalid_argument("bad port in --listen");
  options.site.port = port;
}

// A positive whole number of MiB, as bytes.
std::uint64_t mebibytes(const std::string& option, const std::string& text) {
  // `used` stays 0 when stoull throws, so the check below refuses non-numeric text without a
  // separate error path.
  std::size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &used);
  } catch (const std::exception&) {
  }
  // The cap of 1 << 20 MiB is 1 TiB. "512" passes and becomes 512 * kMiB bytes, while "0", "" and
  // "12MB" are refused.
  if (used != text.size() || value == 0 || value > (1ULL << 20))  // up to 1 TB
    throw std::invalid_argument(option + " needs a positive number of MB");
  return value * files::StorageLimits::kMiB;
}

}  // namespace

Options parseOptions(int argc, char** argv) {
  Options options;
  bool haveData = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances `i` past the value it returns, so a flag's value is never read again as a flag. A
    // value-taking flag at the end of the line fails here instead of reading past argv.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value\n" + kUsage);
      return argv[++i];
    };
    if (arg == "--data") {
      options.dataDir = value();
      haveData = true;
    } else if (arg == "--database") {
      options.database = value();
    } else if (arg == "--listen") {
      parseListen(value(), options);
    } else if (arg == "--web") {
      options.site.webDir = value();
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--demo-password") {
      options.demoPassword = value();
    } else if (arg == "--dev") {
      options.site.dev = true;
    } else if (arg == "--cors-origin") {
      options.site.corsOrigins.push_back(value());
    } else if (arg == "--sms-test-code") {
      options.smsTestCode = value();
    } else if (arg == "--pwhash-ops") {
      options.hashCost.opsLimit = std::stoull(value());
    } else if (arg == "--pwhash-mem") {
      options.hashCost.memLimit = std::stoull(value());
    } else if (arg == "--storage-quota-mb") {
      options.storage.quotaBytes = mebibytes(arg, value());
    } else if (arg == "--upload-mb-per-minute") {
      options.storage.bytesPerMinute = mebibytes(arg, value());
    } else {
      throw std::invalid_argument("unknown option " + arg + "\n" + kUsage);
    }
  }
  // Checked only after the loop, so --data may appear anywhere on the line.
  if (!haveData) throw std::invalid_argument(kUsage);
  // Compared only after every flag is read, so the check applies to the final ops and memory pair,
  // whichever order the two flags came in.
  if (options.hashCost.opsLimit < crypto_pwhash_OPSLIMIT_MIN ||
      options.hashCost.memLimit < crypto_pwhash_MEMLIMIT_MIN)
    throw std::invalid_argument("password hash cost below the library minimum");
  return options;
}

}  // namespace pelor
