#pragma once
// The checker's dump, written value by value into its text: objects, arrays, texts, numbers,
// booleans and null, pretty-printed with two spaces per level in nlohmann-json's layout (the
// library quotes each text). Texts are UTF-8; bytes that are not valid UTF-8 come out as U+FFFD so
// the output is always valid JSON. Each value is written once, where it stands, so a dump costs
// its own length however large or deep the model: a document built first and dumped afterwards
// copied whole subtrees each time an object around them grew. Callers write each key of an object
// once.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::check {

// `text` as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view text);

class JsonWriter {
 public:
  // With a sink the text goes there as it is written, a piece of some kilobytes at a time, and
  // Text() stays empty; without one it collects for Text().
  explicit JsonWriter(std::ostream* sink = nullptr) : sink_(sink) {}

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
  // The same text, handed over; the writer is then spent.
  std::string TakeText() { return std::move(out_); }

 private:
  struct Open {
    bool isObject;
    bool empty = true;
  };
  // The separator, indentation and pending key that go before the next value.
  void BeginValue();
  void Close(bool isObject);
  void Scalar(std::string_view text);
  // Passes the text written so far to the sink once there is enough of it, or all of it when
  // the outermost value is complete.
  void Flush();

  std::vector<Open> open_;  // the open objects and arrays, outermost first
  std::string key_;         // quoted
  bool afterKey_ = false;
  bool started_ = false;
  std::ostream* sink_;
  std::string text_;  // written so far and not yet passed on
  std::string out_;   // text_ once the outermost value is complete
};

}  // namespace corvane::check
