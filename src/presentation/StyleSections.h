#pragma once
// The style sections of the program INI file: entries the user edits by hand, numbered from 0
// under a key prefix per section.
#include <functional>
#include <span>

#include "core/IniFile.h"

namespace corvane::presentation {

struct StyleSectionDefault {
  const char* section;
  const char* key;
  const char* value;
};

// In the order a first start writes them.
std::span<const StyleSectionDefault> StyleSectionDefaults();

// Writes each default whose key is missing, calling `afterWrite` after each one written (the
// main form saves the file there). Keys that exist keep their values.
void WriteStyleSectionDefaults(IniFile& ini, const std::function<void()>& afterWrite = {});

}  // namespace corvane::presentation
