#include "certificates/acme/AcmeJson.h"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "certificates/acme/AcmeClient.h"

namespace corvane::certificates::acme {
namespace {

using Json = nlohmann::json;

// The library's SAX events (the lower-case names are the library's), built into our JsonValue.
// Members keep their order and duplicates are kept too, so that Find() answers with the first one,
// as it always has.
class Builder {
 public:
  // A server's reply nests a few levels; past this it is no reply we could use, and the limit
  // keeps a hostile one from making us build (and later free) a tree of any depth.
  static constexpr std::size_t kMaxDepth = 64;

  JsonValue root;
  std::string failure;

  bool null() { return Add(JsonValue::Kind::Null) != nullptr; }
  bool boolean(bool value) {
    JsonValue* added = Add(JsonValue::Kind::Bool);
    if (added != nullptr) added->boolean = value;
    return added != nullptr;
  }
  bool number_integer(Json::number_integer_t value) { return Number(static_cast<double>(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Number(static_cast<double>(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return Number(value); }
  bool string(Json::string_t& value) {
    JsonValue* added = Add(JsonValue::Kind::String);
    if (added != nullptr) added->text = std::move(value);
    return added != nullptr;
  }
  bool binary(Json::binary_t&) { return Refuse("binary data"); }
  bool start_object(std::size_t) { return Open(JsonValue::Kind::Object); }
  bool key(Json::string_t& name) {
    open_.back()->names.push_back(std::move(name));
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(JsonValue::Kind::Array); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t offset, const std::string&,
                   const nlohmann::detail::exception& error) {
    return Refuse(Reason(error) + " at offset " + std::to_string(offset));
  }

 private:
  bool Refuse(std::string what) {
    failure = std::move(what);
    return false;
  }
  // The library's message without its prefix and without the bytes it last read, which are the
  // server's and need not be text at all.
  static std::string Reason(const nlohmann::detail::exception& error) {
    if (error.id == 406) return "a number out of range";
    std::string what = error.what();
    if (const auto colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
    static constexpr std::string_view kLastRead = "; last read: '";
    if (const auto read = what.find(kLastRead); read != std::string::npos) {
      const auto expected = what.rfind("'; expected ");
      what.erase(read, expected == std::string::npos || expected < read ? std::string::npos
                                                                        : expected + 1 - read);
    }
    return what;
  }
  JsonValue* Add(JsonValue::Kind kind) {
    if (open_.size() > kMaxDepth) {
      Refuse("nesting too deep");
      return nullptr;
    }
    JsonValue* added = &root;
    if (!open_.empty()) added = &open_.back()->items.emplace_back();
    added->kind = kind;
    return added;
  }
  bool Number(double value) {
    JsonValue* added = Add(JsonValue::Kind::Number);
    if (added != nullptr) added->number = value;
    return added != nullptr;
  }
  // Only the innermost open value grows, so the pointers to those around it stay valid.
  bool Open(JsonValue::Kind kind) {
    JsonValue* added = Add(kind);
    if (added != nullptr) open_.push_back(added);
    return added != nullptr;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }

  std::vector<JsonValue*> open_;
};

}  // namespace

const JsonValue* JsonValue::Find(std::string_view name) const {
  if (kind != Kind::Object) return nullptr;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return &items[i];
  return nullptr;
}

std::string JsonValue::String(std::string_view name) const {
  const JsonValue* found = Find(name);
  return found != nullptr && found->kind == Kind::String ? found->text : std::string();
}

std::optional<int> JsonValue::Int(std::string_view name) const {
  const JsonValue* found = Find(name);
  if (found == nullptr || found->kind != Kind::Number) return std::nullopt;
  // Written so that NaN fails too.
  if (!(found->number >= static_cast<double>(std::numeric_limits<int>::min()) &&
        found->number <= static_cast<double>(std::numeric_limits<int>::max()))) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", found->number);
    throw AcmeError("The server's reply holds a number out of range (\"" + std::string(name) +
                    "\": " + shown + ").");
  }
  return static_cast<int>(found->number);
}

JsonValue ParseJson(std::string_view text, std::string_view what) {
  Builder builder;
  if (!Json::sax_parse(text.begin(), text.end(), &builder))
    throw AcmeError(std::string(what) + " is not valid JSON (" + builder.failure + ").");
  return std::move(builder.root);
}

std::string JsonQuote(std::string_view text) {
  // What we quote is ours (URLs, names, a nonce), but a byte that is not UTF-8 must not make the
  // request invalid JSON: it becomes U+FFFD.
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace corvane::certificates::acme
