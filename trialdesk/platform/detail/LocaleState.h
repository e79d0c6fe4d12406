// Internal: the objects derived from the format settings in force (code page tables, collator).
#pragma once

#include <unicode/coll.h>

#include <memory>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/FormatSettings.h"

namespace td {

struct TLocaleState {
  TFormatSettings settings;
  std::unique_ptr<TCodePage> codePage;
  // Collator of the user's locale at secondary strength: letter case is ignored.
  std::unique_ptr<icu::Collator> caseIgnoringCollator;
  // True when, for printable ASCII texts, the collator's equality is plain ASCII case folding; false
  // for locales that tailor ASCII letters (Turkish dotted and dotless i) or make punctuation ignorable.
  bool asciiFoldingMatchesCollator = false;
};

// The state in force; replaced as a whole by SetFormatSettings. Not to be changed while other threads
// convert or compare text.
const TLocaleState& ActiveLocale();

}  // namespace td
