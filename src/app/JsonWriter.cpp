#include "app/JsonWriter.h"

#include <cassert>

#include "core/Utf8Codec.h"

namespace corvane::check {

namespace {

// Each byte that starts no UTF-8 character becomes one U+FFFD, so the library, which would
// replace a broken sequence as a whole, only ever sees UTF-8.
std::string WellFormed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      out += text[pos++];
      continue;
    }
    // Encoded surrogates count as invalid too: JSON readers refuse them in UTF-8 text.
    const Utf8Char decoded = DecodeUtf8(text, pos);
    if (decoded.length == 0) {
      AppendUtf8(out, 0xFFFD);
      ++pos;
    } else {
      out.append(text.substr(pos, decoded.length));
      pos += decoded.length;
    }
  }
  return out;
}

// The library writes \b, \f, \n, \r and \t; the dump has always spelled every control character
// \u00XX, and readers of it may compare the text. In the library's output a backslash only ever
// starts an escape, so the pairs can be read off in one pass.
std::string LongEscapes(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\' || i + 1 == json.size()) {
      out += json[i];
      continue;
    }
    const char escaped = json[++i];
    switch (escaped) {
      case 'b':
        out += "\\u0008";
        break;
      case 'f':
        out += "\\u000c";
        break;
      case 'n':
        out += "\\u000a";
        break;
      case 'r':
        out += "\\u000d";
        break;
      case 't':
        out += "\\u0009";
        break;
      default:
        out += '\\';
        out += escaped;
    }
  }
  return out;
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  return LongEscapes(nlohmann::json(WellFormed(text)).dump());
}

JsonWriter::Document* JsonWriter::Place(Document value) {
  if (open_.empty()) {
    assert(root_.is_null() && "one outermost value");
    root_ = std::move(value);
    return &root_;
  }
  Document& container = *open_.back();
  if (container.is_object()) {
    assert(afterKey_ && "a member of an object needs a Key() first");
    afterKey_ = false;
    Document& member = container[key_];
    member = std::move(value);
    return &member;
  }
  container.push_back(std::move(value));
  return &container.back();
}

void JsonWriter::Key(std::string_view name) {
  assert(!open_.empty() && open_.back()->is_object() && !afterKey_);
  key_ = WellFormed(name);
  afterKey_ = true;
}

// Only the innermost open value grows, so the pointers to those around it stay valid.
void JsonWriter::BeginObject() { open_.push_back(Place(Document::object())); }
void JsonWriter::BeginArray() { open_.push_back(Place(Document::array())); }
void JsonWriter::EndObject() { Close(true); }
void JsonWriter::EndArray() { Close(false); }

void JsonWriter::Close(bool isObject) {
  assert(!open_.empty() && open_.back()->is_object() == isObject && !afterKey_);
  (void)isObject;
  open_.pop_back();
  if (open_.empty()) out_ = Dump() + '\n';
}

void JsonWriter::Scalar(Document value) {
  Place(std::move(value));
  if (open_.empty()) out_ = Dump();
}

std::string JsonWriter::Dump() const { return LongEscapes(root_.dump(2)); }

void JsonWriter::String(std::string_view value) { Scalar(WellFormed(value)); }

void JsonWriter::Number(std::int64_t value) { Scalar(value); }

void JsonWriter::Bool(bool value) { Scalar(value); }

void JsonWriter::Null() { Scalar(nullptr); }

void JsonWriter::StringArray(std::string_view name, const std::vector<std::string>& values) {
  Key(name);
  BeginArray();
  for (const auto& v : values) String(v);
  EndArray();
}

}  // namespace corvane::check
