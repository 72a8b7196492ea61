// libFuzzer entry: the input is the bytes of a task file. A read may succeed or end in
// ETaskXmlError; anything else escapes so that libFuzzer reports it, as it reports crashes,
// sanitizer faults and time-outs. A file that reads must also keep the round-trip promise:
// written and read again it is the same task, and writing that gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scheduler/TaskXml.h"

using namespace corvane::scheduler;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TaskFile file;
  std::string written;
  try {
    file = ReadTaskFile(bytes);
    written = WriteTaskFile(file);
  } catch (const ETaskXmlError&) {
    return 0;
  }
  const TaskFile back = ReadTaskFile(written);
  // The order remembered from the input may name children that the writer merged, so the
  // models are compared through what they write.
  if (TaskToXml(back.definition) != TaskToXml(file.definition)) {
    std::fputs("a task read back differs from the one written\n", stderr);
    std::abort();
  }
  if (WriteTaskFile(back) != written) {
    std::fputs("writing a task read back gives other bytes\n", stderr);
    std::abort();
  }
  return 0;
}
