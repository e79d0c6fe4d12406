// Finding the installed office program and the office helper.
#pragma once

#include <string>

namespace td {

// The office program: on PATH or in its usual install folder (POSIX); through App Paths or in an install
// folder under the program files folders (Windows). Empty when the office is not installed.
std::string FindOfficeProgram();

// The office helper (tabulon-office) installed beside the library or program that holds this code;
// empty when absent (always on Windows, which has none).
std::string FindOfficeHelper();

}  // namespace td
