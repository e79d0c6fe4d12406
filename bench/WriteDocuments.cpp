// Writes the benchmark documents into a folder, one file each (NAME.xml), for checks and benchmarks
// that read them from disk.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/BenchDocuments.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bench_documents FOLDER\n";
    return 2;
  }
  for (const bench::BenchDocument& document : bench::BenchDocuments()) {
    const std::string path = std::string(argv[1]) + "/" + std::string(document.name) + ".xml";
    std::ofstream out(path, std::ios::binary);
    const std::string& text = bench::DocumentText(document.name);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
      std::cerr << "bench_documents: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
