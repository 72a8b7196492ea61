#include "app/JsonWriter.h"

#include <algorithm>
#include <cassert>
#include <ostream>
#include <nlohmann/json.hpp>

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
  // Printable ASCII other than the quote and the backslash stands for itself; names and most
  // values are nothing else, and a large dump quotes hundreds of thousands of them.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  });
  if (plain) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
  }
  return LongEscapes(nlohmann::json(WellFormed(text)).dump());
}

void JsonWriter::BeginValue() {
  if (open_.empty()) {
    assert(!started_ && "one outermost value");
    started_ = true;
    return;
  }
  Open& container = open_.back();
  text_ += container.empty ? "\n" : ",\n";
  container.empty = false;
  text_.append(2 * open_.size(), ' ');
  if (container.isObject) {
    assert(afterKey_ && "a member of an object needs a Key() first");
    afterKey_ = false;
    text_ += key_;
    text_ += ": ";
  }
}

void JsonWriter::Flush() {
  constexpr std::size_t kPieceBytes = 64 * 1024;
  if (!sink_) {
    if (open_.empty()) out_ = std::move(text_);
    return;
  }
  if (open_.empty() || text_.size() >= kPieceBytes) {
    sink_->write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }
}

void JsonWriter::Key(std::string_view name) {
  assert(!open_.empty() && open_.back().isObject && !afterKey_);
  key_ = JsonQuote(name);
  afterKey_ = true;
}

void JsonWriter::BeginObject() {
  BeginValue();
  text_ += '{';
  open_.push_back({true});
}

void JsonWriter::BeginArray() {
  BeginValue();
  text_ += '[';
  open_.push_back({false});
}

void JsonWriter::EndObject() { Close(true); }
void JsonWriter::EndArray() { Close(false); }

void JsonWriter::Close(bool isObject) {
  assert(!open_.empty() && open_.back().isObject == isObject && !afterKey_);
  const bool empty = open_.back().empty;
  open_.pop_back();
  // An empty container stays on its opening line: "{}", "[]".
  if (!empty) {
    text_ += '\n';
    text_.append(2 * open_.size(), ' ');
  }
  text_ += isObject ? '}' : ']';
  if (open_.empty()) text_ += '\n';
  Flush();
}

void JsonWriter::Scalar(std::string_view text) {
  BeginValue();
  text_ += text;
  Flush();
}

void JsonWriter::String(std::string_view value) { Scalar(JsonQuote(value)); }

void JsonWriter::Number(std::int64_t value) { Scalar(std::to_string(value)); }

void JsonWriter::Bool(bool value) { Scalar(value ? "true" : "false"); }

void JsonWriter::Null() { Scalar("null"); }

void JsonWriter::StringArray(std::string_view name, const std::vector<std::string>& values) {
  Key(name);
  BeginArray();
  for (const auto& v : values) String(v);
  EndArray();
}

}  // namespace corvane::check
