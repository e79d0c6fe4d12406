// The office work of a conversion, behind one interface with two implementations: the user's warm
// conversion service (ServiceEngine.h, POSIX) and a one-shot office run (OneShotEngine.h, Windows,
// and POSIX where the service cannot run).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "trialdesk/component/OfficeProtocol.h"
#include "trialdesk/platform/SysUtils.h"

namespace td {

// A conversion that could not be done; the message is the plain text shown to the user.
class EConversionError : public Exception {
 public:
  using Exception::Exception;
};

// The office stopped (crashed) while converting the file, and again on a fresh office.
class EOfficeStopped : public EConversionError {
 public:
  EOfficeStopped() : EConversionError("The office stopped") {}
};

// The time limit ran out; the office that was converting has been killed.
class EOfficeTimedOut : public EConversionError {
 public:
  EOfficeTimedOut() : EConversionError("The time limit ran out") {}
};

class TOfficeEngine {
 public:
  virtual ~TOfficeEngine() = default;
  // Runs request within timeLimit; an office that dies on it is replaced and asked once more. Raises
  // EOfficeStopped when it died twice, EOfficeTimedOut when the time ran out, else EConversionError
  // with a plain text.
  virtual void Convert(const TOfficeRequest& request, std::chrono::milliseconds timeLimit) const = 0;
};

// The engine for officeProgram: the conversion service when its helper is given (POSIX), else a
// one-shot office run.
std::shared_ptr<const TOfficeEngine> MakeOfficeEngine(const std::string& officeProgram,
                                                      const std::string& helperProgram);

}  // namespace td
