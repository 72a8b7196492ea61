#pragma once
// The checker's dump, written value by value into an nlohmann-json document: objects, arrays,
// texts, numbers, booleans and null, pretty-printed with two spaces per level. Texts are UTF-8;
// bytes that are not valid UTF-8 come out as U+FFFD so the output is always valid JSON.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::check {

// `text` as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view text);

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the open object.
  void Key(std::string_view name);
  void String(std::string_view value);
  void Number(std::int64_t value);
  void Bool(bool value);
  void Null();

  // Shorthands for a member of the open object.
  void Member(std::string_view name, std::string_view value) {
    Key(name);
    String(value);
  }
  void Member(std::string_view name, const char* value) {
    Key(name);
    String(value);
  }
  void Member(std::string_view name, std::int64_t value) {
    Key(name);
    Number(value);
  }
  void Member(std::string_view name, int value) {
    Key(name);
    Number(value);
  }
  void Member(std::string_view name, bool value) {
    Key(name);
    Bool(value);
  }
  void StringArray(std::string_view name, const std::vector<std::string>& values);

  // The text once the outermost value is complete (empty before), with a line break after a
  // closed object or array.
  const std::string& Text() const { return out_; }

 private:
  using Document = nlohmann::ordered_json;  // members stay in the order they are written
  Document* Place(Document value);
  void Close(bool isObject);
  void Scalar(Document value);
  std::string Dump() const;

  Document root_;
  std::vector<Document*> open_;  // the open objects and arrays, outermost first
  std::string key_;
  bool afterKey_ = false;
  std::string out_;
};

}  // namespace corvane::check
