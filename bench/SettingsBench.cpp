// The settings store against QSettings (INI format) on the same data in the same run: opening a key
// and reading a value, and writing a value and flushing the file. Documents hold 100, 10,000 and
// 100,000 keys, spread over about sqrt(n) sections of about sqrt(n) keys each, three values per key.
//
// Prints the time per operation of both and the ratio QSettings / store: above 1 the store is faster.
// Reads are timed in processor time, the two taking turns; flushes in wall time, since they wait for
// the disk.
#include <stdlib.h>

#include <QSettings>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "trialdesk/com/OleAuto.h"
#include "trialdesk/settings/XMLIni.h"

namespace {

using namespace td;
using Clock = std::chrono::steady_clock;

struct TKeyName {
  int Section;
  int Key;
};

// The keys of a document with n keys, in file order.
std::vector<TKeyName> KeysOf(int n) {
  const int perSection = std::max(1, static_cast<int>(std::lround(std::sqrt(n))));
  std::vector<TKeyName> keys;
  for (int i = 0; i < n; ++i) keys.push_back({i / perSection, i % perSection});
  return keys;
}

std::string ValueOf(const char* name, int i) {
  return std::string("c:/data/") + name + std::to_string(i) + ".xls";
}

void WriteXmlDocument(const std::filesystem::path& file, const std::vector<TKeyName>& keys) {
  std::ofstream out(file, std::ios::binary);
  out << "<?xml version=\"1.0\"?>\r\n";
  int open = -1;
  for (size_t i = 0; i < keys.size(); ++i) {
    const TKeyName& k = keys[i];
    if (k.Section != open) {
      if (open >= 0) out << "  </S" << open << ">\r\n";
      out << "  <S" << k.Section << ">\r\n";
      open = k.Section;
    }
    const int n = static_cast<int>(i);
    out << "    <K" << k.Key << " Source=\"" << ValueOf("src", n) << "\" Dest=\"" << ValueOf("dst", n)
        << "\" Param=\"-c" << n << "\" />\r\n";
  }
  if (open >= 0) out << "  </S" << open << ">\r\n";
}

QString QtKey(const TKeyName& k, const char* name) {
  return QString("S%1/K%2/%3").arg(k.Section).arg(k.Key).arg(QString::fromLatin1(name));
}

void WriteIniDocument(const std::filesystem::path& file, const std::vector<TKeyName>& keys) {
  QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
  for (size_t i = 0; i < keys.size(); ++i) {
    const int n = static_cast<int>(i);
    settings.setValue(QtKey(keys[i], "Source"), QString::fromStdString(ValueOf("src", n)));
    settings.setValue(QtKey(keys[i], "Dest"), QString::fromStdString(ValueOf("dst", n)));
    settings.setValue(QtKey(keys[i], "Param"), QString::fromStdString("-c" + std::to_string(n)));
  }
  settings.sync();
}

UnicodeString StoreKey(const TKeyName& k) {
  return FromUtf8("S" + std::to_string(k.Section) + "\\K" + std::to_string(k.Key));
}

// The best of a few rounds, in microseconds of wall time per operation (flushes wait for the disk).
template <typename Round>
double MicrosPerOp(int rounds, int operations, Round&& round) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    round();
    const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
    best = std::min(best, elapsed.count() / operations);
  }
  return best;
}

double ThreadCpuMicros() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The best of a few rounds of each of two workloads, in microseconds of this thread's processor time
// per operation: the two take turns, so that a change in a shared machine's load meets both alike.
template <typename RoundA, typename RoundB>
std::pair<double, double> CpuMicrosPerOp(int rounds, int operations, RoundA&& a, RoundB&& b) {
  double bestA = 1e300;
  double bestB = 1e300;
  for (int r = 0; r < rounds; ++r) {
    double start = ThreadCpuMicros();
    a();
    bestA = std::min(bestA, (ThreadCpuMicros() - start) / operations);
    start = ThreadCpuMicros();
    b();
    bestB = std::min(bestB, (ThreadCpuMicros() - start) / operations);
  }
  return {bestA, bestB};
}

void Report(const char* workload, size_t keys, double store, double qt) {
  std::printf("%-20s %8zu %14.2f %14.2f %10.2fx\n", workload, keys, store, qt, qt / store);
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "settings_bench: %s\n", what);
    std::exit(1);
  }
}

struct TWorkloads {
  bool Read = true;
  bool Flush = true;
};

void Run(const std::filesystem::path& folder, int n, TWorkloads workloads) {
  const std::vector<TKeyName> keys = KeysOf(n);
  const std::filesystem::path xmlFile = folder / ("settings" + std::to_string(n) + ".xml");
  const std::filesystem::path iniFile = folder / ("settings" + std::to_string(n) + ".ini");
  WriteXmlDocument(xmlFile, keys);
  WriteIniDocument(iniFile, keys);

  // The same random keys for both; names and keys made before timing.
  constexpr int kReads = 20000;
  std::mt19937 random(42);
  std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
  std::vector<size_t> order(kReads);
  for (size_t& i : order) i = pick(random);
  std::vector<TBStr> storeKeys;
  std::vector<QString> qtKeys;
  for (const TKeyName& k : keys) {
    storeKeys.emplace_back(StoreKey(k));
    qtKeys.push_back(QtKey(k, "Dest"));
  }
  const TBStr destName(u"Dest");
  const TBStr empty(u"");

  const TComPtr<IXMLIni> store = MakeComObject<TXMLIni>(FromUtf8(xmlFile.string()));
  QSettings qt(QString::fromStdString(iniFile.string()), QSettings::IniFormat);
  Check(qt.value(qtKeys[0]).toString().toStdString() == ValueOf("dst", 0), "QSettings did not read its file");

  if (workloads.Read) {
    constexpr int kRounds = 7;
    size_t storeFound = 0;
    size_t qtFound = 0;
    const auto [storeRead, qtRead] = CpuMicrosPerOp(
        kRounds, kReads,
        [&] {
          for (const size_t i : order) {
            bool opened = false;
            TBStr value;
            store->OpenKey(storeKeys[i].Get(), false, -1, &opened);
            store->ReadString(destName.Get(), empty.Get(), value.Put());
            storeFound += value.Length() > 0 ? 1u : 0u;
          }
        },
        [&] {
          for (const size_t i : order) qtFound += qt.value(qtKeys[i]).toString().isEmpty() ? 0u : 1u;
        });
    Check(storeFound == size_t{kRounds} * order.size(), "the store missed keys");
    Check(qtFound == size_t{kRounds} * order.size(), "QSettings missed keys");
    Report("open-key-and-read", keys.size(), storeRead, qtRead);
  }
  if (!workloads.Flush) return;

  const int flushes = n <= 100 ? 200 : n <= 10000 ? 20 : 3;
  int serial = 0;
  const double storeFlush = MicrosPerOp(3, flushes, [&] {
    for (int f = 0; f < flushes; ++f) {
      bool opened = false;
      bool written = false;
      store->OpenKey(storeKeys[order[static_cast<size_t>(f)]].Get(), false, -1, &opened);
      store->WriteString(destName.Get(), TBStr(FromUtf8("changed" + std::to_string(++serial))).Get());
      store->Flush(&written);
      Check(written, "the store did not write its file");
    }
  });
  const double qtFlush = MicrosPerOp(3, flushes, [&] {
    for (int f = 0; f < flushes; ++f) {
      qt.setValue(qtKeys[order[static_cast<size_t>(f)]], QString("changed%1").arg(++serial));
      qt.sync();
      Check(qt.status() == QSettings::NoError, "QSettings did not write its file");
    }
  });
  Report("write-and-flush", keys.size(), storeFlush, qtFlush);
}

}  // namespace

// Arguments: "read" or "flush" runs only that workload; none runs both.
int main(int argc, char** argv) {
  TWorkloads workloads;
  if (argc > 1) {
    const std::string only = argv[1];
    Check(only == "read" || only == "flush", "usage: settings_bench [read|flush]");
    workloads = {only == "read", only == "flush"};
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "settings-bench-XXXXXX").string();
  Check(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
  const std::filesystem::path folder(pattern);
  std::printf("%-20s %8s %14s %14s %11s\n", "workload", "keys", "store us/op", "QSettings us/op", "ratio");
  for (const int n : {100, 10000, 100000}) Run(folder, n, workloads);
  std::filesystem::remove_all(folder);
  return 0;
}
