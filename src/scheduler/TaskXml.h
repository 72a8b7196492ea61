#pragma once
// Task definitions to and from the Task Scheduler's XML. A file read and written again without
// changes gives the same bytes when it is in the shape the scheduler exports (two-space indent,
// CR LF, empty elements as <Name />): every child keeps its place, unknown ones included.
#include <string>
#include <string_view>

#include "scheduler/TaskDefinition.h"
#include "scheduler/Xml.h"

namespace corvane::scheduler {

struct TaskFile {
  TaskDefinition definition;
  XmlEncoding encoding = XmlEncoding::Utf16LE;  // as the scheduler exports
  bool finalLineBreak = false;
  bool operator==(const TaskFile&) const = default;
};

// Throws ETaskXmlError: malformed XML, a root that is not a task of the scheduler's namespace,
// or a value the schema does not allow (a boolean that is not true/false, an unknown logon type,
// a calendar trigger without a schedule...), naming the element.
TaskDefinition TaskFromXml(const XmlElement& root);
XmlElement TaskToXml(const TaskDefinition& definition);

TaskFile ReadTaskFile(std::string_view bytes);
std::string WriteTaskFile(const TaskFile& file);

}  // namespace corvane::scheduler
