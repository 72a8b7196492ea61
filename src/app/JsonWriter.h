#pragma once
// A small streaming JSON writer for the checker's dump: objects, arrays, texts, numbers,
// booleans and null, pretty-printed with two spaces per level. Texts are UTF-8; bytes that are not
// valid UTF-8 come out as U+FFFD so the output is always valid JSON.
#include <cstdint>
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

  // The text written so far, followed by a line break once the outermost value is closed.
  const std::string& Text() const { return out_; }

 private:
  struct Level {
    bool isObject;
    bool empty = true;
  };
  void BeforeValue();
  void Open(char bracket, bool isObject);
  void Close(char bracket, bool isObject);
  void NewLine();

  std::string out_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

}  // namespace corvane::check
