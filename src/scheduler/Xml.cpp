/*
 * Turns the bytes of a task file into a tree of elements and writes such a tree back as bytes.
 * ReadXml first has Decode bring every accepted encoding to checked UTF-8 with LF line ends;
 * Reader then walks that text with a single forward cursor, calling itself for each child element.
 * WriteXml goes the other way: WriteElement builds UTF-8 text with CR LF, and the conversion to
 * UTF-16 comes last. The encoding and the final line break travel in XmlDocument, so that a
 * rewritten file keeps them.
 */
#include "scheduler/Xml.h"

#include <algorithm>
#include <cstdint>

#include "core/TextFile.h"
#include "core/Utf8Codec.h"

namespace corvane::scheduler {

// The match is exact, case included. The pointer leads into the attributes vector, so adding or
// removing attributes can leave it dangling.
const std::string* XmlElement::Attribute(std::string_view attributeName) const {
  for (const auto& a : attributes) {
    if (a.name == attributeName) return &a.value;
  }
  return nullptr;
}

namespace {

// Deeper nesting than any task definition has; it keeps a hostile file from exhausting the
// stack of the recursive reader.
constexpr int kMaxDepth = 64;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes from 0x80 up belong to multi-byte UTF-8 characters. Accepting them all keeps non-ASCII
// names whole, without checking which characters they are.
bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '-' || c == '.' || u >= 0x80;
}

bool IsNameStart(char c) {
  return IsNameChar(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.';
}

// Picks the encoding from the first bytes: a byte-order mark if there is one, otherwise a '<' with
// a NUL beside it, which shows UTF-16 and its byte order. Anything else is taken as UTF-8. The
// mark is removed, so the reader never sees it.
std::string Decode(std::string_view bytes, XmlEncoding& encoding) {
  auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  bool bigEndian = false;
  if (starts("\xFF\xFE")) {
    encoding = XmlEncoding::Utf16LE;
    bytes.remove_prefix(2);
  } else if (starts("\xFE\xFF")) {
    encoding = XmlEncoding::Utf16LE;
    bigEndian = true;
    bytes.remove_prefix(2);
  } else if (starts("\xEF\xBB\xBF")) {
    encoding = XmlEncoding::Utf8Bom;
    bytes.remove_prefix(3);
  } else if (starts(std::string_view("<\0", 2))) {
    // The prefix above needs its explicit length of 2, since a plain literal would end at the NUL.
    encoding = XmlEncoding::Utf16LE;
  } else if (starts(std::string_view("\0<", 2))) {
    encoding = XmlEncoding::Utf16LE;
    bigEndian = true;
  } else {
    encoding = XmlEncoding::Utf8;
  }
  std::string text;
  if (encoding == XmlEncoding::Utf16LE) {
    if (bytes.size() % 2 != 0) throw ETaskXmlError("The file is not valid UTF-16: odd length.");
    if (bigEndian) {
      std::string swapped(bytes);
      for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
      text = Utf16LeToUtf8(swapped);
    } else {
      text = Utf16LeToUtf8(bytes);
    }
  } else {
    text.assign(bytes);
  }
  // Checks the whole text before any parsing. Because NUL is refused here, Element can pass it to
  // CharData as a stop character that never occurs.
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = DecodeUtf8(text, pos);
    if (c.length == 0) {
      throw ETaskXmlError(encoding != XmlEncoding::Utf16LE
                              ? "The file is not valid UTF-8 (byte " + std::to_string(pos) + ")."
                              : "The file is not valid UTF-16 (an unpaired surrogate).");
    }
    if (c.codePoint < 0x20 && c.codePoint != '\t' && c.codePoint != '\n' && c.codePoint != '\r') {
      throw ETaskXmlError("The file holds a control character that XML does not allow.");
    }
    pos += c.length;
  }
  // XML reads every line end as LF.
  std::string normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CR LF and a lone CR both become one LF: "a\r\nb\rc" gives "a\nb\nc".
    if (text[i] == '\r') {
      normalised += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      normalised += text[i];
    }
  }
  return normalised;
}

// A recursive-descent reader for one pass over one text. It holds only a view, so the text must
// outlive it, and pos_ must never pass the end of the text, because Peek's substr would then
// throw.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  XmlElement Document() {
    SkipProlog();
    if (!Peek("<")) Fail("expected the task's root element");
    XmlElement root = Element(0);
    SkipMisc();
    if (pos_ < text_.size()) Fail("text after the root element");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    throw ETaskXmlError("The task XML is malformed at line " + std::to_string(line) + ", column " +
                        std::to_string(column) + ": " + what + ".");
  }

  bool Peek(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
  bool Take(std::string_view s) {
    if (!Peek(s)) return false;
    pos_ += s.size();
    return true;
  }
  void Expect(std::string_view s, const char* what) {
    if (!Take(s)) Fail(what);
  }
  void SkipSpace() {
    while (pos_ < text_.size() && IsXmlSpace(text_[pos_])) ++pos_;
  }

  void SkipUntil(std::string_view end, const char* what) {
    const auto found = text_.find(end, pos_);
    if (found == std::string_view::npos) Fail(what);
    pos_ = found + end.size();
  }

  // Comments and processing instructions carry nothing a task needs.
  bool SkipOneMisc() {
    if (Take("<!--")) {
      SkipUntil("-->", "a comment is not closed");
      return true;
    }
    if (Peek("<!DOCTYPE")) Fail("document type declarations are not accepted");
    if (Peek("<?")) {
      pos_ += 2;
      SkipUntil("?>", "a processing instruction is not closed");
      return true;
    }
    return false;
  }
  // Spaces, comments and processing instructions may alternate, so this loops until something
  // else, or the end, is reached.
  void SkipMisc() {
    for (;;) {
      SkipSpace();
      if (!SkipOneMisc()) return;
    }
  }
  // The encoding named in the declaration is skipped unread; Decode has already settled it from
  // the bytes.
  void SkipProlog() {
    if (Take("<?xml")) {
      if (pos_ < text_.size() && !IsXmlSpace(text_[pos_])) Fail("a malformed XML declaration");
      SkipUntil("?>", "the XML declaration is not closed");
    }
    SkipMisc();
  }

  std::string Name() {
    const std::size_t start = pos_;
    if (pos_ >= text_.size() || !IsNameStart(text_[pos_])) Fail("expected a name");
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // Text up to `stop`, with references replaced.
  std::string CharData(char stop, bool attribute) {
    std::string out;
    // The stop character is left for the caller to take. The loop also ends at the end of the
    // text, so the caller must check which of the two happened.
    while (pos_ < text_.size() && text_[pos_] != stop) {
      const char c = text_[pos_];
      if (c == '<') {
        if (attribute) Fail("'<' inside an attribute value");
        if (Take("<![CDATA[")) {
          // CDATA is copied as it stands, references included: "&lt;" inside it stays four
          // characters.
          const auto end = text_.find("]]>", pos_);
          if (end == std::string_view::npos) Fail("a CDATA section is not closed");
          out.append(text_.substr(pos_, end - pos_));
          pos_ = end + 3;
          continue;
        }
        // A comment vanishes and the text around it joins up: "a<!--x-->b" reads as "ab".
        if (Peek("<!--")) {
          SkipOneMisc();
          continue;
        }
        break;
      }
      if (c == '&') {
        Reference(out);
        continue;
      }
      if (!attribute && Peek("]]>")) Fail("']]>' in text");
      // XML reads a raw tab or line break in an attribute as a space. One written as a reference
      // goes through Reference and survives, which is why Escape writes them that way.
      out += (attribute && IsXmlSpace(c)) ? ' ' : c;
      ++pos_;
    }
    return out;
  }

  void Reference(std::string& out) {
    const std::size_t start = pos_;
    const auto end = text_.find(';', pos_);
    // Bounds the distance to the ';' so that a stray '&' is not paired with a distant one. The
    // longest plain code point, "&#x10FFFF;", has a distance of 9.
    if (end == std::string_view::npos || end - pos_ > 12) Fail("an '&' that starts no reference");
    const std::string_view ref = text_.substr(pos_ + 1, end - pos_ - 1);
    // The cursor moves past the reference before its character is appended, so the result is not
    // read again: "&amp;lt;" gives the text "&lt;".
    pos_ = end + 1;
    if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "amp") {
      out += '&';
    } else if (ref == "quot") {
      out += '"';
    } else if (ref == "apos") {
      out += '\'';
    } else if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t value = 0;
      bool ok = !digits.empty();
      for (const char d : digits) {
        int v = -1;
        if (d >= '0' && d <= '9') v = d - '0';
        if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
        if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
        // Testing the value before multiplying keeps it from overflowing: at most 0x10FFFF * 16 +
        // 15 is reached, which fits in 32 bits. For "#x41" the value goes 4, then 4 * 16 + 1 = 65,
        // an 'A'.
        if (v < 0 || value > 0x10FFFF) {
          ok = false;
          break;
        }
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
      }
      // Leaves out NUL, the other control characters, the surrogates, and U+FFFE and U+FFFF, so a
      // reference cannot bring in what Decode refuses in plain text.
      const bool allowed =
          value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
          (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
      if (!ok || !allowed) {
        pos_ = start;
        Fail("a character reference to no allowed character");
      }
      AppendUtf8(out, value);
    } else {
      pos_ = start;
      Fail("the unknown entity '&" + std::string(ref) + ";'");
    }
  }

  // Reads one element from its '<' through its closing tag, children included. The root has depth
  // 0, so kMaxDepth allows 65 levels.
  XmlElement Element(int depth) {
    if (depth > kMaxDepth) Fail("elements nested too deeply");
    Expect("<", "expected '<'");
    XmlElement e;
    e.name = Name();
    for (;;) {
      // Noted before the space is skipped, because only an attribute needs one in front of it: <a
      // b="1"/> is fine, <a b="1"c="2"> is not.
      const bool spaced = pos_ < text_.size() && IsXmlSpace(text_[pos_]);
      SkipSpace();
      if (Take("/>")) return e;
      if (Take(">")) break;
      if (!spaced) Fail("expected a space, '>' or '/>' in <" + e.name + ">");
      XmlAttribute a;
      a.name = Name();
      SkipSpace();
      Expect("=", "expected '=' after an attribute name");
      SkipSpace();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
        Fail("an attribute value without quotes");
      }
      // The value ends at the same kind of quote that opened it, so the other kind may appear
      // inside.
      const char quote = text_[pos_++];
      a.value = CharData(quote, true);
      Expect(std::string_view(&quote, 1), "an attribute value is not closed");
      if (e.Attribute(a.name)) Fail("the attribute '" + a.name + "' twice in <" + e.name + ">");
      e.attributes.push_back(std::move(a));
    }
    std::string text;
    bool nonSpaceText = false;
    for (;;) {
      if (pos_ >= text_.size()) Fail("<" + e.name + "> is not closed");
      // Must come before the test for a child, which would take the '<' of a closing tag for a new
      // element.
      if (Take("</")) {
        const std::string closing = Name();
        if (closing != e.name) Fail("</" + closing + "> closes <" + e.name + ">");
        SkipSpace();
        Expect(">", "expected '>'");
        break;
      }
      // CDATA and comments are left to CharData as part of the text. What remains is a processing
      // instruction, a refused DOCTYPE or a child element.
      if (Peek("<") && !Peek("<![CDATA[") && !Peek("<!--")) {
        if (SkipOneMisc()) continue;
        e.children.push_back(Element(depth + 1));
        continue;
      }
      // Stops at the next markup that is not CDATA or a comment (no NUL reaches here).
      const std::string part = CharData('\0', false);
      if (std::any_of(part.begin(), part.end(), [](char c) { return !IsXmlSpace(c); })) {
        nonSpaceText = true;
      }
      text += part;
    }
    // Whether the text counts is known only at the closing tag, since a child may follow it.
    // Beside children, white space is mere indentation and is dropped; without children it is kept
    // as the element's text.
    if (e.children.empty()) {
      e.text = std::move(text);
    } else if (nonSpaceText) {
      Fail("<" + e.name + "> mixes text and elements");
    }
    return e;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

void Escape(std::string& out, std::string_view text, bool attribute) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\r':
        // A raw CR would come back as LF, so it is written as a reference.
        out += "&#xD;";
        break;
      // In text a line break is written as the file's own (read back as LF); an attribute
      // would read it as a space.
      case '\n':
        out += attribute ? "&#xA;" : "\r\n";
        break;
      case '\t':
        out += attribute ? "&#x9;" : "\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          throw ETaskXmlError("A value holds a control character that XML cannot carry.");
        }
        out += c;
    }
  }
}

// Each of the three forms ends with CR LF, which WriteXml counts on. Text stands directly between
// its tags, because any added space would be read back as part of it.
void WriteElement(std::string& out, const XmlElement& e, int depth) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += '<';
  out += e.name;
  for (const auto& a : e.attributes) {
    out += ' ';
    out += a.name;
    out += "=\"";
    Escape(out, a.value, true);
    out += '"';
  }
  if (!e.children.empty()) {
    out += ">\r\n";
    for (const auto& child : e.children) WriteElement(out, child, depth + 1);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += "</" + e.name + ">\r\n";
  } else if (!e.text.empty()) {
    out += '>';
    Escape(out, e.text, false);
    out += "</" + e.name + ">\r\n";
  } else {
    out += " />\r\n";
  }
}

}  // namespace

XmlDocument ReadXml(std::string_view bytes) {
  XmlDocument document;
  const std::string text = Decode(bytes, document.encoding);
  document.root = Reader(text).Document();
  // The line ends are already normalised, so this one test covers CR LF, LF and CR.
  document.finalLineBreak = !text.empty() && text.back() == '\n';
  return document;
}

std::string WriteXml(const XmlDocument& document) {
  const bool utf16 = document.encoding == XmlEncoding::Utf16LE;
  std::string text = utf16 ? "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                           : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  WriteElement(text, document.root, 0);
  // Removes the CR LF that WriteElement put after the root.
  if (!document.finalLineBreak) text.resize(text.size() - 2);
  if (document.encoding == XmlEncoding::Utf8Bom) return "\xEF\xBB\xBF" + text;
  if (!utf16) return text;
  return "\xFF\xFE" + Utf8ToUtf16Le(text);
}

}  // namespace corvane::scheduler
