// Runs the XML fuzz target's body over every file of the folders (or files) given, as the fuzzer
// would, so that the corpus and the faults it found are replayed by the ordinary test run.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "fuzz/XmlRoundTrip.h"

namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<size_t>(std::filesystem::file_size(file)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::vector<std::filesystem::path> InputFiles(const std::filesystem::path& place) {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(place)) {
    for (const auto& entry : std::filesystem::directory_iterator(place))
      if (entry.is_regular_file()) files.push_back(entry.path());
  } else {
    files.push_back(place);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: xml_replay FOLDER|FILE...\n";
    return 2;
  }
  size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    for (const auto& file : InputFiles(argv[i])) {
      td::fuzz::XmlRoundTrip(ReadBytes(file));
      ++count;
    }
  }
  if (count == 0) {
    std::cerr << "xml_replay: no input files\n";
    return 1;
  }
  std::cout << "replayed " << count << " inputs\n";
  return 0;
}
