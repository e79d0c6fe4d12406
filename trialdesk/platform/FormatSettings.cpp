#include "trialdesk/platform/FormatSettings.h"

namespace td {

std::string LocaleBaseName(const std::string& localeName) {
  return IsPlainCLocale(localeName) ? "en_US" : localeName.substr(0, localeName.find_first_of(".@"));
}

bool IsPlainCLocale(const std::string& localeName) {
  const std::string name = localeName.substr(0, localeName.find_first_of(".@"));
  return name.empty() || name == "C" || name == "POSIX";
}

bool NamesUtf8Codeset(const std::string& localeName) {
  const size_t dot = localeName.find('.');
  if (dot == std::string::npos) return false;
  const size_t end = localeName.find('@', dot);
  std::string folded;
  for (const char c :
       localeName.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1))
    if (c != '-' && c != '_') folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return folded == "utf8";
}

}  // namespace td
