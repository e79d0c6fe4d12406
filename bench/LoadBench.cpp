// Loading documents from disk as a user does: LoadXMLFile against pugixml's load_file, each freeing its
// tree, in one process with the runs interleaved. Prints, per document, the median time and the median
// rise of the peak resident memory over the memory resident before the load, and our ratios to pugixml
// (speed: above 1 means we are faster; memory: below 1 means we use less).
//
// Usage: load_bench [REPETITIONS]     the documents are written to a temporary folder and removed after
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/BenchDocuments.h"
#include "trialdesk/platform/SysUtils.h"
#include "trialdesk/xml/xXML.h"

namespace {

// A value of /proc/self/status in bytes (the field is given in kB).
long StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1)) * 1024;
  return -1;
}

// Lets the resident peak start again from the memory resident now.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct Measurement {
  double Seconds = 0;
  long PeakRise = 0;  // bytes
};

Measurement Measure(const std::function<void()>& load) {
  malloc_trim(0);  // what an earlier run freed goes back to the system
  ResetPeak();
  const long before = StatusBytes("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  load();
  const auto stop = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(stop - start).count(), StatusBytes("VmHWM") - before};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void LoadOurs(const std::string& path) {
  const td::TxmlNodePtr root = td::LoadXMLFile(td::FileNameFromUtf8(path));
  if (!root || root->Count() == 0) throw std::runtime_error("no tree read from " + path);
}

void LoadPugixml(const std::string& path) {
  pugi::xml_document document;
  if (!document.load_file(path.c_str(), pugi::parse_default | pugi::parse_comments))
    throw std::runtime_error("pugixml cannot read " + path);
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("load_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::printf("%-16s %12s %12s %14s %14s %8s %8s\n", "document", "ours ms", "pugixml ms", "ours peak MB",
              "pugixml MB", "speed", "memory");
  int status = 0;
  try {
    for (const char* name : {"settings_50MB", "attributes_8MB"}) {
      const std::string path = (folder / (std::string(name) + ".xml")).string();
      {
        const std::string& text = bench::DocumentText(name);
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
      }
      LoadOurs(path);  // the file is in the page cache for every run
      LoadPugixml(path);
      std::vector<double> ourTimes, peerTimes, ourPeaks, peerPeaks;
      for (int i = 0; i < repetitions; ++i) {
        // Alternating which goes first, so that neither always follows the other's frees.
        for (int turn = 0; turn < 2; ++turn) {
          if ((turn == 0) == (i % 2 == 0)) {
            const Measurement m = Measure([&] { LoadOurs(path); });
            ourTimes.push_back(m.Seconds);
            ourPeaks.push_back(static_cast<double>(m.PeakRise));
          } else {
            const Measurement m = Measure([&] { LoadPugixml(path); });
            peerTimes.push_back(m.Seconds);
            peerPeaks.push_back(static_cast<double>(m.PeakRise));
          }
        }
      }
      const double ourTime = Median(ourTimes), peerTime = Median(peerTimes);
      const double ourPeak = Median(ourPeaks), peerPeak = Median(peerPeaks);
      std::printf("%-16s %12.1f %12.1f %14.1f %14.1f %8.2f %8.2f\n", name, ourTime * 1e3, peerTime * 1e3,
                  ourPeak / 1e6, peerPeak / 1e6, peerTime / ourTime, ourPeak / peerPeak);
    }
  } catch (const std::exception& error) {
    std::cerr << "load_bench: " << error.what() << "\n";
    status = 1;
  }
  std::filesystem::remove_all(folder);
  return status;
}
