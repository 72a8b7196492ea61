#pragma once
// The little XML that task definitions need: elements with attributes, text or child elements
// (no mixed content), read from and written as the Task Scheduler exports them (two-space
// indent, CR LF, UTF-16 with a byte-order mark, or UTF-8). No document types or entities of its
// own are accepted, so a file can never make the reader expand or fetch anything.
#include <string>
#include <string_view>
#include <vector>

#include "core/Exceptions.h"

namespace corvane::scheduler {

// A task file that cannot be read or a definition that cannot be written; the text says where
// and what, for the user.
class ETaskXmlError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const noexcept override { return "ETaskXmlError"; }
};

struct XmlAttribute {
  std::string name;
  std::string value;
  bool operator==(const XmlAttribute&) const = default;
};

struct XmlElement {
  std::string name;  // as written, with any prefix
  std::vector<XmlAttribute> attributes;
  std::string text;  // an element with children has none
  std::vector<XmlElement> children;

  const std::string* Attribute(std::string_view attributeName) const;
  bool operator==(const XmlElement&) const = default;
};

// UTF-16 BE files are read but written back little-endian, as the scheduler writes them.
enum class XmlEncoding { Utf16LE, Utf8, Utf8Bom };

struct XmlDocument {
  XmlElement root;
  XmlEncoding encoding = XmlEncoding::Utf16LE;
  bool finalLineBreak = false;  // whether the file ended with a line break
  bool operator==(const XmlDocument&) const = default;
};

// Reads the bytes of a file: UTF-16 (either byte order, with or without a mark) or UTF-8.
// Throws ETaskXmlError with the line and column of the fault.
XmlDocument ReadXml(std::string_view bytes);

// The bytes of the file: declaration, elements one to a line indented by two spaces, CR LF.
// Throws ETaskXmlError for text that XML cannot carry (control characters).
std::string WriteXml(const XmlDocument& document);

}  // namespace corvane::scheduler
