#pragma once
// What a benchmark's clients count per call: answers by kind and latencies, merged across
// clients and read as percentiles.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

struct Tally {
  std::vector<double> ms;
  long ok = 0, refused = 0, busy = 0, status5xx = 0, otherStatus = 0, lost = 0;
  std::map<std::string, long> reasons;  // business refusals by message, where they are kept
  void add(const Tally& other) {
    ms.insert(ms.end(), other.ms.begin(), other.ms.end());
    ok += other.ok;
    refused += other.refused;
    busy += other.busy;
    status5xx += other.status5xx;
    otherStatus += other.otherStatus;
    lost += other.lost;
    for (const auto& [message, n] : other.reasons) reasons[message] += n;
  }
  double percentile(double p) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))];
  }
};
