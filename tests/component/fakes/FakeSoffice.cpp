// A stand-in for the office program's headless conversion on Windows:
//   soffice.exe ... --convert-to EXT[:FILTER] --outdir FOLDER SOURCE
// It appends its arguments, one per line, to args.txt beside itself, then behaves as behaviour.txt
// beside itself says: "convert" writes FOLDER\<source stem>.EXT holding "converted(<source content>)";
// "fail" says "Error: source file could not be loaded", as the office does, and writes nothing;
// "hang" starts a copy of itself that sleeps, writes both process ids to office.pid and sleeps.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path OwnFile() {
  std::wstring name(MAX_PATH, L'\0');
  name.resize(GetModuleFileNameW(nullptr, name.data(), MAX_PATH));
  return name;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::wstring> Arguments() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> result(args, args + count);
  LocalFree(args);
  return result;
}

std::wstring After(const std::vector<std::wstring>& args, const wchar_t* option) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == option) return args[i + 1];
  return {};
}

int Hang(const fs::path& folder) {
  std::wstring commandLine = L"\"" + OwnFile().wstring() + L"\" --sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  CreateProcessW(OwnFile().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                 &startup, &child);
  std::ofstream(folder / "office.pid") << GetCurrentProcessId() << "\n" << child.dwProcessId << "\n";
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = Arguments();
  if (args.size() == 2 && args[1] == L"--sleep") Sleep(INFINITE);
  const fs::path folder = OwnFile().parent_path();
  {
    std::wofstream record(folder / "args.txt", std::ios::app | std::ios::binary);
    for (const std::wstring& arg : args) record << arg << L"\n";
  }
  const std::string behaviour = Read(folder / "behaviour.txt");
  if (behaviour == "hang") return Hang(folder);
  if (behaviour == "fail") {
    std::printf("Error: source file could not be loaded\n");
    return 0;
  }
  const fs::path source = args.back();
  std::wstring extension = After(args, L"--convert-to");
  extension = extension.substr(0, extension.find(L':'));
  const fs::path output = fs::path(After(args, L"--outdir")) / (source.stem().wstring() + L"." + extension);
  std::ofstream(output, std::ios::binary) << "converted(" << Read(source) << ")";
  return 0;
}
